#include "platform/MessageTransport.h"

#include "platform/AtomicFileWriter.h"
#include "platform/Paths.h"
#include "platform/TransportFrame.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <map>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace lumidrop {

namespace {

Q_LOGGING_CATEGORY(lcTransport, "lumidrop.transport")

constexpr qsizetype kReadChunk = 64 * 1024;
constexpr std::chrono::milliseconds kDefaultReadTimeout{10'000};

// Owns one file descriptor.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

bool validNamePart(const QString& part) {
    return !part.isEmpty() && !part.contains(QLatin1Char('/')) && !part.contains(QChar(0));
}

QString socketFileName(const QString& cls, const QString& title, qint64 pid) {
    return cls + QLatin1Char('.') + title + QLatin1Char('.') + QString::number(pid) +
           QStringLiteral(".sock");
}

// False when the path does not fit a socket address.
bool makeAddress(const QString& path, sockaddr_un& addr) {
    const QByteArray native = QFile::encodeName(path);
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (native.isEmpty() || native.size() >= qsizetype(sizeof addr.sun_path))
        return false;
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    return true;
}

bool peerIsSameUser(int fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    return cred.uid == ::geteuid();
}

enum class ConnectStatus { Connected, Busy, Refused, Missing, Failed };

ConnectStatus connectTo(const QString& path, Fd& out) {
    sockaddr_un addr;
    if (!makeAddress(path, addr))
        return ConnectStatus::Failed;
    for (;;) {
        Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.valid())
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

// Writes all of data to a non-blocking socket, waiting at most timeoutMs for room.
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

// What a waiting sender serves while its own request is in flight.
class WaitHooks {
public:
    virtual ~WaitHooks() = default;
    virtual void addFds(std::vector<pollfd>& fds) = 0;
    // fds[from..] are the ones addFds added, with their revents.
    virtual void serve(const std::vector<pollfd>& fds, std::size_t from) = 0;
    virtual int pollTimeoutMs() = 0;
};

int remainingMs(const QDeadlineTimer& deadline) {
    return int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max()));
}

// Waits until a busy receiver takes the connection, at most until the deadline; serves hooks
// meanwhile.
ConnectStatus connectWaiting(const QString& path, Fd& out, WaitHooks* hooks,
                             const QDeadlineTimer& deadline) {
    for (;;) {
        const ConnectStatus status = connectTo(path, out);
        if (status != ConnectStatus::Busy || deadline.hasExpired())
            return status;
        std::vector<pollfd> fds;
        if (hooks)
            hooks->addFds(fds);
        int timeout = std::min(10, remainingMs(deadline));
        if (hooks && hooks->pollTimeoutMs() >= 0)
            timeout = std::min(timeout, hooks->pollTimeoutMs());
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (hooks && ready >= 0)
            hooks->serve(fds, 0);
    }
}

// Sends one frame over a connected non-blocking socket and waits for the 8-byte result until the
// deadline.
SendOutcome exchange(int fd, const QByteArray& frame, WaitHooks* hooks,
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
        if (writing && revents != 0) {
            const ssize_t n = ::send(fd, frame.constData() + written,
                                     size_t(frame.size() - written), MSG_NOSIGNAL);
            if (n > 0)
                written += n;
            else if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
                return noAnswer;
        } else if (!writing && revents != 0) {
            char buffer[8];
            const ssize_t n = ::recv(fd, buffer, size_t(8 - result.size()), 0);
            if (n == 0) {
                qCWarning(lcTransport) << "the receiver" << path << "went away without answering";
                return noAnswer;
            }
            if (n < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
                return noAnswer;
            if (n > 0)
                result.append(buffer, n);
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
    if (message.data.size() > qsizetype(kFrameMaxData)) {
        qCWarning(lcTransport) << "message data too large to send:" << message.data.size();
        return notConnected;
    }
    const QDeadlineTimer deadline(std::max(timeout, std::chrono::milliseconds(0)));
    Fd fd;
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

}  // namespace

class MessageDispatcher::Impl final : public WaitHooks {
public:
    explicit Impl(MessageDispatcher* owner) : q_(owner) {
        QObject::connect(&sweepTimer_, &QTimer::timeout, owner, [this] { sweep(); });
    }

    ~Impl() override {
        while (!windows_.empty()) destroy(windows_.begin());
        while (!connections_.empty()) closeConnection(connections_.begin()->first);
    }

    WindowHandle create(const QString& cls, const QString& title, MessageHandler handler) {
        if (!validNamePart(cls) || !validNamePart(title))
            throw TransportError("a window class and title must be non-empty and hold no '/'");
        const QString folder = runtimeFolder();
        const QString path =
            QDir::cleanPath(folder + QLatin1Char('/') +
                            socketFileName(cls, title, QCoreApplication::applicationPid()));
        sockaddr_un addr;
        if (!makeAddress(path, addr))
            throw TransportError("the socket path is too long: " + path.toStdString());
        // Bound and listening under a name FindWindow does not look at, then renamed into place:
        // a window found by its name always accepts, so it is never taken for a stale one.
        const QString starting = QDir::cleanPath(
            folder + QStringLiteral("/.starting.%1.%2")
                         .arg(QCoreApplication::applicationPid())
                         .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
        sockaddr_un startingAddr;
        if (!makeAddress(starting, startingAddr))
            throw TransportError("the socket path is too long: " + starting.toStdString());
        const QByteArray native = QFile::encodeName(path);
        const QByteArray startingNative = QFile::encodeName(starting);
        Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.valid())
            throw TransportError(std::string("socket: ") + std::strerror(errno));
        if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&startingAddr),
                   sizeof startingAddr) != 0)
            throw TransportError("cannot bind " + starting.toStdString() + ": " +
                                 std::strerror(errno));
        ::chmod(startingNative.constData(), 0600);
        if (::listen(fd.get(), SOMAXCONN) != 0) {
            const std::string reason = std::strerror(errno);
            ::unlink(startingNative.constData());
            throw TransportError("cannot listen on " + starting.toStdString() + ": " + reason);
        }
        for (int attempt = 0;; ++attempt) {
            const int error = renameWithoutReplacing(starting, path);
            if (error == 0)
                break;
            Fd probe;
            const ConnectStatus status =
                error == EEXIST ? connectTo(path, probe) : ConnectStatus::Failed;
            if (status == ConnectStatus::Connected || status == ConnectStatus::Busy) {
                ::unlink(startingNative.constData());
                throw TransportError("this process already has the window " + path.toStdString());
            }
            if (error == EEXIST && attempt == 0) {
                ::unlink(native.constData());  // left by an earlier process with the same id
                continue;
            }
            ::unlink(startingNative.constData());
            throw TransportError("cannot name the window " + path.toStdString() + ": " +
                                 std::strerror(error));
        }
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0) {
            const std::string reason = std::strerror(errno);
            throw TransportError("the window " + path.toStdString() + " vanished: " + reason);
        }

        const int id = nextId_++;
        auto* notifier = new QSocketNotifier(fd.get(), QSocketNotifier::Read, q_);
        QObject::connect(notifier, &QSocketNotifier::activated, q_, [this, id] { acceptAll(id); });
        windows_.emplace(
            id, Window{path, std::move(fd), std::move(handler), notifier, st.st_dev, st.st_ino});
        return WindowHandle{path};
    }

    void destroy(const WindowHandle& window) {
        for (auto it = windows_.begin(); it != windows_.end(); ++it) {
            if (it->second.path == window.socketPath) {
                destroy(it);
                return;
            }
        }
    }

    SendOutcome sendFromOwner(const WindowHandle& to, const Message& message,
                              std::chrono::milliseconds timeout) {
        // Only the owning thread may serve the windows; elsewhere this is a plain blocking send.
        if (QThread::currentThread() != q_->thread())
            return send(to, message, nullptr, timeout);
        return send(to, message, this, timeout);
    }

    void servePending() {
        std::vector<pollfd> fds;
        addFds(fds);
        if (!fds.empty() && ::poll(fds.data(), fds.size(), 0) > 0)
            serve(fds, 0);
    }

    void setReadTimeout(std::chrono::milliseconds timeout) {
        readTimeout_ = std::max(timeout, std::chrono::milliseconds(1));
    }

    // WaitHooks: while this thread waits for its own result it accepts and serves requests.
    void addFds(std::vector<pollfd>& fds) override {
        waitEntries_.clear();
        for (const auto& [id, w] : windows_) {
            fds.push_back(pollfd{w.fd.get(), POLLIN, 0});
            waitEntries_.push_back({true, id});
        }
        for (const auto& [id, c] : connections_) {
            fds.push_back(pollfd{c.fd.get(), POLLIN, 0});
            waitEntries_.push_back({false, id});
        }
    }

    void serve(const std::vector<pollfd>& fds, std::size_t from) override {
        // Handlers may add or remove windows and connections, so act by id on a copy.
        const std::vector<WaitEntry> entries = waitEntries_;
        for (std::size_t i = 0; i < entries.size() && from + i < fds.size(); ++i) {
            if (fds[from + i].revents == 0)
                continue;
            if (entries[i].listening)
                acceptAll(entries[i].id);
            else
                readConnection(entries[i].id);
        }
        sweep();
    }

    int pollTimeoutMs() override {
        if (connections_.empty())
            return -1;
        qint64 nearest = std::numeric_limits<qint64>::max();
        for (const auto& [id, c] : connections_)
            nearest = std::min(nearest, c.deadline.remainingTime());
        return int(std::clamp<qint64>(nearest, 0, 1000));
    }

private:
    struct Window {
        QString path;
        Fd fd;
        MessageHandler handler;
        QSocketNotifier* notifier;
        dev_t dev;
        ino_t ino;
    };
    struct Connection {
        int windowId;
        Fd fd;
        QSocketNotifier* notifier;
        QByteArray buffer;
        qsizetype expected = kFrameHeaderSize;  // the whole frame once the header is known
        QDeadlineTimer deadline;
    };
    struct WaitEntry {
        bool listening;
        int id;
    };

    static void retire(QSocketNotifier* notifier) {
        // A notifier may be inside its own activation here; let the event loop delete it.
        notifier->setEnabled(false);
        notifier->deleteLater();
    }

    void destroy(std::map<int, Window>::iterator it) {
        const int id = it->first;
        std::vector<int> pending;
        for (const auto& [cid, c] : connections_)
            if (c.windowId == id)
                pending.push_back(cid);
        for (int cid : pending) closeConnection(cid);

        Window w = std::move(it->second);
        windows_.erase(it);
        retire(w.notifier);
        // Remove the socket file only while it is still the one this window made, and before the
        // socket closes: a finder must never meet this name refusing, or it would take it for a
        // stale file and could remove the next window of that name.
        const QByteArray native = QFile::encodeName(w.path);
        struct stat st {};
        if (::lstat(native.constData(), &st) == 0 && st.st_dev == w.dev && st.st_ino == w.ino)
            ::unlink(native.constData());
        w.fd.reset();
    }

    void acceptAll(int windowId) {
        std::vector<int> accepted;
        for (;;) {
            const auto it = windows_.find(windowId);
            if (it == windows_.end())
                break;
            Fd fd(::accept4(it->second.fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!fd.valid()) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    qCWarning(lcTransport) << "accept failed:" << std::strerror(errno);
                break;
            }
            if (!peerIsSameUser(fd.get())) {
                qCWarning(lcTransport)
                    << "dropped a connection from another user on" << it->second.path;
                continue;
            }
            const int id = nextId_++;
            auto* notifier = new QSocketNotifier(fd.get(), QSocketNotifier::Read, q_);
            QObject::connect(notifier, &QSocketNotifier::activated, q_,
                             [this, id] { readConnection(id); });
            connections_.emplace(id, Connection{windowId,
                                                std::move(fd),
                                                notifier,
                                                {},
                                                kFrameHeaderSize,
                                                QDeadlineTimer(readTimeout_)});
            accepted.push_back(id);
        }
        if (!connections_.empty() && !sweepTimer_.isActive()) {
            sweepTimer_.start(std::clamp<qint64>(readTimeout_.count() / 4, 5, 1000));
        }
        // Data often arrives together with the connection; read it without another round.
        for (int id : accepted) readConnection(id);
    }

    void readConnection(int id) {
        for (;;) {
            const auto it = connections_.find(id);
            if (it == connections_.end())
                return;
            Connection& c = it->second;
            const qsizetype old = c.buffer.size();
            const qsizetype want = std::min(c.expected - old, kReadChunk);
            c.buffer.resize(old + want);
            const ssize_t n = ::recv(c.fd.get(), c.buffer.data() + old, size_t(want), 0);
            c.buffer.resize(old + std::max<ssize_t>(n, 0));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    return;
                closeConnection(id);
                return;
            }
            if (n == 0) {
                // A sender that connects and leaves without a word is only looking for us.
                if (old != 0)
                    qCWarning(lcTransport) << "a sender left in the middle of a request";
                closeConnection(id);
                return;
            }
            c.deadline.setRemainingTime(readTimeout_);
            if (c.buffer.size() == kFrameHeaderSize && c.expected == kFrameHeaderSize) {
                const auto size = requestFrameSize(c.buffer);
                if (!size) {
                    qCWarning(lcTransport) << "refused a request with a wrong magic number or "
                                              "more than 64 MiB of data";
                    closeConnection(id);
                    return;
                }
                c.expected = *size;
            }
            if (c.buffer.size() == c.expected) {
                dispatch(id);
                return;
            }
        }
    }

    void dispatch(int id) {
        const auto it = connections_.find(id);
        Connection c = std::move(it->second);
        connections_.erase(it);
        retire(c.notifier);
        const auto w = windows_.find(c.windowId);
        if (w == windows_.end())
            return;
        // A copy: the handler may destroy its own window.
        const MessageHandler handler = w->second.handler;

        Message m;
        const ParsedFrame frame = parseRequestFrame(c.buffer, &m);
        c.buffer = QByteArray();
        if (frame.state != ParsedFrame::State::Complete)
            return;

        std::int64_t result = 0;
        try {
            if (handler)
                result = handler(m);
        } catch (const std::exception& e) {
            qCWarning(lcTransport) << "a message handler failed:" << e.what();
        } catch (...) {
            qCWarning(lcTransport) << "a message handler failed";
        }
        if (!writeAll(c.fd.get(), encodeResultFrame(result), 5000))
            qCDebug(lcTransport) << "the sender left before the result";
    }

    void closeConnection(int id) {
        const auto it = connections_.find(id);
        if (it == connections_.end())
            return;
        retire(it->second.notifier);
        connections_.erase(it);  // closes the socket
    }

    void sweep() {
        std::vector<int> expired;
        for (const auto& [id, c] : connections_)
            if (c.deadline.hasExpired())
                expired.push_back(id);
        for (int id : expired) {
            qCWarning(lcTransport) << "dropped a sender that stalled in the middle of a request";
            closeConnection(id);
        }
        if (connections_.empty())
            sweepTimer_.stop();
    }

    MessageDispatcher* q_;
    std::map<int, Window> windows_;
    std::map<int, Connection> connections_;
    std::vector<WaitEntry> waitEntries_;
    QTimer sweepTimer_;
    std::chrono::milliseconds readTimeout_ = kDefaultReadTimeout;
    int nextId_ = 1;
};

MessageDispatcher::MessageDispatcher(QObject* parent)
    : QObject(parent), impl_(std::make_unique<Impl>(this)) {}

MessageDispatcher::~MessageDispatcher() = default;

WindowHandle MessageDispatcher::createWindow(const QString& cls, const QString& title,
                                             MessageHandler handler) {
    return impl_->create(cls, title, std::move(handler));
}

void MessageDispatcher::destroyWindow(const WindowHandle& window) {
    impl_->destroy(window);
}

void MessageDispatcher::servePending() {
    impl_->servePending();
}

void MessageDispatcher::setReadTimeout(std::chrono::milliseconds timeout) {
    impl_->setReadTimeout(timeout);
}

std::optional<std::int64_t> MessageDispatcher::sendMessage(const WindowHandle& to,
                                                           const Message& message,
                                                           std::chrono::milliseconds timeout) {
    return resultOf(impl_->sendFromOwner(to, message, timeout));
}

WindowHandle FindWindow(const QString& cls, const QString& title) {
    if (!validNamePart(cls) || !validNamePart(title))
        return {};
    QString folder;
    try {
        folder = runtimeFolder();
    } catch (const TransportError& e) {
        qCWarning(lcTransport) << e.what();
        return {};
    }
    const QString prefix = cls + QLatin1Char('.') + title + QLatin1Char('.');
    const QString suffix = QStringLiteral(".sock");
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    WindowHandle found;
    for (const QString& name : names) {
        if (!name.startsWith(prefix) || !name.endsWith(suffix) ||
            name.size() <= prefix.size() + suffix.size())
            continue;
        const QStringView pid =
            QStringView(name).sliced(prefix.size(), name.size() - prefix.size() - suffix.size());
        if (pid.isEmpty() ||
            !std::all_of(pid.begin(), pid.end(), [](QChar ch) { return ch.isDigit(); }))
            continue;
        const QString path = QDir::cleanPath(folder + QLatin1Char('/') + name);
        const QByteArray native = QFile::encodeName(path);
        struct stat probed {};
        if (::lstat(native.constData(), &probed) != 0)
            continue;
        Fd probe;
        switch (connectTo(path, probe)) {
            case ConnectStatus::Connected:
            case ConnectStatus::Busy:
                if (found.isNull())
                    found.socketPath = path;
                break;
            case ConnectStatus::Refused: {
                // Nobody listens: its owner ended without removing it. Only that very file goes;
                // a window that took the name meanwhile keeps it.
                struct stat now {};
                if (::lstat(native.constData(), &now) == 0 && now.st_dev == probed.st_dev &&
                    now.st_ino == probed.st_ino)
                    ::unlink(native.constData());
                break;
            }
            case ConnectStatus::Missing:
            case ConnectStatus::Failed:
                break;
        }
    }
    return found;
}

qint64 windowOwnerPid(const WindowHandle& window) {
    // Sockets are named CLASS.TITLE.PID.sock (see socketFileName).
    const QString name = QFileInfo(window.socketPath).completeBaseName();
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1).toLongLong();
}

std::optional<std::int64_t> SendMessage(const WindowHandle& to, const Message& message,
                                        std::chrono::milliseconds timeout) {
    return resultOf(send(to, message, nullptr, timeout));
}

SendOutcome trySendMessage(const WindowHandle& to, const Message& message,
                           std::chrono::milliseconds timeout) {
    return send(to, message, nullptr, timeout);
}

}  // namespace lumidrop
