/*
 * Hands folders and web addresses to the desktop and starts programs detached. An address is
 * opened only after isOpenableAddress accepts it.
 */
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>

namespace lumidrop {

bool openFolder(const QString& path) {
    const QFileInfo info(path);
    // The path is made absolute, so a relative path is resolved against the current folder before
    // it becomes a file URL.
    if (path.isEmpty() || !info.isDir())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool isOpenableAddress(const QUrl& address) {
    if (!address.isValid() || address.isRelative() || address.host().isEmpty())
        return false;
    const QString scheme = address.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool openAddress(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!isOpenableAddress(url))
        return false;
    return QDesktopServices::openUrl(url);
}

bool launchHidden(const QString& program, const QString& argument, const QString& workingFolder,
                  qint64* pid) {
    QProcess process;
    process.setProgram(program);
    // The argument is passed as one element, so blanks inside it never split it into several.
    process.setArguments({argument});
    if (!workingFolder.isEmpty())
        process.setWorkingDirectory(workingFolder);
    // Nobody types to the child; its diagnostics still reach our stderr.
    process.setStandardInputFile(QProcess::nullDevice());
    // startDetached lets the child outlive the local QProcess object.
    return process.startDetached(pid);
}

}  // namespace lumidrop
