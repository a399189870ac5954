#pragma once

#include "media/RangedSource.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <memory>

struct heif_context;
struct heif_image_handle;

namespace lumidrop {

class DecodeBudget;

// A HEIF (HEIC) file read through libheif from a ranged source: libheif asks for the boxes it
// needs (the file's index, then the one item decoded), so a thumbnail costs a few small reads, not
// the file. Pictures come out as libheif gives them, with the file's rotation and mirroring
// already applied: the EXIF orientation inside must not be applied again.
class HeifFile {
public:
    // libheif's reading position over the source (defined in the implementation).
    struct Reader;

    // Nothing when the source is not a HEIF file libheif can read.
    // Pictures of more than maxPixels are not decoded; with a budget, each decode first reserves
    // the memory it holds (see DecodeBudget), and the budget must outlive the file.
    static std::unique_ptr<HeifFile> open(RangedSource& source, qint64 maxPixels = qint64(64) << 20,
                                          DecodeBudget* budget = nullptr);
    ~HeifFile();
    HeifFile(const HeifFile&) = delete;
    HeifFile& operator=(const HeifFile&) = delete;

    // The primary picture's size as shown (after rotation).
    QSize primarySize() const;
    // The primary picture's EXIF TIFF block; empty when it has none.
    QByteArray exifTiff() const;
    bool hasThumbnail() const;
    // The smallest thumbnail item that still covers maxSide (else the largest), decoded; null
    // when there is none or it cannot be decoded.
    QImage thumbnail(int maxSide) const;
    // The primary picture, decoded at full size; null on failure.
    QImage primary() const;

private:
    HeifFile(std::unique_ptr<Reader> reader, heif_context* context, heif_image_handle* primary,
             qint64 maxPixels, DecodeBudget* budget);
    std::unique_ptr<Reader> reader_;
    heif_context* context_;
    heif_image_handle* primary_;
    qint64 maxPixels_;
    DecodeBudget* budget_;
};

}  // namespace lumidrop
