#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace lumidrop {

// Message numbers shared by the application and the connector.
inline constexpr std::uint32_t WM_DESTROY = 0x02;
inline constexpr std::uint32_t WM_COPYDATA = 0x4A;
inline constexpr std::uint32_t WM_UPDATE_REPLY = 0x500;
inline constexpr std::uint32_t WM_SHOW_INSTANCE = 0x501;

// One message as it travels: for WM_COPYDATA, dwData and data are the COPYDATASTRUCT
// (cbData is data.size()); for every other message they are 0 and empty.
struct Message {
    std::uint32_t msg = 0;
    std::uint64_t wParam = 0;
    std::uint64_t lParam = 0;
    std::uint64_t dwData = 0;
    QByteArray data;
};

// The address of a window: the path of its socket; empty means no window (handle 0).
struct WindowHandle {
    QString socketPath;
    bool isNull() const { return socketPath.isEmpty(); }
    explicit operator bool() const { return !isNull(); }
    friend bool operator==(const WindowHandle&, const WindowHandle&) = default;
};

class TransportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using MessageHandler = std::function<std::int64_t(const Message&)>;

// How long a sender waits for the receiver's result unless told otherwise.
inline constexpr std::chrono::milliseconds kDefaultSendTimeout{30'000};

// How a send ended.
struct SendOutcome {
    enum class Status {
        Answered,      // the receiver's handler returned result
        NotConnected,  // no window took the connection: the message was not delivered
        NoAnswer,      // the message went out but no result came in time (it may have been handled)
    };
    Status status = Status::NotConnected;
    std::int64_t result = 0;
};

// A live window of that class and title, or a null handle. Stale socket files are removed.
WindowHandle FindWindow(const QString& cls, const QString& title);

// The process id of the window's owner; 0 for a null window.
qint64 windowOwnerPid(const WindowHandle& window);

// For threads that own no window (workers): blocks until the receiver's handler returns, at most
// timeout; std::nullopt as for MessageDispatcher::sendMessage. Never call it on a thread whose
// own windows could be the receiver: they would not be served.
std::optional<std::int64_t> SendMessage(const WindowHandle& to, const Message& message,
                                        std::chrono::milliseconds timeout = kDefaultSendTimeout);

// SendMessage telling why there is no result: only NotConnected guarantees the message was not
// delivered, so only then may it be sent again (to a window found anew) without risk of a double.
SendOutcome trySendMessage(const WindowHandle& to, const Message& message,
                           std::chrono::milliseconds timeout = kDefaultSendTimeout);

}  // namespace lumidrop
