#pragma once

#include "media/RangedSource.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

namespace lumidrop {

// What the EXIF block of a photo says that the Camera Roll uses.
struct ExifInfo {
    int orientation = 0;         // 1 to 8 as the camera wrote it; 0 when absent or invalid
    QString dateTimeOriginal;    // "YYYY:MM:DD HH:MM:SS" as written
    QString offsetTimeOriginal;  // "+02:00" when the camera wrote one
    QString make;
    QString model;
    // The embedded JPEG thumbnail (IFD1), as a range of the TIFF block; length 0 when none.
    std::int64_t thumbnailOffset = 0;
    std::int64_t thumbnailLength = 0;

    bool hasThumbnail() const { return thumbnailLength > 0; }
    // The capture time: in UTC when the offset is known, else in the camera's unnamed local time.
    std::optional<QDateTime> captureTime() const;
    // The offset from UTC of the camera's local time ("+02:00": 7200 seconds); nothing when it
    // wrote none or one that is no offset.
    std::optional<int> captureOffsetSeconds() const;
};

// Parses a TIFF-structured EXIF block ("II*\0" or "MM\0*" first). A damaged block gives what
// could be read before the damage; nothing is read outside tiff.
ExifInfo parseExifTiff(QByteArrayView tiff);

// The TIFF block of an EXIF payload as HEIF stores it: a 32-bit big-endian offset, then (after
// that many bytes, usually "Exif\0\0") the TIFF header. Empty when it does not fit.
QByteArrayView heifExifTiff(QByteArrayView payload);

// The EXIF block of a JPEG file (its APP1 "Exif" segment), read from the segments before the
// picture data: usually one or two small reads at the start of the file, never the whole file.
struct JpegExif {
    QByteArray tiff;              // the TIFF block
    std::int64_t tiffOffset = 0;  // where it starts in the file
};
std::optional<JpegExif> readJpegExif(RangedSource& file);

// The picture turned as EXIF orientation says, so that it stands upright; 0, 1 and unknown values
// leave it as it is.
QImage applyExifOrientation(const QImage& image, int orientation);

// The EXIF block for a copy whose pixels stand upright already: its orientation says 1 and its
// thumbnail (stored as the sensor saw it) is left out; the date and camera fields stay. Empty
// when the block is not a TIFF structure this can change safely.
QByteArray uprightExifTiff(QByteArrayView tiff);

// The EXIF block for a copy that keeps only the date and camera fields: a new block of IFD0's
// camera, date and resolution fields (orientation 1) and the EXIF IFD's date, time offset,
// exposure and lens fields. The location (the GPS IFD), the author and copyright, descriptions and
// comments, serial numbers, the maker's notes and the thumbnail are left out. Empty when the block
// is not a TIFF structure this can read.
QByteArray dateAndCameraExifTiff(QByteArrayView tiff);

// The JPEG with an APP1 "Exif" segment holding tiff right after its start marker; empty when the
// block does not fit in one segment or jpeg is not a JPEG.
QByteArray insertExifIntoJpeg(const QByteArray& jpeg, QByteArrayView tiff);

}  // namespace lumidrop
