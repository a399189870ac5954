#pragma once

#include "controls/SkinControl.h"
#include "controls/SkinRules.h"

#include <QColor>
#include <QWidget>

namespace lumidrop {

// What every skinned push button shares: a focusable control that shows pressed while the left
// mouse button or Enter/Space is held on it and clicks on release, hot while the pointer is over
// it, and draws its own face.
class TSkinButtonBase : public TSkinControl {
    Q_OBJECT
    Q_PROPERTY(bool TabStop READ tabStop WRITE setTabStop)
    Q_PROPERTY(QColor FontColor READ fontColor WRITE setFontColor)

public:
    explicit TSkinButtonBase(QWidget* parent = nullptr);

    // In the tab order (the default); a button out of it still takes the focus when clicked.
    bool tabStop() const;
    void setTabStop(bool value);

    // The caption colour of an enabled button (the palette's button text).
    QColor fontColor() const;
    void setFontColor(const QColor& color);

    // The state the face is drawn in at the next repaint, before the disabled and focus rules.
    ButtonRequest request() const;
    // The mouse button, Enter or Space is held down on the button.
    bool isDown() const;

public Q_SLOTS:
    // What a completed press does: runs the click handlers.
    virtual void click();

Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static bool isPressKey(int key);

    bool FMouseDown = false;
    bool FMouseInside = false;
    bool FKeyDown = false;
};

}  // namespace lumidrop
