#include "controls/Button2.h"

#include "controls/Artwork.h"
#include "controls/ControlPainter.h"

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
    resize(button2Width(QFontMetrics(font()).horizontalAdvance(text)), height());
    update();
}

int TButton2::currentFrame() const {
    return isDown() ? 2 : 1;
}

const QImage& TButton2::strip() {
    return FStrip.get(QString::fromLatin1(Artwork::Button2), devicePixelRatioF());
}

void TButton2::paintEvent(QPaintEvent*) {
    Button2Look look;
    look.strip = strip();
    look.frame = currentFrame();
    look.size = size();
    look.dpr = devicePixelRatioF();
    look.caption = FCaption;
    look.font = font();
    look.textColor = fontColor();
    QPainter painter(this);
    paintButton2(painter, look);
}

}  // namespace lumidrop
