#include "browser/TileOverlays.h"

#include <QPainter>
#include <QPainterPath>

namespace lumidrop {

TileOverlays TileOverlays::drawn() {
    TileOverlays o;
    o.veil = QImage(1, 1, QImage::Format_ARGB32);
    o.veil.setPixel(0, 0, qRgba(255, 255, 255, 151));

    o.badge = QImage(22, 22, QImage::Format_ARGB32_Premultiplied);
    o.badge.fill(Qt::transparent);
    QPainter p(&o.badge);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0x1B, 0x24));
    p.drawEllipse(QRectF(0.5, 0.5, 21, 21));
    QPen check(Qt::white, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(check);
    p.setBrush(Qt::NoBrush);
    QPainterPath mark;
    mark.moveTo(6.0, 11.5);
    mark.lineTo(9.5, 15.0);
    mark.lineTo(16.0, 7.5);
    p.drawPath(mark);
    return o;
}

}  // namespace lumidrop
