/*
 * Places the connector's files under the data folder, which always ends with a separator, and
 * removes them by kind: device data files by local name, camera copies and stale temporaries
 * through shared helpers.
 */
#include "connector/LocalCache.h"

#include "devicelink/CameraFolderNames.h"
#include "devicelink/LocalNames.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>

namespace lumidrop {

LocalCache::LocalCache(QString dataFolder) : dataFolder_(withTrailingSeparator(dataFolder)) {}

QString LocalCache::cameraFolder() const {
    return dataFolder_ + localnames::kCameraFolder;
}

bool LocalCache::prepare() const {
    const QString camera = cameraFolder();
    // chmod runs after mkpath so the camera folder is 0700 even when it already existed or the
    // umask would leave it wider.
    return QDir().mkpath(camera) &&
           ::chmod(QFile::encodeName(camera).constData(), kCameraFolderMode) == 0;
}

void LocalCache::removeDeviceFilesExcept(const QSet<QString>& kept) const {
    // Only names in kDeviceDataFiles are candidates; other files in the data folder stay whatever
    // kept holds.
    for (const QLatin1StringView name : localnames::kDeviceDataFiles)
        if (!kept.contains(name))
            QFile::remove(filePath(name));
}

void LocalCache::clearCameraFolder() const {
    removeCameraCopies(cameraFolder());
}

void LocalCache::removeTemporaries() const {
    removeStaleTemporaries(dataFolder_);
    removeStaleTemporaries(cameraFolder());
}

}  // namespace lumidrop
