/*
 * Deletes every file in the given folder, hidden and system ones included, whose name ends in
 * ".JPG" or ".THM" with that exact letter case.
 */
#include "devicelink/CameraFolder.h"

#include <QDir>
#include <QFile>

namespace lumidrop {

void removeCameraCopies(const QString& cameraFolder) {
    const QDir folder(cameraFolder);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.endsWith(QLatin1String(".JPG")) || name.endsWith(QLatin1String(".THM")))
            QFile::remove(folder.filePath(name));
}

}  // namespace lumidrop
