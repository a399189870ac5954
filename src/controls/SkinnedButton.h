#pragma once

#include "controls/ControlPainter.h"
#include "controls/SkinButtonBase.h"

#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QString>

namespace lumidrop {

// A push button drawn from a five-frame skin strip (normal, pressed, disabled, hot, focused),
// stretched onto the button with the centre-line stretch, with a caption and an optional
// picture. Enter on a button that is the window's active default and Escape on a Cancel button
// click it; Alt with the caption's accelerator letter focuses and clicks it. A click runs
// `clicked()` and then, with a ModalResult other than 0, ends the dialog it sits in with it.
class TSkinnedButton : public TSkinButtonBase {
    Q_OBJECT
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(QPixmap Picture READ picture WRITE setPicture)
    Q_PROPERTY(lumidrop::ButtonEnums::PicPos PicPos READ picPos WRITE setPicPos)
    Q_PROPERTY(bool PicTrans READ picTrans WRITE setPicTrans)
    Q_PROPERTY(QColor PicTransColor READ picTransColor WRITE setPicTransColor)
    Q_PROPERTY(int PicOffSet READ picOffSet WRITE setPicOffSet)
    Q_PROPERTY(int ModalResult READ modalResult WRITE setModalResult)
    Q_PROPERTY(bool Default READ isDefault WRITE setDefault)
    Q_PROPERTY(bool Cancel READ isCancel WRITE setCancel)
    Q_PROPERTY(bool Luna READ luna WRITE setLuna)

public:
    ~TSkinnedButton() override;

    QString caption() const { return FCaption; }
    void setCaption(const QString& caption);

    QPixmap picture() const { return FPicture; }
    void setPicture(const QPixmap& picture);

    PicPos picPos() const { return FPicPos; }
    void setPicPos(PicPos pos);

    bool picTrans() const { return FPicTrans; }
    void setPicTrans(bool value);

    QColor picTransColor() const { return FPicTransColor; }
    void setPicTransColor(const QColor& color);

    int picOffSet() const { return FPicOffSet; }
    void setPicOffSet(int offset);

    int modalResult() const { return FModalResult; }
    void setModalResult(int result) { FModalResult = result; }

    bool isDefault() const { return FDefault; }
    void setDefault(bool value);

    bool isCancel() const { return FCancel; }
    void setCancel(bool value) { FCancel = value; }

    bool luna() const { return FLuna; }
    void setLuna(bool value);

    // The 1-based skin frame the button shows now.
    int currentFrame() const;
    // The skin strip's resource name for the current settings.
    virtual QString skinName() const = 0;
    // Whether the picture is drawn with the caption.
    virtual bool drawsPicture() const { return true; }
    // Whether Enter given to the window reaches this button: it has the focus, or the focus is on
    // something that is not a button and this is the Default button.
    bool isActiveDefault() const;

public Q_SLOTS:
    void click() override;

protected:
    explicit TSkinnedButton(QWidget* parent = nullptr);

    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    const QImage& strip();
    SkinnedButtonLook look();
    // A caption cut to the face shows whole as the hint.
    void refreshCaptionHint();
    void watchWindow();
    bool handleDialogKey(const QKeyEvent* event);

    QString FCaption;
    QPixmap FPicture;
    PicPos FPicPos = ButtonEnums::pTop;
    bool FPicTrans = false;
    QColor FPicTransColor;
    int FPicOffSet = 2;
    int FModalResult = 0;
    bool FDefault = false;
    bool FCancel = false;
    bool FLuna = false;
    int FShortcutId = 0;
    QPointer<QWidget> FWatchedWindow;
    SkinStripCache FStrip;
};

}  // namespace lumidrop
