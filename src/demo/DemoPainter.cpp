/*
 * Draws every demo photo from primitives with QPainter. draw paints a gradient sky, a sun and
 * hills coloured from the photo number, film-strip edges for the Camera style, orientation marks
 * and the number in segment digits. fit and cover work out the drawn size from the shape's aspect
 * and the box: fit shrinks the photo to fit inside, while cover draws it larger and cuts out the
 * centre. withGrain adds repeatable noise to a finished picture.
 */
#include "demo/DemoPainter.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>
#include <QString>

#include <algorithm>
#include <array>

namespace lumidrop {

namespace {

// Segments a..g of each digit, bit 0 = a.
constexpr std::array<unsigned, 10> kSegments{0x3F, 0x06, 0x5B, 0x4F, 0x66,
                                             0x6D, 0x7D, 0x07, 0x7F, 0x6F};

QList<QRectF> digitSegments(int digit, QRectF box) {
    const qreal x = box.x(), y = box.y(), w = box.width(), h = box.height();
    const qreal t = h * 0.14;
    const qreal half = h / 2;
    const qreal upright = half - t - t / 2;
    const std::array<QRectF, 7> all{
        QRectF(x + t, y, w - 2 * t, t),                   // a
        QRectF(x + w - t, y + t, t, upright),             // b
        QRectF(x + w - t, y + half + t / 2, t, upright),  // c
        QRectF(x + t, y + h - t, w - 2 * t, t),           // d
        QRectF(x, y + half + t / 2, t, upright),          // e
        QRectF(x, y + t, t, upright),                     // f
        QRectF(x + t, y + half - t / 2, w - 2 * t, t),    // g
    };
    QList<QRectF> lit;
    for (int s = 0; s < 7; ++s) {
        if (kSegments[digit] & (1u << s))
            lit.append(all[s]);
    }
    return lit;
}

void drawNumber(QPainter& p, int number, QRectF area) {
    const QString text = QString::number(number);
    // The height is capped so the digits fit the width: n digits take n * 0.55h + (n - 1) * 0.2h,
    // which is at most 0.75nh. In a 700 x 500 area, "12" gets height min(500, 700 / 1.5) ≈ 466.7,
    // digits about 256.7 wide with a 93.3 gap, 606.7 in total.
    const qreal digitHeight = std::min(area.height(), area.width() / (text.size() * 0.75));
    const qreal digitWidth = digitHeight * 0.55;
    const qreal gap = digitHeight * 0.2;
    const qreal total = text.size() * digitWidth + (text.size() - 1) * gap;
    qreal x = area.center().x() - total / 2;
    const qreal y = area.center().y() - digitHeight / 2;
    QList<QRectF> segments;
    for (QChar c : text) {
        segments += digitSegments(c.digitValue(), QRectF(x, y, digitWidth, digitHeight));
        x += digitWidth + gap;
    }
    // Each segment is first filled dark, grown by outline on every side, then white at its own
    // size, so the digits keep a dark edge on any background.
    const qreal outline = std::max<qreal>(1.0, digitHeight * 0.04);
    for (const QRectF& r : segments)
        p.fillRect(r.adjusted(-outline, -outline, outline, outline), QColor(20, 20, 30));
    for (const QRectF& r : segments) p.fillRect(r, QColor(255, 255, 255));
}

qreal aspect(DemoShape shape) {
    switch (shape) {
        case DemoShape::Landscape:
            return 4.0 / 3.0;
        case DemoShape::Portrait:
            return 3.0 / 4.0;
        case DemoShape::Square:
            return 1.0;
        case DemoShape::Wide:
            return 16.0 / 9.0;
    }
    return 1.0;
}

}  // namespace

QImage DemoPainter::draw(int number, QSize size, DemoPhotoStyle style) {
    QImage image(size, QImage::Format_RGB32);
    const qreal w = size.width(), h = size.height(), u = std::min(w, h);
    // The hue moves 47 degrees per number, and the Camera style turns it a further 180: number 3
    // gives 141 in Library style and 321 in Camera style.
    const int hue = (number * 47 + (style == DemoPhotoStyle::Camera ? 180 : 0)) % 360;

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, QColor::fromHsv(hue, 120, 250));
    sky.setColorAt(1, QColor::fromHsv(hue, 230, 150));
    // The gradient covers the whole image, so every pixel of the new QImage is painted before it
    // is returned.
    p.fillRect(QRectF(0, 0, w, h), sky);

    // A sun and hills, so the photos look like scenes and not just colour cards.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromHsv((hue + 60) % 360, 200, 255));
    p.drawEllipse(QPointF(w * 0.78, h * 0.24), u * 0.13, u * 0.13);
    p.setBrush(QColor::fromHsv((hue + 120) % 360, 180, 120));
    // The hill centres lie below the bottom edge, so only their tops show.
    p.drawEllipse(QPointF(w * 0.2, h * 1.05), w * 0.55, h * 0.3);
    p.setBrush(QColor::fromHsv((hue + 140) % 360, 200, 90));
    p.drawEllipse(QPointF(w * 0.85, h * 1.1), w * 0.5, h * 0.3);

    if (style == DemoPhotoStyle::Camera) {
        // Film-strip edges mark photos taken on the device.
        const qreal band = u * 0.08;
        p.fillRect(QRectF(0, 0, band, h), QColor(15, 15, 15));
        p.fillRect(QRectF(w - band, 0, band, h), QColor(15, 15, 15));
        // Holes are spaced 0.8 band apart, and a hole is added only while it still fits above the
        // bottom edge.
        for (qreal y = band * 0.3; y + band * 0.4 < h; y += band * 0.8) {
            p.fillRect(QRectF(band * 0.3, y, band * 0.4, band * 0.4), QColor(235, 235, 235));
            p.fillRect(QRectF(w - band * 0.7, y, band * 0.4, band * 0.4), QColor(235, 235, 235));
        }
    }

    // Orientation marks: a white corner square (top left) and an arrow pointing up.
    p.fillRect(QRectF(0, 0, u * 0.12, u * 0.12), QColor(255, 255, 255));
    p.setBrush(QColor(255, 220, 0));
    const qreal ax = w / 2, ay = h * 0.06, as = u * 0.09;
    p.drawPolygon(
        QPolygonF({QPointF(ax, ay), QPointF(ax + as, ay + as), QPointF(ax - as, ay + as)}));

    drawNumber(p, number, QRectF(w * 0.15, h * 0.25, w * 0.7, h * 0.5));
    p.end();
    return image;
}

QSize DemoPainter::fittedSize(DemoShape shape, QSize box) {
    const qreal a = aspect(shape);
    // Wide (16:9) in a 160 x 120 box is wider than the box, so the width stays 160 and the height
    // is round(160 / 1.778) = 90. Portrait is narrower than the box and becomes 90 x 120.
    const qreal boxAspect = qreal(box.width()) / box.height();
    if (a >= boxAspect)
        return QSize(box.width(), qRound(box.width() / a));
    return QSize(qRound(box.height() * a), box.height());
}

QImage DemoPainter::fit(int number, DemoShape shape, QSize box, DemoPhotoStyle style) {
    return draw(number, fittedSize(shape, box), style);
}

QImage DemoPainter::cover(int number, DemoShape shape, QSize box, DemoPhotoStyle style) {
    const qreal a = aspect(shape);
    const qreal boxAspect = qreal(box.width()) / box.height();
    // This is the opposite choice from fittedSize, so the drawn image overhangs the box. Landscape
    // in 76 x 76 is drawn 101 x 76 and copied from x = 12.
    const QSize drawn = a >= boxAspect ? QSize(qRound(box.height() * a), box.height())
                                       : QSize(box.width(), qRound(box.width() / a));
    const QImage full = draw(number, drawn, style);
    return full.copy((drawn.width() - box.width()) / 2, (drawn.height() - box.height()) / 2,
                     box.width(), box.height());
}

QImage DemoPainter::withGrain(const QImage& picture, quint32 seed) {
    // In RGB888 each byte is one channel, and the loop covers width * 3 bytes per scanline,
    // leaving any row padding untouched.
    QImage out = picture.convertToFormat(QImage::Format_RGB888);
    quint32 x = 2166136261u ^ seed;
    for (int row = 0; row < out.height(); ++row) {
        uchar* p = out.scanLine(row);
        for (int i = 0; i < out.width() * 3; ++i) {
            // One linear congruential step per byte. The top four bits give 0..15, shifted to
            // -8..+7, and the sum is clamped to 0..255. The same seed always gives the same noise.
            x = x * 1664525u + 1013904223u;
            p[i] = uchar(std::clamp(int(p[i]) + int(x >> 28) - 8, 0, 255));
        }
    }
    return out;
}

}  // namespace lumidrop
