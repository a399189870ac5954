// Draws every picture of the product's look at 1x and 2x ("NAME.png", "NAME@2x.png"), the
// application icon sizes and its SVG, and the resource list artwork.qrc.
//
//   make-artwork <resources/artwork folder>
//
// The pictures are drawn in logical pixels; the 2x pass scales the painter, so both scales come
// from one drawing and stay alike.

#include "ArtworkPalette.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>
#include <QtMath>

#include <cstdio>
#include <functional>
#include <vector>

using namespace lumidrop;
namespace pal = lumidrop::palette;

namespace {

using Draw = std::function<void(QPainter&)>;

// name is the file base name, size is in logical pixels, and draw paints in those logical units.
struct Picture {
    QString name;
    QSize size;
    Draw draw;
};

// The image is size * scale device pixels and is filled transparent, so unpainted areas stay
// clear. The painter is scaled so one drawing serves both scales; a 78 x 13 strip at scale 2
// becomes 156 x 26. The premultiplied buffer is converted to straight ARGB32 before it is returned
// for saving.
QImage render(const QSize& size, int scale, const Draw& draw) {
    QImage image(size * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                     QPainter::TextAntialiasing);
    p.scale(scale, scale);
    draw(p);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A top-to-bottom gradient in the painter's current logical y coordinates.
QLinearGradient vertical(qreal top, qreal bottom, const QColor& a, const QColor& b) {
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

// Takes the colour by value and returns a copy with the new alpha, leaving the caller's colour
// untouched.
QColor alpha(QColor c, int a) {
    c.setAlpha(a);
    return c;
}

// A horizontal strip of frames, each drawn by `frame(painter, state)` in its own cell.
Draw strip(int frameWidth, int frames, std::function<void(QPainter&, int)> frame) {
    // Frame i, counted from 1, is translated to x (i - 1) * frameWidth and clipped to its cell
    // width, so no frame bleeds into its neighbour. The clip is 1000 high, taller than any strip.
    // For XPRADIOBOX, frame 4 starts at x 39 of the 78-pixel strip.
    return [=](QPainter& p) {
        for (int i = 1; i <= frames; ++i) {
            p.save();
            p.translate((i - 1) * frameWidth, 0);
            p.setClipRect(QRectF(0, 0, frameWidth, 1000));
            frame(p, i);
            p.restore();
        }
    };
}

// ---- push button skins: frames 1 normal, 2 pressed, 3 disabled, 4 hot, 5 focused ----

struct FaceColors {
    // highlight is read only for faces that are not inset, and only when its alpha is above 0.
    QColor top, bottom, border, highlight;
};

// body is inset by half a pixel so the one-pixel border lands on pixel centres, and inner sits one
// pixel further in. An inset face gets a 4-pixel shadow fading down from the top; otherwise a rim
// fades from highlight to transparent at the vertical centre.
void drawFace(QPainter& p, const QRectF& cell, qreal radius, const FaceColors& c, bool inset) {
    const QRectF body = cell.adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(c.border, 1.0));
    p.setBrush(vertical(body.top(), body.bottom(), c.top, c.bottom));
    p.drawRoundedRect(body, radius, radius);
    const QRectF inner = body.adjusted(1, 1, -1, -1);
    if (inset) {
        // Pressed: a soft shadow along the inside of the top edge.
        QLinearGradient shade(0, inner.top(), 0, inner.top() + 4);
        shade.setColorAt(0, QColor(0, 0, 0, 70));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(inner, radius - 1, radius - 1);
    } else if (c.highlight.alpha() > 0) {
        // A light rim that fades out halfway down.
        QLinearGradient rim(0, inner.top(), 0, inner.center().y());
        rim.setColorAt(0, c.highlight);
        rim.setColorAt(1, alpha(c.highlight, 0));
        p.setPen(QPen(QBrush(rim), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(inner, radius - 1, radius - 1);
    }
}

// The ring is 2.5 pixels inside the cell, with a radius 2 smaller, so it sits inside the border
// and the rim.
void drawFocusRing(QPainter& p, const QRectF& cell, qreal radius, const QColor& color) {
    p.setPen(QPen(color, 1.0));
    p.setBrush(Qt::NoBrush);
    const QRectF ring = cell.adjusted(2.5, 2.5, -2.5, -2.5);
    p.drawRoundedRect(ring, radius - 2, radius - 2);
}

// The Copy and report buttons: dark slate faces that carry the yellow caption.
void iptButtonFrame(QPainter& p, int state) {
    // Each cell is 31 x 29. Frame 5 draws the normal face plus the accent ring; frame 4 adds a
    // glow line at y 26.5 from x 4 to 27, brightest in the middle.
    const QRectF cell(0, 0, 31, 29);
    const qreal r = 5;
    switch (state) {
        case 1:
        case 5:
            drawFace(p, cell, r,
                     {QColor(0x3B, 0x51, 0x77), QColor(0x28, 0x39, 0x58), pal::Edge,
                      QColor(255, 255, 255, 46)},
                     false);
            if (state == 5)
                drawFocusRing(p, cell, r, alpha(pal::Accent, 190));
            break;
        case 2:
            drawFace(p, cell, r,
                     {QColor(0x1C, 0x28, 0x3E), QColor(0x24, 0x33, 0x4E), pal::Edge, QColor()},
                     true);
            break;
        case 3:
            drawFace(p, cell, r,
                     {QColor(0x55, 0x5C, 0x6A), QColor(0x4A, 0x50, 0x5D), QColor(0x33, 0x38, 0x42),
                      QColor(255, 255, 255, 22)},
                     false);
            break;
        case 4: {
            drawFace(p, cell, r,
                     {QColor(0x48, 0x63, 0x90), QColor(0x33, 0x4A, 0x6E), pal::Edge,
                      QColor(255, 255, 255, 64)},
                     false);
            // A faint accent glow along the bottom edge.
            QLinearGradient glow(0, 0, 31, 0);
            glow.setColorAt(0, alpha(pal::Accent, 0));
            glow.setColorAt(0.5, alpha(pal::Accent, 110));
            glow.setColorAt(1, alpha(pal::Accent, 0));
            p.setPen(QPen(QBrush(glow), 1.0));
            p.drawLine(QPointF(4, 26.5), QPointF(27, 26.5));
            break;
        }
    }
}

// The alternative skin: a bright blue face for white captions.
void lunaButtonFrame(QPainter& p, int state) {
    // The same five-frame layout as the IPT skin, in a 31 x 24 cell; frame 5 adds a white ring.
    const QRectF cell(0, 0, 31, 24);
    const qreal r = 5;
    switch (state) {
        case 1:
        case 5:
            drawFace(p, cell, r,
                     {QColor(0x4E, 0x8C, 0xF5), QColor(0x2E, 0x64, 0xD4), QColor(0x1B, 0x44, 0x9C),
                      QColor(255, 255, 255, 80)},
                     false);
            if (state == 5)
                drawFocusRing(p, cell, r, QColor(255, 255, 255, 200));
            break;
        case 2:
            drawFace(p, cell, r,
                     {QColor(0x25, 0x55, 0xBC), QColor(0x30, 0x65, 0xCF), QColor(0x15, 0x39, 0x85),
                      QColor()},
                     true);
            break;
        case 3:
            drawFace(p, cell, r,
                     {QColor(0xA7, 0xB7, 0xD2), QColor(0x98, 0xA9, 0xC6), QColor(0x80, 0x92, 0xB0),
                      QColor(255, 255, 255, 50)},
                     false);
            break;
        case 4:
            drawFace(p, cell, r,
                     {QColor(0x66, 0xA0, 0xFF), QColor(0x3A, 0x74, 0xE6), QColor(0x1B, 0x44, 0x9C),
                      QColor(255, 255, 255, 100)},
                     false);
            break;
    }
}

// The view buttons on the light side panel.
void xpButtonSmallFrame(QPainter& p, int state) {
    // In frame 5 a blue outline is drawn over the normal border. A faint second ring is computed
    // from the cell grown by 1 pixel, so it ends up 1.5 pixels in with radius 2.
    const QRectF cell(0, 0, 21, 20);
    const qreal r = 4;
    switch (state) {
        case 1:
        case 5:
            drawFace(p, cell, r,
                     {QColor(0xFF, 0xFF, 0xFF), QColor(0xE8, 0xEC, 0xF1), QColor(0xA5, 0xAF, 0xBE),
                      QColor(255, 255, 255, 255)},
                     false);
            if (state == 5) {
                p.setPen(QPen(alpha(pal::CaptionBlue, 210), 1.0));
                p.setBrush(Qt::NoBrush);
                p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), r, r);
                drawFocusRing(p, cell.adjusted(-1, -1, 1, 1), r, alpha(pal::CaptionBlue, 70));
            }
            break;
        case 2:
            drawFace(p, cell, r,
                     {QColor(0xD9, 0xDF, 0xE8), QColor(0xE8, 0xEC, 0xF1), QColor(0x8A, 0x96, 0xA8),
                      QColor()},
                     true);
            break;
        case 3:
            drawFace(p, cell, r,
                     {QColor(0xF5, 0xF5, 0xF2), QColor(0xEE, 0xEE, 0xEA), QColor(0xCB, 0xCC, 0xC3),
                      QColor()},
                     false);
            break;
        case 4:
            drawFace(p, cell, r,
                     {QColor(0xFF, 0xFF, 0xFF), QColor(0xE2, 0xEB, 0xFA), QColor(0x5B, 0x84, 0xD6),
                      QColor(255, 255, 255, 255)},
                     false);
            break;
    }
}

// The title-bar buttons on the dark chrome; their glyphs are separate pictures.
void iptButtonSmallFrame(QPainter& p, int state) {
    // The 17 x 17 body sits half a pixel into each 18-pixel cell. Frame 3's fill is fully
    // transparent, so only its faint border shows.
    const QRectF body(0.5, 0.5, 17, 17);
    const qreal r = 4.5;
    QColor fill, border;
    switch (state) {
        case 1:
            fill = QColor(255, 255, 255, 16);
            border = QColor(255, 255, 255, 26);
            break;
        case 2:
            fill = QColor(0, 0, 0, 80);
            border = QColor(0, 0, 0, 100);
            break;
        case 3:
            fill = QColor(255, 255, 255, 0);
            border = QColor(255, 255, 255, 14);
            break;
        case 4:
            fill = QColor(255, 255, 255, 44);
            border = QColor(255, 255, 255, 60);
            break;
        case 5:
            fill = QColor(255, 255, 255, 16);
            border = alpha(pal::Accent, 180);
            break;
    }
    p.setPen(QPen(border, 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(body, r, r);
}

// The notice panel's buttons: frames 1 normal, 2 pressed; the outer 5 columns hold the corners.
void button2Frame(QPainter& p, int state) {
    // Frame 1 is a raised face and any other state is the inset pressed face.
    const QRectF cell(0, 0, 30, 24);
    const qreal r = 4.5;
    if (state == 1)
        drawFace(p, cell, r,
                 {QColor(0x46, 0x82, 0xEE), QColor(0x2B, 0x5E, 0xCB), QColor(0x12, 0x2E, 0x66),
                  QColor(255, 255, 255, 80)},
                 false);
    else
        drawFace(p, cell, r,
                 {QColor(0x22, 0x50, 0xB2), QColor(0x2C, 0x5D, 0xC4), QColor(0x10, 0x28, 0x5A),
                  QColor()},
                 true);
}

// Radio frames: 1 unchecked, 2 checked, 3/4 disabled, 5/6 under the mouse.
void radioFrame(QPainter& p, int state) {
    // Even states are the checked ones. States 1-2 use the normal colours, 3-4 the disabled ones
    // and 5-6 the hover ones, so state 4 is a disabled checked box. The ring of radius 5.5 around
    // (6.5, 6.5) spans 1 to 12 in the 13-pixel cell, and the dot has radius 3.
    const QPointF c(6.5, 6.5);
    const bool checked = state % 2 == 0;
    QColor fillTop, fillBottom, border, dotTop, dotBottom;
    if (state <= 2) {
        fillTop = QColor(0xFF, 0xFF, 0xFF);
        fillBottom = QColor(0xEE, 0xF1, 0xF5);
        border = checked ? pal::CaptionBlue : QColor(0x84, 0x8F, 0xA1);
        dotTop = QColor(0x2F, 0x6E, 0xEA);
        dotBottom = pal::CaptionBlue;
    } else if (state <= 4) {
        fillTop = fillBottom = QColor(0xEF, 0xEF, 0xEA);
        border = QColor(0xC3, 0xC4, 0xBA);
        dotTop = dotBottom = QColor(0xAE, 0xAF, 0xA5);
    } else {
        fillTop = QColor(0xF3, 0xF7, 0xFF);
        fillBottom = QColor(0xDF, 0xE9, 0xFB);
        border = QColor(0x2F, 0x62, 0xD9);
        dotTop = QColor(0x4A, 0x84, 0xF5);
        dotBottom = QColor(0x1C, 0x58, 0xDE);
    }
    p.setPen(QPen(border, 1.0));
    p.setBrush(vertical(1, 12, fillTop, fillBottom));
    p.drawEllipse(c, 5.5, 5.5);
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(vertical(3.5, 9.5, dotTop, dotBottom));
        p.drawEllipse(c, 3.0, 3.0);
    }
}

// ---- overlays ----

void maskBack(QPainter& p) {
    // A single translucent pixel; drawTile in the sheet stretches it over a tile.
    p.fillRect(QRectF(0, 0, 1, 1), QColor(255, 255, 255, 151));
}

// A 22-pixel badge: a translucent white disc of radius 11, a red disc of radius 9.6 inside it, and
// a white round-capped tick.
void checkBadge(QPainter& p) {
    const QPointF c(11, 11);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 235));
    p.drawEllipse(c, 11, 11);
    p.setBrush(vertical(1.5, 20.5, QColor(0xF2, 0x4B, 0x4D), QColor(0xCE, 0x25, 0x2A)));
    p.drawEllipse(c, 9.6, 9.6);
    QPen pen(Qt::white, 2.2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath tick;
    tick.moveTo(6.4, 11.4);
    tick.lineTo(9.6, 14.5);
    tick.lineTo(15.6, 8.1);
    p.drawPath(tick);
}

// ---- title-button glyphs (12 x 12) ----

QPen glyphPen() {
    // Shared by the three title glyphs so their strokes match: a 1.5-pixel width with round caps
    // and joins.
    QPen pen(pal::Ink, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

void glyphMinimize(QPainter& p) {
    p.setPen(glyphPen());
    p.drawLine(QPointF(3, 8.5), QPointF(9, 8.5));
}

void glyphClose(QPainter& p) {
    p.setPen(glyphPen());
    p.drawLine(QPointF(3.25, 3.25), QPointF(8.75, 8.75));
    p.drawLine(QPointF(8.75, 3.25), QPointF(3.25, 8.75));
}

void glyphHelp(QPainter& p) {
    p.setPen(glyphPen());
    p.setBrush(Qt::NoBrush);
    QPainterPath hook;
    hook.moveTo(4.0, 4.1);
    hook.cubicTo(4.2, 2.4, 5.3, 1.8, 6.2, 1.8);
    hook.cubicTo(7.5, 1.8, 8.3, 2.7, 8.3, 3.8);
    hook.cubicTo(8.3, 5.2, 6.2, 5.5, 6.2, 7.3);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(pal::Ink);
    p.drawEllipse(QPointF(6.2, 9.7), 0.95, 0.95);
}

// ---- the main window (836 x 570) ----

constexpr int kMainWidth = 836;
constexpr int kMainHeight = 570;
constexpr int kTitleHeight = 37;
constexpr int kBottomTop = 535;

QPainterPath roundedWindow(qreal w, qreal h) {
    QPainterPath path;
    // The window's shape: a rounded rectangle with a 25 x 25 corner ellipse.
    path.addRoundedRect(QRectF(0, 0, w, h), 12.5, 12.5);
    return path;
}

// Fills are clipped to the rounded window shape, so the corners stay transparent. Clipping is
// turned off before the rim so the half-pixel-inset stroke is not cut by the clip edge.
// MAIN_TITLEBAR reuses this drawing in a 37-pixel-high image, which keeps only the top rows.
void mainFrame(QPainter& p) {
    const QPainterPath shape = roundedWindow(kMainWidth, kMainHeight);
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, kMainWidth, kMainHeight), pal::Chrome);

    // Title bar: a gentle gradient ending in a dark seam and a faint accent streak.
    p.fillRect(QRectF(0, 0, kMainWidth, kTitleHeight),
               vertical(0, kTitleHeight, pal::ChromeTop, pal::Chrome));
    // A dark seam on the title bar's last row, y 36.
    p.fillRect(QRectF(0, kTitleHeight - 1, kMainWidth, 1), QColor(0, 0, 0, 60));

    // Bottom strip.
    p.fillRect(QRectF(0, kBottomTop, kMainWidth, kMainHeight - kBottomTop), pal::ChromeDeep);
    p.fillRect(QRectF(0, kBottomTop, kMainWidth, 1), QColor(255, 255, 255, 12));

    // The rim: a light line just inside the outline, brighter along the top.
    p.setClipping(false);
    QLinearGradient rim(0, 0, 0, kMainHeight);
    rim.setColorAt(0, QColor(255, 255, 255, 52));
    rim.setColorAt(0.08, QColor(255, 255, 255, 20));
    rim.setColorAt(1, QColor(255, 255, 255, 14));
    p.setPen(QPen(QBrush(rim), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, 0.5, kMainWidth - 1, kMainHeight - 1), 12, 12);
}

// A piece of a larger picture, cut in logical coordinates.
Draw piece(const Draw& whole, const QPointF& origin) {
    // The origin is moved to the image's top-left, and the image size decides how much is kept.
    // MAIN_SIDERIGHT with origin (831, 37) and width 5 keeps columns 831 to 835 of rows 37 to 534.
    return [=](QPainter& p) {
        p.translate(-origin);
        whole(p);
    };
}

void notifier(QPainter& p) {
    const QRectF body(0.5, 0.5, 344, 23);
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(0, 24, QColor(0x08, 0x0D, 0x16), QColor(0x10, 0x17, 0x24)));
    // The fill covers the full 345 x 24, while the rim below is inset half a pixel with a radius
    // half a pixel smaller, so the two curves stay concentric.
    p.drawRoundedRect(QRectF(0, 0, 345, 24), 7, 7);
    // Shadow inside the top edge, light along the bottom edge: the strip sits in the bar.
    p.setBrush(Qt::NoBrush);
    QLinearGradient edge(0, 0, 0, 24);
    edge.setColorAt(0, QColor(0, 0, 0, 150));
    edge.setColorAt(0.5, QColor(0, 0, 0, 0));
    // The 0.5 and 0.51 stops switch from transparent black to transparent white almost at once.
    // The top half darkens upward, the bottom half lightens downward, and both fade to nothing at
    // the middle.
    edge.setColorAt(0.51, QColor(255, 255, 255, 0));
    edge.setColorAt(1, QColor(255, 255, 255, 34));
    p.setPen(QPen(QBrush(edge), 1.0));
    p.drawRoundedRect(body, 6.5, 6.5);
}

// The Copy button's end caps: the rounded ends of a recessed slot the button sits in.
void copyCap(QPainter& p, bool left) {
    // For the right cap, x maps to 13 - x, so the left-cap drawing comes out mirrored.
    if (!left) {
        p.translate(13, 0);
        p.scale(-1, 1);
    }
    const qreal h = 29;
    QPainterPath slot;
    // The slot is 25 wide, wider than the 13-pixel cell. Intersecting it with the cell keeps only
    // its rounded left end and cuts it straight where the button begins.
    slot.addRoundedRect(QRectF(0, 0, 13 + 12, h), 10, 10);
    QPainterPath cell;
    cell.addRect(QRectF(0, 0, 13, h));
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(0, h, QColor(0x08, 0x0D, 0x16), QColor(0x10, 0x17, 0x24)));
    p.drawPath(slot.intersected(cell));
    QLinearGradient edge(0, 0, 0, h);
    edge.setColorAt(0, QColor(0, 0, 0, 150));
    edge.setColorAt(0.5, QColor(0, 0, 0, 0));
    edge.setColorAt(0.51, QColor(255, 255, 255, 0));
    edge.setColorAt(1, QColor(255, 255, 255, 34));
    // The rim is clipped to the cell for the same reason: its right side would otherwise show
    // inside the picture.
    p.setClipRect(QRectF(0, 0, 13, h));
    p.setPen(QPen(QBrush(edge), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, 0.5, 13 + 12, h - 1), 9.5, 9.5);
    // A small accent light in the slot.
    p.setPen(Qt::NoPen);
    p.setBrush(alpha(pal::Accent, 60));
    p.drawEllipse(QPointF(7.5, 14.5), 2.6, 2.6);
    p.setBrush(alpha(pal::Accent, 220));
    p.drawEllipse(QPointF(7.5, 14.5), 1.3, 1.3);
}

// The tab's top corners are rounded by quadratic curves of radius 6 and its bottom is left square.
// The rim is an open path, so no line is drawn along the bottom edge.
void panelSelect(QPainter& p) {
    QPainterPath tab;
    const qreal w = 91, h = 21, r = 6;
    tab.moveTo(0, h);
    tab.lineTo(0, r);
    tab.quadTo(0, 0, r, 0);
    tab.lineTo(w - r, 0);
    tab.quadTo(w, 0, w, r);
    tab.lineTo(w, h);
    tab.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(0, h, QColor(0x33, 0x45, 0x66), QColor(0x29, 0x38, 0x53)));
    p.drawPath(tab);
    QPainterPath rim;
    rim.moveTo(0.5, h);
    rim.lineTo(0.5, r);
    rim.quadTo(0.5, 0.5, r, 0.5);
    rim.lineTo(w - r, 0.5);
    rim.quadTo(w - 0.5, 0.5, w - 0.5, r);
    rim.lineTo(w - 0.5, h);
    QLinearGradient fade(0, 0, 0, h);
    fade.setColorAt(0, QColor(255, 255, 255, 44));
    fade.setColorAt(1, QColor(255, 255, 255, 8));
    p.setPen(QPen(QBrush(fade), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(rim);
    // A small chevron: this panel opens a menu.
    QPen chevron(alpha(pal::Ink, 200), 1.4);
    chevron.setCapStyle(Qt::RoundCap);
    chevron.setJoinStyle(Qt::RoundJoin);
    p.setPen(chevron);
    QPainterPath v;
    // The chevron sits near the right end of the 91-pixel tab, from x 76.5 to 82.5.
    v.moveTo(76.5, 9);
    v.lineTo(79.5, 12);
    v.lineTo(82.5, 9);
    p.drawPath(v);
}

void rightPanel(QPainter& p) {
    p.setPen(QPen(QColor(0, 0, 0, 30), 1.0));
    p.setBrush(pal::Cream);
    // The rectangle is inset half a pixel so the 1-pixel outline fits inside the 189 x 436
    // picture.
    p.drawRoundedRect(QRectF(0.5, 0.5, 188, 435), 6, 6);
}

constexpr int kInfoWidth = 393;
constexpr int kInfoHeight = 137;
constexpr int kInfoStripTop = 101;

void panelInfoStrip(QPainter& p, qreal top) {
    QPainterPath strip;
    // The rounded rectangle starts 12 pixels above top, so its upper rounded corners fall outside
    // the cut. The intersection leaves a square top edge and bottom corners matching the panel's
    // radius of 10.
    strip.addRoundedRect(QRectF(0, top - 12, kInfoWidth, kInfoHeight - top + 12), 10, 10);
    QPainterPath cut;
    cut.addRect(QRectF(0, top, kInfoWidth, kInfoHeight - top));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x15, 0x1F, 0x31));
    p.drawPath(strip.intersected(cut));
    // A dark line and then a faint light line under the strip's top edge; both are inset one pixel
    // at each side.
    p.fillRect(QRectF(1, top, kInfoWidth - 2, 1), QColor(0, 0, 0, 70));
    p.fillRect(QRectF(1, top + 1, kInfoWidth - 2, 1), QColor(255, 255, 255, 12));
}

void panelInfo(QPainter& p) {
    const QRectF outline(0.5, 0.5, kInfoWidth - 1, kInfoHeight - 1);
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(0, kInfoHeight, QColor(0x2A, 0x39, 0x56), QColor(0x1E, 0x2A, 0x40)));
    p.drawRoundedRect(QRectF(0, 0, kInfoWidth, kInfoHeight), 10, 10);
    // With the strip at 101 it covers the bottom 137 - 101 = 36 rows. It is drawn before the rim
    // so the rim's stroke lies over it.
    panelInfoStrip(p, kInfoStripTop);
    // The rim carries a touch of the accent along the top.
    QLinearGradient rim(0, 0, 0, kInfoHeight);
    rim.setColorAt(0, alpha(pal::Accent, 120));
    rim.setColorAt(0.12, QColor(255, 255, 255, 30));
    rim.setColorAt(1, QColor(255, 255, 255, 20));
    p.setPen(QPen(QBrush(rim), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(outline, 9.5, 9.5);
}

void panelInfoStripOnly(QPainter& p) {
    // Shifts the panel up by 101 and clips to the strip, so the 393 x 36 picture holds panel rows
    // 101 to 136, rim included.
    p.translate(0, -kInfoStripTop);
    p.setClipRect(QRectF(0, kInfoStripTop, kInfoWidth, kInfoHeight - kInfoStripTop));
    panelInfo(p);
}

// ---- the report window (334 x 191) ----

constexpr int kReportWidth = 334;
constexpr int kReportHeight = 191;
constexpr int kReportTitle = 30;
constexpr int kReportBottomTop = 173;

// Declared here because reportFrame draws the icon, which is defined further down.
void appIcon(QPainter& p, qreal s);

void reportFrame(QPainter& p) {
    const QPainterPath shape = roundedWindow(kReportWidth, kReportHeight);
    p.setClipPath(shape);
    p.fillRect(QRectF(0, 0, kReportWidth, kReportHeight), pal::ReportBack);
    p.fillRect(QRectF(0, 0, kReportWidth, kReportTitle),
               vertical(0, kReportTitle, pal::ChromeTop, pal::Chrome));
    p.fillRect(QRectF(0, kReportBottomTop, kReportWidth, kReportHeight - kReportBottomTop),
               pal::Chrome);
    // One-pixel side lines join the two strips.
    p.fillRect(QRectF(0, 0, 1, kReportHeight), pal::Chrome);
    p.fillRect(QRectF(kReportWidth - 1, 0, 1, kReportHeight), pal::Chrome);
    p.setClipping(false);

    // The application's mark and name in the title strip.
    p.save();
    p.translate(9, 7);
    // At 16 pixels the icon is below both the 24 and 32 thresholds, so only its tile and plain
    // drop are drawn.
    appIcon(p, 16);
    p.restore();
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    font.setBold(true);
    p.setFont(font);
    p.setPen(pal::Ink);
    // The name is drawn from x 32 and centred vertically in the 30-pixel title strip, just right
    // of the 16-pixel icon at x 9.
    p.drawText(QRectF(32, 0, 200, kReportTitle), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Orvell Lumidrop"));

    QLinearGradient rim(0, 0, 0, kReportHeight);
    rim.setColorAt(0, QColor(255, 255, 255, 50));
    rim.setColorAt(0.15, QColor(255, 255, 255, 12));
    rim.setColorAt(1, QColor(255, 255, 255, 12));
    p.setPen(QPen(QBrush(rim), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, 0.5, kReportWidth - 1, kReportHeight - 1), 12, 12);
}

// ---- the application icon ----

struct Drop {
    // tip is the point of the drop and centre is the centre of its round base; all three are in
    // pixels of the icon size.
    QPointF tip;
    QPointF centre;
    qreal radius;
};

Drop dropFor(qreal s) {
    // All proportions of s. At 256 the tip is (128, 38.4), the centre is (128, 149.76) and the
    // radius is 65.28.
    return {QPointF(0.5 * s, 0.15 * s), QPointF(0.5 * s, 0.585 * s), 0.255 * s};
}

QPainterPath dropPath(const Drop& d) {
    const qreal dist = d.centre.y() - d.tip.y();
    // phi is the angle where a line from the tip touches the base circle, asin(radius / distance).
    // At 256 that is asin(65.28 / 111.36), about 35.9 degrees. It is kept in degrees for arcTo and
    // converted to radians for qCos and qSin.
    const qreal phi = qRadiansToDegrees(qAsin(d.radius / dist));
    const qreal a = qDegreesToRadians(phi);
    // Screen y grows downward, so the sine is subtracted to put the point above the centre on the
    // right.
    const QPointF right(d.centre.x() + d.radius * qCos(a), d.centre.y() - d.radius * qSin(a));
    QPainterPath path;
    path.moveTo(d.tip);
    // Slightly curved flanks read as liquid rather than as a cone.
    const QPointF bend(d.tip.x() + d.radius * 0.28, d.tip.y() + dist * 0.42);
    path.quadTo(bend, right);
    const QRectF circle(d.centre.x() - d.radius, d.centre.y() - d.radius, 2 * d.radius,
                        2 * d.radius);
    // The arc starts at phi and sweeps clockwise by 180 + 2 * phi, around the bottom to the
    // mirrored point at 180 - phi on the left.
    path.arcTo(circle, phi, -(180 + 2 * phi));
    const QPointF bendLeft(d.tip.x() - d.radius * 0.28, d.tip.y() + dist * 0.42);
    path.quadTo(bendLeft, d.tip);
    path.closeSubpath();
    return path;
}

void sparkle(QPainter& p, const QPointF& c, qreal r, const QColor& color) {
    // Each quarter curve uses the centre as its control point, so the four sides bow inward into a
    // four-pointed star.
    QPainterPath star;
    star.moveTo(c.x(), c.y() - r);
    star.quadTo(c, QPointF(c.x() + r, c.y()));
    star.quadTo(c, QPointF(c.x(), c.y() + r));
    star.quadTo(c, QPointF(c.x() - r, c.y()));
    star.quadTo(c, QPointF(c.x(), c.y() - r));
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(star);
}

void appIcon(QPainter& p, qreal s) {
    const QRectF tile(0, 0, s, s);
    // Corner radius is 0.22 * s; extra detail is added only at larger sizes.
    const qreal corner = 0.22 * s;
    p.setPen(Qt::NoPen);
    p.setBrush(vertical(0, s, QColor(0x33, 0x4A, 0x72), QColor(0x14, 0x1D, 0x2F)));
    p.drawRoundedRect(tile, corner, corner);
    if (s >= 24) {
        // The inner rim appears from 24 pixels up, with width max(1, s / 64) and inset max(0.5, s
        // / 128): at 128 that is width 2, inset 1.
        p.setPen(QPen(QColor(255, 255, 255, 40), qMax(1.0, s / 64)));
        p.setBrush(Qt::NoBrush);
        const qreal in = qMax(0.5, s / 128);
        p.drawRoundedRect(tile.adjusted(in, in, -in, -in), corner - in, corner - in);
    }

    const Drop d = dropFor(s);
    const QPainterPath drop = dropPath(d);
    // Below 32 pixels the glow, the landscape, the shine and the sparkle are all left out.
    if (s >= 32) {
        // A soft glow under the drop.
        QRadialGradient glow(d.centre + QPointF(0, 0.05 * s), 0.42 * s);
        glow.setColorAt(0, alpha(pal::Accent, 60));
        glow.setColorAt(0.55, alpha(pal::Accent, 22));
        glow.setColorAt(1, alpha(pal::Accent, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(d.centre + QPointF(0, 0.05 * s), 0.42 * s, 0.42 * s);
    }
    QLinearGradient body(0, d.tip.y(), 0, d.centre.y() + d.radius);
    body.setColorAt(0, QColor(0xFC, 0xFF, 0xBE));
    body.setColorAt(0.5, pal::Accent);
    body.setColorAt(1, QColor(0xEA, 0xD8, 0x3A));
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawPath(drop);

    if (s >= 32) {
        // A landscape in the lower part of the drop: two warm hills, the photo in the light.
        p.save();
        // Clipping to the drop makes the hills take the drop's lower outline; the hill shapes
        // reach 1.2 radii out so they fill it.
        p.setClipPath(drop);
        const qreal r = d.radius;
        const QPointF c = d.centre;
        QPainterPath back;
        back.moveTo(c.x() - 1.2 * r, c.y() + 1.2 * r);
        back.lineTo(c.x() - 1.2 * r, c.y() + 0.25 * r);
        back.quadTo(c.x() - 0.45 * r, c.y() - 0.2 * r, c.x() + 0.2 * r, c.y() + 0.3 * r);
        back.lineTo(c.x() + 1.2 * r, c.y() + 1.2 * r);
        back.closeSubpath();
        p.setBrush(QColor(0xF0, 0xD6, 0x3E));
        p.drawPath(back);
        QPainterPath front;
        front.moveTo(c.x() - 1.2 * r, c.y() + 1.2 * r);
        front.lineTo(c.x() - 1.2 * r, c.y() + 0.75 * r);
        front.quadTo(c.x() + 0.1 * r, c.y() + 0.05 * r, c.x() + 1.2 * r, c.y() + 0.35 * r);
        front.lineTo(c.x() + 1.2 * r, c.y() + 1.2 * r);
        front.closeSubpath();
        p.setBrush(QColor(0xE2, 0xB4, 0x2A));
        p.drawPath(front);
        // The clip is removed before the shine so the highlight can be drawn without it.
        p.restore();
        // A curved highlight on the upper left of the drop.
        QPen shine(QColor(255, 255, 255, 190), qMax(1.5, 0.045 * s));
        shine.setCapStyle(Qt::RoundCap);
        p.setPen(shine);
        p.setBrush(Qt::NoBrush);
        const QRectF arc(c.x() - 0.68 * r, c.y() - 0.68 * r, 1.36 * r, 1.36 * r);
        // drawArc measures angles in sixteenths of a degree: a 52-degree sweep from 118 to 170
        // degrees, on the upper left.
        p.drawArc(arc, 118 * 16, 52 * 16);
        p.setPen(Qt::NoPen);
        // At 256 the sparkle sits at (197.12, 64) with radius 21.76.
        sparkle(p, QPointF(0.77 * s, 0.25 * s), 0.085 * s, QColor(255, 255, 255, 230));
    }
}

// The icon as SVG, drawn from the same geometry at 256 pixels.
QString appIconSvg() {
    // The SVG reuses dropFor and dropPath at 256, so it matches the largest PNG.
    const qreal s = 256;
    const Drop d = dropFor(s);
    const QPainterPath drop = dropPath(d);
    QString path;
    // QPainterPath stores the quadratic flanks and the arc as cubic segments. Each curve is a
    // CurveToElement, the first control point, followed by two data elements. They are written as
    // "C" plus three space-separated pairs, which is SVG's cubic syntax.
    for (int i = 0; i < drop.elementCount(); ++i) {
        const QPainterPath::Element e = drop.elementAt(i);
        const QString xy = QStringLiteral("%1 %2").arg(e.x, 0, 'f', 2).arg(e.y, 0, 'f', 2);
        if (e.isMoveTo())
            path += QStringLiteral("M") + xy;
        else if (e.isLineTo())
            path += QStringLiteral(" L") + xy;
        else if (e.type == QPainterPath::CurveToElement)
            path += QStringLiteral(" C") + xy;
        else
            path += QStringLiteral(" ") + xy;
    }
    path += QStringLiteral(" Z");
    const qreal r = d.radius;
    const QPointF c = d.centre;
    auto n = [](qreal v) { return QString::number(v, 'f', 2); };
    // The hills repeat appIcon's formulas but are written directly as SVG quadratic commands, not
    // taken from a QPainterPath. In front, %6 is reused as the right edge's x.
    const QString back =
        QStringLiteral("M%1 %2 L%1 %3 Q%4 %5 %6 %7 L%8 %2 Z")
            .arg(n(c.x() - 1.2 * r), n(c.y() + 1.2 * r), n(c.y() + 0.25 * r), n(c.x() - 0.45 * r),
                 n(c.y() - 0.2 * r), n(c.x() + 0.2 * r), n(c.y() + 0.3 * r), n(c.x() + 1.2 * r));
    const QString front =
        QStringLiteral("M%1 %2 L%1 %3 Q%4 %5 %6 %7 L%6 %2 Z")
            .arg(n(c.x() - 1.2 * r), n(c.y() + 1.2 * r), n(c.y() + 0.75 * r), n(c.x() + 0.1 * r),
                 n(c.y() + 0.05 * r), n(c.x() + 1.2 * r), n(c.y() + 0.35 * r));
    // Angles are turned into points with y negated for screen coordinates, as drawArc does. Sweep
    // flag 0 draws the short arc counterclockwise on screen, from 118 to 170 degrees.
    const qreal R = 0.68 * r;
    const QPointF arcFrom(c.x() + R * qCos(qDegreesToRadians(118.0)),
                          c.y() - R * qSin(qDegreesToRadians(118.0)));
    const QPointF arcTo(c.x() + R * qCos(qDegreesToRadians(170.0)),
                        c.y() - R * qSin(qDegreesToRadians(170.0)));
    const QString shine =
        QStringLiteral("M%1 %2 A%3 %3 0 0 0 %4 %5")
            .arg(n(arcFrom.x()), n(arcFrom.y()), n(R), n(arcTo.x()), n(arcTo.y()));
    const QPointF sp(0.77 * s, 0.25 * s);
    const qreal sr = 0.085 * s;
    // Matches sparkle: four quadratic curves that all use the centre as the control point.
    QString star = QStringLiteral("M%1 %2 Q%1 %3 %4 %3 Q%1 %3 %1 %5 Q%1 %3 %6 %3 Q%1 %3 %1 %2 Z")
                       .arg(n(sp.x()), n(sp.y() - sr), n(sp.y()), n(sp.x() + sr), n(sp.y() + sr),
                            n(sp.x() - sr));
    QString svg;
    QTextStream out(&svg);
    // The opacities mirror the raster alphas: the glow's 60 and 22 become 0.24 and 0.09, the
    // shine's 190 becomes 0.75, the star's 230 becomes 0.9 and the rim's 40 becomes 0.16. The rim
    // is stroked 4 wide at x 2, the raster's s / 64 width and s / 128 inset at 256.
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
           "viewBox=\"0 0 256 256\">\n"
        << "  <defs>\n"
        << "    <linearGradient id=\"tile\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
           "<stop offset=\"0\" stop-color=\"#334a72\"/><stop offset=\"1\" "
           "stop-color=\"#141d2f\"/></linearGradient>\n"
        << "    <linearGradient id=\"drop\" gradientUnits=\"userSpaceOnUse\" x1=\"0\" y1=\""
        << n(d.tip.y()) << "\" x2=\"0\" y2=\"" << n(c.y() + r) << "\">"
        << "<stop offset=\"0\" stop-color=\"#fcffbe\"/><stop offset=\"0.5\" "
           "stop-color=\"#f5ff5b\"/><stop offset=\"1\" stop-color=\"#ead83a\"/></linearGradient>\n"
        << "    <radialGradient id=\"glow\" gradientUnits=\"userSpaceOnUse\" cx=\"" << n(c.x())
        << "\" cy=\"" << n(c.y() + 0.05 * s) << "\" r=\"" << n(0.42 * s) << "\">"
        << "<stop offset=\"0\" stop-color=\"#f5ff5b\" stop-opacity=\"0.24\"/><stop "
           "offset=\"0.55\" stop-color=\"#f5ff5b\" stop-opacity=\"0.09\"/><stop offset=\"1\" "
           "stop-color=\"#f5ff5b\" stop-opacity=\"0\"/></radialGradient>\n"
        << "    <clipPath id=\"inside\"><path d=\"" << path << "\"/></clipPath>\n"
        << "  </defs>\n"
        << "  <rect width=\"256\" height=\"256\" rx=\"" << n(0.22 * s)
        << "\" fill=\"url(#tile)\"/>\n"
        << "  <rect x=\"2\" y=\"2\" width=\"252\" height=\"252\" rx=\"" << n(0.22 * s - 2)
        << "\" fill=\"none\" stroke=\"#ffffff\" stroke-opacity=\"0.16\" stroke-width=\"4\"/>\n"
        << "  <circle cx=\"" << n(c.x()) << "\" cy=\"" << n(c.y() + 0.05 * s) << "\" r=\""
        << n(0.42 * s) << "\" fill=\"url(#glow)\"/>\n"
        << "  <path d=\"" << path << "\" fill=\"url(#drop)\"/>\n"
        << "  <g clip-path=\"url(#inside)\">\n"
        << "    <path d=\"" << back << "\" fill=\"#f0d63e\"/>\n"
        << "    <path d=\"" << front << "\" fill=\"#e2b42a\"/>\n"
        << "  </g>\n"
        << "  <path d=\"" << shine
        << "\" fill=\"none\" stroke=\"#ffffff\" "
           "stroke-opacity=\"0.75\" stroke-width=\""
        << n(0.045 * s) << "\" stroke-linecap=\"round\"/>\n"
        << "  <path d=\"" << star << "\" fill=\"#ffffff\" fill-opacity=\"0.9\"/>\n"
        << "</svg>\n";
    return svg;
}

// Each strip's width is frame width times frame count, as 13 * 6 = 78 for XPRADIOBOX. The sizes
// are logical; render doubles them for the 2x files.
std::vector<Picture> pictures() {
    using namespace std::placeholders;
    // Wrapping the drawing functions once as Draw values lets several entries, including the
    // pieces, reuse the same drawing.
    const Draw frame = mainFrame;
    const Draw report = reportFrame;
    return {
        {QStringLiteral("IPTBUTTONSMALL"), {90, 18}, strip(18, 5, iptButtonSmallFrame)},
        {QStringLiteral("XPBUTTONSMALL"), {105, 20}, strip(21, 5, xpButtonSmallFrame)},
        {QStringLiteral("IPTBUTTON"), {155, 29}, strip(31, 5, iptButtonFrame)},
        {QStringLiteral("LUNA_BUTTON"), {155, 24}, strip(31, 5, lunaButtonFrame)},
        {QStringLiteral("Button2"), {60, 24}, strip(30, 2, button2Frame)},
        {QStringLiteral("XPRADIOBOX"), {78, 13}, strip(13, 6, radioFrame)},
        {QStringLiteral("MASKBACKPNG"), {1, 1}, maskBack},
        {QStringLiteral("MASKPNG"), {22, 22}, checkBadge},
        {QStringLiteral("TITLE_MINIMIZE"), {12, 12}, glyphMinimize},
        {QStringLiteral("TITLE_HELP"), {12, 12}, glyphHelp},
        {QStringLiteral("TITLE_CLOSE"), {12, 12}, glyphClose},
        {QStringLiteral("MAIN_FRAME"), {kMainWidth, kMainHeight}, frame},
        {QStringLiteral("MAIN_TITLEBAR"), {kMainWidth, kTitleHeight}, frame},
        {QStringLiteral("MAIN_SIDELEFT"), {4, kBottomTop - kTitleHeight}, piece(frame, {0, 37})},
        {QStringLiteral("MAIN_SIDERIGHT"), {5, kBottomTop - kTitleHeight}, piece(frame, {831, 37})},
        {QStringLiteral("MAIN_BOTTOM"),
         {kMainWidth, kMainHeight - kBottomTop},
         piece(frame, {0, kBottomTop})},
        {QStringLiteral("NOTIFIER"), {345, 24}, notifier},
        {QStringLiteral("COPYCAP_LEFT"), {13, 29}, [](QPainter& p) { copyCap(p, true); }},
        {QStringLiteral("COPYCAP_RIGHT"), {13, 29}, [](QPainter& p) { copyCap(p, false); }},
        {QStringLiteral("PANELSELECT"), {91, 21}, panelSelect},
        {QStringLiteral("RIGHTPANEL"), {189, 436}, rightPanel},
        {QStringLiteral("PANELINFO"), {kInfoWidth, kInfoHeight}, panelInfo},
        {QStringLiteral("PANELINFO_STRIP"),
         {kInfoWidth, kInfoHeight - kInfoStripTop},
         panelInfoStripOnly},
        {QStringLiteral("REPORT_FRAME"), {kReportWidth, kReportHeight}, report},
        {QStringLiteral("REPORT_TITLEBAR"), {kReportWidth, kReportTitle}, report},
        {QStringLiteral("REPORT_SIDE"),
         {1, kReportBottomTop - kReportTitle},
         piece(report, {0, kReportTitle})},
        {QStringLiteral("REPORT_BOTTOM"),
         {kReportWidth, kReportHeight - kReportBottomTop},
         piece(report, {0, kReportBottomTop})},
    };
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    // Fails on an open error or a short write; either way the path is reported on stderr.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size()) {
        std::fprintf(stderr, "make-artwork: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Text in the pictures needs a font database; the offscreen platform gives one without a
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The usage check comes after QGuiApplication is created, so Qt sees the arguments first.
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-artwork <resources/artwork folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath creates the output folder and its icons subfolder together.
    if (!out.mkpath(QStringLiteral("icons"))) {
        std::fprintf(stderr, "make-artwork: cannot create %s\n", argv[1]);
        return 1;
    }

    QStringList files;
    for (const Picture& picture : pictures()) {
        for (int scale : {1, 2}) {
            const QString file = scale == 1 ? picture.name + QStringLiteral(".png")
                                            : picture.name + QStringLiteral("@2x.png");
            if (!render(picture.size, scale, picture.draw).save(out.filePath(file), "PNG")) {
                std::fprintf(stderr, "make-artwork: cannot write %s\n", qPrintable(file));
                return 1;
            }
            // Paths are kept relative to the output folder because they become the qrc entries.
            files << file;
        }
    }
    // Icons are rendered only at scale 1, each drawn at its own size, so small sizes leave out the
    // detail appIcon reserves for larger ones.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString file = QStringLiteral("icons/orvelllumidrop-%1.png").arg(size);
        const QImage icon = render(QSize(size, size), 1, [size](QPainter& p) { appIcon(p, size); });
        if (!icon.save(out.filePath(file), "PNG")) {
            std::fprintf(stderr, "make-artwork: cannot write %s\n", qPrintable(file));
            return 1;
        }
        files << file;
    }
    if (!writeFile(out.filePath(QStringLiteral("icons/orvelllumidrop.svg")), appIconSvg().toUtf8()))
        return 1;

    QString qrc;
    QTextStream qrcOut(&qrc);
    // Files are listed under the /artwork prefix, so each one resolves as :/artwork/ plus its
    // relative path.
    qrcOut << "<!-- Written by make-artwork. -->\n<RCC>\n    <qresource prefix=\"/artwork\">\n";
    for (const QString& file : files) qrcOut << "        <file>" << file << "</file>\n";
    qrcOut << "    </qresource>\n</RCC>\n";
    if (!writeFile(out.filePath(QStringLiteral("artwork.qrc")), qrc.toUtf8()))
        return 1;
    // The count covers the PNGs only: 27 pictures at two scales plus 8 icon sizes make 62. The SVG
    // and the qrc file are not included.
    std::printf("make-artwork: %lld files in %s\n", static_cast<long long>(files.size()),
                qPrintable(out.absolutePath()));
    return 0;
}
