/*
 * Encodes a QImage as a HEIC file with libheif. The picture is copied into a libheif RGB image and
 * encoded as the primary item with the HEVC encoder. It may then get a thumbnail item and the EXIF
 * block, and is finally serialised into a QByteArray through a writer callback. Each libheif
 * object is held by a unique_ptr whose deleter calls the matching free or release function, so
 * every early return frees what was allocated. failed turns a libheif error into the caller's
 * message and is checked after each call that reports one.
 */
#include "demo/HeicWriter.h"

#include <QString>

#include <libheif/heif.h>

#include <cstring>
#include <memory>

namespace lumidrop {

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct ImageRelease {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct EncoderRelease {
    void operator()(heif_encoder* e) const { heif_encoder_release(e); }
};
struct HandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct OptionsFree {
    void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); }
};

// Writer callback for heif_context_write. The user pointer is the QByteArray that collects the
// file, and each chunk is appended in the order libheif writes it.
heif_error appendTo(heif_context*, const void* data, size_t size, void* user) {
    static_cast<QByteArray*>(user)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// True for any error code other than heif_error_Ok; the message is stored only when error is
// non-null.
bool failed(const heif_error& e, QString* error) {
    if (e.code == heif_error_Ok)
        return false;
    if (error)
        *error = QStringLiteral("libheif: ") + QString::fromUtf8(e.message);
    return true;
}

}  // namespace

bool HeicWriter::canEncode() {
    // Asks whether any HEVC encoder plugin is present, so callers can give up before encoding
    // anything.
    return heif_have_encoder_for_format(heif_compression_HEVC) != 0;
}

namespace {

std::unique_ptr<heif_image, ImageRelease> heifImage(const QImage& picture, QString* error) {
    // RGB888 gives three bytes per pixel in R, G, B order, matching the interleaved RGB chroma
    // with 8 bits per channel.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    heif_image* rawImage = nullptr;
    if (failed(heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB,
                                 heif_chroma_interleaved_RGB, &rawImage),
               error))
        return {};
    std::unique_ptr<heif_image, ImageRelease> image(rawImage);
    if (failed(heif_image_add_plane(image.get(), heif_channel_interleaved, rgb.width(),
                                    rgb.height(), 8),
               error))
        return {};
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    // Rows are copied one at a time because libheif's stride and QImage's padded scan lines can
    // both exceed width × 3. A 101-pixel row is 303 bytes of data in either.
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + size_t(y) * size_t(stride), rgb.constScanLine(y),
                    size_t(rgb.width()) * 3);
    return image;
}

}  // namespace

QByteArray HeicWriter::encode(const QImage& stored, const Options& options, QString* error) {
    std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    const auto image = heifImage(stored, error);
    const auto thumbnailImage =
        options.thumbnailFrom.isNull() ? nullptr : heifImage(options.thumbnailFrom, error);
    if (!image || (!options.thumbnailFrom.isNull() && !thumbnailImage))
        return {};

    heif_encoder* rawEncoder = nullptr;
    if (failed(
            heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder),
            error))
        return {};
    std::unique_ptr<heif_encoder, EncoderRelease> encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), options.quality);
    // The demo is made in seconds; x265's fastest preset is plenty for drawn pictures.
    heif_encoder_set_parameter(encoder.get(), "preset", "ultrafast");

    std::unique_ptr<heif_encoding_options, OptionsFree> encoding(heif_encoding_options_alloc());
    // The EXIF orientation number is cast straight to heif_orientation, whose values follow EXIF's
    // 1 to 8.
    encoding->image_orientation = heif_orientation(options.exifOrientation);
    heif_image_handle* rawHandle = nullptr;
    if (failed(heif_context_encode_image(context.get(), image.get(), encoder.get(), encoding.get(),
                                         &rawHandle),
               error))
        return {};
    std::unique_ptr<heif_image_handle, HandleRelease> handle(rawHandle);
    // The thumbnail is encoded from the given thumbnail picture when there is one, else from the
    // stored picture, with thumbnailSide as its longer side. Its handle is released at once, since
    // only the item kept in the context is needed.
    if (options.thumbnailSide > 0) {
        heif_image_handle* thumb = nullptr;
        heif_image* source = thumbnailImage ? thumbnailImage.get() : image.get();
        if (failed(heif_context_encode_thumbnail(context.get(), source, handle.get(), encoder.get(),
                                                 encoding.get(), options.thumbnailSide, &thumb),
                   error))
            return {};
        heif_image_handle_release(thumb);
    }
    // EXIF is attached to the primary image's handle, so this must come after the primary
    // encoding.
    if (!options.exifTiff.isEmpty() &&
        failed(heif_context_add_exif_metadata(context.get(), handle.get(),
                                              options.exifTiff.constData(),
                                              int(options.exifTiff.size())),
               error))
        return {};
    QByteArray out;
    // Version 1 of heif_writer, whose only member after the version is the write callback.
    heif_writer writer{1, appendTo};
    if (failed(heif_context_write(context.get(), &writer, &out), error))
        return {};
    return out;
}

}  // namespace lumidrop
