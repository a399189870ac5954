#pragma once

#include "imports/ImportOptions.h"

#include <QDialog>

#include <functional>

class QButtonGroup;
class QCheckBox;

namespace lumidrop {

class LanguageTable;

// The Options dialog: how copies are named, which subfolders they go in, whether HEIC photos
// are copied as JPEG and whether such a JPEG keeps the photo's location and author, which versions
// of an edited photo and which frames of a burst are copied. It edits ImportOptions and knows
// nothing of where they are kept.
class TOptionsDialog : public QDialog {
    Q_OBJECT
public:
    TOptionsDialog(const LanguageTable& texts, const ImportOptions& options,
                   QWidget* parent = nullptr);

    // The choices as they stand in the dialog.
    ImportOptions options() const;

    // Shows the dialog for the choices kept in the settings file storeFile, modal to parent
    // without waiting for it (the caller's handler returns at once); OK saves them there. A
    // failure to read or save goes to log. The dialog deletes itself when closed.
    static TOptionsDialog* editSettings(QWidget* parent, const LanguageTable& texts,
                                        const QString& storeFile,
                                        std::function<void(const QString&)> log);

private:
    QButtonGroup* FNames = nullptr;
    QButtonGroup* FFolders = nullptr;
    QCheckBox* FConvert = nullptr;
    QCheckBox* FKeepLocation = nullptr;
    QButtonGroup* FVersions = nullptr;
    QCheckBox* FAllFrames = nullptr;
};

}  // namespace lumidrop
