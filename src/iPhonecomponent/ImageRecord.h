#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace lumidrop {

// One picture container of an image record with its picture locator, as far as it was read.
struct PictureContainer {
    std::uint64_t position = 0;
    std::uint32_t type32 = 0;  // the whole 32-bit value at offset 12
    std::uint16_t type16 = 0;  // its low 16 bits, the container type proper
    // Locator fields; valid only when locatorRead is true.
    bool locatorRead = false;
    std::uint64_t locatorPosition = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    std::uint16_t verticalPadding = 0;
    std::uint16_t horizonPadding = 0;
    std::uint16_t fullResolutionMarker = 0;
};

// Finds image records in the Photo Database and walks their picture containers.
class ImageRecord {
public:
    static constexpr std::uint16_t kFullResolutionContainer = 5;

    // Calls `visit` for each container of the record at `recordPosition`, in order, until it
    // returns true. `skip` says from the container's type alone whether the locator is left
    // unread. Returns false when the walk hit the end of the data or a corrupt length.
    static bool walk(QByteArrayView db, std::uint64_t recordPosition,
                     const std::function<bool(const PictureContainer&)>& skip,
                     const std::function<bool(const PictureContainer&)>& visit);

    // Text of the file name object that follows a locator: UTF-16LE, an odd last byte dropped.
    static std::optional<QString> fileName(QByteArrayView db, std::uint64_t locatorPosition);
};

}  // namespace lumidrop
