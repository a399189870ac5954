#pragma once

#include <QString>
#include <QUrl>

namespace lumidrop {

// Opens a local folder in the desktop's file manager. False when it does not exist or
// nothing could open it.
bool openFolder(const QString& path);

// True for the only addresses opened in the browser: absolute http or https with a host.
// Addresses may come from outside (update replies), so nothing else is ever handed on.
bool isOpenableAddress(const QUrl& address);

// Opens an address in the default browser; refuses (false) what isOpenableAddress refuses.
bool openAddress(const QString& address);

// Starts program with one argument, detached and without a window of its own; in
// workingFolder when that is not empty, else in the current folder. False when it did not start.
// pid, when given, receives the started process's id.
bool launchHidden(const QString& program, const QString& argument, const QString& workingFolder,
                  qint64* pid = nullptr);

}  // namespace lumidrop
