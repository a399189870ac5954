/*
 * A group box that keeps a caption and three colours, hands them as a look to paintGroupBox, and
 * sets the whole caption as the hint when the drawn one is cut. Its accelerator id comes from
 * regrabCaptionAccelerator and is matched in event().
 */
#include "controls/XP_GroupBox.h"

#include "controls/CaptionAccelerator.h"
#include "controls/CaptionFit.h"
#include "controls/ControlPainter.h"
#include "controls/SkinRules.h"

#include <QPainter>
#include <QShortcutEvent>

namespace lumidrop {

TXP_GroupBox::TXP_GroupBox(QWidget* parent)
    : QWidget(parent),
      FColor(colorFromBgr(0xE6F6F8)),
      FBorderColor(colorFromBgr(0xBFD0D0)),
      FCaptionColor(colorFromBgr(0xCF4602)) {
    // Qt does not erase the background before painting, so paintGroupBox has to cover every pixel
    // of the box.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(185, 105);
}

void TXP_GroupBox::setCaption(const QString& caption) {
    if (caption == FCaption)
        return;
    FCaption = caption;
    // The returned id replaces FShortcutId; event() compares Shortcut events against it.
    FShortcutId = regrabCaptionAccelerator(*this, FShortcutId, caption);
    refreshCaptionHint();
    update();
}

void TXP_GroupBox::setColor(const QColor& color) {
    FColor = color;
    update();
}

void TXP_GroupBox::setBorderColor(const QColor& color) {
    FBorderColor = color;
    update();
}

void TXP_GroupBox::setCaptionColor(const QColor& color) {
    FCaptionColor = color;
    update();
}

bool TXP_GroupBox::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut) {
        auto* shortcut = static_cast<QShortcutEvent*>(event);
        if (FShortcutId != 0 && shortcut->shortcutId() == FShortcutId) {
            // The box itself takes the focus when it can (Tab then goes on to the controls
            // inside); a click never gives it the focus.
            if (isEnabled() && isVisible())
                setFocus(Qt::ShortcutFocusReason);
            // A matching accelerator is consumed even when the box is disabled or hidden, so it
            // never reaches QWidget's handling.
            return true;
        }
    }
    return QWidget::event(event);
}

GroupBoxLook TXP_GroupBox::look() const {
    GroupBoxLook look;
    look.size = size();
    look.color = FColor;
    look.borderColor = FBorderColor;
    look.captionColor = FCaptionColor;
    look.caption = FCaption;
    look.font = font();
    look.enabled = isEnabled();
    return look;
}

void TXP_GroupBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintGroupBox(painter, look());
}

void TXP_GroupBox::refreshCaptionHint() {
    hintWholeCaption(*this, FCaption, drawnCaption(look()) != FCaption);
}

void TXP_GroupBox::changeEvent(QEvent* event) {
    // The enabled state and the font both change what paintGroupBox draws.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange)
        update();
    // Only the font changes the caption's measured width here.
    if (event->type() == QEvent::FontChange)
        refreshCaptionHint();
    QWidget::changeEvent(event);
}

void TXP_GroupBox::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A narrower box may cut a caption that used to fit, or a wider one may show it whole.
    refreshCaptionHint();
}

}  // namespace lumidrop
