/*
 * Turns mouse and key input into a pressed, hot or normal state and a click. A left press sets
 * FMouseDown, moves track whether the pointer is still inside, and a release inside emits clicked.
 * Enter, Return and Space do the same through FKeyDown. request() reads these flags at repaint,
 * and each change calls update().
 */
#include "controls/SkinButtonBase.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace lumidrop {

TSkinButtonBase::TSkinButtonBase(QWidget* parent) : TSkinControl(parent) {
    setFocusPolicy(Qt::StrongFocus);
    resize(75, 24);
}

bool TSkinButtonBase::tabStop() const {
    return focusPolicy() == Qt::StrongFocus;
}

void TSkinButtonBase::setTabStop(bool value) {
    setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

QColor TSkinButtonBase::fontColor() const {
    return palette().color(QPalette::ButtonText);
}

void TSkinButtonBase::setFontColor(const QColor& color) {
    if (color == fontColor())
        return;
    QPalette p = palette();
    p.setColor(QPalette::ButtonText, color);
    setPalette(p);
    update();
}

ButtonRequest TSkinButtonBase::request() const {
    if (isDown())
        return ButtonRequest::Pressed;
    // While the mouse is held, hot follows FMouseInside from the move events rather than the hover
    // flag.
    const bool over = FMouseDown ? FMouseInside : isHovered();
    return over ? ButtonRequest::Hot : ButtonRequest::Normal;
}

bool TSkinButtonBase::isDown() const {
    return FKeyDown || (FMouseDown && FMouseInside);
}

void TSkinButtonBase::click() {
    Q_EMIT clicked();
}

bool TSkinButtonBase::isPressKey(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
}

void TSkinButtonBase::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !isEnabled()) {
        QWidget::mousePressEvent(event);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    FMouseDown = true;
    FMouseInside = rect().contains(event->position().toPoint());
    update();
}

void TSkinButtonBase::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double click counts as a fresh press, so both clicks of a double click emit clicked.
    mousePressEvent(event);
}

void TSkinButtonBase::mouseMoveEvent(QMouseEvent* event) {
    if (!FMouseDown)
        return;
    const bool inside = rect().contains(event->position().toPoint());
    if (inside != FMouseInside) {
        FMouseInside = inside;
        update();
    }
}

void TSkinButtonBase::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !FMouseDown) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    FMouseDown = false;
    // The hover flag is taken from where the button goes up, because the pointer may have left or
    // come back while the button was held.
    setHovered(rect().contains(event->position().toPoint()));
    update();
    if (isEnabled() && isHovered())
        click();
}

void TSkinButtonBase::keyPressEvent(QKeyEvent* event) {
    if (!isPressKey(event->key())) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A held key sends repeated presses; only the first one repaints.
    if (!FKeyDown) {
        FKeyDown = true;
        update();
    }
}

void TSkinButtonBase::keyReleaseEvent(QKeyEvent* event) {
    // Auto-repeated releases are ignored, so a held key clicks once, when it is really let go.
    if (!isPressKey(event->key()) || event->isAutoRepeat()) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    if (!FKeyDown)
        return;
    FKeyDown = false;
    update();
    click();
}

void TSkinButtonBase::focusOutEvent(QFocusEvent* event) {
    // A key held while the focus leaves never clicks.
    FKeyDown = false;
    TSkinControl::focusOutEvent(event);
}

void TSkinButtonBase::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        if (!isEnabled()) {
            // Disabling the button in the middle of a press drops the press, so a later release
            // cannot click.
            FKeyDown = false;
            FMouseDown = false;
        }
        update();
    }
    QWidget::changeEvent(event);
}

}  // namespace lumidrop
