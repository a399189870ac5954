/*
 * Shows a movable notice panel with a text and an OK and a Close or Cancel button on a strip at
 * its foot, in one of several kinds. Each show method sets the captions, places the buttons, fits
 * the text and records the kind and the phone serial, then calls present(). present() makes the
 * panel visible and raises it above its siblings. OK, or a left click on the text, emits okClicked
 * with the recorded kind, so the owner decides what it does; Cancel only hides the panel. The
 * event filter also lets the panel's background be dragged with the left button.
 */
#include "app/NoticePanel.h"

#include "controls/Artwork.h"
#include "controls/Button2.h"
#include "session/ConnectionStatus.h"
#include "shell/LanguageText.h"
#include "shell/TextIds.h"
#include "update/UpdateReply.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>

namespace lumidrop {

namespace {

// The designed pair: "Try Again" 118 wide at 88, "Close" 75 wide at 220.
constexpr int kOkLeft = 88;
constexpr int kOkWidth = 118;
constexpr int kGap = 14;
constexpr int kCloseWidth = 75;

}  // namespace

// Starts hidden. The buttons start in the update offer's layout; each connection notice moves them
// with placeButtons.
TNoticePanel::TNoticePanel(const LanguageTable& texts, QWidget* parent)
    : TSunPanel(parent), texts_(texts) {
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
    // The kind is read when the click happens, not when the connection is made, so OK reports
    // whatever was last presented.
    connect(ButtonInfoOK, &TButton2::clicked, this, [this] { Q_EMIT okClicked(kind_); });
    ButtonInfoCancel = new TButton2(this);
    ButtonInfoCancel->setObjectName(QStringLiteral("ButtonInfoCancel"));
    ButtonInfoCancel->setCaption(texts.GetLangText(kTextRemindMeLater));
    ButtonInfoCancel->setGeometry(190, sPanel1->y() + 6, 118, 24);
    connect(ButtonInfoCancel, &TButton2::clicked, this, &QWidget::hide);

    // The panel filters its own events for dragging and the title's events for clicks. The buttons
    // are not watched, so they keep their normal clicks.
    installEventFilter(this);
    PanelInfoTitle->installEventFilter(this);
}

// Uses the table passed in rather than texts_, and touches only the captions, not the layout or
// the kind.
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

// True for NotAuthorized as well as the four phone states; false when hidden, when nothing was
// presented, or for the update offer.
bool TNoticePanel::showsConnection() const {
    return isVisible() && kind_ != NoticeKind::None && kind_ != NoticeKind::UpdateOffer;
}

void TNoticePanel::placeButtons(int okWidth) {
    // A wider caption widens OK to both sides; without OK, Close stands in the middle.
    const int okLeft = kOkLeft - (okWidth - kOkWidth) / 2;
    // Worked example: 118 gives OK at 88 and Close at 88+118+14 = 220. A width of 150 gives OK at
    // 88-16 = 72 and Close at 236. A width of 0 hides OK and centres Close: (393-75)/2 = 159 at
    // the panel's set width.
    ButtonInfoOK->setVisible(okWidth > 0);
    if (okWidth > 0)
        ButtonInfoOK->setGeometry(okLeft, ButtonInfoOK->y(), okWidth, ButtonInfoOK->height());
    const int closeLeft = okWidth > 0 ? okLeft + okWidth + kGap : (width() - kCloseWidth) / 2;
    ButtonInfoCancel->setGeometry(closeLeft, ButtonInfoCancel->y(), kCloseWidth,
                                  ButtonInfoCancel->height());
}

void TNoticePanel::setNoticeText(const QString& text) {
    QFont font = this->font();
    // Steps down one pixel at a time from the panel's font size. It stops at the first size whose
    // word-wrapped text fits the label's 59-pixel height, or at 8 pixels, where it may still
    // overflow.
    int pixels = QFontInfo(font).pixelSize();
    const QRect room(QPoint(0, 0), PanelInfoTitle->size());
    const auto height = [&] {
        return QFontMetrics(font)
            .boundingRect(room, Qt::AlignCenter | Qt::TextWordWrap, text)
            .height();
    };
    while (pixels > 8 && height() > room.height()) font.setPixelSize(--pixels);
    PanelInfoTitle->setFont(font);
    PanelInfoTitle->setText(text);
}

void TNoticePanel::showNotAuthorized() {
    ButtonInfoOK->setCaption(texts_.GetLangText(kTextTryAgain));
    ButtonInfoCancel->setCaption(texts_.GetLangText(kTextClose));
    placeButtons(kOkWidth);
    setNoticeText(texts_.GetLangText(kTextNotAuthorizedNotice));
    // An empty tooltip, so address() returns nothing for notices that are not the update offer.
    PanelInfoTitle->setToolTip(QString());
    serial_.clear();
    present(NoticeKind::NotAuthorized);
}

void TNoticePanel::showConnectionNotice(const ConnectionNotice& notice) {
    using Action = ConnectionNotice::Action;
    // A connector restart is shown as the NotAuthorized notice, with its own Try Again caption and
    // no serial.
    if (notice.action == Action::RestartConnector) {
        showNotAuthorized();
        return;
    }
    // An action not matched below stays PhoneHint, which gets no OK button (width 0).
    NoticeKind kind = NoticeKind::PhoneHint;
    switch (notice.action) {
        case Action::StartService:
            kind = NoticeKind::StartService;
            break;
        case Action::TryAgain:
            kind = NoticeKind::TryAgain;
            break;
        case Action::PairAgain:
            kind = NoticeKind::PairAgain;
            break;
        default:
            break;
    }
    ButtonInfoOK->setCaption(notice.button);
    ButtonInfoCancel->setCaption(texts_.GetLangText(kTextClose));
    const int captionWidth = QFontMetrics(ButtonInfoOK->font()).horizontalAdvance(notice.button);
    // OK is at least the designed 118 wide, or the caption's width plus 24 when that is more. A
    // caption 120 pixels wide gives 144.
    placeButtons(kind == NoticeKind::PhoneHint ? 0 : std::max(kOkWidth, captionWidth + 24));
    setNoticeText(notice.text);
    PanelInfoTitle->setToolTip(QString());
    // Kept so the owner can tell which phone OK's action is for.
    serial_ = notice.serial;
    present(kind);
}

void TNoticePanel::showUpdateOffer(const QString& text, const QString& address) {
    ButtonInfoOK->show();
    serial_.clear();
    // Captions and widths come from UpdateReplyDecision. The buttons are resized in place, keeping
    // their current left edges.
    ButtonInfoOK->setCaption(QString::fromLatin1(UpdateReplyDecision::kOkText));
    ButtonInfoOK->resize(UpdateReplyDecision::kOkWidth, ButtonInfoOK->height());
    ButtonInfoCancel->setCaption(QString::fromLatin1(UpdateReplyDecision::kCancelText));
    ButtonInfoCancel->resize(UpdateReplyDecision::kCancelWidth, ButtonInfoCancel->height());
    setNoticeText(text);
    // The address travels as the title's tooltip; address() reads it back.
    PanelInfoTitle->setToolTip(address);
    present(NoticeKind::UpdateOffer);
}

bool TNoticePanel::eventFilter(QObject* watched, QEvent* event) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() != Qt::LeftButton)
                break;
            // A click on the text acts like OK for every kind, including PhoneHint, which shows no
            // OK button. Returning true consumes the press.
            if (watched == PanelInfoTitle) {
                Q_EMIT okClicked(kind_);
                return true;
            }
            if (watched == this) {
                // Stores the grab point in panel coordinates.
                drag_ = mouse->position().toPoint();
                return true;
            }
            break;
        case QEvent::MouseMove:
            // The panel moves with the pointer inside the window while it is held.
            if (watched == this && drag_ && (mouse->buttons() & Qt::LeftButton)) {
                // Keeps the grabbed point under the pointer. Grabbed at (10,5) with the pointer at
                // (200,300) in the parent, the panel moves to (190,295).
                move(mapToParent(mouse->position().toPoint()) - *drag_);
                return true;
            }
            break;
        case QEvent::MouseButtonRelease:
            // Any release on the panel ends the drag, so a later move without a press does
            // nothing.
            if (watched == this)
                drag_.reset();
            break;
        default:
            break;
    }
    return TSunPanel::eventFilter(watched, event);
}

}  // namespace lumidrop
