#pragma once

#include "platform/AtomicFileWriter.h"

#include <QSet>
#include <QString>

namespace lumidrop {

// The connector's files in the data folder: the copies of the device files under their local
// names, and the camera folder. They hold the user's private photos, so they are made for the
// user alone whatever the umask, even when the data folder is shared.
class LocalCache {
public:
    static constexpr unsigned kFileMode = 0600;
    static constexpr unsigned kCameraFolderMode = 0700;

    explicit LocalCache(QString dataFolder);

    const QString& dataFolder() const { return dataFolder_; }
    QString cameraFolder() const;
    QString filePath(const QString& localName) const { return dataFolder_ + localName; }

    // Creates the data folder and the camera folder and makes the camera folder private.
    bool prepare() const;
    // Removes every device data file (the cached ".ant" files, "Pdbb.ant" included) whose local
    // name is not in kept: another device's files must not pass for this one's.
    void removeDeviceFilesExcept(const QSet<QString>& kept) const;
    // Removes the camera folder's ".JPG" and ".THM" files; other files stay.
    void clearCameraFolder() const;
    // Removes half-written files left by a connector that ended or by this one.
    void removeTemporaries() const;

private:
    QString dataFolder_;
};

}  // namespace lumidrop
