/*
 * Holds the state of one simulated phone that every connection thread shares, with `mutex_`
 * guarding the trust list, lock and dialog flags, service ports, cut budget and start-up timing.
 * Lockdown handling reads identity through `value`, records pairings through `pair`, and checks
 * hosts with `trustedHost`. A service becomes reachable by calling `openService` first, then a
 * later `takeService` on that port. File transfer asks `allowFileBytes` how much it may send and
 * calls `paceLink` to wait out the cable's speed; pacing has its own `linkMutex_`, so waiting on
 * the link never blocks the other calls.
 */
#include "Phone.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

namespace lumidrop::simulator {

namespace {
// Atomic so connection threads can read the flag while another thread sets it.
std::atomic_bool tracing{false};
}

void setTracing(bool on) {
    tracing = on;
}

void trace(const QString& line) {
    if (tracing)
        std::fprintf(stderr, "simulated-iphone: %s\n", line.toUtf8().constData());
}

Phone::Phone(QString mediaFolder, QString udid, QString name, bool locked)
    : mediaFolder_(std::move(mediaFolder)),
      udid_(std::move(udid)),
      name_(std::move(name)),
      locked_(locked) {}

QString Phone::name() const {
    std::lock_guard lock(mutex_);
    return name_;
}

// Builds the whole dictionary on every call; a non-empty domain always yields nothing, and an
// empty key returns the whole dictionary.
std::optional<Plist> Phone::value(const QString& domain, const QString& key) const {
    if (!domain.isEmpty())
        return std::nullopt;
    Plist all;
    all.set("ActivationState", "Activated");
    all.set("BuildVersion", "20H115");
    all.set("DeviceClass", "iPhone");
    all.set("DeviceName", name());
    all.setData("DevicePublicKey", authority_.devicePublicKeyPem());
    all.set("HardwareModel", "D79AP");
    all.set("ProductName", "iPhone OS");
    all.set("ProductType", "iPhone12,8");
    all.set("ProductVersion", "16.7.2");
    all.set("SerialNumber", "SIMULATED01");
    all.set("UniqueDeviceID", udid_);
    all.set("WiFiAddress", "00:00:5e:00:53:01");
    {
        std::lock_guard lock(mutex_);
        all.setBool("PasswordProtected", locked_);
    }
    if (key.isEmpty())
        return all;
    plist_t item = all.item(key.toUtf8().constData());
    if (!item)
        return std::nullopt;
    // Copied because `all` frees its whole tree when it goes out of scope, which would leave the
    // bare item dangling.
    return Plist(plist_copy(item));
}

// The checks run in a fixed order: a locked phone wins over a pending denial, and a denial wins
// over a dialog not yet accepted. A denial is used up by one request. The root certificate is
// optional, and a second record with the same HostID replaces the first.
QString Phone::pair(const Plist& pairRecord) {
    std::lock_guard lock(mutex_);
    if (locked_)
        return QStringLiteral("PasswordProtected");
    if (denyNext_) {
        denyNext_ = false;
        return QStringLiteral("UserDeniedPairing");
    }
    if (!dialogAccepted_)
        return QStringLiteral("PairingDialogResponsePending");
    TrustedHost host;
    host.hostId = pairRecord.string("HostID");
    host.hostCertificatePem = pairRecord.data("HostCertificate").value_or(QByteArray());
    host.deviceCertificatePem = pairRecord.data("DeviceCertificate").value_or(QByteArray());
    host.rootCertificatePem = pairRecord.data("RootCertificate").value_or(QByteArray());
    if (host.hostId.isEmpty() || host.hostCertificatePem.isEmpty() ||
        host.deviceCertificatePem.isEmpty())
        return QStringLiteral("InvalidPairRecord");
    trusted_[host.hostId] = host;
    return {};
}

std::optional<TrustedHost> Phone::trustedHost(const QString& hostId) const {
    std::lock_guard lock(mutex_);
    const auto found = trusted_.find(hostId);
    if (found == trusted_.end())
        return std::nullopt;
    return found->second;
}

Pairing Phone::trustNow(const QString& systemBuid) {
    // The pairing is made before the lock is taken, so certificate work does not hold up other
    // connections' calls.
    Pairing pairing = authority_.pair(systemBuid);
    std::lock_guard lock(mutex_);
    locked_ = false;
    dialogAccepted_ = true;
    denyNext_ = false;
    trusted_[pairing.host.hostId] = pairing.host;
    return pairing;
}

// Also clears `dialogAccepted_`, so every later Pair answers PairingDialogResponsePending until
// `trustNow` runs again; the lock state stays as it is.
void Phone::forgetHosts() {
    std::lock_guard lock(mutex_);
    trusted_.clear();
    dialogAccepted_ = false;
}

void Phone::setLocked(bool locked) {
    std::lock_guard lock(mutex_);
    locked_ = locked;
}

void Phone::denyNextPairing() {
    std::lock_guard lock(mutex_);
    denyNext_ = true;
}

// Ports count up from 49152 and wrap from 65535 back to 49152; a port that was never taken is
// overwritten when the counter comes round again.
std::uint16_t Phone::openService(const QString& name) {
    std::lock_guard lock(mutex_);
    const std::uint16_t port = nextPort_;
    nextPort_ = nextPort_ == 65535 ? 49152 : nextPort_ + 1;
    services_[port] = name;
    return port;
}

// One-shot: the entry is erased, so a second connection to the same port finds nothing.
std::optional<QString> Phone::takeService(std::uint16_t port) {
    std::lock_guard lock(mutex_);
    const auto found = services_.find(port);
    if (found == services_.end())
        return std::nullopt;
    QString name = found->second;
    services_.erase(found);
    return name;
}

void Phone::cutAfter(std::int64_t bytes, Cut cut) {
    std::lock_guard lock(mutex_);
    cutBudget_ = bytes;
    cut_ = cut;
}

// A budget of -1 means no cut is armed. For example, with a budget of 100, sending 60 allows 60
// and leaves 40; sending 60 again allows only 40, disarms the budget and reports the cut. A count
// equal to the budget also triggers the cut, and a budget of 0 allows nothing and cuts at once.
std::int64_t Phone::allowFileBytes(std::int64_t count, Cut* cut) {
    std::lock_guard lock(mutex_);
    *cut = Cut::None;
    if (cutBudget_ < 0)
        return count;
    if (count < cutBudget_) {
        cutBudget_ -= count;
        return count;
    }
    const std::int64_t allowed = cutBudget_;
    cutBudget_ = -1;
    *cut = cut_;
    return allowed;
}

// Without `pluggedNow` the ready time is set only by the next `pluggedIn`. A default
// `lockdownReadyAt_` lies in the past, so the phone counts as ready.
void Phone::setLockdownDelay(std::chrono::milliseconds delay, SlowStart how, bool pluggedNow,
                             std::chrono::milliseconds lateBy) {
    std::lock_guard lock(mutex_);
    lockdownDelay_ = delay;
    slowStart_ = how;
    muddledLateBy_ = lateBy;
    if (pluggedNow)
        lockdownReadyAt_ = std::chrono::steady_clock::now() + delay;
}

void Phone::pluggedIn() {
    std::lock_guard lock(mutex_);
    lockdownReadyAt_ = std::chrono::steady_clock::now() + lockdownDelay_;
}

bool Phone::lockdownRefuses() const {
    std::lock_guard lock(mutex_);
    // Refuses only in Refused mode, and only until the ready time.
    return slowStart_ == SlowStart::Refused && std::chrono::steady_clock::now() < lockdownReadyAt_;
}

std::optional<std::chrono::milliseconds> Phone::muddledAnswer() const {
    std::lock_guard lock(mutex_);
    if (slowStart_ != SlowStart::Muddled || std::chrono::steady_clock::now() >= lockdownReadyAt_)
        return std::nullopt;
    return muddledLateBy_;
}

// Copies the ready time under the lock but sleeps without it, so other calls on the phone go on
// while this connection waits; it does nothing outside Silent mode.
void Phone::waitForLockdown() const {
    std::chrono::steady_clock::time_point readyAt;
    {
        std::lock_guard lock(mutex_);
        if (slowStart_ != SlowStart::Silent)
            return;
        readyAt = lockdownReadyAt_;
    }
    std::this_thread::sleep_until(readyAt);
}

void Phone::setMediaRefused(bool refused) {
    std::lock_guard lock(mutex_);
    mediaRefused_ = refused;
}

bool Phone::mediaRefused() const {
    std::lock_guard lock(mutex_);
    return mediaRefused_;
}

// `linkFreeAt_` is when the cable finishes everything queued on it, and each call appends
// bytes/rate seconds after the later of now and that time. At 1,000,000 B/s, two calls of 500,000
// bytes made together finish 0.5 s and 1 s from now. The rate is read once, and zero or less turns
// pacing off.
void Phone::paceLink(std::int64_t bytes) {
    const double rate = linkRate_;
    if (rate <= 0)
        return;
    std::chrono::steady_clock::time_point done;
    {
        std::lock_guard lock(linkMutex_);
        linkFreeAt_ = std::max(linkFreeAt_, std::chrono::steady_clock::now()) +
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(double(bytes) / rate));
        done = linkFreeAt_;
    }
    std::this_thread::sleep_until(done);
}

}  // namespace lumidrop::simulator
