#include "app/UserInteraction.h"

#include "export/FolderBrowse.h"
#include "platform/Shell.h"
#include "shell/LanguageText.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

namespace lumidrop {

void DesktopInteraction::message(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parent);
    // A message may hold an address or a folder to copy.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

bool DesktopInteraction::question(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Information, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QString> DesktopInteraction::chooseFolder(QWidget* parent, const QString& caption,
                                                        const QString& initial) {
    // The folder browser: its status text, and a location that is no folder on this computer
    // comes back empty for the copy job to refuse, not as a Cancel.
    TBrowseForFolder browse;
    browse.Caption = caption;
    return chooseOutputFolder(browse, initial, parent);
}

void DesktopInteraction::openAddress(const QString& address) {
    // An address that is not http or https is never opened, and nothing is said of it.
    if (!isOpenableAddress(QUrl(address.trimmed(), QUrl::StrictMode)))
        return;
    if (!lumidrop::openAddress(address))
        tellUnopened(kTextNoBrowser, address.trimmed());
}

bool DesktopInteraction::openLocal(const QString& path) {
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    const QFileInfo info(path);
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath())))
        return true;
    tellUnopened(info.isDir() ? kTextNoFileManager : kTextNoDocumentViewer,
                 QDir::toNativeSeparators(info.absoluteFilePath()));
    return false;
}

void DesktopInteraction::tellUnopened(const TextId& text, const QString& where) {
    const QString said = FTexts ? FTexts->GetLangText(text) : text.def.toString();
    message(QApplication::activeWindow(), said + QStringLiteral("\n\n") + where);
}

void DesktopInteraction::runModal(QDialog& dialog) {
    dialog.exec();
}

void DesktopInteraction::startDeviceService() {
    // On systemd distributions; systemctl has polkit ask the user for the password. The
    // connector notices the service once it runs.
    QProcess::startDetached(QStringLiteral("systemctl"),
                            {QStringLiteral("start"), QStringLiteral("usbmuxd.service")});
}

}  // namespace lumidrop
