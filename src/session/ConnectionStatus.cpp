/*
 * Turns connector state reports and phone lists into status-line text, notice-panel requests and
 * chooser signals. onState follows the one served phone in served_, and showFor maps each of its
 * states to a status text and a notice. Three single-shot timers hold back texts that would only
 * flash by and raise the stuck notice once the limit passes. onPhones and choose keep the chooser
 * in step: offered_ holds the set last offered, chosen_ the user's pick and requested_ the last
 * serve request, so none of them is sent twice.
 */
#include "session/ConnectionStatus.h"

#include "shell/LanguageText.h"
#include "shell/TextIds.h"

#include <QTimer>

#include <algorithm>

namespace lumidrop {

using protocol::ConnectionState;
using Action = ConnectionNotice::Action;

namespace {

// The status line's width in characters, used by reachedText to shorten long phone names.
constexpr qsizetype kStatusLength = 46;  // what the status line shows

// In Present, Gone, NoPhone and ServiceNotRunning no phone is being worked with; every other state
// counts as served.
bool isServedState(ConnectionState state) {
    return state != ConnectionState::Present && state != ConnectionState::Gone &&
           state != ConnectionState::NoPhone && state != ConnectionState::ServiceNotRunning;
}

}  // namespace

ConnectionStatus::ConnectionStatus(const LanguageTable& texts, Timing timing, QObject* parent)
    : QObject(parent), texts_(texts), timing_(timing) {
    const auto timer = [this](std::chrono::milliseconds interval) {
        auto* t = new QTimer(this);
        t->setSingleShot(true);
        t->setInterval(interval);
        return t;
    };
    noPhoneTimer_ = timer(timing_.noPhone);
    waitingTimer_ = timer(timing_.waiting);
    limitTimer_ = timer(timing_.limit);
    connect(noPhoneTimer_, &QTimer::timeout, this,
            [this] { Q_EMIT statusText(texts_.GetLangText(kTextConnectCable)); });
    connect(waitingTimer_, &QTimer::timeout, this,
            [this] { Q_EMIT statusText(texts_.GetLangText(kTextPhoneWaiting)); });
    connect(limitTimer_, &QTimer::timeout, this, &ConnectionStatus::showStuck);
}

// The report's own name comes first, then a name an earlier phone list gave for the same serial,
// then a generic text.
QString ConnectionStatus::nameOf(const protocol::StateReport& report) const {
    if (!report.name.isEmpty())
        return report.name;
    for (const protocol::StateReport& phone : phones_)
        if (phone.serial == report.serial && !phone.name.isEmpty())
            return phone.name;
    return texts_.GetLangText(kTextYourPhone);
}

QString ConnectionStatus::servedPhone() const {
    // The first served phone in list order wins when several are.
    for (const protocol::StateReport& phone : phones_)
        if (isServedState(phone.state))
            return phone.serial;
    return {};
}

QString ConnectionStatus::reachedText() const {
    QString name;
    for (const protocol::StateReport& phone : phones_)
        if (phone.state == ConnectionState::Connected)
            name = phone.name;
    if (name.isEmpty())
        return texts_.GetLangText(kTextConnectedReading);
    const QString form = texts_.GetLangText(kTextPhoneConnectedReading);
    // A long name is shortened, so that what follows it still shows.
    const qsizetype room = kStatusLength - (form.size() - 2);
    // The form's "%1" (2 characters) gives way to the name, so room is what the rest leaves of
    // kStatusLength. A 30-character form leaves 46 - 28 = 18, and a 25-character name becomes its
    // first 17 characters plus an ellipsis. When room is 1 or less the name stays whole.
    if (name.size() > room && room > 1)
        name = name.left(room - 1) + QChar(0x2026);
    return QString(form).replace(QLatin1String("%1"), name);
}

void ConnectionStatus::onState(const protocol::StateReport& report) {
    const bool global = report.serial.isEmpty();
    // An empty serial reports the device stack as a whole and is always shown.
    if (!global && !isServedState(report.state)) {
        // Another phone came or went, or the one served was given up for another.
        if (report.serial != served_.serial)
            return;
        served_ = {};
        noPhoneTimer_->stop();
        waitingTimer_->stop();
        limitTimer_->stop();
        if (noticeUp_) {
            noticeUp_ = false;
            Q_EMIT noticeHidden();
        }
        return;
    }
    // A repeated Waiting for the same phone while the limit runs must not restart the timers, or
    // the stuck notice would never come.
    const bool sameWait = report.state == ConnectionState::Waiting &&
                          served_.state == ConnectionState::Waiting &&
                          served_.serial == report.serial && limitTimer_->isActive();
    served_ = report;
    if (!sameWait)
        showFor(report);
}

void ConnectionStatus::showFor(const protocol::StateReport& report) {
    noPhoneTimer_->stop();
    waitingTimer_->stop();
    limitTimer_->stop();
    // Each notice sets noticeUp_, so a later hide emits noticeHidden exactly once.
    const auto notice = [&](Action action, TextId text, std::optional<TextId> button) {
        ConnectionNotice n;
        n.action = action;
        n.text = texts_.GetLangText(text).replace(QLatin1String("%1"), nameOf(report));
        n.button = button ? texts_.GetLangText(*button) : QString();
        n.serial = report.serial;
        noticeUp_ = true;
        Q_EMIT noticeShown(n);
    };
    const auto hide = [&] {
        if (noticeUp_) {
            noticeUp_ = false;
            Q_EMIT noticeHidden();
        }
    };
    switch (report.state) {
        case ConnectionState::ServiceNotRunning:
            Q_EMIT statusText(texts_.GetLangText(kTextServiceNotRunning));
            notice(Action::StartService, kTextServiceNotRunningNotice, kTextStartService);
            break;
        case ConnectionState::NoPhone:
            hide();
            // NoPhone and Waiting show nothing at first; their texts come only if the state
            // outlasts the timer.
            noPhoneTimer_->start();
            break;
        case ConnectionState::Waiting:
            hide();
            waitingTimer_->start();
            limitTimer_->start();
            break;
        case ConnectionState::Locked:
            Q_EMIT statusText(texts_.GetLangText(kTextUnlockPhone));
            notice(Action::None, kTextLockedNotice, std::nullopt);
            break;
        case ConnectionState::TrustPending:
            Q_EMIT statusText(texts_.GetLangText(kTextTapTrust));
            notice(Action::None, kTextTrustPendingNotice, std::nullopt);
            break;
        case ConnectionState::TrustDenied:
            Q_EMIT statusText(texts_.GetLangText(kTextTrustDenied));
            notice(Action::TryAgain, kTextTrustDeniedNotice, kTextTryAgain);
            break;
        case ConnectionState::PairingInvalid:
            Q_EMIT statusText(texts_.GetLangText(kTextPairingInvalid));
            notice(Action::PairAgain, kTextPairingInvalidNotice, kTextPairAgain);
            break;
        case ConnectionState::MediaRefused:
            Q_EMIT statusText(texts_.GetLangText(kTextMediaRefused));
            notice(Action::TryAgain, kTextMediaRefusedNotice, kTextTryAgain);
            break;
        case ConnectionState::Connected:
        case ConnectionState::Present:
        case ConnectionState::Gone:
            // "4" and "3" write the status line.
            hide();
            break;
    }
}

void ConnectionStatus::showStuck() {
    if (served_.state != ConnectionState::Waiting)
        return;
    // The limit is shown in whole seconds: 90000 ms gives 90.
    const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(timing_.limit).count();
    ConnectionNotice n;
    n.action = Action::TryAgain;
    // Without a detail from the connector, the fixed text "no answer" fills the third placeholder.
    n.text = texts_.GetLangText(kTextStuckNotice)
                 .arg(nameOf(served_), QString::number(seconds),
                      served_.detail.isEmpty() ? QStringLiteral("no answer") : served_.detail);
    n.button = texts_.GetLangText(kTextTryAgain);
    n.serial = served_.serial;
    // Stopped so that, with a limit shorter than the wait, the waiting text cannot replace the
    // stuck one.
    waitingTimer_->stop();
    Q_EMIT statusText(texts_.GetLangText(kTextPhoneStuck));
    noticeUp_ = true;
    Q_EMIT noticeShown(n);
}

void ConnectionStatus::restartWait() {
    // showFor restarts both the waiting and the limit timers, so the stuck notice is counted
    // afresh.
    if (served_.state == ConnectionState::Waiting)
        showFor(served_);
}

void ConnectionStatus::onNotAuthorized() {
    ConnectionNotice n;
    n.action = Action::RestartConnector;
    n.text = texts_.GetLangText(kTextNotAuthorizedNotice);
    n.button = texts_.GetLangText(kTextTryAgain);
    noticeUp_ = true;
    Q_EMIT noticeShown(n);
    Q_EMIT statusText(texts_.GetLangText(kTextNotAuthorized));
}

void ConnectionStatus::offerChoice() {
    if (phones_.size() >= 2)
        Q_EMIT chooserWanted(phones_, servedPhone());
}

void ConnectionStatus::onPhones(const QList<protocol::StateReport>& phones) {
    // choiceAvailable fires only when the count crosses two, not on every list.
    if ((phones.size() >= 2) != (phones_.size() >= 2))
        Q_EMIT choiceAvailable(phones.size() >= 2);
    phones_ = phones;
    if (phones_.size() < 2) {
        // Below two phones the chooser state is reset, so a later second phone brings the chooser
        // again.
        offered_.clear();
        requested_.clear();
        Q_EMIT chooserOver();
        return;
    }
    QStringList serials;
    for (const protocol::StateReport& phone : phones_) serials << phone.serial;
    // Sorted, so the comparison with offered_ ignores the order in which the connector lists
    // phones.
    serials.sort();
    const QString served = servedPhone();
    if (!chosen_.isEmpty() && serials.contains(chosen_)) {
        // The phone chosen earlier is here: it is served, unless a copy runs.
        if (served != chosen_ && requested_ != chosen_ && !(busy_ && busy_())) {
            // requested_ keeps the same serve request from going out on every list while the
            // switch is under way; while busy_ reports a copy, the switch waits for a later list.
            requested_ = chosen_;
            Q_EMIT serveWanted(chosen_);
        }
        return;
    }
    // The same set as last offered only refreshes an open chooser instead of raising a new one.
    if (serials == offered_) {
        Q_EMIT chooserUpdated(phones_, served);
        return;
    }
    offered_ = serials;
    Q_EMIT statusText(texts_.GetLangText(kTextChoosePhone));
    Q_EMIT chooserWanted(phones_, served);
}

void ConnectionStatus::choose(const QString& serial) {
    if (serial.isEmpty())
        return;
    chosen_ = serial;
    Q_EMIT phoneChosen(serial);
    // The choice is kept even for the phone already served; a serve request goes out only for
    // another.
    if (servedPhone() != serial) {
        requested_ = serial;
        Q_EMIT serveWanted(serial);
    }
}

}  // namespace lumidrop
