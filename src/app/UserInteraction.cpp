#include "app/UserInteraction.h"

#include "platform/Shell.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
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
    const QString chosen = QFileDialog::getExistingDirectory(parent, caption, initial);
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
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

}  // namespace lumidrop
