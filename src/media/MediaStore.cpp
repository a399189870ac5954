#include "media/MediaStore.h"

#include "platform/ContainedPath.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

namespace lumidrop {

LocalMediaFolder::LocalMediaFolder(QString root)
    : root_(QDir::cleanPath(QDir(root).absolutePath())) {}

std::optional<std::vector<MediaEntry>> LocalMediaFolder::list(const QString& path) {
    const auto local = resolveInsideFolder(root_, path);
    if (!local || !QFileInfo(*local).isDir())
        return std::nullopt;
    std::vector<MediaEntry> entries;
    const auto infos = QDir(*local).entryInfoList(
        QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    for (const QFileInfo& info : infos)
        entries.push_back({info.fileName(), info.isDir(), info.isDir() ? -1 : info.size(),
                           info.lastModified().toMSecsSinceEpoch()});
    return entries;
}

std::unique_ptr<RangedSource> LocalMediaFolder::open(const QString& path) {
    const auto local = resolveInsideFolder(root_, path);
    if (!local)
        return nullptr;
    return LocalFileSource::open(*local);
}

}  // namespace lumidrop
