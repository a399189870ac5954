#pragma once

#include <QString>

#include <functional>

namespace lumidrop {

// Fills a folder with a device's files; false with the reason in error when it cannot.
using FolderFiller = std::function<bool(const QString& folder, QString* error)>;

// Writes a demo device into dir: into the folder itself when it exists, else into a hidden
// folder beside it that takes dir's name only once it is complete, so a watcher never sees half
// a device. False with the reason in error (a file named dir, a folder that cannot be made).
bool writeDeviceFolder(const QString& dir, const FolderFiller& writeInto, QString* error);

}  // namespace lumidrop
