#pragma once

#include "devicelink/ConnectorProtocol.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class QTimer;

namespace lumidrop {

class LanguageTable;

// What the notice panel shows for the phone's connection: a text and at most one action.
struct ConnectionNotice {
    enum class Action {
        None,              // a hint: what to do happens on the phone (only Close)
        StartService,      // start usbmuxd
        TryAgain,          // ask the phone again
        PairAgain,         // remove this computer's pairing record of the phone, then pair
        RestartConnector,  // a connector that reports no states: start a fresh one
    };
    Action action = Action::None;
    QString text;
    QString button;  // the action's caption; empty for None
    QString serial;  // the phone the action is for
    bool operator==(const ConnectionNotice&) const = default;
};

// Turns what the connector reports of the phones into what the window shows: the status line, the
// notice panel with the one action each state has, and the chooser when several phones are
// plugged in. It waits where a state would only flash by (no phone for a few seconds, a phone
// getting ready for a second) and names the state a phone is stuck in once the wait limit has
// passed. No widgets: the window connects its signals.
class ConnectionStatus : public QObject {
    Q_OBJECT
public:
    struct Timing {
        // How long usbmuxd reports no phone before the window asks for a cable.
        std::chrono::milliseconds noPhone{4000};
        // How long a phone may take to be ready before the window says it waits for it.
        std::chrono::milliseconds waiting{1000};
        // How long it may take in all before the window says it is stuck (the setting).
        std::chrono::milliseconds limit{std::chrono::seconds(90)};
    };

    ConnectionStatus(const LanguageTable& texts, Timing timing, QObject* parent = nullptr);

    // The phone chosen earlier (by serial number), and whether a copy runs (no switch then).
    void setChosenPhone(const QString& serial) { chosen_ = serial; }
    const QString& chosenPhone() const { return chosen_; }
    void setBusy(std::function<bool()> busy) { busy_ = std::move(busy); }

    // What the connector reported.
    void onState(const protocol::StateReport& report);
    void onPhones(const QList<protocol::StateReport>& phones);
    // "9" from a connector that reports no states.
    void onNotAuthorized();
    // The user chose a phone in the chooser.
    void choose(const QString& serial);
    // Try Again for a phone still getting ready: its wait begins anew.
    void restartWait();
    // File > Choose iPhone...: the chooser again, while two phones or more are plugged in.
    void offerChoice();

    // The status line's text for "4": the phone's name when it told it.
    QString reachedText() const;
    // The phone served (reached, or being reached); empty when none is.
    QString servedPhone() const;

Q_SIGNALS:
    void statusText(const QString& text);
    void noticeShown(const ConnectionNotice& notice);
    // The connection notice is over (the phone moved on, or left).
    void noticeHidden();
    // Several phones and no choice among them: the chooser lists them, the served one first
    // selected.
    void chooserWanted(const QList<protocol::StateReport>& phones, const QString& served);
    // The phones a chooser still open lists changed (names told later, states).
    void chooserUpdated(const QList<protocol::StateReport>& phones, const QString& served);
    // Fewer than two phones: a chooser still open has nothing to choose.
    void chooserOver();
    // Whether there is a choice to make (two phones or more), as it changes.
    void choiceAvailable(bool available);
    // The connector is to serve that phone (the user's choice, now or earlier).
    void serveWanted(const QString& serial);
    // The user's choice, to keep.
    void phoneChosen(const QString& serial);

private:
    void showFor(const protocol::StateReport& report);
    void showStuck();
    QString nameOf(const protocol::StateReport& report) const;

    const LanguageTable& texts_;
    Timing timing_;
    QString chosen_;
    std::function<bool()> busy_;
    QList<protocol::StateReport> phones_;
    protocol::StateReport served_;  // the last state of the phone served (or the stack's)
    QStringList offered_;           // the phones the chooser was offered for
    QString requested_;             // the phone last asked to be served
    QTimer* noPhoneTimer_ = nullptr;
    QTimer* waitingTimer_ = nullptr;
    QTimer* limitTimer_ = nullptr;
    bool noticeUp_ = false;
};

}  // namespace lumidrop
