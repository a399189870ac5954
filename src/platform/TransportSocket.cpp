/*
 * Implements the Unix-domain socket side of the message transport. send connects to a window's
 * socket, retrying while the receiver's backlog is full (connectWaiting), and checks that the peer
 * runs as the same user. exchange then writes the request frame and reads the 8-byte result on the
 * same non-blocking socket. Both steps share one deadline and poll the caller's WaitHooks
 * descriptors beside the socket, so a blocked sender keeps serving its own incoming requests.
 */
#include "platform/TransportSocket.h"

#include "platform/TransportFrame.h"

#include <QFile>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace lumidrop::transport {

Q_LOGGING_CATEGORY(lcTransport, "lumidrop.transport")

bool validNamePart(const QString& part) {
    // Empty parts, and parts holding '/' or NUL, are refused, since neither can sit inside one
    // file name.
    return !part.isEmpty() && !part.contains(QLatin1Char('/')) && !part.contains(QChar(0));
}

// For example, ("Main", "Win", 42) gives "Main.Win.42.sock".
QString socketFileName(const QString& cls, const QString& title, qint64 pid) {
    return cls + QLatin1Char('.') + title + QLatin1Char('.') + QString::number(pid) +
           QStringLiteral(".sock");
}

bool makeAddress(const QString& path, sockaddr_un& addr) {
    const QByteArray native = QFile::encodeName(path);
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    // sun_path must also hold the terminating zero, so a path of sizeof sun_path bytes or more is
    // refused, as is an empty one.
    if (native.isEmpty() || native.size() >= qsizetype(sizeof addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    return true;
}

bool peerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    // SO_PEERCRED gives the credentials of the process at the other end; any failure to read them
    // counts as another user.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    return cred.uid == ::geteuid();
}

ConnectStatus connectTo(const QString& path, UniqueFd& out) {
    sockaddr_un addr;
    if (!makeAddress(path, addr))
        return ConnectStatus::Failed;
    for (;;) {
        // Non-blocking, so a full listen backlog shows at once as EAGAIN instead of blocking the
        // caller.
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.isValid())
            return ConnectStatus::Failed;
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            out = std::move(fd);
            return ConnectStatus::Connected;
        }
        switch (errno) {
            case EINTR:
                continue;
            case EAGAIN:
                return ConnectStatus::Busy;
            case ECONNREFUSED:
                return ConnectStatus::Refused;
            case ENOENT:
                return ConnectStatus::Missing;
            default:
                return ConnectStatus::Failed;
        }
    }
}

bool writeAll(int fd, QByteArrayView data, int timeoutMs) {
    qsizetype done = 0;
    QDeadlineTimer deadline(timeoutMs);
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.data() + done, size_t(data.size() - done), MSG_NOSIGNAL);
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            // A negative timeoutMs never expires: remainingTime then gives -1, which poll takes as
            // no limit.
            const int left = int(deadline.remainingTime());
            if (left == 0)
                return false;
            if (::poll(&p, 1, left) < 0 && errno != EINTR)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

int remainingMs(const QDeadlineTimer& deadline) {
    // Clamped so poll gets a non-negative int: an expired deadline gives 0.
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max()));
}

// Waits until a busy receiver takes the connection, at most until the deadline; serves hooks
// meanwhile.
static ConnectStatus connectWaiting(const QString& path, UniqueFd& out, WaitHooks* hooks,
                                    const QDeadlineTimer& deadline) {
    for (;;) {
        const ConnectStatus status = connectTo(path, out);
        // Every status but Busy is final; Busy is retried until the deadline passes, then returned
        // as it is.
        if (status != ConnectStatus::Busy || deadline.hasExpired())
            return status;
        std::vector<pollfd> fds;
        if (hooks)
            hooks->addFds(fds);
        // Retries come at most every 10 ms, sooner when the deadline or the hooks ask for it; with
        // no hooks the poll on an empty set only sleeps.
        int timeout = std::min(10, remainingMs(deadline));
        if (hooks && hooks->pollTimeoutMs() >= 0)
            timeout = std::min(timeout, hooks->pollTimeoutMs());
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        // The hooks' descriptors start at index 0 here, since the set holds no socket of its own.
        if (hooks && ready >= 0)
            hooks->serve(fds, 0);
    }
}

// Sends one frame over a connected non-blocking socket and waits for the 8-byte result until the
// deadline.
static SendOutcome exchange(int fd, const QByteArray& frame, WaitHooks* hooks,
                            const QDeadlineTimer& deadline, const QString& path) {
    const SendOutcome noAnswer{SendOutcome::Status::NoAnswer, 0};
    qsizetype written = 0;
    QByteArray result;
    std::vector<pollfd> fds;
    for (;;) {
        if (deadline.hasExpired()) {
            qCWarning(lcTransport)
                << "no answer from" << path << "in time; the message is given up";
            return noAnswer;
        }
        const bool writing = written < frame.size();
        // fds[0] is always the socket, watched for room while the frame is unsent and for the
        // answer afterwards; the hooks' entries follow from index 1.
        fds.assign(1, pollfd{fd, short(writing ? POLLOUT : POLLIN), 0});
        if (hooks)
            hooks->addFds(fds);
        int timeout = remainingMs(deadline);
        if (hooks && hooks->pollTimeoutMs() >= 0)
            timeout = std::min(timeout, hooks->pollTimeoutMs());
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return noAnswer;
        }
        const short revents = fds[0].revents;
        // Any revents counts, errors and hang-ups included, so a broken socket is found by the
        // send or recv that follows instead of waiting out the deadline.
        if (writing && revents != 0) {
            const ssize_t n = ::send(fd, frame.constData() + written,
                                     size_t(frame.size() - written), MSG_NOSIGNAL);
            if (n > 0)
                written += n;
            else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
                return noAnswer;
        } else if (!writing && revents != 0) {
            char buffer[8];
            // Reads only what the 8-byte result still lacks: after 3 bytes, at most 5 more, so
            // nothing past the result is taken.
            const ssize_t n = ::recv(fd, buffer, size_t(8 - result.size()), 0);
            if (n == 0) {
                qCWarning(lcTransport) << "the receiver" << path << "went away without answering";
                return noAnswer;
            }
            if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
                return noAnswer;
            if (n > 0)
                result.append(buffer, n);
            // parseResultFrame succeeds only once exactly 8 bytes are gathered.
            if (const auto value = parseResultFrame(result))
                return {SendOutcome::Status::Answered, *value};
        }
        if (hooks)
            hooks->serve(fds, 1);
    }
}

SendOutcome send(const WindowHandle& to, const Message& message, WaitHooks* hooks,
                 std::chrono::milliseconds timeout) {
    const SendOutcome notConnected{SendOutcome::Status::NotConnected, 0};
    if (to.isNull())
        return notConnected;
    // Refused before connecting, since the receiver refuses any frame announcing more than
    // kFrameMaxData.
    if (message.data.size() > qsizetype(kFrameMaxData)) {
        qCWarning(lcTransport) << "message data too large to send:" << message.data.size();
        return notConnected;
    }
    // A negative timeout counts as zero, and the one deadline covers both connecting and the
    // exchange.
    const QDeadlineTimer deadline(std::max(timeout, std::chrono::milliseconds(0)));
    UniqueFd fd;
    if (connectWaiting(to.socketPath, fd, hooks, deadline) != ConnectStatus::Connected)
        return notConnected;
    if (!peerIsSameUser(fd.get())) {
        qCWarning(lcTransport) << "refusing to send to a window of another user:" << to.socketPath;
        return notConnected;
    }
    return exchange(fd.get(), encodeRequestFrame(message), hooks, deadline, to.socketPath);
}

std::optional<std::int64_t> resultOf(const SendOutcome& outcome) {
    if (outcome.status != SendOutcome::Status::Answered)
        return std::nullopt;
    return outcome.result;
}

}  // namespace lumidrop::transport
