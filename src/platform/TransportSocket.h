#pragma once

// The socket side of the message transport, shared by the dispatcher and the plain senders.
// Internal to the platform layer.

#include "platform/MessageTransport.h"
#include "platform/UniqueFd.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>

#include <poll.h>
#include <sys/un.h>

#include <chrono>
#include <optional>
#include <vector>

namespace lumidrop::transport {

Q_DECLARE_LOGGING_CATEGORY(lcTransport)

inline constexpr qsizetype kReadChunk = 64 * 1024;
inline constexpr std::chrono::milliseconds kDefaultReadTimeout{10'000};

bool validNamePart(const QString& part);
// CLASS.TITLE.PID.sock
QString socketFileName(const QString& cls, const QString& title, qint64 pid);
// False when the path does not fit a socket address.
bool makeAddress(const QString& path, sockaddr_un& addr);
bool peerIsSameUser(int fd);

enum class ConnectStatus { Connected, Busy, Refused, Missing, Failed };
ConnectStatus connectTo(const QString& path, UniqueFd& out);

// Writes all of data to a non-blocking socket, waiting at most timeoutMs for room.
bool writeAll(int fd, QByteArrayView data, int timeoutMs);

// What a waiting sender serves while its own request is in flight.
class WaitHooks {
public:
    virtual ~WaitHooks() = default;
    virtual void addFds(std::vector<pollfd>& fds) = 0;
    // fds[from..] are the ones addFds added, with their revents.
    virtual void serve(const std::vector<pollfd>& fds, std::size_t from) = 0;
    virtual int pollTimeoutMs() = 0;
};

int remainingMs(const QDeadlineTimer& deadline);

// Sends one message and waits for its result at most `timeout`, serving hooks meanwhile.
SendOutcome send(const WindowHandle& to, const Message& message, WaitHooks* hooks,
                 std::chrono::milliseconds timeout);
std::optional<std::int64_t> resultOf(const SendOutcome& outcome);

}  // namespace lumidrop::transport
