/*
 * Decides whether the software needed to reach a device is present, and how its service could be
 * started. checkSupportSoftware first accepts a folder in the device setting, then a usbmuxd
 * executable, then a libimobiledevice library folder, which is the only result it hands back. Both
 * functions look below LUMIDROP_SUPPORT_ROOT when that variable is set, else below /.
 */
#include "platform/SupportSoftware.h"

#include "platform/DeviceSetting.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace lumidrop {

namespace {

bool isExecutableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

bool hasUsbmuxd(const QDir& root) {
    // The folder names are relative, so they resolve under the chosen root.
    for (const char* folder :
         {"usr/sbin", "usr/bin", "sbin", "bin", "usr/local/sbin", "usr/local/bin"}) {
        if (isExecutableFile(root.filePath(QLatin1String(folder) + QStringLiteral("/usbmuxd"))))
            return true;
    }
    return false;
}

// The folder holding libimobiledevice's shared library, or empty.
QString libimobiledeviceFolder(const QDir& root) {
    const QStringList pattern{QStringLiteral("libimobiledevice*.so*")};
    for (const char* base : {"usr/lib", "usr/lib64", "lib", "lib64", "usr/local/lib"}) {
        const QDir dir(root.filePath(QLatin1String(base)));
        if (!dir.exists())
            continue;
        QStringList candidates{dir.absolutePath()};
        // The base folder is tried first, then its subfolders with a '-' in their name, which
        // covers multiarch folders such as usr/lib/x86_64-linux-gnu.
        for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            if (sub.contains(QLatin1Char('-')))
                candidates << dir.filePath(sub);  // x86_64-linux-gnu
        for (const QString& folder : candidates) {
            // The pattern also matches versioned names such as libimobiledevice-1.0.so.6. The
            // returned folder ends in "/".
            if (!QDir(folder).entryList(pattern, QDir::Files | QDir::System).isEmpty())
                return QDir::cleanPath(folder) + QLatin1Char('/');
        }
    }
    return {};
}

}  // namespace

SupportSoftwareCheck checkSupportSoftware(const QString& connectorIni) {
    // When the setting in connectorIni is a folder, that is enough, and no library folder is
    // returned with it.
    if (readDeviceSetting(connectorIni).isFolder())
        return {true, {}};

    const QString overridden = qEnvironmentVariable("LUMIDROP_SUPPORT_ROOT");
    const QDir root(overridden.isEmpty() ? QStringLiteral("/") : overridden);
    // Finding usbmuxd is checked before the library and returns no folder.
    if (hasUsbmuxd(root))
        return {true, {}};
    const QString library = libimobiledeviceFolder(root);
    if (!library.isEmpty())
        return {true, library};
    return {false, {}};
}

DeviceServiceStart deviceServiceStart() {
    const QString overridden = qEnvironmentVariable("LUMIDROP_SUPPORT_ROOT");
    const QDir root(overridden.isEmpty() ? QStringLiteral("/") : overridden);
    DeviceServiceStart start;
    // /run/systemd/system exists only when systemd runs the system. Without it the user is told to
    // start usbmuxd directly, and no program is set.
    if (!QFileInfo(root.filePath(QStringLiteral("run/systemd/system"))).isDir()) {
        start.reason = QStringLiteral("this system does not run systemd");
        start.byHand = QStringLiteral("sudo usbmuxd");
        return start;
    }
    // byHand is set before the systemctl lookup, so it is filled in even when systemctl is
    // missing.
    start.byHand = QStringLiteral("sudo systemctl start usbmuxd");
    const QString systemctl = QStandardPaths::findExecutable(QStringLiteral("systemctl"));
    if (systemctl.isEmpty()) {
        start.reason = QStringLiteral("systemctl is not installed");
        return start;
    }
    start.program = systemctl;
    start.arguments = {QStringLiteral("start"), QStringLiteral("usbmuxd.service")};
    return start;
}

}  // namespace lumidrop
