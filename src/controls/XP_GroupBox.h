#pragma once

#include "controls/ControlPainter.h"

#include <QColor>
#include <QString>
#include <QWidget>

namespace lumidrop {

// An opaque frame for other controls: a rounded border starting half a caption line down, and the
// caption in a strip that cuts the border near its top-left corner. Alt with the caption's
// accelerator letter moves the focus to the box itself.
class TXP_GroupBox : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(QColor Color READ color WRITE setColor)
    Q_PROPERTY(QColor BorderColor READ borderColor WRITE setBorderColor)
    Q_PROPERTY(QColor CaptionColor READ captionColor WRITE setCaptionColor)

public:
    explicit TXP_GroupBox(QWidget* parent = nullptr);

    QString caption() const { return FCaption; }
    void setCaption(const QString& caption);

    QColor color() const { return FColor; }
    void setColor(const QColor& color);

    QColor borderColor() const { return FBorderColor; }
    void setBorderColor(const QColor& color);

    QColor captionColor() const { return FCaptionColor; }
    void setCaptionColor(const QColor& color);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    GroupBoxLook look() const;
    // A caption cut to the box shows whole as the hint.
    void refreshCaptionHint();

    QString FCaption;
    QColor FColor;
    QColor FBorderColor;
    QColor FCaptionColor;
    int FShortcutId = 0;
};

}  // namespace lumidrop
