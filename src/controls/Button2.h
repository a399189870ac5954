#pragma once

#include "controls/ControlPainter.h"
#include "controls/SkinButtonBase.h"

#include <QImage>
#include <QString>

namespace lumidrop {

// The notice panel's push button: a two-frame skin (normal, pressed) drawn as three slices at the
// skin's own height, with a white bold caption. Setting the caption makes the button as wide as
// the text plus 10 pixels; a caller that wants another width sets it afterwards.
class TButton2 : public TSkinButtonBase {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)

public:
    explicit TButton2(QWidget* parent = nullptr);

    QString caption() const { return FCaption; }
    void setCaption(const QString& text);

    // The 1-based skin frame the button shows now.
    int currentFrame() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const QImage& strip();
    Button2Look look();
    // A caption cut to a button made narrower than its text shows whole as the hint.
    void refreshCaptionHint();

    QString FCaption;
    SkinStripCache FStrip;
};

}  // namespace lumidrop
