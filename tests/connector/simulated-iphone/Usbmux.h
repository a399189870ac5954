#pragma once

#include "Channel.h"
#include "Phone.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace lumidrop::simulator {

// usbmuxd on a Unix socket of its own, with the phones on their cables: the device list and
// attach/detach events, connections to the phones' ports, and the computer's pair records. The
// daemon itself can be stopped and started again.
class UsbmuxServer {
public:
    UsbmuxServer(std::vector<Phone*> phones, QString socketPath);
    ~UsbmuxServer();

    // Binds, listens and serves clients on threads of their own; false with the reason on
    // standard error.
    bool start();
    // The daemon ends: its socket goes, and every client and connection to a phone is cut.
    void stop();
    bool isRunning() const;

    // A cable: attach gives the phone a new device id, detach cuts every connection to it.
    void plug(const Phone& phone);
    void unplug(const Phone& phone);
    // Cuts the phone's media service (AFC) connections; the cable stays.
    void breakMedia(const Phone& phone);

    // What usbmuxd does when it has paired the phone itself: keeps the record and tells the
    // listeners the device is paired.
    void completePairing(const Phone& phone, const QByteArray& recordXml);
    // The computer forgets its record of the phone.
    void dropPairRecord(const Phone& phone);
    // The record kept for the phone; empty when there is none.
    QByteArray pairRecord(const Phone& phone) const;

private:
    struct Cable {
        Phone* phone = nullptr;
        bool plugged = false;
        std::uint64_t deviceId = 0;
        std::set<int> links;       // connections to the phone while it is plugged
        std::set<int> mediaLinks;  // those of them that carry its media service
    };

    void acceptLoop(int listenFd);
    void serveClient(int fd);
    bool handle(Channel& channel, std::uint32_t tag, const Plist& request, bool* handedOver);
    void connectToPhone(Channel& channel, std::uint32_t tag, const Plist& request,
                        bool* handedOver);
    bool sendPlist(Channel& channel, std::uint32_t tag, const Plist& message);
    bool sendResult(Channel& channel, std::uint32_t tag, std::uint64_t number);
    Plist attachedMessage(const Cable& cable) const;
    void broadcast(const Plist& message);        // with mutex_ held
    Cable* cableOf(const Phone& phone);          // with mutex_ held
    Cable* cableWithId(std::uint64_t deviceId);  // with mutex_ held
    void plugLocked(Cable& cable);
    void unplugLocked(Cable& cable);
    Phone* registerLink(int fd, std::uint64_t deviceId, bool media);
    void unregisterLink(int fd);

    const QString socketPath_;
    const QString buid_;

    mutable std::mutex mutex_;
    int listenFd_ = -1;
    std::vector<Cable> cables_;
    std::uint64_t lastDeviceId_ = 0;
    std::set<int> clients_;    // every connection of a client while the daemon runs
    std::set<int> listeners_;  // clients that listen for events
    std::map<QString, QByteArray> pairRecords_;
};

}  // namespace lumidrop::simulator
