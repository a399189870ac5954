#pragma once

#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

namespace lumidrop {

// The status line's text: longer than 46 characters, it is cut to its first 46 and "..." is
// appended. TFormMain::SetStatusText(text) is Notifier->setCaption(statusLineText(text)), with
// the text itself as the whole that the hint shows when the status line cuts it.
QString statusLineText(const QString& text);

// The program's own panel: a background glyph stretched over the whole panel, a caption it lays
// out itself (centred, or at the left edge when the bar is shown) and a progress bar drawn to
// the right of the caption. No frame or bevel is drawn. A panel that fits its caption draws one
// wider than itself (a long translation, a long name) cut with an ellipsis and shows it whole as
// its hint; other panels clip it at their edges.
class TSunPanel : public QWidget {
    Q_OBJECT

public:
    static constexpr int kCaptionLeft = 3;
    static const QColor kBarColour;  // 245, 255, 91

    explicit TSunPanel(QWidget* parent = nullptr);

    // The background picture; a null pixmap draws none.
    const QPixmap& Glyph() const { return FGlyph; }
    void setGlyph(const QPixmap& glyph);

    // Lays the caption out and repaints.
    const QString& Caption() const { return FNewCaption; }
    // `whole`, when given, is the text the caption was cut from: a panel that fits its caption
    // shows it as the hint when it differs from the caption.
    void setCaption(const QString& caption, const QString& whole = {});
    // The caption as it is drawn: whole, or cut to the panel's width.
    const QString& drawnCaption() const { return FDrawnCaption; }
    // Whether a caption wider than the panel is cut to it (leaving the bar some room) and shown
    // whole as the hint. Off by default.
    bool fitsCaption() const { return FFitsCaption; }
    void setFitsCaption(bool fits);

    // The value a full bar stands for; above 0 the bar is shown. Lays the caption out again.
    qint64 Max() const { return FMax; }
    void setMax(qint64 max);

    // Bar length := position / Max * the bar's room, rounded half to even; repaints only when
    // the length changes. Nothing while Max is 0 or below. Not clamped: a position above Max
    // draws past the panel's edge.
    void setPosition(qint64 position);
    // The position that last changed the bar.
    qint64 PositionValue() const { return FPositionValue; }

    // Max := 0, bar length 0, bar hidden; neither lays out nor repaints.
    void ClearProgress();

    // The layout, as the paint uses it.
    bool ShowProgress() const { return FShowProgress; }
    int ProgressPosition() const { return FProgressPosition; }
    int ProgressWidth() const { return FProgressWidth; }
    QRect CaptionRect() const { return FCaptionRect; }
    // The bar's rectangle: x from the caption's right to right + length, y from 9 to height - 9.
    QRect barRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layoutCaption();
    int fontPointSize() const;

    QPixmap FGlyph;
    qint64 FMax = 0;
    bool FShowProgress = false;
    int FProgressPosition = 0;
    qint64 FPositionValue = 0;
    int FProgressWidth = 0;
    QString FNewCaption;
    QString FWholeCaption;
    QString FDrawnCaption;
    bool FFitsCaption = false;
    QRect FCaptionRect;
};

}  // namespace lumidrop
