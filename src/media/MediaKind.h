#pragma once

#include <QString>

namespace lumidrop {

// What a Camera Roll file is, by its extension (any case): the phone names its files itself.
enum class MediaType { Heif, Jpeg, Png, Video, Other };

inline MediaType mediaTypeOf(const QString& fileName) {
    const QString ext = fileName.section(QLatin1Char('.'), -1).toUpper();
    if (!fileName.contains(QLatin1Char('.')))
        return MediaType::Other;
    if (ext == QLatin1String("HEIC") || ext == QLatin1String("HEIF"))
        return MediaType::Heif;
    if (ext == QLatin1String("JPG") || ext == QLatin1String("JPEG"))
        return MediaType::Jpeg;
    if (ext == QLatin1String("PNG"))
        return MediaType::Png;
    if (ext == QLatin1String("MOV") || ext == QLatin1String("MP4"))
        return MediaType::Video;
    return MediaType::Other;
}

inline bool isPhotoType(MediaType type) {
    return type == MediaType::Heif || type == MediaType::Jpeg || type == MediaType::Png;
}

}  // namespace lumidrop
