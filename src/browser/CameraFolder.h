#pragma once

#include <QStringList>

#include <optional>

namespace lumidrop {

// The camera folder the connector fills with the Camera Roll's ".THM" and ".JPG" files.
class CameraFolder {
public:
    // The names of the folder's files in name order (letter case ignored, as the device's own
    // numbering reads); nothing when the folder cannot be listed at all (missing or unreadable).
    // Sub-folders are not files and are left out.
    static std::optional<QStringList> list(const QString& folder);

    // Renames a file within the folder; false when the new name is taken or the rename fails.
    // An existing file is never replaced.
    static bool move(const QString& folder, const QString& from, const QString& to);
};

}  // namespace lumidrop
