#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace lumidrop {

// What every skinned control shares: it is hot while the pointer is over it, and its face is
// drawn again when the pointer comes or goes and when it takes or loses the focus.
class TSkinControl : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    bool isHovered() const { return FHovered; }

protected:
    void setHovered(bool hovered) { FHovered = hovered; }
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    bool FHovered = false;
};

// A control's skin picture at the screen's scale, made once per skin and scale.
class SkinStripCache {
public:
    const QImage& get(const QString& skin, qreal dpr);

private:
    QImage FStrip;
    QString FName;
    qreal FDpr = 0;
};

}  // namespace lumidrop
