#include "controls/ControlPainter.h"

#include "controls/SkinImage.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace lumidrop {

namespace {

constexpr int kTextFlags = Qt::TextSingleLine | Qt::TextShowMnemonic;

QImage preparedPicture(const SkinnedButtonLook& look) {
    QImage picture = look.picture;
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
    const QImage frame = cutFrame(look.strip, look.frameCount, look.frame);
    painter.drawImage(QPoint(0, 0), centreLineStretched(frame, look.size, look.dpr));

    painter.setFont(look.font);
    painter.setPen(look.enabled ? look.textColor : disabledTextColor());
    painter.setBrush(Qt::NoBrush);

    const QRect client(QPoint(0, 0), look.size);
    const QSize picture = look.drawPicture ? logicalSize(look.picture) : QSize();
    const ButtonContentLayout layout = buttonContentLayout(
        look.size, picture, captionSize(look.font, look.caption), look.picPos, look.picOffset);
    if (!layout.hasPicture) {
        painter.drawText(client, Qt::AlignCenter | kTextFlags, look.caption);
        return;
    }
    painter.drawImage(layout.picturePos, preparedPicture(look));
    painter.drawText(layout.captionRect, Qt::AlignCenter | kTextFlags, look.caption);
}

void paintButton2(QPainter& painter, const Button2Look& look) {
    const QImage frame = cutFrame(look.strip, 2, look.frame);
    painter.drawImage(QPoint(0, 0), threeSliceStretched(frame, look.size.width(), look.dpr, 5));
    painter.setFont(look.font);
    painter.setPen(look.textColor);
    painter.drawText(QRect(QPoint(0, 0), look.size), Qt::AlignCenter | kTextFlags, look.caption);
}

void paintRadioBox(QPainter& painter, const RadioBoxLook& look) {
    const QRect client(QPoint(0, 0), look.size);
    painter.fillRect(client, look.color);
    const QImage frame = cutFrame(look.strip, 6, look.frame);
    const QSize caption = captionSize(look.font, look.caption);
    const RadioLayout layout = radioLayout(look.size, logicalSize(frame), caption);
    painter.drawImage(layout.framePos, frame);

    painter.setFont(look.font);
    painter.setPen(look.enabled ? look.textColor : disabledTextColor());
    painter.drawText(layout.captionRect, Qt::AlignLeft | Qt::AlignVCenter | kTextFlags,
                     look.caption);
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
    const QSize caption = captionSize(look.font, look.caption);
    const GroupBoxLayout layout = groupBoxLayout(look.size, caption);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(look.borderColor, 1.0));
    painter.setBrush(Qt::NoBrush);
    // An 8 x 8 corner ellipse; the border's right and bottom edges are exclusive.
    painter.drawRoundedRect(QRectF(layout.border).adjusted(0.5, 0.5, -0.5, -0.5), 4.0, 4.0);
    painter.restore();

    painter.fillRect(layout.captionStrip, look.color);
    painter.setFont(look.font);
    painter.setPen(look.enabled ? look.captionColor : disabledTextColor());
    painter.drawText(layout.captionStrip, Qt::AlignCenter | kTextFlags, look.caption);
}

QRegion roundedWindowRegion(const QSize& size) {
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, size.width(), size.height()), 12.5, 12.5);
    return QRegion(path.toFillPolygon().toPolygon());
}

}  // namespace lumidrop
