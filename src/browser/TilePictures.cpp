/*
 * Turns images into tile pictures. stretched() fills the exact tile size and ignores the aspect
 * ratio. fitted() keeps the aspect ratio and centres the image on black bars. A null source gives
 * a white tile. The file readers ask QImageReader to decode straight to a size that fits the tile:
 * fromFile returns a barred tile, and compactFromFile returns an RGB888 picture without bars,
 * sized only to fit. placeholder draws a grey crossed frame.
 */
#include "browser/TilePictures.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace lumidrop::TilePictures {

namespace {

// RGB32 is what the screen takes without conversion; the copy detaches from any larger buffer.
QImage forScreen(const QImage& picture) {
    return picture.convertToFormat(QImage::Format_RGB32);
}

QImage blank(QSize tile, QColor colour) {
    QImage out(tile, QImage::Format_RGB32);
    out.fill(colour);
    return out;
}

}  // namespace

QImage stretched(const QImage& source, QSize tile) {
    if (source.isNull())
        return blank(tile, Qt::white);
    if (source.size() == tile)
        return forScreen(source);
    return forScreen(source.scaled(tile, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QImage fitted(const QImage& source, QSize tile) {
    if (source.isNull())
        return blank(tile, Qt::white);
    // Scaling is skipped when the source already touches the tile along one side. Example: 96x72
    // in a 96x96 tile keeps its size and gets 12-pixel black bars above and below.
    const QImage scaled = source.size() == source.size().scaled(tile, Qt::KeepAspectRatio)
                              ? source
                              : source.scaled(tile, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    if (scaled.size() == tile)
        return forScreen(scaled);
    QImage out = blank(tile, Qt::black);
    QPainter painter(&out);
    painter.drawImage((tile.width() - scaled.width()) / 2, (tile.height() - scaled.height()) / 2,
                      scaled);
    return out;
}

namespace {

// The picture scaled to fit inside the tile, no bars.
std::optional<QImage> scaledFromFile(const QString& path, QSize tile, QString* error) {
    // The image format comes from the file's lowercase suffix rather than from probing the
    // content.
    QImageReader reader(path, QFileInfo(path).suffix().toLower().toLatin1());
    // Orientation metadata is not applied, so the picture comes out as stored in the file.
    reader.setAutoTransform(false);
    const QSize size = reader.size();
    // Letting the decoder produce the smaller size directly avoids decoding at full size.
    // expandedTo keeps a very thin image from scaling to zero width or height.
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(size.scaled(tile, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage picture = reader.read();
    if (picture.isNull()) {
        if (error)
            *error = QStringLiteral("cannot decode %1: %2").arg(path, reader.errorString());
        return std::nullopt;
    }
    // This second scale covers a reader that ignored the scaled size or could not report a size
    // beforehand.
    const QSize inside = picture.size().scaled(tile, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (picture.size() != inside)
        picture = picture.scaled(inside, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return picture;
}

}  // namespace

std::optional<QImage> fromFile(const QString& path, QSize tile, QString* error) {
    const auto picture = scaledFromFile(path, tile, error);
    if (!picture)
        return std::nullopt;
    return fitted(*picture, tile);
}

std::optional<QImage> compactFromFile(const QString& path, QSize tile, QString* error) {
    const auto picture = scaledFromFile(path, tile, error);
    if (!picture)
        return std::nullopt;
    // RGB888 takes three bytes per pixel instead of RGB32's four, which keeps many decoded tiles
    // smaller while they wait.
    return picture->convertToFormat(QImage::Format_RGB888);
}

QImage placeholder(QSize tile) {
    QImage out = blank(tile, QColor(0xDD, 0xDD, 0xDD));
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x99, 0x99, 0x99), 2));
    // The frame sits 6 pixels in from each edge and is crossed from corner to corner.
    const QRectF frame = QRectF(QPointF(0, 0), QSizeF(tile)).adjusted(6, 6, -6, -6);
    painter.drawRect(frame);
    painter.drawLine(frame.topLeft(), frame.bottomRight());
    painter.drawLine(frame.topRight(), frame.bottomLeft());
    return out;
}

}  // namespace lumidrop::TilePictures
