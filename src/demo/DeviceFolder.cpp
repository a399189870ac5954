/*
 * Writes a device folder through the caller's FolderFiller. An existing folder is filled in place.
 * A new folder is built under a hidden temporary name beside it and renamed to its final name only
 * after the filler succeeds.
 */
#include "demo/DeviceFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>

namespace lumidrop {

bool writeDeviceFolder(const QString& dir, const FolderFiller& writeInto, QString* error) {
    const QFileInfo info(dir);
    if (info.exists() && !info.isDir()) {
        if (error)
            *error = QStringLiteral("%1 exists and is not a folder").arg(dir);
        return false;
    }
    if (info.exists())
        return writeInto(info.absoluteFilePath(), error);

    // A new device folder appears complete: a watcher never sees half a device.
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(parent);
        return false;
    }
    QTemporaryDir building(parent + QStringLiteral("/.") + info.fileName() +
                           QStringLiteral(".partial-XXXXXX"));
    if (!building.isValid()) {
        if (error)
            *error = QStringLiteral("cannot create a folder in %1").arg(parent);
        return false;
    }
    // When the filler fails, the QTemporaryDir destructor removes the half-built folder.
    if (!writeInto(building.path(), error))
        return false;
    // QTemporaryDir creates its folder for the owner only. This lets group and others read and
    // enter it before it takes its final name.
    QFile::setPermissions(building.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::ExeOther);
    if (std::rename(QFile::encodeName(building.path()).constData(),
                    QFile::encodeName(info.absoluteFilePath()).constData()) != 0) {
        if (error)
            *error = QStringLiteral("cannot rename %1 to %2").arg(building.path(), dir);
        return false;
    }
    // After the rename, auto-removal is turned off so the destructor leaves the renamed folder
    // alone.
    building.setAutoRemove(false);
    return true;
}

}  // namespace lumidrop
