#pragma once

#include "Channel.h"
#include "Phone.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>

namespace lumidrop::simulator {

// usbmuxd on a Unix socket of its own, with the one phone on its cable: the device list and
// attach/detach events, connections to the phone's ports, and the computer's pair records.
class UsbmuxServer {
public:
    UsbmuxServer(Phone& phone, QString socketPath);
    ~UsbmuxServer();

    // Binds and listens; false with the reason on standard error.
    bool listen();
    // Accepts clients until the process ends; each is served on a thread of its own.
    void acceptForever();

    // The cable: attach gives the phone a new device id, detach cuts every connection to it.
    void plug();
    void unplug();
    bool isPlugged() const;

    // What usbmuxd does when it has paired the phone itself: keeps the record and tells the
    // listeners the device is paired.
    void completePairing(const QByteArray& recordXml);
    // The computer forgets its record of the phone.
    void dropPairRecord();

private:
    void serveClient(int fd);
    bool handle(Channel& channel, std::uint32_t tag, const Plist& request, bool* handedOver);
    void connectToPhone(Channel& channel, std::uint32_t tag, const Plist& request,
                        bool* handedOver);
    bool sendPlist(Channel& channel, std::uint32_t tag, const Plist& message);
    bool sendResult(Channel& channel, std::uint32_t tag, std::uint64_t number);
    Plist attachedMessage() const;         // with mutex_ held
    void broadcast(const Plist& message);  // with mutex_ held
    std::optional<std::uint64_t> registerLink(int fd, std::uint64_t deviceId);
    void unregisterLink(int fd);

    Phone& phone_;
    const QString socketPath_;
    int listenFd_ = -1;
    const QString buid_;

    mutable std::mutex mutex_;
    bool plugged_ = false;
    std::uint64_t deviceId_ = 0;
    std::set<int> listeners_;
    std::set<int> links_;  // connections to the phone while it is plugged
    std::map<QString, QByteArray> pairRecords_;
};

}  // namespace lumidrop::simulator
