#pragma once

#include "devicelink/PhotoItem.h"

#include <QString>

namespace lumidrop {

// Names in the camera folder. The connector writes a photo below the device's DCIM/ folder under
// its path there with every "/" written as "SLASH" (DCIM/100APPLE/IMG_0001.THM arrives as
// 100APPLESLASHIMG_0001.THM), and the application reads the path back from the name. So that a
// name never reads back as another path, a "%" of the path is written "%25", and the "s" or "S"
// that starts a "slash" of the path (in any letter case) "%73" or "%53"; names of paths without
// either are the plain ones, and the names of earlier connectors read as before.
QString cameraFolderName(const QString& pathBelowDcim);
// The path below DCIM/ that a camera folder name (without its extension) stands for.
QString pathBelowDcim(const QString& cameraFolderName);

// The photos of the oldest phones' camera folder as the grid has them, in its order (name order,
// letter case ignored; a ".THM" stands for its ".JPG", which stays on the device): each names its
// device file without the extension, as its tile does, and takes the time the connector gave the
// copy (the device file's) as when it was taken. The window and the command line copy the same
// photos under the same names so.
PhotoItems cameraFolderItems(const QString& cameraFolder);
// The same facts for one such photo the grid holds: its capture and modification times.
void addCameraFolderFacts(PhotoItem& item, const QString& cameraFolder);

// Removes the Camera Roll copies (".JPG" and ".THM", exactly so spelt) from the local camera
// folder; other files there are not ours and stay.
void removeCameraCopies(const QString& cameraFolder);

}  // namespace lumidrop
