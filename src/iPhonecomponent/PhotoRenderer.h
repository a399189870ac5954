#pragma once

#include "iPhonecomponent/PhotoLocator.h"

#include <QByteArrayView>
#include <QImage>
#include <QString>

namespace lumidrop {

// Output formats as the settings store them.
enum class PhotoFileFormat { Bmp = 1, Jpeg = 2 };

// A picture fetched from the device for one photo, with what the locator said about it.
struct FetchedPhoto {
    QByteArrayView bytes;
    bool fullResolution = false;
    QString fullResolutionExtension;  // with its dot; only for a full-resolution file
    int verticalPadding = 0;
    int horizonPadding = 0;

    static FetchedPhoto of(const PhotoLocation& location, QByteArrayView bytes) {
        return {bytes, location.fullResolution, location.fullResolutionExtension,
                location.verticalPadding, location.horizonPadding};
    }
};

// Turns a fetched picture into an output file: a full-resolution file is copied unchanged, a raw
// picture is decoded, cut by its paddings and saved as baseline JPEG (quality 90) or 24-bit BMP.
class PhotoRenderer {
public:
    static constexpr int kJpegQuality = 90;

    // Decodes a raw picture and cuts off its paddings. A size outside the decodable rows of the
    // size table, or paddings that leave no picture, give a null image and an error message.
    static QImage decode(QByteArrayView raw, int verticalPadding, int horizonPadding,
                         QString* error);

    // Writes `photo` as `folder`/`name` + extension, under a temporary name renamed when complete.
    // `name` must be a plain file name. Returns false with a message when nothing was written.
    static bool write(const FetchedPhoto& photo, PhotoFileFormat format, const QString& folder,
                      const QString& name, QString* writtenPath, QString* error);

    // The extension of the output file for `photo` (".jpg", ".bmp" or the full-resolution one).
    static QString extensionFor(const FetchedPhoto& photo, PhotoFileFormat format);
};

}  // namespace lumidrop
