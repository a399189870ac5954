#pragma once

#include "connector/ConnectorLog.h"
#include "connector/DeviceSource.h"
#include "connector/LocalCache.h"

#include <QString>
#include <QStringList>

#include <atomic>

namespace lumidrop {

// Copies a newly reached device's library files into the data folder under their local names,
// fills the camera folder from DCIM/, removes the local files this device did not provide, and
// gives the file list that announces what arrived.
class ArrivalCopier {
public:
    ArrivalCopier(DeviceSource& source, QString dataFolder, ConnectorLog& log,
                  const std::atomic_bool& stopping);

    // The file-list reply, for example "filelist1#8#3#4#".
    QString run();

    // The camera folder name of a path below DCIM/ (cameraFolderName of the device link).
    static QString cameraName(const QString& pathBelowDcim);
    // True when the SQLite file at path has neither table "Photo" nor "ZGENERICASSET".
    static bool lacksPhotoTables(const QString& path);

private:
    bool copyFile(const QString& devicePath, const QString& localPath);
    void fillCameraFolder();
    void collectCameraFiles(const QString& folder, const QString& below, int depth,
                            QStringList* found);

    DeviceSource& source_;
    LocalCache cache_;
    ConnectorLog& log_;
    const std::atomic_bool& stopping_;
};

}  // namespace lumidrop
