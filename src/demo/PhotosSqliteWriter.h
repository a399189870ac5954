#pragma once

#include "demo/DemoLayout.h"

#include <QString>

namespace lumidrop {

// Writes the device's photo SQLite database for the Camera Roll: table "Photo"
// (older devices) or "ZGENERICASSET" (newer ones), one row per camera photo.
class PhotosSqliteWriter {
public:
    // Creates a new database at `path` (which must not exist yet).
    static bool write(const QString& path, const DemoLayout& layout, QString* error);
};

}  // namespace lumidrop
