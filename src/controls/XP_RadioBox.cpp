/*
 * A skinned radio box widget. Each input path (left mouse press or double click,
 * Return/Enter/Space, the caption's own shortcut) ends in setChecked(true). setChecked asks
 * checkedChange whether to store the value, whether to uncheck same-parent siblings through
 * radioSiblingsToUncheck, and whether to emit clicked. Painting collects the current state into a
 * RadioBoxLook and passes it to paintRadioBox. The same look feeds drawnCaption, so the hint can
 * show the whole caption when the drawn one differs. Handlers that run sibling or clicked code
 * keep a QPointer to the box and touch it afterwards only if it still exists.
 */
#include "controls/XP_RadioBox.h"

#include "controls/Artwork.h"
#include "controls/CaptionAccelerator.h"
#include "controls/CaptionFit.h"
#include "controls/ControlAccessibility.h"
#include "controls/ControlPainter.h"
#include "controls/SkinRules.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QShortcutEvent>

namespace lumidrop {

// StrongFocus makes tabStop() start out true. WA_OpaquePaintEvent tells Qt that paintEvent covers
// the whole widget, so Qt skips erasing the background first. The default size is 121 x 17.
TXP_RadioBox::TXP_RadioBox(QWidget* parent) : TSkinControl(parent), FColor(colorFromBgr(0xE6F6F8)) {
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(121, 17);
}

TXP_RadioBox::~TXP_RadioBox() = default;

void TXP_RadioBox::setChecked(bool value) {
    // checkedChange gets the old value, the new value and whether the box has a parent. Its three
    // flags decide whether the value is stored, whether siblings are unchecked and whether clicked
    // is emitted.
    const CheckedChange change = checkedChange(FChecked, value, parentWidget() != nullptr);
    if (!change.store)
        return;
    FChecked = value;
    // The notification comes after the store, so accessibility clients read the new state.
    notifyAccessibleCheckedChanged(*this);
    // The guard is taken before uncheckSiblings and click, because both run other code that could
    // destroy this box.
    QPointer<TXP_RadioBox> self(this);
    if (change.uncheckSiblings)
        uncheckSiblings();
    if (change.click)
        click();
    if (self)
        update();
}

// Dereferences parentWidget() without a check, so it needs the box to have a parent.
void TXP_RadioBox::uncheckSiblings() {
    // Only direct children of the parent count, so a radio box nested one widget deeper never
    // joins this box's group.
    const QList<TXP_RadioBox*> boxes =
        parentWidget()->findChildren<TXP_RadioBox*>(QString(), Qt::FindDirectChildrenOnly);
    // members is built in the same order as boxes, so each index returned by
    // radioSiblingsToUncheck maps straight back to boxes.
    std::vector<RadioMember> members;
    // self becomes this box's position in members; -1 would mean the box was not found among its
    // parent's children.
    int self = -1;
    for (TXP_RadioBox* box : boxes) {
        if (box == this)
            self = int(members.size());
        members.push_back({box->parentWidget(), box->groupIndex()});
    }
    // Each sibling is unchecked through its own setChecked(false), so it also notifies
    // accessibility and repaints.
    for (int index : radioSiblingsToUncheck(members, self)) boxes[index]->setChecked(false);
}

void TXP_RadioBox::setCaption(const QString& caption) {
    if (caption == FCaption)
        return;
    FCaption = caption;
    // The returned id is kept so event() can match incoming QShortcutEvents; an id of 0 matches
    // nothing.
    FShortcutId = regrabCaptionAccelerator(*this, FShortcutId, caption);
    // A new caption may now fit or be cut, so the hint is recomputed.
    refreshCaptionHint();
    update();
}

void TXP_RadioBox::setColor(const QColor& color) {
    if (color == FColor)
        return;
    FColor = color;
    update();
}

bool TXP_RadioBox::tabStop() const {
    return focusPolicy() == Qt::StrongFocus;
}

void TXP_RadioBox::setTabStop(bool value) {
    // Turning TabStop off keeps click focus, so the box still takes focus from the mouse, just not
    // from Tab.
    setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

int TXP_RadioBox::currentFrame() const {
    // The frame depends on hover, enabled state and the checked flag; the checked flag feeds both
    // radioRequest and radioFrame.
    return radioFrame(radioRequest(isHovered(), FChecked), isEnabled(), FChecked);
}

void TXP_RadioBox::click() {
    Q_EMIT clicked();
}

const QImage& TXP_RadioBox::strip() {
    return FStrip.get(QString::fromLatin1(Artwork::XPRadioBox), devicePixelRatioF());
}

RadioBoxLook TXP_RadioBox::look() {
    RadioBoxLook look;
    look.strip = strip();
    look.frame = currentFrame();
    look.size = size();
    look.color = FColor;
    look.caption = FCaption;
    look.font = font();
    look.textColor = palette().color(QPalette::WindowText);
    look.enabled = isEnabled();
    look.focused = hasFocus();
    return look;
}

void TXP_RadioBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintRadioBox(painter, look());
}

void TXP_RadioBox::refreshCaptionHint() {
    // The hint carries the whole caption only when the caption drawn at the current size and font
    // differs from FCaption.
    hintWholeCaption(*this, FCaption, drawnCaption(look()) != FCaption);
}

void TXP_RadioBox::resizeEvent(QResizeEvent* event) {
    TSkinControl::resizeEvent(event);
    // A new width can change how much of the caption fits.
    refreshCaptionHint();
}

bool TXP_RadioBox::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut) {
        auto* shortcut = static_cast<QShortcutEvent*>(event);
        // Only this box's own accelerator is handled here; any other shortcut falls through to
        // QWidget::event.
        if (FShortcutId != 0 && shortcut->shortcutId() == FShortcutId) {
            // A disabled box still consumes its shortcut, by returning true, but does nothing with
            // it.
            if (isEnabled()) {
                QPointer<TXP_RadioBox> self(this);
                setFocus(Qt::ShortcutFocusReason);
                setChecked(true);
                if (self) {
                    update();
                    // click() runs here even if setChecked already emitted clicked, so one
                    // accelerator press can emit clicked twice.
                    click();
                }
            }
            return true;
        }
    }
    return QWidget::event(event);
}

void TXP_RadioBox::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    QPointer<TXP_RadioBox> self(this);
    setFocus(Qt::MouseFocusReason);
    // The press only checks the box; clicked is emitted on release in mouseReleaseEvent.
    setChecked(true);
    if (self)
        update();
}

void TXP_RadioBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click is treated as another press, so the second click of a fast pair still checks
    // the box.
    mousePressEvent(event);
}

void TXP_RadioBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    click();
}

void TXP_RadioBox::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) {
        QWidget::keyPressEvent(event);
        return;
    }
    // Auto-repeat is ignored, so holding Space emits clicked once.
    if (event->isAutoRepeat())
        return;
    QPointer<TXP_RadioBox> self(this);
    setChecked(true);
    if (self)
        click();
}

void TXP_RadioBox::changeEvent(QEvent* event) {
    // Enabled state, font and palette all feed look(), so each of these changes needs a repaint.
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::PaletteChange)
        update();
    // Only a font change alters the caption's width, so only it refreshes the hint.
    if (event->type() == QEvent::FontChange)
        refreshCaptionHint();
    QWidget::changeEvent(event);
}

}  // namespace lumidrop
