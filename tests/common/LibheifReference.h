#pragma once

// libheif's own decodes, the reference the media tests compare our pictures and tiles with.

#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>

#include <libheif/heif.h>

namespace lumidrop::test {

enum class HeifPicture { Primary, FirstThumbnail };

// libheif's decode of a HEIC's primary picture (turned as the file says) or of its first
// thumbnail item; a null image when there is none.
inline QImage libheifDecode(HeifPicture which, const QString& path) {
    heif_context* context = heif_context_alloc();
    heif_image_handle* primary = nullptr;
    heif_image_handle* thumb = nullptr;
    heif_image* image = nullptr;
    QImage result;
    bool found =
        heif_context_read_from_file(context, QFile::encodeName(path).constData(), nullptr).code ==
            heif_error_Ok &&
        heif_context_get_primary_image_handle(context, &primary).code == heif_error_Ok;
    heif_image_handle* chosen = primary;
    if (found && which == HeifPicture::FirstThumbnail) {
        heif_item_id id = 0;
        found = heif_image_handle_get_list_of_thumbnail_IDs(primary, &id, 1) == 1 &&
                heif_image_handle_get_thumbnail(primary, id, &thumb).code == heif_error_Ok;
        chosen = thumb;
    }
    if (found &&
        heif_decode_image(chosen, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr)
                .code == heif_error_Ok) {
        int stride = 0;
        const uint8_t* plane =
            heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
        const int w = heif_image_get_width(image, heif_channel_interleaved);
        const int h = heif_image_get_height(image, heif_channel_interleaved);
        result = QImage(plane, w, h, stride, QImage::Format_RGB888).copy();
    }
    if (image)
        heif_image_release(image);
    if (thumb)
        heif_image_handle_release(thumb);
    if (primary)
        heif_image_handle_release(primary);
    heif_context_free(context);
    return result;
}

inline QImage scaledTo(const QImage& picture, QSize size) {
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB888);
}

}  // namespace lumidrop::test
