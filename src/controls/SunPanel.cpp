#include "controls/SunPanel.h"

#include "controls/CaptionFit.h"
#include "controls/ControlAccessibility.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <cmath>
#include <limits>

namespace lumidrop {

namespace {

constexpr qsizetype kStatusTextLimit = 46;
constexpr int kBarMargin = 9;  // the bar keeps 9 pixels free above and below
// A caption is cut so that the bar keeps at least this much room beside it.
constexpr int kShortestBar = 40;

// Nearest integer, halves to the even neighbour (the default rounding mode), kept inside int.
int roundHalfEven(long double value) {
    const long double rounded = std::nearbyint(value);
    if (rounded >= static_cast<long double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= static_cast<long double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(rounded);
}

}  // namespace

const QColor TSunPanel::kBarColour(245, 255, 91);

QString statusLineText(const QString& text) {
    if (text.size() <= kStatusTextLimit)
        return text;
    qsizetype cut = kStatusTextLimit;
    // Never half a character: a surrogate pair stays whole or goes whole.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral("...");
}

TSunPanel::TSunPanel(QWidget* parent) : QWidget(parent) {
    ClearProgress();
}

void TSunPanel::setGlyph(const QPixmap& glyph) {
    FGlyph = glyph;
    update();
}

void TSunPanel::setCaption(const QString& caption, const QString& whole) {
    FNewCaption = caption;
    FWholeCaption = whole.isEmpty() ? caption : whole;
    layoutCaption();
    notifyAccessibleNameChanged(*this);
}

void TSunPanel::setMax(qint64 max) {
    FMax = max;
    FShowProgress = max > 0;
    setCaption(FNewCaption, FWholeCaption);
}

void TSunPanel::setPosition(qint64 position) {
    if (FMax <= 0)
        return;
    const long double length =
        static_cast<long double>(position) / static_cast<long double>(FMax) * FProgressWidth;
    const int rounded = roundHalfEven(length);
    if (rounded == FProgressPosition)
        return;
    FPositionValue = position;
    FProgressPosition = rounded;
    update();
}

void TSunPanel::ClearProgress() {
    FMax = 0;
    FProgressPosition = 0;
    FShowProgress = false;
}

int TSunPanel::fontPointSize() const {
    const QFont f = font();
    if (f.pointSize() > 0)
        return f.pointSize();
    return qRound(f.pixelSize() * 72.0 / logicalDpiY());
}

void TSunPanel::setFitsCaption(bool fits) {
    FFitsCaption = fits;
    layoutCaption();
}

void TSunPanel::layoutCaption() {
    FDrawnCaption = FNewCaption;
    if (FFitsCaption) {
        const int room = width() - 2 * kCaptionLeft - (FShowProgress ? kShortestBar : 0);
        // The panel draws its caption as it is: an "&" is no accelerator mark.
        FDrawnCaption = fittedCaption(font(), FNewCaption, room, false);
        hintWholeCaption(*this, FWholeCaption,
                         FDrawnCaption != FNewCaption || FWholeCaption != FNewCaption, false);
    }
    // Measured as the shell measures a centred edit-control text: the widest line and the
    // height of all lines, from (3, top).
    const QSize text = QFontMetrics(font()).size(0, FDrawnCaption);
    const int top = (height() - fontPointSize()) / 2 - 3;
    int left = kCaptionLeft;
    int right = kCaptionLeft + text.width();
    FProgressWidth = 0;
    if (FShowProgress) {
        // The caption stays at the left; the bar begins 3 pixels after the text.
        FProgressWidth = width() - text.width() - kBarMargin;
        right += 3;
    } else {
        const int shift = roundHalfEven(static_cast<long double>(width() - right) / 2);
        left += shift;
        right += shift;
    }
    FCaptionRect = QRect(left, top, right - left, text.height());
    update();
}

QRect TSunPanel::barRect() const {
    return QRect(FCaptionRect.x() + FCaptionRect.width(), kBarMargin, FProgressPosition,
                 height() - 2 * kBarMargin);
}

void TSunPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!FGlyph.isNull())
        painter.drawPixmap(rect(), FGlyph);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    // A centred edit-control text is drawn from the top of its rectangle, clipped to it.
    painter.drawText(FCaptionRect, Qt::AlignHCenter | Qt::AlignTop, FDrawnCaption);
    const QRect bar = barRect();
    if (FShowProgress && bar.width() > 0 && bar.height() > 0)
        painter.fillRect(bar, kBarColour);
    // A panel the keyboard can reach (the File menu's) shows when it has the focus.
    if (hasFocus()) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect().adjusted(2, 2, -2, -2);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void TSunPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCaption();
}

void TSunPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        layoutCaption();
}

}  // namespace lumidrop
