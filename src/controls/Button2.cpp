/*
 * Draws the notice panel's two-frame button. look gathers the cached skin strip, the frame chosen
 * by the pressed state, the size, ratio, caption, font and colour into one Button2Look, which
 * paintButton2 draws and drawnCaption measures. Whenever a caption, size or font change can alter
 * what fits, refreshCaptionHint compares the drawn caption with the whole one and shows the whole
 * text as the hint when they differ.
 */
#include "controls/Button2.h"

#include "controls/Artwork.h"
#include "controls/CaptionFit.h"
#include "controls/ControlPainter.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace lumidrop {

TButton2::TButton2(QWidget* parent) : TSkinButtonBase(parent) {
    QFont face(QStringLiteral("Arial"));
    face.setPointSize(8);
    face.setBold(true);
    setFont(face);
    setFontColor(Qt::white);
    strip();
}

void TButton2::setCaption(const QString& text) {
    FCaption = text;
    // button2Width derives the width from the text's pixel width; the height is kept.
    resize(button2Width(QFontMetrics(font()).horizontalAdvance(text)), height());
    refreshCaptionHint();
    update();
}

int TButton2::currentFrame() const {
    // Frames are 1-based: 2 while pressed, else 1.
    return isDown() ? 2 : 1;
}

const QImage& TButton2::strip() {
    return FStrip.get(QString::fromLatin1(Artwork::Button2), devicePixelRatioF());
}

Button2Look TButton2::look() {
    Button2Look look;
    look.strip = strip();
    look.frame = currentFrame();
    look.size = size();
    look.dpr = devicePixelRatioF();
    look.caption = FCaption;
    look.font = font();
    look.textColor = fontColor();
    return look;
}

void TButton2::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintButton2(painter, look());
}

void TButton2::refreshCaptionHint() {
    // cut is true whenever the drawn text differs from FCaption, e.g. when an ellipsis was added
    // after the button shrank.
    hintWholeCaption(*this, FCaption, drawnCaption(look()) != FCaption);
}

void TButton2::resizeEvent(QResizeEvent* event) {
    TSkinButtonBase::resizeEvent(event);
    refreshCaptionHint();
}

void TButton2::changeEvent(QEvent* event) {
    TSkinButtonBase::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        refreshCaptionHint();
}

}  // namespace lumidrop
