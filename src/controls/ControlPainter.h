#pragma once

#include "controls/SkinRules.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRegion>
#include <QSize>
#include <QString>

class QPainter;

// How the skinned controls draw one state, apart from the widgets that choose the state. The
// widgets and the artwork sheet draw through these, so the sheet shows exactly what users see.
namespace lumidrop {

// The caption's measured size: the width of its text without accelerator marks and the font's
// line height (also for an empty caption).
QSize captionSize(const QFont& font, const QString& caption);

// The grey of disabled captions (0x808080).
QColor disabledTextColor();

// The outline of the product's borderless windows: a rectangle with 25 x 25 corner ellipses.
QRegion roundedWindowRegion(const QSize& size);

struct SkinnedButtonLook {
    QImage strip;  // the skin strip at the target's device pixel ratio
    int frameCount = 5;
    int frame = 1;  // 1-based
    QSize size;     // logical client size
    qreal dpr = 1.0;
    QString caption;
    QFont font;
    QColor textColor = Qt::black;
    bool enabled = true;
    bool drawPicture = true;
    QImage picture;
    PicPos picPos = ButtonEnums::pTop;
    int picOffset = 2;
    bool picTrans = false;
    QColor picTransColor;
    QColor buttonFace;  // the colour of a disabled picture's silhouette
};
void paintSkinnedButton(QPainter& painter, const SkinnedButtonLook& look);

struct Button2Look {
    QImage strip;   // two frames: normal, pressed
    int frame = 1;  // 1-based
    QSize size;
    qreal dpr = 1.0;
    QString caption;
    QFont font;
    QColor textColor = Qt::white;
};
void paintButton2(QPainter& painter, const Button2Look& look);

struct RadioBoxLook {
    QImage strip;   // six frames
    int frame = 1;  // 1-based
    QSize size;
    QColor color;
    QString caption;
    QFont font;
    QColor textColor = Qt::black;
    bool enabled = true;
    bool focused = false;
};
void paintRadioBox(QPainter& painter, const RadioBoxLook& look);

struct GroupBoxLook {
    QSize size;
    QColor color;
    QColor borderColor;
    QColor captionColor;
    QString caption;
    QFont font;
    bool enabled = true;
};
void paintGroupBox(QPainter& painter, const GroupBoxLook& look);

// The caption each control draws: whole when it fits the room the control has for it, else cut
// with an ellipsis (a longer translation never runs over the control's edge). A button's caption
// beside a picture is drawn as it is.
QString drawnCaption(const SkinnedButtonLook& look);
QString drawnCaption(const Button2Look& look);
QString drawnCaption(const RadioBoxLook& look);
QString drawnCaption(const GroupBoxLook& look);

}  // namespace lumidrop
