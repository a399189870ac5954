/*
 * Turns each control's look record into pixels. The skin frame is cut from its strip and stretched
 * to the control's size through the SkinImage steps. The caption is measured and placed by the
 * SkinRules layouts, then drawn on top. The painters keep no state, so equal looks give equal
 * pixels. Each drawnCaption overload measures with the same layout its painter uses, so the width
 * a caption is cut to matches the room the painter draws it in.
 */
#include "controls/ControlPainter.h"

#include "controls/CaptionFit.h"
#include "controls/SkinImage.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace lumidrop {

namespace {

// Captions stay on one line, and an & before a letter shows as that letter underlined rather than
// as a character; this is why captionSize measures the text without the marks.
constexpr int kTextFlags = Qt::TextSingleLine | Qt::TextShowMnemonic;
// A button's caption keeps this far from each side of the face.
constexpr int kButtonCaptionMargin = 1;
// A group box's caption strip starts this far in and is this much wider than its text; the
// border's rounded corner keeps the last pixels at the right free.
constexpr int kGroupCaptionLeft = 10;
constexpr int kGroupCaptionPadding = 6;
constexpr int kGroupCaptionRight = 10;

// This test matches buttonContentLayout's test for a picture (a non-empty size) plus the look's
// switch. As a result, drawnCaption and the painter agree on whether a picture is shown.
bool hasPicture(const SkinnedButtonLook& look) {
    return look.drawPicture && !logicalSize(look.picture).isEmpty();
}

QImage preparedPicture(const SkinnedButtonLook& look) {
    QImage picture = look.picture;
    // The key colour is cleared first. When the bottom-left pixel was keyed, disabledSilhouette
    // then takes clear as the background, and the keyed area stays out of the silhouette.
    if (look.picTrans)
        picture = keyedOut(picture, look.picTransColor);
    if (!look.enabled)
        picture = disabledSilhouette(picture, look.buttonFace);
    return picture;
}

}  // namespace

QSize captionSize(const QFont& font, const QString& caption) {
    const QFontMetrics metrics(font);
    return QSize(metrics.horizontalAdvance(withoutAccelerators(caption)), metrics.height());
}

QColor disabledTextColor() {
    return colorFromBgr(0x808080);
}

void paintSkinnedButton(QPainter& painter, const SkinnedButtonLook& look) {
    // A null strip or an out-of-range frame gives a null frame, and centreLineStretched then
    // returns a null image as well.
    const QImage frame = cutFrame(look.strip, look.frameCount, look.frame);
    painter.drawImage(QPoint(0, 0), centreLineStretched(frame, look.size, look.dpr));

    painter.setFont(look.font);
    painter.setPen(look.enabled ? look.textColor : disabledTextColor());
    painter.setBrush(Qt::NoBrush);

    const QRect client(QPoint(0, 0), look.size);
    const QSize picture = look.drawPicture ? logicalSize(look.picture) : QSize();
    const ButtonContentLayout layout = buttonContentLayout(
        look.size, picture, captionSize(look.font, look.caption), look.picPos, look.picOffset);
    // Without a picture, the caption is centred over the whole face and cut to fit. With a
    // picture, it goes uncut into the rect the layout puts beside or under the picture.
    if (!layout.hasPicture) {
        painter.drawText(client, Qt::AlignCenter | kTextFlags, drawnCaption(look));
        return;
    }
    painter.drawImage(layout.picturePos, preparedPicture(look));
    painter.drawText(layout.captionRect, Qt::AlignCenter | kTextFlags, look.caption);
}

void paintButton2(QPainter& painter, const Button2Look& look) {
    const QImage frame = cutFrame(look.strip, 2, look.frame);
    // The face keeps the artwork's height and stretches only in width, leaving 5 logical columns
    // at each end unscaled.
    painter.drawImage(QPoint(0, 0), threeSliceStretched(frame, look.size.width(), look.dpr, 5));
    painter.setFont(look.font);
    painter.setPen(look.textColor);
    painter.drawText(QRect(QPoint(0, 0), look.size), Qt::AlignCenter | kTextFlags,
                     drawnCaption(look));
}

void paintRadioBox(QPainter& painter, const RadioBoxLook& look) {
    const QRect client(QPoint(0, 0), look.size);
    painter.fillRect(client, look.color);
    const QImage frame = cutFrame(look.strip, 6, look.frame);
    const QString text = drawnCaption(look);
    const QSize caption = captionSize(look.font, text);
    const RadioLayout layout = radioLayout(look.size, logicalSize(frame), caption);
    painter.drawImage(layout.framePos, frame);

    painter.setFont(look.font);
    painter.setPen(look.enabled ? look.textColor : disabledTextColor());
    painter.drawText(layout.captionRect, Qt::AlignLeft | Qt::AlignVCenter | kTextFlags, text);
    if (look.focused && look.enabled) {
        // A dotted focus rectangle; the layout's right and bottom edges are exclusive.
        QPen pen(look.textColor);
        pen.setDashPattern({1.0, 1.0});
        pen.setCosmetic(true);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(layout.focusRect.adjusted(0, 0, -1, -1));
    }
}

void paintGroupBox(QPainter& painter, const GroupBoxLook& look) {
    const QRect client(QPoint(0, 0), look.size);
    painter.fillRect(client, look.color);
    const QString text = drawnCaption(look);
    const QSize caption = captionSize(look.font, text);
    // The border's top runs through the middle of the caption line. The strip filled over it below
    // hides the line behind the text.
    const GroupBoxLayout layout = groupBoxLayout(look.size, caption);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(look.borderColor, 1.0));
    painter.setBrush(Qt::NoBrush);
    // An 8 x 8 corner ellipse; the border's right and bottom edges are exclusive.
    painter.drawRoundedRect(QRectF(layout.border).adjusted(0.5, 0.5, -0.5, -0.5), 4.0, 4.0);
    painter.restore();

    // Because the strip is 6 pixels wider than the text, centring leaves 3 pixels on each side.
    painter.fillRect(layout.captionStrip, look.color);
    painter.setFont(look.font);
    painter.setPen(look.enabled ? look.captionColor : disabledTextColor());
    painter.drawText(layout.captionStrip, Qt::AlignCenter | kTextFlags, text);
}

QString drawnCaption(const SkinnedButtonLook& look) {
    if (hasPicture(look))
        return look.caption;
    // A 75-pixel button leaves 73 pixels for its caption.
    return fittedCaption(look.font, look.caption, look.size.width() - 2 * kButtonCaptionMargin);
}

QString drawnCaption(const Button2Look& look) {
    // The text keeps clear of the skin's rounded ends, as wide as button2Width leaves them.
    return fittedCaption(look.font, look.caption, look.size.width() - button2Width(0));
}

QString drawnCaption(const RadioBoxLook& look) {
    // This recomputes the painter's radio layout. The caption is therefore cut to the same
    // captionRect the painter draws into: the client width less the frame and 4 pixels.
    const QImage frame = cutFrame(look.strip, 6, look.frame);
    const RadioLayout layout =
        radioLayout(look.size, logicalSize(frame), captionSize(look.font, look.caption));
    return fittedCaption(look.font, look.caption, layout.captionRect.width());
}

QString drawnCaption(const GroupBoxLook& look) {
    // The 10 and 6 here are the same values groupBoxLayout uses for the strip. A 200-pixel box
    // leaves 174 pixels for its caption.
    return fittedCaption(
        look.font, look.caption,
        look.size.width() - kGroupCaptionLeft - kGroupCaptionPadding - kGroupCaptionRight);
}

QRegion roundedWindowRegion(const QSize& size) {
    QPainterPath path;
    // The curved path is flattened to a polygon and rounded to whole pixels, because a QRegion
    // holds only pixels.
    path.addRoundedRect(QRectF(0, 0, size.width(), size.height()), 12.5, 12.5);
    return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace lumidrop
