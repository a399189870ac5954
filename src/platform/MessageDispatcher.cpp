/*
 * Implements the per-thread dispatcher over Unix-domain stream sockets: each window is a listening
 * socket file in the runtime folder, and each request is one connection carrying one request frame
 * that gets one result frame back. Impl keeps windows and accepted connections in maps keyed by
 * ids from one counter. QSocketNotifiers drive them from the Qt event loop, and so does the poll
 * loop of send, which gets Impl as its WaitHooks while the owning thread waits for its own result.
 * A connection is read until its header gives the frame size, then dispatched to its window's
 * handler and answered. A sweep closes connections silent past readTimeout_. Every step looks
 * entries up again by id, because handlers can add or remove windows and connections.
 */
#include "platform/MessageDispatcher.h"

#include "platform/TransportSocket.h"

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

using namespace transport;

class MessageDispatcher::Impl final : public WaitHooks {
public:
    explicit Impl(MessageDispatcher* owner) : q_(owner) {
        // Connected with owner as context, so the sweep runs on the dispatcher's thread.
        QObject::connect(&sweepTimer_, &QTimer::timeout, owner, [this] { sweep(); });
    }

    // Destroying a window also closes its connections; the second loop takes any left whose window
    // was already gone.
    ~Impl() override {
        while (!windows_.empty()) destroy(windows_.begin());
        while (!connections_.empty()) closeConnection(connections_.begin()->first);
    }

    WindowHandle create(const QString& cls, const QString& title, MessageHandler handler) {
        // The name parts are joined into a single file name inside the runtime folder, so each
        // must be non-empty and free of '/'.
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
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd.isValid())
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
        // renameWithoutReplacing returns an errno value, 0 on success. On EEXIST the existing file
        // is probed: an answer (Connected or Busy) means a live window already holds this name,
        // which carries this process's id, so creation fails. If nobody answers, the first attempt
        // unlinks the stale file and retries once. A second EEXIST, or any other error, removes
        // the staging socket and throws. Example: attempt 0 gives EEXIST and Refused, the path is
        // unlinked, and attempt 1 renames.
        for (int attempt = 0;; ++attempt) {
            const int error = renameWithoutReplacing(starting, path);
            if (error == 0)
                break;
            UniqueFd probe;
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
        // dev and ino identify this exact file, so destroy later removes it only if nobody has
        // replaced it.
        struct stat st {};
        if (::lstat(native.constData(), &st) != 0) {
            const std::string reason = std::strerror(errno);
            throw TransportError("the window " + path.toStdString() + " vanished: " + reason);
        }

        // Windows and connections draw ids from the same counter; WaitEntry::listening tells serve
        // which map an id belongs to.
        const int id = nextId_++;
        // Parented to q_; it is never deleted directly, only through retire.
        auto* notifier = new QSocketNotifier(fd.get(), QSocketNotifier::Read, q_);
        QObject::connect(notifier, &QSocketNotifier::activated, q_, [this, id] { acceptAll(id); });
        windows_.emplace(
            id, Window{path, std::move(fd), std::move(handler), notifier, st.st_dev, st.st_ino});
        return WindowHandle{path};
    }

    // Searches by socket path; a handle that matches no window is ignored.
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

    // A zero timeout makes poll return at once; serve starts at index 0 because fds hold only this
    // dispatcher's entries, in addFds order.
    void servePending() {
        std::vector<pollfd> fds;
        addFds(fds);
        if (!fds.empty() && ::poll(fds.data(), fds.size(), 0) > 0)
            serve(fds, 0);
    }

    void setReadTimeout(std::chrono::milliseconds timeout) {
        // Raised to at least 1 ms, so the deadlines and sweep interval built from it stay
        // positive.
        readTimeout_ = std::max(timeout, std::chrono::milliseconds(1));
    }

    // WaitHooks: while this thread waits for its own result it accepts and serves requests.
    void addFds(std::vector<pollfd>& fds) override {
        // waitEntries_ runs parallel to the descriptors appended here; serve relies on that same
        // order, starting at the offset where these entries begin in the caller's vector.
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
        // The Qt sweep timer cannot fire while this thread blocks in send's poll, so stalled
        // senders are checked here as well.
        sweep();
    }

    // -1 lets poll wait without limit when no connection has a deadline. Otherwise the nearest
    // deadline is clamped to [0, 1000] ms: deadlines 250 ms and 40 ms away give 40, and an expired
    // one gives 0.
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
        UniqueFd fd;
        MessageHandler handler;
        QSocketNotifier* notifier;
        dev_t dev;
        ino_t ino;
    };
    struct Connection {
        int windowId;
        UniqueFd fd;
        QSocketNotifier* notifier;
        QByteArray buffer;
        qsizetype expected = kFrameHeaderSize;  // the whole frame once the header is known
        // Reset on each received chunk, so it bounds silence between reads, not the whole request.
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

    // The window's connections are closed first, so no request of it is answered after it is gone.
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

    // Accepts until the non-blocking socket reports EAGAIN. EINTR and ECONNABORTED retry; other
    // errors are logged and end the loop. A connection from another user is closed when its
    // UniqueFd leaves scope at continue.
    void acceptAll(int windowId) {
        std::vector<int> accepted;
        for (;;) {
            const auto it = windows_.find(windowId);
            if (it == windows_.end())
                break;
            UniqueFd fd(
                ::accept4(it->second.fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!fd.isValid()) {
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
            // The sweep period is a quarter of the read timeout, between 5 and 1000 ms: 2000 ms
            // gives 500, 10 ms gives 5. A stalled sender is thus dropped at most about a
            // quarter-timeout late.
            sweepTimer_.start(std::clamp<qint64>(readTimeout_.count() / 4, 5, 1000));
        }
        // Data often arrives together with the connection; read it without another round.
        for (int id : accepted) readConnection(id);
    }

    // Never asks recv for more than the frame still needs, so bytes past one frame stay in the
    // socket. It loops until EAGAIN, end of stream, an error or a complete frame.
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
            // Shrinks the buffer back to what actually arrived; a failed recv counts as 0 bytes.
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
            // The header is decoded once, when exactly its bytes are in and expected has not yet
            // grown. requestFrameSize gives the whole frame size, or nothing for a frame to
            // refuse. A frame with no payload then equals the header, and the check below
            // dispatches it at once.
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

    // Only readConnection calls this, with an id it has just found. The connection is moved out of
    // the map before the handler runs, so nothing the handler does can close it. A frame that does
    // not parse as Complete is dropped unanswered and its socket closes at return.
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

        // A handler that throws or is empty still gets a result frame with 0, so the sender is not
        // left waiting.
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

    // An unknown id is ignored, so closing twice has no effect.
    void closeConnection(int id) {
        const auto it = connections_.find(id);
        if (it == connections_.end())
            return;
        retire(it->second.notifier);
        connections_.erase(it);  // closes the socket
    }

    // Expired ids are collected first because closing erases from the map being walked; the timer
    // stops when no connection remains, and acceptAll restarts it.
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

}  // namespace lumidrop
