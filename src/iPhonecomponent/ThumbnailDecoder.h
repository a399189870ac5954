#pragma once

#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace lumidrop {

// A Camera Roll slot that cannot be read: missing file, or a slot past the end of the file.
class ThumbnailError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Converts stored RGB 5:6:5 rows into a 24-bit bitmap (QImage::Format_RGB888) of width x height,
// taking the first `width` pixels of each `stride`-byte row. `data` must hold height rows.
void decodeRgb565Picture(const uchar* data, int stride, int width, int height, QImage& bitmap);

// The Photo Library thumbnail readers: which picture kind they decode and from which file.
struct LibraryThumbnailKind {
    int modeOffset;  // added to the caller's Mode
    int decodeMode;  // the one mode that is converted into pixels
};
inline constexpr LibraryThumbnailKind kF3009Thumbnail{15, 16};  // 160 x 120
inline constexpr LibraryThumbnailKind kF3004Thumbnail{13, 14};  // 55 x 55

// Reads the picture of an image record from a Photo Library thumbnail file.
class LibraryThumbnailReader {
public:
    // `mode` is already the wanted mode (caller's Mode + kind.modeOffset). Reads only the bytes of
    // the one matching picture. Returns true when a container matched; on a missing file, a short
    // read or a corrupt record the bitmap keeps its content (converted to 24-bit when not null).
    static bool read(QByteArrayView db, const QStringList& ids, const QStringList& positions,
                     qint64 id, int mode, const LibraryThumbnailKind& kind,
                     const QString& thumbnailFile, QImage& bitmap);
};

// Camera Roll thumbnail files: fixed-size slots of RGB 5:6:5 rows.
struct CameraRollSlotKind {
    qint64 slotSize;
    int stride;
    int side;  // bitmap width and height
};
inline constexpr CameraRollSlotKind kSlot120{28828, 240, 115};
inline constexpr CameraRollSlotKind kSlot158{50588, 320, 158};

class CameraRollSlotReader {
public:
    // Decodes slot `slot` (starting at slot x slotSize). Throws ThumbnailError when the file is
    // missing or unreadable, or the slot lies wholly or partly past its end.
    static void read(const QString& file, qint64 slot, const CameraRollSlotKind& kind,
                     QImage& bitmap);
};

}  // namespace lumidrop
