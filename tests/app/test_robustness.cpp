// A connector that dies, hangs or stops in the middle of things, an application killed under its
// connector, a device that leaves at once, a window closed during a copy: with the real connector.
#include "AppWorld.h"
#include "common/ReadOnlyFolder.h"

#include "browser/PhotoBrowser.h"
#include "browser/SunScrollBox.h"
#include "devicelink/ConnectorLink.h"
#include "export/CopyJob.h"
#include "platform/AtomicFileWriter.h"
#include "session/ConnectorSession.h"

#include <QDirIterator>
#include <QListWidget>

#include <csignal>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

// Our writers' half-written files in a folder.
QStringList temporaries(const QString& folder) {
    QStringList found;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (isWriterTemporary(name))
            found << name;
    return found;
}

class Robustness : public ::testing::Test {
protected:
    void SetUp() override {
        world.makeDevice();
        world.openConnected();
        ASSERT_FALSE(HasFatalFailure());
        first = world.connectorPids().value(0);
        ASSERT_GT(first, 0);
        ASSERT_GT(form().browser().box().tileCount(), 3);
    }

    TFormMain& form() { return *world.form; }

    // Starts copying the whole Camera Roll into `out` (or `folder`); `atThirdPhoto` runs when
    // photo 3's request leaves.
    void copyAllAndAtTheThirdPhoto(const std::function<void()>& atThirdPhoto,
                                   const QString& folder = {}) {
        world.onStatus = [this, atThirdPhoto, done = false](const QString& text) mutable {
            if (!done && text.startsWith("Copying 3 of")) {
                done = true;
                atThirdPhoto();
            }
        };
        world.ui->folderAnswer = folder.isEmpty() ? out.path() : folder;
        form().SelectAllClick();
        form().CopyOutPhotoClick();
        ASSERT_TRUE(form().isCopying());
    }

    // The device is served again by a connector other than the first.
    bool servedByAFreshConnector() {
        return waitFor([this] {
            const QList<qint64> pids = world.connectorPids();
            return form().isDeviceConnected() && pids.size() == 1 && pids[0] != first &&
                   processAlive(pids[0]);
        });
    }

    AppWorld world;
    QTemporaryDir out;
    qint64 first = 0;
};

TEST_F(Robustness, AConnectorKilledDuringACopyEndsTheJobAndAFreshOneServesTheDevice) {
    copyAllAndAtTheThirdPhoto([this] { ::kill(pid_t(first), SIGKILL); });
    ASSERT_TRUE(waitFor([this] { return !form().isCopying(); }));
    ASSERT_TRUE(waitFor([this] { return !world.ui->modals.isEmpty(); }));
    EXPECT_TRUE(world.ui->modals.last().summary.startsWith(
        "Copy stopped, the connection to the iPhone ended: 2 of"))
        << world.ui->modals.last().summary.toStdString();
    EXPECT_EQ(world.ui->modals.last().caption, "Copy stopped, open directory?");
    EXPECT_TRUE(temporaries(out.path()).isEmpty())
        << temporaries(out.path()).join(" ").toStdString();
    EXPECT_FALSE(processAlive(first));

    ASSERT_TRUE(servedByAFreshConnector());
    // Copying works again, and the window closes.
    ASSERT_TRUE(waitFor([this] { return world.statuses.count(AppWorld::cameraDone) == 2; }));
    QTemporaryDir again;
    world.onStatus = {};
    world.ui->folderAnswer = again.path();
    form().SelectAllClick();
    form().CopyOutPhotoClick();
    ASSERT_TRUE(waitFor([this] { return !form().isCopying(); }));
    EXPECT_EQ(form().statusText(), "Copy Finished");
    EXPECT_EQ(QDir(again.path()).entryList(QDir::Files).size(), form().browser().box().tileCount());
    form().XP_ButtonSmall3Click();
    EXPECT_FALSE(form().isVisible());
}

TEST_F(Robustness, AStoppedConnectorIsEndedSoItCanServeNothingLaterAndTheJobEnds) {
    world.form.reset();
    world.replySilenceLimit = std::chrono::milliseconds(1500);
    world.openConnected();
    first = world.connectorPids().value(0);
    copyAllAndAtTheThirdPhoto([this] { ::kill(pid_t(first), SIGSTOP); });
    ASSERT_TRUE(waitFor([this] { return !form().isCopying(); }));
    // The window waits for nothing: the silent connector is killed and ends on its own.
    EXPECT_TRUE(waitFor([this] { return !processAlive(first); }))
        << "the silent connector was not ended";
    const QStringList copied = QDir(out.path()).entryList(QDir::Files);
    // Photos 1 and 2, and perhaps 3 (asked for with 2 and placed whole before the connector
    // stopped): never more, and nothing half-written.
    EXPECT_GE(copied.size(), 2);
    EXPECT_LE(copied.size(), 3);
    ASSERT_TRUE(waitFor([this] { return !world.ui->modals.isEmpty(); }));
    EXPECT_TRUE(world.ui->modals.last().summary.startsWith(
        "Copy stopped, the connection to the iPhone ended: 2 of"))
        << world.ui->modals.last().summary.toStdString();
    ASSERT_TRUE(servedByAFreshConnector());
    // Nothing of the old job can arrive afterwards: its connector is gone, and nothing is asked
    // of the fresh one.
    EXPECT_EQ(form().session().requestsInFlight(), 0);
    EXPECT_FALSE(form().isCopying());
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), copied);
    EXPECT_TRUE(temporaries(out.path()).isEmpty())
        << temporaries(out.path()).join(" ").toStdString();
}

// The output folder removed, or made read-only, in the middle of a copy: the job ends at its first
// failure, the report says why in one statement, and the folder is never made again nor written
// into.
TEST_F(Robustness, AnOutputFolderRemovedOrMadeReadOnlyMidCopyEndsTheJobWithOneReason) {
    for (const bool removed : {true, false}) {
        SCOPED_TRACE(removed ? "removed" : "read-only");
        const QString folder = out.path() + (removed ? "/removed" : "/read-only");
        ASSERT_TRUE(QDir().mkpath(folder));
        std::optional<ReadOnlyFolder> readOnly;
        QStringList before;
        world.ui->modals.clear();
        copyAllAndAtTheThirdPhoto(
            [&] {
                if (removed) {
                    QDir(folder).removeRecursively();
                } else {
                    readOnly.emplace(folder);
                    before = folderEntries(folder);
                }
            },
            folder);
        ASSERT_TRUE(waitFor([this] { return !form().isCopying(); }));
        if (!removed && !readOnly->holds())
            GTEST_SKIP() << "no way to make a folder read-only for this user";
        ASSERT_TRUE(waitFor([this] { return !world.ui->modals.isEmpty(); }));
        const QString summary = world.ui->modals.last().summary;
        const QString reason =
            "the folder " + folder + (removed ? " is gone" : " cannot be written");
        EXPECT_TRUE(summary.startsWith("Copy stopped, " + reason)) << summary.toStdString();
        EXPECT_EQ(summary.count("the folder"), 1) << summary.toStdString();
        EXPECT_FALSE(summary.contains("could not be copied")) << summary.toStdString();
        EXPECT_EQ(world.ui->modals.last().caption, "Copy stopped, open directory?");
        if (removed) {
            EXPECT_FALSE(QFileInfo::exists(folder));
        } else {
            EXPECT_EQ(folderEntries(folder), before);
        }
        // The one reason is in the log with the job's end.
        EXPECT_TRUE(world.logText().contains("CopyOutPhoto:" + reason))
            << world.logText().toStdString();
    }
}

TEST_F(Robustness, ClosingDuringACopyStopsItLogsItAndLeavesOnlyWholeFiles) {
    copyAllAndAtTheThirdPhoto([this] { QTimer::singleShot(0, world.form.get(), &QWidget::close); });
    ASSERT_TRUE(waitFor([this] { return !form().isVisible(); }));
    EXPECT_FALSE(form().isCopying());
    EXPECT_TRUE(world.logText().contains("closed during the copy"))
        << world.logText().toStdString();
    EXPECT_TRUE(world.connectorSockets().isEmpty());
    // The window waits for nothing: the connector ends on its own, removing what it half-wrote.
    EXPECT_TRUE(waitFor([this] { return !processAlive(first); }));
    EXPECT_TRUE(temporaries(out.path()).isEmpty());
    // Every file that is there is whole: the same bytes as on the device.
    for (const QString& name : QDir(out.path()).entryList(QDir::Files)) {
        QDirIterator it(world.device + "/DCIM", QDirIterator::Subdirectories);
        bool matched = false;
        while (it.hasNext() && !matched) {
            const QString path = it.next();
            matched = it.fileInfo().isFile() &&
                      QString(path).remove(world.device).remove("/DCIM").remove('/') == name &&
                      readFile(path) == readFile(out.filePath(name));
        }
        EXPECT_TRUE(matched) << name.toStdString();
    }
}

TEST(RobustnessStart, AConnectorThatDoesNotAnswerIsEndedAndAFreshOneStarted) {
    AppWorld world;
    world.makeDevice();
    QProcess& hung = world.startConnector();
    ASSERT_TRUE(waitFor([&] { return world.connectorSockets().size() == 1; }));
    const qint64 pid = hung.processId();
    ::kill(pid_t(pid), SIGSTOP);
    TFormMain& form = world.openConnected();
    EXPECT_FALSE(processAlive(pid));
    ASSERT_EQ(world.connectorPids().size(), 1);
    EXPECT_NE(world.connectorPids()[0], pid);
    EXPECT_TRUE(form.isDeviceConnected());
    // Closing is not held up by it either.
    form.close();
    EXPECT_TRUE(world.connectorSockets().isEmpty());
}

// A connector program that dies as soon as it starts: started again a few times, then no more,
// and the status line says the link keeps failing; each end is in the log.
TEST(RobustnessStart, AConnectorThatKeepsDyingIsStartedALimitedNumberOfTimesAndSaidToFail) {
    AppWorld world;
    world.makeDevice();
    world.programFolder = world.root.path() + "/dying/";
    QDir().mkpath(world.programFolder);
    const QString starts = world.root.path() + "/starts";
    writeFile(world.programFolder + "orvellpx",
              "#!/bin/sh\necho $$ >>'" + QFile::encodeName(starts) + "'\nexit 1\n");
    QFile::setPermissions(world.programFolder + "orvellpx",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    TFormMain& form = world.open();
    ASSERT_TRUE(waitFor([&] {
        return form.statusText() == "iPhone link keeps failing; see the log";
    })) << world.statuses.join(" / ").toStdString();
    // The first start and one per end allowed; the last end starts nothing.
    const int allowed = ConnectorSession::kMaxRestarts + 1;
    EXPECT_EQ(readFile(starts).count('\n'), allowed) << readFile(starts).toStdString();
    EXPECT_EQ(world.statuses.count("iPhone link ended; reconnecting..."), allowed - 1);
    EXPECT_EQ(world.logText().count("Connector:the connector ended unexpectedly"), allowed);
    // Nothing runs and nothing is due to start one: no connector, no watch for its window.
    EXPECT_FALSE(form.session().connectorRuns());
    EXPECT_EQ(form.session().link()->watchedPid(), 0);
    EXPECT_FALSE(form.isDeviceConnected());
    // Closing is not held up, and starts none either.
    form.close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(readFile(starts).count('\n'), allowed);
}

TEST(RobustnessStart, TheConnectorEndsWithTheApplicationThatStartedIt) {
    AppWorld world;
    world.makeDevice();
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    app.setProcessEnvironment(env);
    app.start(binDir() + "/orvelllumidrop", {});
    ASSERT_TRUE(app.waitForStarted(30000));
    ASSERT_TRUE(waitFor([&] { return world.connectorPids().size() == 1; }));
    const qint64 connector = world.connectorPids()[0];
    // Killed, it can neither stop its connector nor tell it anything.
    ::kill(pid_t(app.processId()), SIGKILL);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_TRUE(waitFor([&] { return !processAlive(connector); }, 10000));
}

TEST(RobustnessStart, ADeviceThatLeavesRightAfterItsFileListLeavesNothingForTheNextOne) {
    AppWorld world;
    world.makeDevice();
    const QString away = world.root.path() + "/away";
    TFormMain& form = world.open();
    // The device goes the moment its file list has been read, before the views are due.
    bool moved = false;
    QObject::connect(&form.session(), &ConnectorSession::fileListRead, &form, [&] {
        if (!moved)
            moved = QDir().rename(world.device, away);
    });
    ASSERT_TRUE(waitFor([&] { return moved; }));
    ASSERT_TRUE(waitFor([&] { return world.statuses.contains("iPhone Connection Lost."); }));
    // No view can come any more: the view timer is stopped, nothing waits in the queue, and no
    // load runs.
    ASSERT_TRUE(waitFor([&] { return form.pendingEvents() == 0; }));
    EXPECT_FALSE(form.session().loadTimer()->isActive());
    EXPECT_FALSE(form.browser().loading());
    EXPECT_EQ(form.browser().box().tileCount(), 0);
    ASSERT_TRUE(QDir().rename(away, world.device));
    ASSERT_TRUE(waitFor([&] { return world.statuses.contains(AppWorld::cameraDone); }));
    EXPECT_GT(form.browser().box().tileCount(), 0);
    // Both views answer.
    QTest::mouseClick(world.child<QWidget>("Buttonlibrary"), Qt::LeftButton);
    EXPECT_TRUE(form.browser().FIsShowlibrary());
    QTest::mouseClick(world.child<QWidget>("Buttoncamera"), Qt::LeftButton);
    EXPECT_FALSE(form.browser().FIsShowlibrary());
    EXPECT_TRUE(waitFor([&] { return form.browser().box().tileCount() > 0; }));
}

}  // namespace
