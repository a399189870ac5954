#pragma once

#include "Pairing.h"
#include "Plist.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

namespace lumidrop::simulator {

// Writes one line to standard error when the simulator runs with --verbose.
void trace(const QString& line);
void setTracing(bool on);

// What happens to the cable or the media service once a byte budget of file data is spent.
enum class Cut { None, Unplug, BreakMedia };

// The phone behind the cable: its identity, what it trusts, its passcode lock, its media folder
// and the services lockdown has started. Shared by every connection; all members lock.
class Phone {
public:
    Phone(QString mediaFolder, QString udid, QString name, bool locked);

    const QString& udid() const { return udid_; }
    QString name() const;
    const QString& mediaFolder() const { return mediaFolder_; }
    const PairingAuthority& authority() const { return authority_; }

    // A lockdown value (GetValue); nothing when the phone has none under that name.
    std::optional<Plist> value(const QString& domain, const QString& key) const;

    // The answer to a computer's Pair request: empty on success (the phone then trusts the
    // record's host), else lockdown's error name.
    QString pair(const Plist& pairRecord);
    std::optional<TrustedHost> trustedHost(const QString& hostId) const;

    // The user unlocks the phone and taps Trust; the pairing that the computer's side makes.
    Pairing trustNow(const QString& systemBuid);
    // The user resets the phone's trust settings: every computer must pair again.
    void forgetHosts();
    void setLocked(bool locked);
    void denyNextPairing();

    // A service lockdown started listens on a port until one connection takes it.
    std::uint16_t openService(const QString& name);
    std::optional<QString> takeService(std::uint16_t port);

    // The cable's speed for file data in bytes per second; 0 for as fast as the socket goes.
    void setLinkRate(double bytesPerSecond) { linkRate_ = bytesPerSecond; }
    double linkRate() const { return linkRate_; }
    // Waits until `bytes` of file data have crossed the cable, behind what is on it already: the
    // media connections share the one cable.
    void paceLink(std::int64_t bytes);

    // How much later than at once the phone answers each media (AFC) request: a real phone's
    // round trip. Connections of their own overlap their waits.
    void setRequestLatency(std::chrono::microseconds latency) { latencyUs_ = latency.count(); }
    std::chrono::microseconds requestLatency() const {
        return std::chrono::microseconds(latencyUs_.load());
    }
    // Files open over all media connections, as a phone holds them until they are closed.
    void countOpenFiles(int change) { openFiles_ += change; }
    int openFiles() const { return openFiles_.load(); }

    // The cable is pulled (or the media service's connection cut) after this many more bytes of
    // file data have been sent.
    void cutAfter(std::int64_t bytes, Cut cut);
    // How many of count file bytes may go out; cut tells what happens after them.
    std::int64_t allowFileBytes(std::int64_t count, Cut* cut);

    // A phone slow to start: its lockdown is not there until `delay` after the phone is plugged
    // in (or after now, when it is plugged in already). Refused: usbmuxd refuses connections to
    // it; Silent: it takes requests and answers none until then; Muddled: it answers every request
    // wrongly, with the error of a phone that does not know this computer, the first one of a
    // connection `lateBy` late. That is what libimobiledevice makes of a silent phone once its own
    // wait for the first answer (30 s, not shortened) has run out and it takes each late answer for
    // the next request's: a test meets it within seconds.
    enum class SlowStart { Refused, Silent, Muddled };
    void setLockdownDelay(std::chrono::milliseconds delay, SlowStart how, bool pluggedNow,
                          std::chrono::milliseconds lateBy = {});
    void pluggedIn();
    bool lockdownRefuses() const;
    // Holds a silent lockdown's answer until it is ready.
    void waitForLockdown() const;
    // While a muddled lockdown is starting: how late its first wrong answer comes.
    std::optional<std::chrono::milliseconds> muddledAnswer() const;

    // The media service (AFC) refused by lockdown's StartService.
    void setMediaRefused(bool refused);
    bool mediaRefused() const;

private:
    const QString mediaFolder_;
    const QString udid_;
    QString name_;
    PairingAuthority authority_;
    mutable std::mutex mutex_;
    bool locked_;
    bool mediaRefused_ = false;
    std::chrono::milliseconds lockdownDelay_{0};
    SlowStart slowStart_ = SlowStart::Refused;
    std::chrono::milliseconds muddledLateBy_{0};
    std::chrono::steady_clock::time_point lockdownReadyAt_;
    Cut cut_ = Cut::None;
    bool dialogAccepted_ = false;
    bool denyNext_ = false;
    std::map<QString, TrustedHost> trusted_;
    std::map<std::uint16_t, QString> services_;
    std::uint16_t nextPort_ = 49152;
    std::int64_t cutBudget_ = -1;
    std::atomic<double> linkRate_{0};
    std::mutex linkMutex_;
    std::chrono::steady_clock::time_point linkFreeAt_;
    std::atomic<std::int64_t> latencyUs_{0};
    std::atomic<int> openFiles_{0};
};

}  // namespace lumidrop::simulator
