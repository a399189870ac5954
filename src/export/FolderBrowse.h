#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWidget;

namespace lumidrop {

// The folder picker: a non-visual component over the platform's folder dialog (QFileDialog in
// directory mode), opened on FolderName. After OK, FolderName is the chosen folder's path on
// this computer, or empty when the chosen item has none (a remote or virtual location).
class TBrowseForFolder : public QObject {
    Q_OBJECT

public:
    // Answers the dialog without showing it: given the folder to pre-select and the title, the
    // chosen location, or nothing for Cancel. For tests and scripted runs.
    using Chooser =
        std::function<std::optional<QUrl>(const QString& folderName, const QString& caption)>;

    explicit TBrowseForFolder(QObject* parent = nullptr);

    QString FolderName;  // in: pre-selected; out: the choice
    QString StatusText = QStringLiteral("Plase select folder");
    QString Caption = QStringLiteral("Select Folder");  // the dialog's title
    QString DisplayName;                                // out: the chosen folder's name

    // Runs the picker over dialogParent (or the owning widget); true for OK, false for Cancel,
    // which leaves FolderName as it was.
    bool Execute(QWidget* dialogParent = nullptr);

    void setChooser(Chooser chooser) { chooser_ = std::move(chooser); }

private:
    std::optional<QUrl> runDialog(QWidget* dialogParent) const;

    Chooser chooser_;
};

// The copy job's folder step through the picker: opened on preselected, nothing for Cancel, else
// the chosen folder, which is empty for a location that is no folder on this computer (the copy
// job refuses it with its message rather than taking it for a Cancel).
std::optional<QString> chooseOutputFolder(TBrowseForFolder& browse, const QString& preselected,
                                          QWidget* dialogParent = nullptr);

}  // namespace lumidrop
