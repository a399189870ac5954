#include "app/UserInteraction.h"

#include "export/FolderBrowse.h"
#include "platform/Shell.h"
#include "platform/SupportSoftware.h"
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

void DesktopInteraction::startDeviceService(
    QObject* context, std::function<void(const ServiceNotStarted&)> notStarted) {
    const DeviceServiceStart start = deviceServiceStart();
    if (start.program.isEmpty()) {
        QMetaObject::invokeMethod(
            context,
            [notStarted, start] {
                notStarted({start.reason, start.byHand});
            },
            Qt::QueuedConnection);
        return;
    }
    // systemctl has polkit ask the user for the password: it may take a while, never waited for
    // here. The connector notices the service once it runs.
    auto* process = new QProcess(context);
    process->setProgram(start.program);
    process->setArguments(start.arguments);
    process->setProcessChannelMode(QProcess::MergedChannels);
    const QString command = QFileInfo(start.program).fileName();
    QObject::connect(
        process, &QProcess::errorOccurred, context,
        [process, notStarted, start, command](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart)
                return;
            notStarted(
                {QStringLiteral("%1 could not be run: %2").arg(command, process->errorString()),
                 start.byHand});
            process->deleteLater();
        });
    QObject::connect(
        process, &QProcess::finished, context,
        [process, notStarted, start, command](int code, QProcess::ExitStatus status) {
            process->deleteLater();
            if (status == QProcess::NormalExit && code == 0)
                return;
            const QString said = QString::fromLocal8Bit(process->readAll())
                                     .trimmed()
                                     .section(QLatin1Char('\n'), 0, 0);
            notStarted({said.isEmpty()
                            ? QStringLiteral("%1 ended with status %2").arg(command).arg(code)
                            : QStringLiteral("%1: %2").arg(command, said),
                        start.byHand});
        });
    process->start();
}

}  // namespace lumidrop
