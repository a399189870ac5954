#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include "controls/ControlPainter.h"
#include "controls/SkinControl.h"

#include <QWidget>

namespace lumidrop {

// A radio box drawn from the six-frame "XPRADIOBOX" skin with its caption beside it. Boxes with
// the same parent and the same GroupIndex form one group: checking one unchecks the others.
// `clicked()` is the box's OnClick: it runs when the box becomes checked with a parent, and again
// on the mouse button's release, on Enter/Space, and on the caption's accelerator.
class TXP_RadioBox : public TSkinControl {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
    Q_PROPERTY(int GroupIndex READ groupIndex WRITE setGroupIndex)
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(bool TabStop READ tabStop WRITE setTabStop)

public:
    explicit TXP_RadioBox(QWidget* parent = nullptr);
    ~TXP_RadioBox() override;

    bool isChecked() const { return FChecked; }
    void setChecked(bool value);

    int groupIndex() const { return FGroupIndex; }
    void setGroupIndex(int index) { FGroupIndex = index; }

    QString caption() const { return FCaption; }
    void setCaption(const QString& caption);

    QColor color() const { return FColor; }
    void setColor(const QColor& color);

    bool tabStop() const;
    void setTabStop(bool value);

    // The 1-based skin frame the box shows now.
    int currentFrame() const;

public Q_SLOTS:
    void click();

Q_SIGNALS:
    void clicked();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    const QImage& strip();
    RadioBoxLook look();
    // A caption cut to the box shows whole as the hint.
    void refreshCaptionHint();
    void uncheckSiblings();

    bool FChecked = false;
    int FGroupIndex = 0;
    QString FCaption;
    QColor FColor;
    int FShortcutId = 0;
    SkinStripCache FStrip;
};

}  // namespace lumidrop
