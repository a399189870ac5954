/*
 * Runs the folder picker and turns its answer into a path on this computer. Execute gets a URL
 * either from a chooser set with setChooser or from a QFileDialog in directory mode opened on
 * FolderName, and on OK rewrites FolderName and DisplayName. chooseOutputFolder first puts the
 * preselected folder into FolderName, then returns what Execute leaves there.
 */
#include "export/FolderBrowse.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QWidget>

namespace lumidrop {

TBrowseForFolder::TBrowseForFolder(QObject* parent) : QObject(parent) {}

std::optional<QUrl> TBrowseForFolder::runDialog(QWidget* dialogParent) const {
    // With no parent given, the owning QObject is used if it is a widget; otherwise the dialog has
    // no parent.
    if (!dialogParent)
        dialogParent = qobject_cast<QWidget*>(parent());
    QFileDialog dialog(dialogParent, Caption);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!FolderName.isEmpty())
        dialog.setDirectory(FolderName);
    // Shown where the dialog has a place for it (the platform's own dialogs may not).
    if (!StatusText.isEmpty())
        dialog.setLabelText(QFileDialog::LookIn, StatusText);
    // Both Cancel and an accepted dialog with no selected URL give nothing, so Execute returns
    // false.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedUrls().isEmpty())
        return std::nullopt;
    return dialog.selectedUrls().constFirst();
}

bool TBrowseForFolder::Execute(QWidget* dialogParent) {
    const std::optional<QUrl> chosen =
        chooser_ ? chooser_(FolderName, Caption) : runDialog(dialogParent);
    if (!chosen)
        return false;
    if (chosen->isLocalFile() && !chosen->toLocalFile().isEmpty()) {
        FolderName = chosen->toLocalFile();
        const QString name = QFileInfo(FolderName).fileName();
        // The root folder "/" has an empty file name, so its DisplayName is the whole path.
        DisplayName = name.isEmpty() ? FolderName : name;
    } else {
        // A location without a path on this computer: nothing the job could write into.
        FolderName.clear();
        DisplayName = chosen->toDisplayString();
    }
    return true;
}

std::optional<QString> chooseOutputFolder(TBrowseForFolder& browse, const QString& preselected,
                                          QWidget* dialogParent) {
    // Any folder left from an earlier run is replaced; after Cancel, FolderName keeps preselected.
    browse.FolderName = preselected;
    if (!browse.Execute(dialogParent))
        return std::nullopt;
    return browse.FolderName;
}

}  // namespace lumidrop
