#pragma once

#include "controls/SunPanel.h"

#include <QPoint>

#include <optional>

class QLabel;

namespace lumidrop {

class LanguageTable;
class TButton2;

struct ConnectionNotice;

// What the notice panel shows.
enum class NoticeKind {
    None = 0,
    UpdateOffer = 1,    // a newer version: OK opens its address
    NotAuthorized = 3,  // the device has not trusted this computer: OK ("Try Again") restarts
    // The phone's connection states, each with its one action (OK) for the phone named:
    StartService = 4,  // usbmuxd is not running: "Start the iPhone service"
    TryAgain = 5,      // trust refused, media refused, no answer in time: "Try Again"
    PairAgain = 6,     // the phone forgot this computer's pairing: "Pair Again"
    PhoneHint = 7,     // what to do happens on the phone (locked, asking for Trust): no OK
};

// The notice panel (PanelInfo) over the thumbnail area: a text, and OK and Cancel buttons on a
// strip at its foot. Its owner decides what OK does for each kind; Cancel hides it. It can be
// dragged about inside the window by its background.
class TNoticePanel : public TSunPanel {
    Q_OBJECT
public:
    TNoticePanel(const LanguageTable& texts, QWidget* parent);

    NoticeKind kind() const { return kind_; }
    // The address the update offer opens (the title's hint).
    QString address() const;

    // The buttons' captions from the language table (OK and Remind Me Later).
    void applyCaptions(const LanguageTable& texts);
    // The phone the connection notice's action is for.
    const QString& serial() const { return serial_; }
    // Whether it shows one of the phone's connection states (not the update offer).
    bool showsConnection() const;

    void showNotAuthorized();
    void showUpdateOffer(const QString& text, const QString& address);
    void showConnectionNotice(const ConnectionNotice& notice);

Q_SIGNALS:
    // ButtonInfoOK, or a click on the text.
    void okClicked(NoticeKind kind);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void present(NoticeKind kind);
    // OK of that width (hidden when 0) and Close, centred on the strip as the designed pair is.
    void placeButtons(int okWidth);
    // Sets the notice's text in the largest font (the panel's, down to 8 pixels) in which its
    // lines fit the label, so a longer translation is never cut off below.
    void setNoticeText(const QString& text);

    const LanguageTable& texts_;
    NoticeKind kind_ = NoticeKind::None;
    QString serial_;
    QLabel* PanelInfoTitle = nullptr;
    TSunPanel* sPanel1 = nullptr;
    TButton2* ButtonInfoOK = nullptr;
    TButton2* ButtonInfoCancel = nullptr;
    std::optional<QPoint> drag_;
};

}  // namespace lumidrop
