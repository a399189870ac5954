#pragma once

#include "media/ImageCodecs.h"
#include "media/MediaKind.h"
#include "media/RangedSource.h"

#include <QByteArray>
#include <QString>

namespace lumidrop {

// How a photo from the phone is written on the computer when it is not copied as it is: at a
// smaller size (the copy's resolution choice) or as a JPEG of a HEIC.
struct RenderOptions {
    enum class Format { Jpeg, Bmp };
    int maxSide = 0;  // fits in a square of this side keeping its aspect; 0: full size
    Format format = Format::Jpeg;
    bool keepExif = false;  // JPEG only: the original's date and camera fields go with it
    // With keepExif: the whole EXIF block goes with it, the location (GPS), the author and the
    // notes included.
    bool keepLocation = false;

    friend bool operator==(const RenderOptions&, const RenderOptions&) = default;
};

struct RenderedPicture {
    QByteArray bytes;  // the file's content; empty on failure
    QString error;
    QString camera;  // the camera's make and model as its EXIF says; empty when it does not
    explicit operator bool() const { return !bytes.isEmpty(); }
};

// Decodes the photo (HEIC through libheif, JPEG through libjpeg-turbo, PNG through Qt), turns it
// upright once (libheif applies a HEIC's own rotation; a JPEG's EXIF orientation is applied here),
// fits it in the how's size and encodes it: JPEG at quality 90, or BMP, with the fixed resolution
// fields every written picture carries. Videos are never rendered. With a budget, the render
// first reserves the memory it holds to the end (waiting for other renders to end); a picture
// larger than the whole budget is refused.
RenderedPicture renderPicture(RangedSource& file, MediaType type, const RenderOptions& how,
                              qint64 maxPixels = kMaxDecodedPixels, DecodeBudget* budget = nullptr);

}  // namespace lumidrop
