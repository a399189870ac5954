/*
 * Keeps the hover flag in step with enter and leave events, and repaints whenever hover or focus
 * changes. SkinStripCache holds one strip and loads a new one only when the skin name or the scale
 * changes.
 */
#include "controls/SkinControl.h"

#include "controls/Artwork.h"

namespace lumidrop {

void TSkinControl::enterEvent(QEnterEvent* event) {
    FHovered = true;
    update();
    QWidget::enterEvent(event);
}

void TSkinControl::leaveEvent(QEvent* event) {
    FHovered = false;
    update();
    QWidget::leaveEvent(event);
}

void TSkinControl::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void TSkinControl::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

const QImage& SkinStripCache::get(const QString& skin, qreal dpr) {
    if (FStrip.isNull() || skin != FName || !qFuzzyCompare(dpr, FDpr)) {
        FStrip = Artwork::skinStrip(skin, dpr);
        FName = skin;
        FDpr = dpr;
    }
    return FStrip;
}

}  // namespace lumidrop
