/*
 * Draws the selection's veil and badge images in code, and paints a tile's item marks (Live Photo
 * rings, edited sliders, burst count, iCloud cloud, copied check, video strip with its length) as
 * vector shapes at paint time. paintMarks saves the painter, clips it to the tile and restores it
 * at the end, so the pen, brush, font and clip the caller had are unchanged afterwards. Each mark
 * helper takes an anchor point and sets its own pen and brush. Marks that share a corner move
 * aside when both are present.
 */
#include "browser/TileOverlays.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace lumidrop {

namespace {

constexpr int kInset = 4;  // from the tile's edges
const QColor kMark(255, 255, 255);
const QColor kShade(0, 0, 0, 110);  // behind the marks, so they read on light pictures too

// Draws a path in white over a soft dark edge.
void markPath(QPainter& p, const QPainterPath& path, qreal width) {
    p.setBrush(Qt::NoBrush);
    // The shade is stroked first and 1.6 pixels wider, so about 0.8 pixels of dark edge shows on
    // each side of the white stroke drawn over it.
    p.setPen(QPen(kShade, width + 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(kMark, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

// Concentric rings, the outer one dotted: a photo that moves.
void paintLive(QPainter& p, QPointF centre) {
    QPainterPath inner;
    inner.addEllipse(centre, 3.2, 3.2);
    markPath(p, inner, 1.2);
    QPainterPath dot;
    dot.addEllipse(centre, 1.3, 1.3);
    p.setPen(Qt::NoPen);
    p.setBrush(kMark);
    p.drawPath(dot);
    // The outer ring as twelve short arcs.
    QPainterPath outer;
    // Radius 5.6 around the same centre, outside the inner ring of radius 3.2.
    const QRectF ring(centre - QPointF(5.6, 5.6), QSizeF(11.2, 11.2));
    for (int i = 0; i < 12; ++i) {
        // An arc starts every 30 degrees and spans 16, which leaves a 14-degree gap before the
        // next one. arcMoveTo starts a new subpath each time, so the gaps stay open.
        outer.arcMoveTo(ring, i * 30.0);
        outer.arcTo(ring, i * 30.0, 16.0);
    }
    markPath(p, outer, 1.0);
}

// A cloud: three bumps over a flat base.
void paintCloud(QPainter& p, QPointF topRight) {
    // The cloud's rightmost bump ends at x + 14, so its right edge sits on topRight.x(). It starts
    // one pixel below the given top and is about 9.5 pixels tall.
    const qreal x = topRight.x() - 14.0, y = topRight.y() + 1.0;
    QPainterPath cloud;
    cloud.setFillRule(Qt::WindingFill);  // the bumps overlap: one outline around them all
    cloud.addEllipse(QRectF(x, y + 3.5, 6.0, 6.0));
    cloud.addEllipse(QRectF(x + 3.0, y, 7.0, 7.0));
    cloud.addEllipse(QRectF(x + 7.5, y + 2.5, 6.5, 6.5));
    cloud.addRoundedRect(QRectF(x + 2.5, y + 5.0, 9.5, 4.5), 1.5, 1.5);
    p.setPen(QPen(kShade, 1.2));
    p.setBrush(kMark);
    // simplified() merges the overlapping bumps and base into one outline, so the shade pen traces
    // only the outer edge and not the seams inside.
    p.drawPath(cloud.simplified());
}

// A film camera: a body and its lens cone.
void paintFilm(QPainter& p, QPointF left) {
    QPainterPath camera;
    // The body is 7.5 by 6 and centred vertically on `left`. The lens cone runs from x + 8.2 to x
    // + 11, so the whole mark is 11 pixels wide.
    camera.addRoundedRect(QRectF(left.x(), left.y() - 3.0, 7.5, 6.0), 1.2, 1.2);
    camera.moveTo(left + QPointF(8.2, -0.2));
    camera.lineTo(left + QPointF(11.0, -2.6));
    camera.lineTo(left + QPointF(11.0, 2.6));
    camera.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(kMark);
    p.drawPath(camera);
}

// A green disc with a white check: copied before. Unlike the selection's red badge, it is
// small and stays at the top.
void paintCopied(QPainter& p, QPointF topRight) {
    // The 11-pixel disc's right edge lies on topRight.x(), with its top at topRight.y().
    const QRectF disc(topRight.x() - 11.0, topRight.y(), 11.0, 11.0);
    p.setPen(QPen(kShade, 1.0));
    p.setBrush(QColor(0x2E, 0xA0, 0x43));
    p.drawEllipse(disc);
    QPainterPath check;
    check.moveTo(disc.left() + 3.0, disc.top() + 5.8);
    check.lineTo(disc.left() + 4.9, disc.top() + 7.7);
    check.lineTo(disc.left() + 8.2, disc.top() + 3.6);
    p.setPen(QPen(kMark, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(check);
}

// Three sliders with their knobs: edited on the phone.
void paintEdited(QPainter& p, QPointF topLeft) {
    const QRectF back(topLeft, QSizeF(14.0, 13.0));
    p.setPen(Qt::NoPen);
    p.setBrush(kShade);
    p.drawRoundedRect(back, 3.0, 3.0);
    QPainterPath lines;
    // Horizontal knob positions, one per slider line. Each knob is drawn 1.5 plus its offset from
    // the back's left edge.
    const qreal knobs[] = {4.0, 9.0, 6.0};
    for (int i = 0; i < 3; ++i) {
        // The lines lie 3.5, 6.5 and 9.5 pixels below the top of the 13-pixel-high back.
        const qreal y = back.top() + 3.5 + i * 3.0;
        lines.moveTo(back.left() + 2.5, y);
        lines.lineTo(back.right() - 2.5, y);
    }
    p.setPen(QPen(kMark, 1.0, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(lines);
    p.setPen(Qt::NoPen);
    p.setBrush(kMark);
    for (int i = 0; i < 3; ++i)
        p.drawEllipse(QPointF(back.left() + 1.5 + knobs[i], back.top() + 3.5 + i * 3.0), 1.5, 1.5);
}

// Two stacked frames and the count: a burst shown as one tile.
void paintBurst(QPainter& p, QPointF bottomLeft, int count) {
    QFont font = p.font();
    font.setPixelSize(10);
    font.setBold(true);
    p.setFont(font);
    const QString text = QString::number(count);
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(text);
    // The pill is 14 pixels high with its bottom on bottomLeft.y(). Its width is 19 pixels for the
    // frame icon and padding plus the count's text width. The 7-pixel radius rounds each end
    // fully.
    const QRectF pill(bottomLeft.x(), bottomLeft.y() - 14.0, 19.0 + textWidth, 14.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 150));
    p.drawRoundedRect(pill, 7.0, 7.0);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kMark, 1.0));
    // The outlined frame is drawn first; the filled frame is 2 pixels left and 2 down and covers
    // part of it, so the two read as a stack.
    p.drawRect(QRectF(pill.left() + 6.0, pill.top() + 3.0, 7.0, 6.0));
    p.setBrush(kMark);
    p.drawRect(QRectF(pill.left() + 4.0, pill.top() + 5.0, 7.0, 6.0));
    p.setPen(kMark);
    p.drawText(QRectF(pill.left() + 15.0, pill.top(), textWidth + 2.0, pill.height()),
               Qt::AlignLeft | Qt::AlignVCenter, text);
}

}  // namespace

TileOverlays TileOverlays::drawn() {
    TileOverlays o;
    // A single pixel, meant to be stretched over the tile when painted.
    o.veil = QImage(1, 1, QImage::Format_ARGB32);
    o.veil.setPixel(0, 0, qRgba(255, 255, 255, 151));

    // Premultiplied ARGB is the format QPainter draws into fastest. The fill to transparent clears
    // the uninitialised pixels before painting.
    o.badge = QImage(22, 22, QImage::Format_ARGB32_Premultiplied);
    o.badge.fill(Qt::transparent);
    QPainter p(&o.badge);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xE0, 0x1B, 0x24));
    // The disc is inset half a pixel, so its antialiased edge stays inside the 22-pixel image.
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

void TileOverlays::paintMarks(QPainter& p, const QRect& tile, const TileMarks& marks) {
    // When there are no marks, this returns before the painter is saved or changed.
    if (!marks.any())
        return;
    p.save();
    // The clip keeps strokes, shades and text from spilling past the tile onto the gap or the
    // neighbouring tiles.
    p.setClipRect(tile);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (marks.video) {
        // A strip darkening towards the bottom edge, the film mark at its left, the length at
        // its right.
        const int strip = kVideoStrip;
        // tile.bottom() + 1 is the first row below a QRect, so the band covers the tile's last 14
        // rows. Example: a tile at y 0 and 72 pixels high gives a band from y 58 to 71.
        const QRect band(tile.left(), tile.bottom() + 1 - strip, tile.width(), strip);
        QLinearGradient shade(band.topLeft(), band.bottomLeft());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 170));
        p.fillRect(band, shade);
        // In the 58-to-71 band, center().y() is 64, so the film mark is centred on row 65, one
        // below the band's middle.
        paintFilm(p, QPointF(tile.left() + kInset, band.center().y() + 1.0));
        QFont font = p.font();
        font.setPixelSize(9);
        font.setBold(true);
        p.setFont(font);
        p.setPen(kMark);
        // The length is right-aligned kInset from the right edge and shifted down one pixel,
        // matching the film mark.
        p.drawText(band.adjusted(kInset, 1, -kInset, 0), Qt::AlignRight | Qt::AlignVCenter,
                   durationText(marks.durationSeconds));
    }
    if (marks.livePhoto)
        paintLive(p, QPointF(tile.left() + kInset + 6.0, tile.top() + kInset + 6.0));
    if (marks.edited)
        paintEdited(
            p, QPointF(tile.left() + kInset + (marks.livePhoto ? 15.0 : 0.0), tile.top() + kInset));
    // A video's strip already fills the bottom of the tile, so a burst count is drawn only on
    // tiles that are not videos.
    if (marks.burstCount > 0 && !marks.video)
        paintBurst(p, QPointF(tile.left() + kInset, tile.bottom() + 1 - kInset), marks.burstCount);
    if (marks.iCloudOnly)
        paintCloud(p, QPointF(tile.right() + 1 - kInset, tile.top() + kInset));
    if (marks.copied)
        paintCopied(p, QPointF(tile.right() + 1 - kInset - (marks.iCloudOnly ? 17 : 0),
                               tile.top() + kInset));
    p.restore();
}

QRect TileOverlays::badgeArea(const QRect& tile, const TileMarks& marks, QSize badge) {
    // On a video, the badge is lifted by the strip's height so it does not cover the length.
    const int lift = marks.video ? kVideoStrip : 0;
    // Example: a tile at (0, 0) of 72 by 72 and a 22 by 22 badge gives 72 - 22 - 5 = 45, so the
    // badge is at (45, 45). On a video it is at (45, 31).
    return QRect(
        QPoint(tile.right() + 1 - badge.width() - 5, tile.bottom() + 1 - badge.height() - 5 - lift),
        badge);
}

QString durationText(int seconds) {
    // A negative length is clamped to zero and shows as "0:00".
    seconds = std::max(seconds, 0);
    // Example: 3725 seconds gives h 1, m 2, s 5, shown as "1:02:05". 125 gives "2:05", because
    // minutes are not zero-padded when there is no hour.
    const int h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
    const QString ss = QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
    if (h > 0)
        return QStringLiteral("%1:%2:").arg(h).arg(m, 2, 10, QLatin1Char('0')) + ss;
    return QString::number(m) + QLatin1Char(':') + ss;
}

}  // namespace lumidrop
