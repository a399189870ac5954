/*
 * Lists and renames files inside one folder through Qt's file classes, checking that the folder
 * can be entered before listing and that the target name is free before renaming.
 */
#include "browser/CameraFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lumidrop {

std::optional<QStringList> CameraFolder::list(const QString& folder) {
    const QFileInfo info(folder);
    // A folder that cannot be read or entered gives nothing instead of an empty list, so callers
    // can tell a missing folder from an empty one.
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        return std::nullopt;
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System,
                                  QDir::Name | QDir::IgnoreCase);
}

bool CameraFolder::move(const QString& folder, const QString& from, const QString& to) {
    const QString dir = QDir(folder).absolutePath() + QLatin1Char('/');
    if (QFileInfo::exists(dir + to))
        return false;
    return QFile::rename(dir + from, dir + to);
}

}  // namespace lumidrop
