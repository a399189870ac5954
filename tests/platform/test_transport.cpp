/*
 * Drives the window-message transport built on Unix domain sockets in the runtime folder. Each
 * window is a socket named by class, title and process id; FindWindow locates it, and SendMessage,
 * trySendMessage or the dispatcher's sendMessage deliver a Message and wait for its 64-bit result.
 * The cases use a second process, raw sockets that write hand-built frames, and worker threads
 * that send while the main thread pumps its event loop, so that windows owned by the main thread
 * can answer. Together they cover byte-exact delivery, callbacks during a blocked send, time
 * bounds, removal of stale sockets, malformed frames, foreign users, and handlers that destroy
 * their window or throw.
 */
#include "PeerProtocol.h"
#include "TestSupport.h"
#include "common/TestFiles.h"
#include "platform/LeReader.h"
#include "platform/MessageDispatcher.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <atomic>
#include <thread>

#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace lumidrop;
using lumidrop::test::patternBytes;
using lumidrop::test::Peer;
using lumidrop::test::pumpUntil;

namespace {

// The first field of every frame; header writes it before anything else.
constexpr std::uint32_t kMagic = 0x52444D4C;

// A raw client socket, for frames no well-behaved sender would write.
class RawClient {
public:
    // Connects once in the constructor and only records whether that worked, so callers must check
    // connected() before writing.
    explicit RawClient(const QString& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    bool write(const QByteArray& bytes) {
        // Returns true only when the whole frame went out in one send. With MSG_NOSIGNAL, a
        // receiver that has hung up makes send return an error instead of raising SIGPIPE.
        return ::send(fd_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    }
    // Blocks until the receiver closes its end; false when a result came first.
    bool waitForCloseWithoutResult() const {
        // Waits up to 30 seconds for the socket to become readable. A receive of zero (closed) or
        // a negative one (reset) counts as closed, while any received byte counts as a result.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 30'000) <= 0)
            return false;
        char result[8];
        return ::recv(fd_, result, sizeof result, 0) <= 0;  // closed, or reset
    }
    // True once the receiver has closed its end.
    bool closedByPeer() const {
        // Uses a zero timeout, so it only checks and never waits; this suits the repeated polling
        // that pumpUntil does.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        char byte;
        return ::recv(fd_, &byte, 1, MSG_DONTWAIT) <= 0;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

QByteArray header(std::uint32_t magic, std::uint32_t msg, std::uint32_t cbData) {
    // Builds only the frame header, with payload bytes appended by the caller. The fields are
    // magic, msg, three zero 64-bit fields and the 32-bit data length, which makes 4+4+8+8+8+4 =
    // 36 bytes.
    QByteArray frame;
    LeWriter w(frame);
    w.u32(magic);
    w.u32(msg);
    w.u64(0);
    w.u64(0);
    w.u64(0);
    w.u32(cbData);
    return frame;
}

// Sends from a worker thread while this thread keeps its event loop running.
std::optional<std::int64_t> sendFromWorker(const WindowHandle& to, const Message& message) {
    std::optional<std::int64_t> result;
    // done is atomic because pumpUntil reads it while the worker is still running. result is read
    // only after the join.
    std::atomic<bool> done = false;
    std::thread worker([&] {
        result = SendMessage(to, message);
        done = true;
    });
    const bool finished = pumpUntil([&] { return done.load(); });
    // The join happens even if pumpUntil gave up, so a send that is late still blocks here until
    // it returns.
    worker.join();
    EXPECT_TRUE(finished);
    return result;
}

class Transport : public lumidrop::test::RuntimeFolderTest {};

TEST_F(Transport, CopyDataArrivesByteExactInAnotherProcessAndItsResultComesBack) {
    Peer peer;
    ASSERT_EQ(peer.start({"serve", "PeerWindow", "exact"}), "ready");
    const WindowHandle window = FindWindow("PeerWindow", "exact");
    ASSERT_FALSE(window.isNull());
    // The socket file is named class.title.pid.sock, where pid is the peer's process id.
    EXPECT_EQ(QFileInfo(window.socketPath).fileName(),
              QString("PeerWindow.exact.%1.sock").arg(peer.process().processId()));

    MessageDispatcher dispatcher;
    // Empty, NULs and high bytes, and far more than a socket buffer holds (partial writes).
    const QList<QByteArray> payloads{QByteArray(), QByteArray("\0a\0", 3),
                                     QByteArray("\xff\xfe\x80", 3), patternBytes(3 << 20, 7)};
    for (const QByteArray& data : payloads) {
        // Both 64-bit parameters carry extreme values along with every payload.
        const Message m{WM_COPYDATA, 0x1122334455667788ull, 0xFFFFFFFFFFFFFFFFull,
                        testpeer::kDigest, data};
        // Each payload goes through both the dispatcher's send and the free SendMessage. The peer
        // returns testpeer::digest of the message it received, so a matching result means it
        // arrived unchanged.
        EXPECT_EQ(dispatcher.sendMessage(window, m), testpeer::digest(m)) << data.size();
        EXPECT_EQ(SendMessage(window, m), testpeer::digest(m)) << data.size();
    }
}

TEST_F(Transport, ReceiverThatSendsBackWhileTheSenderWaitsIsServed) {
    Peer peer;
    ASSERT_EQ(peer.start({"serve", "PeerWindow", "callback"}), "ready");
    MessageDispatcher dispatcher;
    QList<Message> received;
    // The peer looks up this host window by kHostClass and by the title shared with its own
    // window.
    dispatcher.createWindow(testpeer::kHostClass, "callback", [&](const Message& m) {
        received << m;
        return std::int64_t(41);
    });

    const QByteArray data = patternBytes(300'000, 3);
    // While this send is blocked, the peer sends the data back to the host window. The dispatcher
    // must run that handler during its own wait, or the peer's send would never get its answer.
    const auto result = dispatcher.sendMessage(FindWindow("PeerWindow", "callback"),
                                               {WM_COPYDATA, 0, 0, testpeer::kCallBack, data});
    EXPECT_EQ(result, 42);  // the host's 41, passed through the peer's handler
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].msg, WM_COPYDATA);
    // The kEchoed tag marks the message that the peer sent back.
    EXPECT_EQ(received[0].dwData, testpeer::kEchoed);
    EXPECT_EQ(received[0].data, data);
}

TEST_F(Transport, ReceiverThatNeverAnswersGivesTheSenderAnErrorWithinItsBound) {
    using namespace std::chrono_literals;
    Peer peer;
    ASSERT_EQ(peer.start({"serve", "PeerWindow", "stuck"}), "ready");
    const WindowHandle window = FindWindow("PeerWindow", "stuck");
    ASSERT_FALSE(window.isNull());
    // kNeverAnswer makes the peer print stuck and then sleep forever inside its handler.
    const Message hang{WM_COPYDATA, 0, 0, testpeer::kNeverAnswer, "x"};

    QElapsedTimer clock;
    clock.start();
    // With a 300 ms bound, the status is NoAnswer and comes back no sooner than the bound.
    const SendOutcome outcome = trySendMessage(window, hang, 300ms);
    EXPECT_EQ(outcome.status, SendOutcome::Status::NoAnswer);
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_LT(clock.elapsed(), 10'000);  // far below the default bound
    // The peer printed stuck, so the message was delivered and only the answer is missing.
    EXPECT_EQ(peer.nextLine(), "stuck");

    // A thread that owns windows gives up the same way and serves its own windows meanwhile.
    MessageDispatcher dispatcher;
    // This window belongs to the main thread. Another thread sends to it while the main thread is
    // blocked sending to the stuck peer.
    const WindowHandle own =
        dispatcher.createWindow("Host", "own", [](const Message&) { return std::int64_t(8); });
    std::optional<std::int64_t> servedMeanwhile;
    std::thread other([&] { servedMeanwhile = SendMessage(own, {WM_COPYDATA, 0, 0, 0, "y"}); });
    clock.restart();
    // The dispatcher's send reports a timeout as nullopt.
    EXPECT_EQ(dispatcher.sendMessage(window, hang, 500ms), std::nullopt);
    EXPECT_GE(clock.elapsed(), 500);
    other.join();
    EXPECT_EQ(servedMeanwhile, 8);

    // Nothing at an address is told apart from a message that got no answer.
    EXPECT_EQ(trySendMessage(WindowHandle{runtimePath("Nobody.home.1.sock")}, hang).status,
              SendOutcome::Status::NotConnected);
    // A default handle has no socket path and is reported the same way.
    EXPECT_EQ(trySendMessage(WindowHandle{}, hang).status, SendOutcome::Status::NotConnected);
}

TEST_F(Transport, WindowStartingWhileAnotherProcessLooksForItKeepsItsSocket) {
    Peer finder;
    ASSERT_EQ(finder.start({"find", "Host", "starting"}), "looking");
    // Creates and destroys a window 300 times while the finder keeps scanning. The finder removes
    // any socket that refuses it, so a new window's socket must not be lost to it between bind and
    // listen.
    for (int i = 0; i < 300; ++i) {
        // The dispatcher goes out of scope each pass; the empty-folder check after the loop shows
        // that this removes its socket.
        MessageDispatcher dispatcher;
        const WindowHandle window = dispatcher.createWindow(
            "Host", "starting", [](const Message&) { return std::int64_t(9); });
        ASSERT_TRUE(QFileInfo::exists(window.socketPath)) << "lost at start " << i;
        // Passes 0, 100 and 200 also send a message, to show that the new window answers.
        if (i % 100 == 0) {
            EXPECT_EQ(sendFromWorker(window, {WM_COPYDATA, 0, 0, 0, "x"}), 9);
        }
    }
    // Only the windows themselves were ever in the folder; none is left.
    EXPECT_TRUE(QDir(runtime_.path()).isEmpty(QDir::System | QDir::Files | QDir::Hidden));
}

TEST_F(Transport, DestroyClosesEveryWindowOfAClassAndFindWindowThenFindsNone) {
    Peer first, second;
    ASSERT_EQ(first.start({"serve", "lumidropconnecter", "lumidropconnecter"}), "ready");
    ASSERT_EQ(second.start({"serve", "lumidropconnecter", "lumidropconnecter"}), "ready");
    MessageDispatcher dispatcher;
    int sent = 0;
    // Each lookup returns one matching window, and a peer that handles WM_DESTROY removes its
    // socket, so the loop ends after two. The limit of 10 stops the loop if a window keeps being
    // found.
    while (const WindowHandle w = FindWindow("lumidropconnecter", "lumidropconnecter")) {
        ASSERT_LT(sent, 10);
        EXPECT_EQ(dispatcher.sendMessage(w, {WM_DESTROY, 1, 1, 0, {}}), 0);
        ++sent;
    }
    EXPECT_EQ(sent, 2);
    EXPECT_TRUE(first.waitForExit());
    EXPECT_TRUE(second.waitForExit());
    EXPECT_TRUE(QDir(runtime_.path()).isEmpty(QDir::System | QDir::Files | QDir::Hidden));
}

TEST_F(Transport, StaleSocketFilesAreSkippedAndRemoved) {
    // A window whose process was killed, and a socket bound by a process that never listened.
    Peer killed;
    ASSERT_EQ(killed.start({"serve", "Window", "stale"}), "ready");
    const QString killedPath =
        runtimePath(QString("Window.stale.%1.sock").arg(killed.process().processId()));
    killed.kill();
    ASSERT_TRUE(QFileInfo::exists(killedPath));

    // Uses another name in the same class.title.pid pattern, so FindWindow meets it as a candidate
    // too.
    const QString boundPath = runtimePath("Window.stale.1.sock");
    {
        // The socket is bound and then closed without listen, which leaves a file that refuses
        // connections.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(boundPath);
        std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
    }
    // FindWindow finds nothing and deletes both stale files as it scans.
    EXPECT_TRUE(FindWindow("Window", "stale").isNull());
    EXPECT_FALSE(QFileInfo::exists(killedPath));
    EXPECT_FALSE(QFileInfo::exists(boundPath));
    // A handle whose socket file is gone gives nullopt.
    EXPECT_EQ(SendMessage(WindowHandle{killedPath}, {WM_COPYDATA, 0, 0, 0, "x"}), std::nullopt);

    // Beside a live window a stale one is still removed, and the live one is found.
    MessageDispatcher dispatcher;
    const WindowHandle live =
        dispatcher.createWindow("Window", "stale", [](const Message&) { return std::int64_t(5); });
    ASSERT_EQ(killed.start({"serve", "Window", "stale"}), "ready");
    const QString secondKilled =
        runtimePath(QString("Window.stale.%1.sock").arg(killed.process().processId()));
    killed.kill();
    // The killed peer's socket and the live window match the same class and title. FindWindow
    // removes the dead one and returns the live one.
    EXPECT_EQ(FindWindow("Window", "stale"), live);
    EXPECT_FALSE(QFileInfo::exists(secondKilled));
    // The probe connection FindWindow made leaves the window serving.
    EXPECT_EQ(sendFromWorker(live, {WM_COPYDATA, 0, 0, 0, "x"}), 5);
}

TEST_F(Transport, MalformedFramesCloseTheirConnectionAndTheReceiverKeepsServing) {
    MessageDispatcher dispatcher;
    int handled = 0;
    const WindowHandle window = dispatcher.createWindow("Host", "frames", [&](const Message& m) {
        ++handled;
        // Returning the payload size lets each result show which data reached the handler.
        return std::int64_t(m.data.size());
    });

    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // A wrong magic (kMagic with its bytes reversed), a length of 67,108,865 (one byte past 64
    // MiB) and the largest 32-bit length each close the connection after the header alone, without
    // waiting for a payload.
    const Case cases[] = {
        {"wrong magic", header(0x4C4D4452, WM_COPYDATA, 0)},
        {"cbData over 64 MiB", header(kMagic, WM_COPYDATA, (64u << 20) + 1)},
        {"cbData of 4 GiB", header(kMagic, WM_COPYDATA, 0xFFFFFFFFu)},
    };
    for (const Case& c : cases) {
        RawClient client(window.socketPath);
        ASSERT_TRUE(client.connected()) << c.name;
        ASSERT_TRUE(client.write(c.bytes)) << c.name;
        EXPECT_TRUE(pumpUntil([&] { return client.closedByPeer(); })) << c.name;
    }
    {
        // A probe that says nothing, and a sender that leaves in the middle of its frame.
        RawClient probe(window.socketPath);
        RawClient halfway(window.socketPath);
        // Sends the header and 3 of the 10 promised bytes; both clients close at the end of this
        // scope.
        ASSERT_TRUE(halfway.write(header(kMagic, WM_COPYDATA, 10) + "abc"));
    }
    // One sender stalls in the middle of a frame; others are served meanwhile.
    RawClient stalled(window.socketPath);
    // Sends the first 20 of the 36 header bytes, so the receiver is in the middle of a header when
    // the other sends arrive.
    ASSERT_TRUE(stalled.write(header(kMagic, WM_COPYDATA, 100).left(20)));
    EXPECT_EQ(sendFromWorker(window, {WM_COPYDATA, 0, 0, 0, "four"}), 4);
    // A message with no data yields 0, the size of its empty payload.
    EXPECT_EQ(sendFromWorker(window, {WM_SHOW_INSTANCE, 0, 0, 0, {}}), 0);
    EXPECT_FALSE(stalled.closedByPeer());
    // Only the two complete messages reached the handler; none of the malformed, empty, partial or
    // stalled connections did.
    EXPECT_EQ(handled, 2);
}

TEST_F(Transport, ConnectionFromAnotherUserIsDropped) {
    // Only root can change its effective user id to another user.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    MessageDispatcher dispatcher;
    int handled = 0;
    const WindowHandle window = dispatcher.createWindow("Host", "user", [&](const Message&) {
        ++handled;
        return std::int64_t(1);
    });
    const QByteArray frame = header(kMagic, WM_COPYDATA, 1) + "x";
    // The child exits with 3 or 4 to show which setup step failed, with 5 when a result came back,
    // and with 0 when the connection was closed without one.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Another user by effective id, the credentials the receiver sees; the file system
        // id stays root so the private runtime folder can still be entered.
        if (::seteuid(65534) != 0)
            ::_exit(3);
        ::setfsuid(0);
        RawClient client(window.socketPath);
        if (!client.connected())
            ::_exit(4);
        client.write(frame);  // may already fail: the receiver hangs up at once
        ::_exit(client.waitForCloseWithoutResult() ? 0 : 5);
    }
    int status = -1;
    // The parent reaps the child with WNOHANG inside pumpUntil, so its own loop keeps serving the
    // window while the child connects.
    ASSERT_TRUE(pumpUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(handled, 0);
    // The handler never ran for the foreign user, and the window still answers its own user.
    EXPECT_EQ(sendFromWorker(window, {WM_COPYDATA, 0, 0, 0, "x"}), 1);
}

TEST_F(Transport, StalledSenderIsDroppedAfterTheReadTimeout) {
    MessageDispatcher dispatcher;
    // The header promises 100 bytes that never arrive, so after 200 ms the receiver drops the
    // connection.
    dispatcher.setReadTimeout(std::chrono::milliseconds(200));
    const WindowHandle window =
        dispatcher.createWindow("Host", "stall", [](const Message&) { return std::int64_t(1); });
    RawClient stalled(window.socketPath);
    ASSERT_TRUE(stalled.write(header(kMagic, WM_COPYDATA, 100)));
    EXPECT_TRUE(pumpUntil([&] { return stalled.closedByPeer(); }));
}

TEST_F(Transport, HandlerMayDestroyItsOwnWindowAndExceptionsDoNotEscape) {
    MessageDispatcher dispatcher;
    WindowHandle window;
    // Any message other than WM_DESTROY makes the handler throw.
    window = dispatcher.createWindow("Host", "self", [&](const Message& m) -> std::int64_t {
        if (m.msg == WM_DESTROY) {
            dispatcher.destroyWindow(window);
            return 7;
        }
        throw std::runtime_error("handler failure");
    });
    // The exception stays inside the transport, and the sender gets 0.
    EXPECT_EQ(sendFromWorker(window, {WM_COPYDATA, 0, 0, 0, "x"}), 0);
    // The handler destroys its own window while handling the message, and its result of 7 still
    // reaches the sender.
    EXPECT_EQ(dispatcher.sendMessage(window, {WM_DESTROY, 1, 1, 0, {}}), 7);
    EXPECT_FALSE(QFileInfo::exists(window.socketPath));
    EXPECT_TRUE(FindWindow("Host", "self").isNull());
    // After the window is destroyed, a send gives nullopt instead of a result.
    EXPECT_EQ(dispatcher.sendMessage(window, {WM_DESTROY, 1, 1, 0, {}}), std::nullopt);
}

TEST_F(Transport, WindowsAreNamedByClassTitleAndProcessAndTheSameOneTwiceIsRefused) {
    MessageDispatcher dispatcher;
    const WindowHandle window = dispatcher.createWindow(
        "TFormMain", "orvelllumidrop", [](const Message&) { return std::int64_t(0); });
    EXPECT_EQ(window.socketPath,
              runtimePath(QString("TFormMain.orvelllumidrop.%1.sock").arg(::getpid())));
    // Neither the group nor others may read the socket file.
    EXPECT_EQ(QFileInfo(window.socketPath).permissions() & (QFile::ReadOther | QFile::ReadGroup),
              QFile::Permissions());
    // The same class and title twice in one process would give the same socket name, so the second
    // creation throws.
    EXPECT_THROW(dispatcher.createWindow("TFormMain", "orvelllumidrop",
                                         [](const Message&) { return std::int64_t(0); }),
                 TransportError);
    // A slash in the class is refused.
    EXPECT_THROW(dispatcher.createWindow("a/b", "c", {}), TransportError);
    // Lookup matches the whole title; a shorter title finds nothing.
    EXPECT_TRUE(FindWindow("TFormMain", "orvelllumid").isNull());  // no prefix matches
    dispatcher.destroyWindow(window);
    EXPECT_FALSE(QFileInfo::exists(window.socketPath));
}

TEST_F(Transport, RuntimeFolderOpenToOthersIsRefused) {
    // Mode 0755 opens the folder to others, so window creation throws an error that names mode
    // 0700.
    QFile::setPermissions(runtime_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadGroup | QFile::ExeGroup |
                                               QFile::ReadOther | QFile::ExeOther);
    MessageDispatcher dispatcher;
    try {
        dispatcher.createWindow("Host", "open", [](const Message&) { return std::int64_t(0); });
        ADD_FAILURE() << "a window was made in a folder open to others";
    } catch (const TransportError& e) {
        EXPECT_NE(std::string(e.what()).find("mode must be 0700"), std::string::npos) << e.what();
    }
    // The refused creation left no window behind that FindWindow could find.
    EXPECT_TRUE(FindWindow("Host", "open").isNull());
}

}  // namespace
