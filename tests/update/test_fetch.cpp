/*
 * Tests TUpdateThread, the update check, against a local HttpTestServer that runs on the test's
 * own thread. A check gets a time-out and either an UpdateCheck, which lists and hashes the
 * product's programs into a scrambled query, or a plain address through setUpdateURL, and Execute
 * starts it. It passes a non-empty text body to replyReceived and emits finished when done;
 * deleting it earlier means no finished. Tests pump the event loop with pumpUntil and pumpFor and
 * count replies and ends, covering the query, text decoding, failures, time-outs, cancelling and
 * deletion mid-run.
 */
#include "HttpTestServer.h"
#include "UpdateTestSupport.h"

#include "update/UpdateCheck.h"
#include "update/UpdateReply.h"
#include "update/UpdateThread.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace lumidrop {
namespace {

using namespace std::chrono_literals;
using Mode = test::HttpTestServer::Mode;

// Six CRLF-separated lines: the last test shows DecideUpdateReply taking the third as the link
// caption and the sixth as the offer address.
const QString kSixLines = QStringLiteral(
    "1\r\n0\r\nVersion 2 is out\r\nhttp://www.orvell-lumidrop.example/news.html\r\n"
    "Download version 2\r\nhttp://www.orvell-lumidrop.example/get.html");

// The server runs on the test's own thread, as the check does: any wait of the check on that
// thread would leave the server unable to answer, so every test here also shows that the check
// never blocks its thread.
class FetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FServer.isListening());
        ASSERT_TRUE(FPrograms.isValid());
    }

    // A check whose deliveries and ends are counted.
    std::unique_ptr<TUpdateThread> makeCheck(std::chrono::milliseconds timeout = 5s) {
        auto check = std::make_unique<TUpdateThread>();
        check->setTimeout(timeout);
        QObject::connect(check.get(), &TUpdateThread::replyReceived,
                         [this](const QString& text) { FReplies << text; });
        // Counts every finished, so a test can check that it comes exactly once, or never.
        QObject::connect(check.get(), &TUpdateThread::finished, [this] { ++FFinished; });
        return check;
    }
    bool waitFinished(int timeoutMs = 20'000) {
        // Waits by running the event loop, so the server on this thread can still answer.
        return test::pumpUntil([this] { return FFinished > 0; }, timeoutMs);
    }
    QString address(const QString& path = QStringLiteral("update.php?\?=00")) const {
        return FServer.base() + path;
    }
    void addProgram(const QString& name, const QByteArray& content) {
        const QString file = FPrograms.filePath(name);
        test::writeFile(file, content);
        // Adds the owner's execute bit to the permissions the file already has.
        QFile::setPermissions(file, QFile::permissions(file) | QFile::ExeOwner);
    }

    // The application object comes first: the server's socket needs its event dispatcher.
    const bool FApplication = (test::ensureApplication(), true);
    test::HttpTestServer FServer;
    QTemporaryDir FPrograms;
    QStringList FReplies;
    int FFinished = 0;
};

TEST_F(FetchTest, AutomaticCheckSendsOneGetWhoseValueDecodesToTheQuery) {
    test::EnvGuard env;
    // Redirects the links to the test server, so the real request comes here.
    env.set(WebLinks::kBaseEnvironment, FServer.base().toUtf8());
    addProgram(QStringLiteral("lumidrop"), "command line");
    addProgram(QStringLiteral("orvellpx"), "connector");
    addProgram(QStringLiteral("orvelllumidrop"), "window");
    // Files whose names are not product programs must be left out of the list.
    addProgram(QStringLiteral("helper.exe"), "not ours");
    addProgram(QStringLiteral("unrelated"), "not ours either");
    test::writeFile(FPrograms.filePath(QStringLiteral("en.lng")), "File");

    // Builds the expected program list: for each product program, in unsorted folder order, its
    // name, '*', the MD5 of its content in hex and '?'.
    QString list;
    for (const QString& name : QDir(FPrograms.path()).entryList(QDir::Files, QDir::Unsorted)) {
        if (!ProductPrograms().contains(name))
            continue;
        const QByteArray content = test::readFile(FPrograms.filePath(name));
        list += name + QLatin1Char('*') +
                QString::fromLatin1(
                    QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()) +
                QLatin1Char('?');
    }
    // Three of the five programs are the product's.
    ASSERT_EQ(list.count(QLatin1Char('?')), 3);

    const UpdateSettings settings;
    const UpdateCheck request(WebLinks::fromEnvironment(QStringLiteral("en"), settings.host),
                              settings.key, FPrograms.path(), QStringLiteral("en"));
    FServer.body = kSixLines.toUtf8();
    auto check = makeCheck();
    check->Execute(request);
    EXPECT_TRUE(check->isRunning());
    // Execute returns at once; the reply can only come once the event loop runs.
    EXPECT_TRUE(FReplies.isEmpty());  // nothing happens inside Execute
    ASSERT_TRUE(waitFinished());

    ASSERT_EQ(FServer.targets.size(), 1);
    EXPECT_EQ(FServer.methods.value(0), QByteArray("GET"));
    const QByteArray target = FServer.targets.value(0);
    ASSERT_TRUE(target.startsWith("/update.php?\?=")) << target.constData();
    const QString hex = QString::fromLatin1(target.mid(int(qstrlen("/update.php?\?="))));
    // unscrambleHex undoes the scrambling with the same key; the program list sits inside the
    // fixed fields and the language comes last.
    EXPECT_EQ(test::unscrambleHex(hex, settings.key),
              QStringLiteral("a1=a&a2=t&a3=4&a4=") + list + QStringLiteral("&a5=1&a6=&a7=&a8=en"));
    EXPECT_EQ(FReplies, QStringList{kSixLines});
    EXPECT_EQ(FFinished, 1);
    EXPECT_FALSE(check->isRunning());
}

TEST_F(FetchTest, NoProgramsGiveAnEmptyA4) {
    test::EnvGuard env;
    env.set(WebLinks::kBaseEnvironment, FServer.base().toUtf8());
    addProgram(QStringLiteral("something-else"), "x");
    const UpdateKey key = UpdateSettings::kDefaultKey;
    const UpdateCheck request(
        WebLinks::fromEnvironment(QStringLiteral("de"), QStringLiteral("h.example")), key,
        FPrograms.path(), QStringLiteral("de"));
    auto check = makeCheck();
    check->Execute(request);
    ASSERT_TRUE(waitFinished());
    ASSERT_EQ(FServer.targets.size(), 1);
    EXPECT_EQ(test::unscrambleHex(QString::fromLatin1(FServer.targets.value(0).mid(14)), key),
              QStringLiteral("a1=a&a2=t&a3=4&a4=&a5=1&a6=&a7=&a8=de"));
}

// A program folder that cannot be read stops the check before any request, yet finished still
// comes.
TEST_F(FetchTest, AnUnreadableProgramFolderSendsNothing) {
    auto check = makeCheck();
    check->Execute(UpdateCheck(WebLinks(QStringLiteral("en"), QStringLiteral("h"), FServer.base()),
                               UpdateSettings::kDefaultKey,
                               FPrograms.filePath(QStringLiteral("missing")),
                               QStringLiteral("en")));
    ASSERT_TRUE(waitFinished());
    EXPECT_TRUE(FServer.targets.isEmpty());
    EXPECT_TRUE(FReplies.isEmpty());
}

// Covers a charset from the header, a byte-order mark skipped when there is no charset, a quoted
// Latin-1 charset, an empty body giving no reply, and a body of exactly kMaxReplySize still being
// delivered.
TEST_F(FetchTest, BodyIsDeliveredAsTextOnlyWhenNotEmpty) {
    const struct {
        const char* name;
        QByteArray body;
        QByteArray contentType;
        QStringList replies;
    } cases[] = {
        {"utf-8",
         "0\n0\nNeue Version \xC3\xBC\n\n\n",
         "text/plain; charset=utf-8",
         {QStringLiteral("0\n0\nNeue Version \u00FC\n\n\n")}},
        {"no charset, byte-order mark skipped",
         "\xEF\xBB\xBF"
         "1\r\n",
         "text/plain",
         {QStringLiteral("1\r\n")}},
        {"latin-1", "caf\xE9", "text/html; charset=\"ISO-8859-1\"", {QStringLiteral("caf\u00E9")}},
        {"empty body", "", "text/plain", {}},
        {"exactly the cap",
         QByteArray(TUpdateThread::kMaxReplySize, 'a'),
         "text/plain",
         {QString(TUpdateThread::kMaxReplySize, QLatin1Char('a'))}},
    };
    for (const auto& c : cases) {
        FReplies.clear();
        FFinished = 0;
        FServer.body = c.body;
        FServer.contentType = c.contentType;
        auto check = makeCheck();
        check->setUpdateURL(address());
        // Without an argument, Execute uses the address set by setUpdateURL.
        check->Execute();
        ASSERT_TRUE(waitFinished()) << c.name;
        EXPECT_EQ(FReplies, c.replies) << c.name;
        EXPECT_EQ(FFinished, 1) << c.name;
    }
}

TEST_F(FetchTest, FailuresDeliverNothingAndNeverHang) {
    // A port that nobody listens on any more.
    quint16 closedPort = 0;
    {
        // The probe's port is freed when it goes out of scope, leaving a port with no listener.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    // Only a server that says nothing more needs the time-out, and a short one stands in for the
    // real 15 s there; every other failure must end the check by itself, long before its time-out.
    const struct {
        const char* name;
        Mode mode;
        int status;
        QString url;  // empty: the test server
        std::chrono::milliseconds timeout;
    } cases[] = {
        {"no server", Mode::Answer, 200,
         QStringLiteral("http://127.0.0.1:%1/update.php?\?=00").arg(closedPort), 60s},
        {"404 with a six-line body", Mode::Answer, 404, {}, 60s},
        {"500", Mode::Answer, 500, {}, 60s},
        {"reset connection", Mode::Reset, 200, {}, 60s},
        {"oversized, announced", Mode::OversizedLength, 200, {}, 60s},
        {"oversized, streamed", Mode::OversizedStream, 200, {}, 60s},
        {"not an http address", Mode::Answer, 200, QStringLiteral("file:///etc/passwd"), 60s},
        {"not an address", Mode::Answer, 200, QStringLiteral("::"), 60s},
        {"a reply that never ends", Mode::NeverEnds, 200, {}, 400ms},
        {"no answer at all", Mode::Silent, 200, {}, 400ms},
    };
    for (const auto& c : cases) {
        FReplies.clear();
        FFinished = 0;
        FServer.mode = c.mode;
        FServer.status = c.status;
        FServer.body = kSixLines.toUtf8();
        auto check = makeCheck(c.timeout);
        check->setUpdateURL(c.url.isEmpty() ? address() : c.url);
        check->Execute();
        // waitFinished gives up after 20 s, so a case with a 60 s time-out passes only if the
        // check ends by itself.
        ASSERT_TRUE(waitFinished(20'000)) << c.name;
        // Pumping a little longer catches a reply or second finished that arrives late.
        test::pumpFor(100);  // nothing arrives late either
        EXPECT_TRUE(FReplies.isEmpty()) << c.name;
        EXPECT_EQ(FFinished, 1) << c.name;
    }
    EXPECT_EQ(TUpdateThread::kDefaultTimeout, 15s);
    EXPECT_EQ(TUpdateThread::kMaxReplySize, 64 * 1024);
}

TEST_F(FetchTest, AfterCancelNothingIsDelivered) {
    FServer.mode = Mode::Delayed;
    // The 300 ms delay leaves time to cancel while the request is open.
    FServer.delayMs = 300;
    FServer.body = kSixLines.toUtf8();
    // Cancelled while waiting for the server, and before it even started.
    for (bool started : {true, false}) {
        FReplies.clear();
        FFinished = 0;
        const qsizetype before = FServer.targets.size();
        auto check = makeCheck();
        check->setUpdateURL(address());
        if (started) {
            check->Execute();
            // Waits until the server has the request, so the cancel hits a request in flight.
            ASSERT_TRUE(test::pumpUntil([&] { return FServer.targets.size() > before; }));
            check->cancel();
        } else {
            // Cancelled before starting: Execute must still end with one finished and no request
            // reply.
            check->cancel();
            check->Execute();
        }
        ASSERT_TRUE(waitFinished());
        // 500 ms outlasts the 300 ms delay, so a reply would have arrived by now if it ever could.
        test::pumpFor(500);
        EXPECT_TRUE(FReplies.isEmpty());
        EXPECT_EQ(FFinished, 1);
        EXPECT_TRUE(check->isCancelled());
    }
}

TEST_F(FetchTest, CancelWhileTheProgramsAreHashed) {
    // The 8 MiB file gives hashing real work, and cancel comes right after Execute; no request may
    // reach the server.
    addProgram(QStringLiteral("lumidrop"), QByteArray(8 * 1024 * 1024, 'p'));
    auto check = makeCheck();
    check->Execute(UpdateCheck(WebLinks(QStringLiteral("en"), QStringLiteral("h"), FServer.base()),
                               UpdateSettings::kDefaultKey, FPrograms.path(),
                               QStringLiteral("en")));
    check->cancel();
    ASSERT_TRUE(waitFinished());
    test::pumpFor(300);
    EXPECT_EQ(FFinished, 1);
    EXPECT_TRUE(FServer.targets.isEmpty());
    EXPECT_TRUE(FReplies.isEmpty());
}

TEST_F(FetchTest, ReceiverMayCancelOrDeleteTheCheckInsideItsHandler) {
    FServer.body = kSixLines.toUtf8();
    for (bool deleteIt : {false, true}) {
        FReplies.clear();
        FFinished = 0;
        auto check = makeCheck();
        TUpdateThread* raw = check.get();
        // Connected after makeCheck's handler, which Qt calls first, so the reply is counted
        // before the check is cancelled or deleted.
        QObject::connect(raw, &TUpdateThread::replyReceived, raw, [&check, deleteIt] {
            if (deleteIt)
                check.reset();  // the window goes away while it handles the reply
            else
                check->cancel();
        });
        raw->setUpdateURL(address());
        raw->Execute();
        ASSERT_TRUE(test::pumpUntil([&] { return !FReplies.isEmpty(); }));
        test::pumpFor(200);
        EXPECT_EQ(FReplies.size(), 1);
        // Deleting the check inside its handler means finished never comes; cancelling there still
        // gives one.
        EXPECT_EQ(FFinished, deleteIt ? 0 : 1);
        EXPECT_EQ(check == nullptr, deleteIt);
    }
}

TEST_F(FetchTest, DestroyedWhileRunningOrFreeingItselfLeavesNothingBehind) {
    FServer.mode = Mode::Delayed;
    FServer.delayMs = 200;
    FServer.body = kSixLines.toUtf8();
    {
        auto check = makeCheck();
        check->setUpdateURL(address());
        check->Execute();
        ASSERT_TRUE(test::pumpUntil([&] { return !FServer.targets.isEmpty(); }));
    }  // the owner (the window) goes away mid-request
    // 500 ms outlasts the 200 ms delay, so a reply to the deleted check would have shown up.
    test::pumpFor(500);
    EXPECT_TRUE(FReplies.isEmpty());
    EXPECT_EQ(FFinished, 0);

    // The window's way: owned by the window, freed when done.
    QObject window;
    auto* check = new TUpdateThread(&window);
    QPointer<TUpdateThread> alive(check);
    // The check deletes itself when done; the QPointer turning null shows that it did.
    check->setFreeOnTerminate(true);
    QObject::connect(check, &TUpdateThread::replyReceived, &window,
                     [this](const QString& text) { FReplies << text; });
    check->setUpdateURL(address());
    check->Execute();
    ASSERT_TRUE(test::pumpUntil([&] { return alive.isNull(); }));
    EXPECT_EQ(FReplies, QStringList{kSixLines});
}

TEST_F(FetchTest, ReplyFromTheServerDrivesTheDecision) {
    FServer.body = kSixLines.toUtf8();
    auto check = makeCheck();
    check->setUpdateURL(address());
    check->Execute();
    ASSERT_TRUE(waitFinished());
    ASSERT_EQ(FReplies.size(), 1);
    // Feeds the delivered text to DecideUpdateReply, so the server's lines decide what is offered.
    const UpdateReplyDecision decision = DecideUpdateReply(FReplies.value(0), false);
    EXPECT_TRUE(decision.actedOn);
    EXPECT_TRUE(decision.showOffer);
    EXPECT_FALSE(decision.updateRequired);
    EXPECT_EQ(decision.linkCaption, QStringLiteral("Version 2 is out"));
    EXPECT_EQ(decision.offerAddress, QStringLiteral("http://www.orvell-lumidrop.example/get.html"));
}

}  // namespace
}  // namespace lumidrop
