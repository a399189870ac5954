#pragma once

#include <QByteArray>
#include <QImage>

namespace lumidrop {

// Encodes HEIC files through libheif's HEVC encoder, the way a phone writes them: the primary
// picture, a thumbnail item, the EXIF block, and rotation boxes when the stored picture is
// sideways.
class HeicWriter {
public:
    struct Options {
        int exifOrientation = 1;  // 1 upright; 6 stored turned left (shown turned right)
        QByteArray exifTiff;      // EXIF block; none when empty
        int thumbnailSide = 320;  // the thumbnail item's longer side; 0 for none
        int quality = 80;
        // The picture the thumbnail item is scaled from; the stored one when null. A phone's
        // thumbnail is scaled from the processed picture, without the sensor's grain.
        QImage thumbnailFrom;
    };
    // Empty (and error set) when libheif has no HEVC encoder or encoding fails.
    static QByteArray encode(const QImage& stored, const Options& options,
                             QString* error = nullptr);
    static bool canEncode();
};

}  // namespace lumidrop
