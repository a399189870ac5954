#pragma once

#include <QByteArray>
#include <QImage>

namespace lumidrop {

// Baseline JPEG through libjpeg directly: the same bytes on every run and no
// dependence on Qt's image plugins (the generator also runs without an application object).
class JpegEncoder {
public:
    // An empty array when the encoder fails.
    static QByteArray encode(const QImage& image, int quality);
};

}  // namespace lumidrop
