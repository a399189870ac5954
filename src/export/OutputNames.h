#pragma once

#include <QString>

namespace lumidrop {

// The file name of a camera photo in the output folder: the device path with every "DCIM"
// removed (letter case ignored), then every "/" removed, so DCIM/100APPLE/IMG_0001.JPG becomes
// 100APPLEIMG_0001.JPG. A path whose file name has no extension (a camera-folder tile) gets ".JPG",
// the file the connector copies for it. Whatever the path holds, the result is a plain name inside
// the folder.
QString cameraOutputName(const QString& devicePath);

// folder + "/" + name with doubled separators collapsed; a network folder ("//server/share")
// keeps its two leading separators.
QString joinOutputPath(const QString& folder, const QString& name);

// Why photos cannot be written into folder (empty, not on this computer's file system, missing,
// not writable), as a message for the user; empty when the folder is usable. Writability is
// tried with a real file, so read-only mounts and access rules are caught too.
QString outputFolderProblem(const QString& folder);

}  // namespace lumidrop
