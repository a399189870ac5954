/*
 * Holds one grid tile's geometry, its picture and its selection state, and paints it. The parent
 * TSunScrollBox provides the scroll offset for Top and repaints the tile when its selection
 * changes. Pictures larger than the tile are stretched to tile size; smaller ones are kept and
 * centred.
 */
#include "browser/SunImage.h"

#include "browser/SunScrollBox.h"
#include "browser/TilePictures.h"

#include <QPainter>

namespace lumidrop {

TSunImage::TSunImage(const QRect& geometry, TSunScrollBox* box)
    : QObject(box), FGeometry(geometry) {}

int TSunImage::Left() const {
    return FGeometry.x();
}

int TSunImage::Top() const {
    const auto* box = qobject_cast<const TSunScrollBox*>(parent());
    // Without a box parent, the content position is returned unscrolled.
    return FGeometry.y() - (box ? box->scrollPosition() : 0);
}

void TSunImage::SetSelected(bool value) {
    // An unchanged value triggers no repaint.
    if (value == FSelected)
        return;
    FSelected = value;
    if (auto* box = qobject_cast<TSunScrollBox*>(parent()))
        box->updateTile(this);
}

void TSunImage::setBitmapStretch(const QImage& source) {
    FPicture = TilePictures::stretched(source, FGeometry.size());
}

void TSunImage::setPicture(const QImage& picture) {
    // Example: a 200×150 picture on a 120×120 tile is stretched to 120×120; an 80×120 picture is
    // kept as it is.
    if (picture.width() > Width() || picture.height() > Height())
        return setBitmapStretch(picture);
    FPicture = picture;
}

void TSunImage::paint(QPainter& painter, QPoint at, const TileOverlays& overlays) const {
    const int w = Width(), h = Height();
    const QRect area(at, FGeometry.size());
    if (FPicture.isNull()) {
        painter.fillRect(area, QColor::fromRgb(kPlaceholder));
    } else if (FPicture.size() == area.size()) {
        painter.drawImage(at, FPicture);
    } else {
        // Black bars: e.g. an 80-wide picture on a 120-wide tile is drawn 20 pixels in from the
        // left.
        painter.fillRect(area, Qt::black);
        painter.drawImage(at + QPoint((w - FPicture.width()) / 2, (h - FPicture.height()) / 2),
                          FPicture);
    }
    // Marks are painted before the selection veil and badge, so those cover them.
    TileOverlays::paintMarks(painter, area, Marks);
    if (!FSelected)
        return;
    if (!overlays.veil.isNull())
        painter.drawImage(QRect(at.x(), at.y(), w - 4, h - 4), overlays.veil);
    if (!overlays.badge.isNull())
        painter.drawImage(TileOverlays::badgeArea(area, Marks, overlays.badge.size()),
                          overlays.badge);
}

QImage TSunImage::composed(const TileOverlays& overlays, qreal scale) const {
    // The image is sized in device pixels, and the ratio is set so painting stays in tile
    // coordinates. Every branch of paint covers the whole area, so the uninitialised pixels never
    // show.
    QImage out(FGeometry.size() * scale, QImage::Format_RGB32);
    out.setDevicePixelRatio(scale);
    QPainter p(&out);
    paint(p, QPoint(0, 0), overlays);
    return out;
}

}  // namespace lumidrop
