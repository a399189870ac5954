#pragma once

#include "platform/ReadOnlyFile.h"

#include <QByteArrayView>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace lumidrop {

// A Camera Roll slot that cannot be read: missing file, or a slot past the end of the file.
class ThumbnailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Converts stored RGB 5:6:5 rows into a 24-bit bitmap (QImage::Format_RGB888) of width x height,
// taking the first `width` pixels of each `stride`-byte row. `data` must hold height rows.
QImage decodeRgb565Picture(const uchar* data, int stride, int width, int height);

// The Photo Library thumbnail readers: which picture kind they decode and from which file.
struct LibraryThumbnailKind {
    int modeOffset;  // added to the caller's Mode
    int decodeMode;  // the one mode that is converted into pixels
};
inline constexpr LibraryThumbnailKind kF3009Thumbnail{15, 16};  // 160 x 120
inline constexpr LibraryThumbnailKind kF3004Thumbnail{13, 14};  // 55 x 55

// A Photo Library thumbnail file, opened once and read picture by picture.
class LibraryThumbnailFile {
public:
    LibraryThumbnailFile(const QString& path, const LibraryThumbnailKind& kind);
    bool isOpen() const { return file_.isOpen(); }

    // The picture of the image record at recordPosition whose mode is `mode` (the caller's Mode +
    // the kind's offset), reading only that picture's bytes. A picture of the kind's decode mode
    // comes back decoded; one of another mode as a black bitmap of its size. Nothing when no
    // container matches, the record is damaged or the picture lies outside the file.
    std::optional<QImage> read(QByteArrayView db, std::uint64_t recordPosition, int mode) const;

private:
    ReadOnlyFile file_;
    LibraryThumbnailKind kind_;
};

// Camera Roll thumbnail files: fixed-size slots of RGB 5:6:5 rows.
struct CameraRollSlotKind {
    qint64 slotSize;
    int stride;
    int side;  // bitmap width and height
};
inline constexpr CameraRollSlotKind kSlot120{28828, 240, 115};
inline constexpr CameraRollSlotKind kSlot158{50588, 320, 158};

// A Camera Roll thumbnail file, opened once and read slot by slot.
class CameraRollSlotFile {
public:
    CameraRollSlotFile(const QString& path, const CameraRollSlotKind& kind);

    // Decodes slot `slot` (starting at slot x slotSize). Throws ThumbnailError when the file is
    // missing or unreadable, or the slot lies wholly or partly past its end.
    QImage read(qint64 slot) const;

private:
    QString path_;
    ReadOnlyFile file_;
    CameraRollSlotKind kind_;
};

}  // namespace lumidrop
