/*
 * The shared behaviour of the skinned push buttons: property setters, the frame choice, the
 * accelerator, and the keys that click a button. Each button installs an event filter on its
 * top-level window, chosen again on a parent change and on show, so that Return, Enter and Escape
 * that reach the window itself go through handleDialogKey to click(). click() emits clicked() and
 * then ends an enclosing visible dialog with the ModalResult. Painting gathers the state into a
 * look for paintSkinnedButton, and the caption hint is checked again whenever the caption,
 * picture, size or font changes.
 */
#include "controls/SkinnedButton.h"

#include "controls/Artwork.h"
#include "controls/CaptionAccelerator.h"
#include "controls/CaptionFit.h"
#include "controls/ControlPainter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcutEvent>

namespace lumidrop {

TSkinnedButton::TSkinnedButton(QWidget* parent) : TSkinButtonBase(parent) {
    // A button without a parent is its own window, so nothing is watched yet; event() on
    // ParentChange and showEvent() call this again.
    watchWindow();
}

TSkinnedButton::~TSkinnedButton() {
    // FWatchedWindow is a QPointer, so a window destroyed first leaves it null and is skipped
    // here.
    if (FWatchedWindow)
        FWatchedWindow->removeEventFilter(this);
}

void TSkinnedButton::setCaption(const QString& caption) {
    if (caption == FCaption)
        return;
    FCaption = caption;
    // The returned id replaces FShortcutId; event() compares Shortcut events against it.
    FShortcutId = regrabCaptionAccelerator(*this, FShortcutId, caption);
    refreshCaptionHint();
    update();
}

void TSkinnedButton::setPicture(const QPixmap& picture) {
    // There is no equality check here, so each call repaints and decides the hint again, because
    // the picture is part of the look the caption is fitted against.
    FPicture = picture;
    refreshCaptionHint();
    update();
}

void TSkinnedButton::setPicPos(PicPos pos) {
    if (pos == FPicPos)
        return;
    FPicPos = pos;
    update();
}

void TSkinnedButton::setPicTrans(bool value) {
    if (value == FPicTrans)
        return;
    FPicTrans = value;
    update();
}

void TSkinnedButton::setPicTransColor(const QColor& color) {
    if (color == FPicTransColor)
        return;
    FPicTransColor = color;
    update();
}

void TSkinnedButton::setPicOffSet(int offset) {
    if (offset == FPicOffSet)
        return;
    FPicOffSet = offset;
    update();
}

void TSkinnedButton::setDefault(bool value) {
    if (value == FDefault)
        return;
    FDefault = value;
    update();
}

void TSkinnedButton::setLuna(bool value) {
    if (value == FLuna)
        return;
    FLuna = value;
    update();
}

int TSkinnedButton::currentFrame() const {
    return buttonFrame(request(), isEnabled(), hasFocus());
}

bool TSkinnedButton::isActiveDefault() const {
    // With the focus on a line edit and Default set, the result is true. With the focus on another
    // button (skinned or a QAbstractButton), it is false, so Enter belongs to that button. With no
    // focus widget at all, Default alone decides.
    const QWidget* focus = QApplication::focusWidget();
    if (focus == this)
        return true;
    const bool focusIsButton = qobject_cast<const TSkinButtonBase*>(focus) != nullptr ||
                               qobject_cast<const QAbstractButton*>(focus) != nullptr;
    return !focusIsButton && FDefault;
}

void TSkinnedButton::click() {
    // A clicked() handler may delete the button; the QPointer then turns null and no member is
    // read afterwards.
    QPointer<TSkinnedButton> self(this);
    Q_EMIT clicked();
    if (!self || FModalResult == 0)
        return;
    // The dialog closes after the handlers ran, as a modal loop does; a handler that closed it
    // already keeps its own result.
    if (auto* dialog = qobject_cast<QDialog*>(window()); dialog && dialog->isVisible())
        dialog->done(FModalResult);
}

bool TSkinnedButton::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Shortcut: {
            auto* shortcut = static_cast<QShortcutEvent*>(event);
            // A Shortcut event for another id, or a button whose caption has no accelerator (id
            // 0), goes to the base class.
            if (shortcut->shortcutId() != FShortcutId || FShortcutId == 0)
                break;
            if (isEnabled()) {
                setFocus(Qt::ShortcutFocusReason);
                // An ambiguous accelerator, one letter shared by several controls, only moves the
                // focus here.
                if (!shortcut->isAmbiguous())
                    click();
            }
            // The event is consumed even when the button is disabled.
            return true;
        }
        case QEvent::ParentChange:
            // Reparenting can put the button in another top-level window, and the filter follows
            // it there.
            watchWindow();
            break;
        default:
            break;
    }
    return TSkinButtonBase::event(event);
}

void TSkinnedButton::showEvent(QShowEvent* event) {
    watchWindow();
    TSkinButtonBase::showEvent(event);
}

void TSkinnedButton::watchWindow() {
    QWidget* top = window();
    // A button that is its own window has no window to watch.
    if (top == this)
        top = nullptr;
    // The early return keeps the filter from being installed twice on the same window.
    if (top == FWatchedWindow)
        return;
    if (FWatchedWindow)
        FWatchedWindow->removeEventFilter(this);
    FWatchedWindow = top;
    if (top)
        top->installEventFilter(this);
}

bool TSkinnedButton::eventFilter(QObject* watched, QEvent* event) {
    // Keys that no control of the window took arrive at the window itself: the dialog keys.
    if (watched == FWatchedWindow && event->type() == QEvent::KeyPress &&
        handleDialogKey(static_cast<QKeyEvent*>(event)))
        return true;
    return TSkinButtonBase::eventFilter(watched, event);
}

bool TSkinnedButton::handleDialogKey(const QKeyEvent* event) {
    // Keypad Enter carries KeypadModifier; masking it lets that key count as plain Enter, while
    // Shift, Ctrl or Alt combinations are not handled.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    // Every button of the window receives the key through its own filter; disabled, hidden and
    // unfocusable buttons drop out here.
    if (!isEnabled() || !isVisible() || focusPolicy() == Qt::NoFocus)
        return false;
    const int key = event->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if ((enter && FDefault && isActiveDefault()) || (key == Qt::Key_Escape && FCancel)) {
        click();
        return true;
    }
    return false;
}

const QImage& TSkinnedButton::strip() {
    // FStrip is asked with the skin name and the current device pixel ratio, so a Luna toggle or a
    // move to a screen with another scale gets the matching strip.
    return FStrip.get(skinName(), devicePixelRatioF());
}

SkinnedButtonLook TSkinnedButton::look() {
    SkinnedButtonLook look;
    look.strip = strip();
    look.frame = currentFrame();
    look.size = size();
    look.dpr = devicePixelRatioF();
    look.caption = FCaption;
    look.font = font();
    look.textColor = fontColor();
    look.enabled = isEnabled();
    look.drawPicture = drawsPicture();
    look.picture = FPicture.toImage();
    look.picPos = FPicPos;
    look.picOffset = FPicOffSet;
    look.picTrans = FPicTrans;
    look.picTransColor = FPicTransColor;
    look.buttonFace = palette().color(QPalette::Button);
    return look;
}

void TSkinnedButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSkinnedButton(painter, look());
}

void TSkinnedButton::refreshCaptionHint() {
    // The hint is set only when the caption drawn on the face differs from FCaption, that is, when
    // the face cut it.
    hintWholeCaption(*this, FCaption, drawnCaption(look()) != FCaption);
}

void TSkinnedButton::resizeEvent(QResizeEvent* event) {
    TSkinButtonBase::resizeEvent(event);
    refreshCaptionHint();
}

void TSkinnedButton::changeEvent(QEvent* event) {
    TSkinButtonBase::changeEvent(event);
    // Only a font change alters the caption's measured width among these events.
    if (event->type() == QEvent::FontChange)
        refreshCaptionHint();
}

}  // namespace lumidrop
