#include "app/UserInteraction.h"

#include "export/FolderBrowse.h"
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QUrl>

namespace lumidrop {

void DesktopInteraction::message(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Ok, parent);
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
    lumidrop::openAddress(address);
}

bool DesktopInteraction::openLocal(const QString& path) {
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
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
