#include "app/NoticePanel.h"

#include "controls/Artwork.h"
#include "controls/Button2.h"
#include "shell/LanguageText.h"
#include "shell/TextIds.h"
#include "update/UpdateReply.h"

#include <QLabel>
#include <QMouseEvent>

namespace lumidrop {

TNoticePanel::TNoticePanel(const LanguageTable& texts, QWidget* parent) : TSunPanel(parent) {
    setObjectName(QStringLiteral("PanelInfo"));
    setGeometry(0, 180, 393, 137);
    setGlyph(Artwork::pixmap(QString::fromLatin1(Artwork::PanelInfo)));
    hide();
    PanelInfoTitle = new QLabel(this);
    PanelInfoTitle->setObjectName(QStringLiteral("PanelInfoTitle"));
    PanelInfoTitle->setGeometry(33, 22, 352, 59);
    PanelInfoTitle->setAlignment(Qt::AlignCenter);
    PanelInfoTitle->setWordWrap(true);
    PanelInfoTitle->setTextFormat(Qt::PlainText);
    PanelInfoTitle->setCursor(Qt::PointingHandCursor);
    PanelInfoTitle->setStyleSheet(QStringLiteral("color: #E3E9F2;"));
    sPanel1 = new TSunPanel(this);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    sPanel1->setGeometry(0, 101, 393, 36);
    sPanel1->setGlyph(Artwork::pixmap(QString::fromLatin1(Artwork::PanelInfoStrip)));

    ButtonInfoOK = new TButton2(this);
    ButtonInfoOK->setObjectName(QStringLiteral("ButtonInfoOK"));
    ButtonInfoOK->setCaption(texts.GetLangText(kTextOk));
    ButtonInfoOK->setGeometry(98, sPanel1->y() + 6, 75, 24);
    connect(ButtonInfoOK, &TButton2::clicked, this, [this] { Q_EMIT okClicked(kind_); });
    ButtonInfoCancel = new TButton2(this);
    ButtonInfoCancel->setObjectName(QStringLiteral("ButtonInfoCancel"));
    ButtonInfoCancel->setCaption(texts.GetLangText(kTextRemindMeLater));
    ButtonInfoCancel->setGeometry(190, sPanel1->y() + 6, 118, 24);
    connect(ButtonInfoCancel, &TButton2::clicked, this, &QWidget::hide);

    installEventFilter(this);
    PanelInfoTitle->installEventFilter(this);
}

void TNoticePanel::applyCaptions(const LanguageTable& texts) {
    ButtonInfoOK->setCaption(texts.GetLangText(kTextOk));
    ButtonInfoCancel->setCaption(texts.GetLangText(kTextRemindMeLater));
}

QString TNoticePanel::address() const {
    return PanelInfoTitle->toolTip();
}

void TNoticePanel::present(NoticeKind kind) {
    kind_ = kind;
    show();
    raise();
}

void TNoticePanel::showNotAuthorized() {
    ButtonInfoOK->setCaption(QStringLiteral("Try Again"));
    ButtonInfoCancel->setCaption(QStringLiteral("Close"));
    ButtonInfoOK->setGeometry(88, ButtonInfoOK->y(), 118, ButtonInfoOK->height());
    ButtonInfoCancel->setGeometry(220, ButtonInfoCancel->y(), 75, ButtonInfoCancel->height());
    PanelInfoTitle->setText(
        QStringLiteral("Your iPhone is not authorized by iTunes,") + QString(12, QLatin1Char(' ')) +
        QStringLiteral("\r\n") + QStringLiteral("Please open iTunes and authorize iPhone,") +
        QString(8, QLatin1Char(' ')) + QStringLiteral("\r\n") +
        QStringLiteral("then click 'Try Again'") + QString(42, QLatin1Char(' ')));
    PanelInfoTitle->setToolTip(QString());
    present(NoticeKind::NotAuthorized);
}

void TNoticePanel::showUpdateOffer(const QString& text, const QString& address) {
    ButtonInfoOK->setCaption(QString::fromLatin1(UpdateReplyDecision::kOkText));
    ButtonInfoOK->resize(UpdateReplyDecision::kOkWidth, ButtonInfoOK->height());
    ButtonInfoCancel->setCaption(QString::fromLatin1(UpdateReplyDecision::kCancelText));
    ButtonInfoCancel->resize(UpdateReplyDecision::kCancelWidth, ButtonInfoCancel->height());
    PanelInfoTitle->setText(text);
    PanelInfoTitle->setToolTip(address);
    present(NoticeKind::UpdateOffer);
}

bool TNoticePanel::eventFilter(QObject* watched, QEvent* event) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() != Qt::LeftButton)
                break;
            if (watched == PanelInfoTitle) {
                Q_EMIT okClicked(kind_);
                return true;
            }
            if (watched == this) {
                drag_ = mouse->position().toPoint();
                return true;
            }
            break;
        case QEvent::MouseMove:
            // The panel moves with the pointer inside the window while it is held.
            if (watched == this && drag_ && (mouse->buttons() & Qt::LeftButton)) {
                move(mapToParent(mouse->position().toPoint()) - *drag_);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            if (watched == this)
                drag_.reset();
            break;
        default:
            break;
    }
    return TSunPanel::eventFilter(watched, event);
}

}  // namespace lumidrop
