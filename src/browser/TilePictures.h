#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace lumidrop {

// The pictures a tile shows, made once at tile size (the tile never scales when it paints). Pure
// functions of their input: the loaders call them on their worker thread.
namespace TilePictures {

// The whole picture scaled to the tile (the aspect ratio is not kept): the cache pictures, whose
// stored geometry is fixed. A null picture gives a white tile.
QImage stretched(const QImage& source, QSize tile);

// The whole picture at its own aspect ratio, centred on black bars, as a padded thumbnail of the
// Photo Library shows its photo.
QImage fitted(const QImage& source, QSize tile);

// A picture file decoded by its extension (".JPG" as JPEG), straight to its fitted size inside the
// tile (the JPEG decoder then skips most of a large photo's pixels). Nothing, with the reason,
// when the file cannot be decoded.
std::optional<QImage> fromFile(const QString& path, QSize tile, QString* error);

// The same picture without the bars, at three bytes a pixel: what a grid of thousands keeps (the
// tile draws the bars). About half the memory of a tile-sized picture.
std::optional<QImage> compactFromFile(const QString& path, QSize tile, QString* error);

// What a tile shows when its photo's picture cannot be read: a grey frame crossed out.
QImage placeholder(QSize tile);

}  // namespace TilePictures

}  // namespace lumidrop
