// Start-up, single instance, the connector's replies and closing, with the real orvellpx on the
// demo device and the main window in this process.
#include "AppWorld.h"

#include "browser/PhotoBrowser.h"
#include "controls/Button2.h"
#include "controls/ColumnMenu.h"
#include "controls/SunPanel.h"
#include "export/OptionsDialog.h"
#include "iPhonecomponent/TiPhone.h"
#include "platform/InstanceLock.h"
#include "platform/SupportSoftware.h"
#include "shell/Settings.h"

#include <QAbstractButton>
#include <QListWidget>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

const QString kNotAuthorizedTitle =
    "Your iPhone has not let this computer in. Unlock it and tap Trust, then click Try Again.";

QString caption(QWidget* widget) {
    if (const auto* panel = qobject_cast<TSunPanel*>(widget))
        return panel->Caption();
    return widget ? widget->property("Caption").toString() : QString("(missing)");
}

TEST(StartUp, ReachesTheDeviceAndSetsTheFlagsOfTheAnnouncedCodes) {
    AppWorld world;
    world.makeDevice();
    TFormMain& form = world.open();
    EXPECT_EQ(form.windowTitle(), "Orvell Lumidrop");
    EXPECT_EQ(form.size(), QSize(836, 570));
    EXPECT_EQ(form.statusText(), "Waiting For iPhone");
    EXPECT_TRUE(form.connectorStarted());
    // The transport window by which the connector and a second start find us.
    EXPECT_EQ(world.mainWindowSockets().size(), 1);

    ASSERT_TRUE(waitFor([&] { return form.isDeviceConnected(); }));
    EXPECT_EQ(world.statuses.value(0), AppWorld::connectedText);
    CopiedFlags expected;  // the demo device announces "1", "8", "3" and "4"
    expected.F_PhotossqliteCopied = true;
    expected.F_158x158ithmbCopied = true;
    expected.F_PhotoDatabaseCopied = true;
    expected.F_F3009_1ithmbCopied = true;
    EXPECT_EQ(form.copiedFlags(), expected);
    // Code "3" had the Photo Database read at once.
    EXPECT_EQ(form.iPhone().PhotoAlbums.size(), 4);
    EXPECT_EQ(world.connectorSockets().size(), 1);
    EXPECT_TRUE(world.ui->messages.isEmpty()) << world.ui->messages.join("\n").toStdString();
}

TEST(StartUp, ASecondStartEndsAtOnceAndBringsTheFirstToTheFront) {
    AppWorld world;
    world.makeDevice();
    InstanceLock lock;  // this process is the running instance
    ASSERT_EQ(lock.acquire(), InstanceLock::State::First);
    TFormMain& form = world.open();
    ASSERT_TRUE(waitFor([&] { return world.connectorSockets().size() == 1; }));
    int shown = 0;
    QObject::connect(&form, &TFormMain::instanceShown, [&] { ++shown; });
    // Minimised to the task bar: the second start brings it back.
    form.showMinimized();
    ASSERT_TRUE(form.isMinimized());

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    second.setProcessEnvironment(env);
    second.start(binDir() + "/orvelllumidrop", {});
    ASSERT_TRUE(second.waitForStarted(30000));
    // It waits in its send until this window has taken 0x501: serve it meanwhile.
    ASSERT_TRUE(waitFor([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardOutput().isEmpty());
    ASSERT_TRUE(waitFor([&] { return shown == 1; }));
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());
    // It made no window of its own and started no connector.
    EXPECT_EQ(world.mainWindowSockets().size(), 1);
    EXPECT_EQ(world.connectorSockets().size(), 1);
}

TEST(StartUp, ClosingWritesTheSettingsStopsEveryConnectorAndEmptiesTheCameraFolder) {
    AppWorld world;
    world.makeDevice();
    TFormMain& form = world.openConnected();
    QProcess& byHand = world.startConnector();
    ASSERT_TRUE(waitFor([&] { return world.connectorSockets().size() == 2; }));
    const QList<qint64> pids = world.connectorPids();

    // The user's choices (made in the Photo Library, where they count), saved when it closes.
    QTest::mouseClick(world.child<QWidget>("Buttonlibrary"), Qt::LeftButton);
    QTest::mouseClick(world.child<QWidget>("RadioLow"), Qt::LeftButton);
    QTest::mouseClick(world.child<QWidget>("RadioBMP"), Qt::LeftButton);
    const QString camera = world.cameraFolder();
    // The connector started by hand empties the camera folder on its arrival, then fills it again.
    ASSERT_TRUE(waitFor([&] {
        return !QDir(camera).entryList({"*.JPG", "*.THM"}, QDir::Files).isEmpty();
    }));
    for (const char* name : {"kept.jpg", "kept.thm", "kept.ant", "notes.txt"})
        writeFile(camera + name, "x");
    const QStringList antFiles = QDir(world.data).entryList({"*.ant"}, QDir::Files);
    ASSERT_FALSE(antFiles.isEmpty());

    form.close();
    EXPECT_TRUE(world.connectorSockets().isEmpty());
    ASSERT_TRUE(byHand.waitForFinished(10000));
    EXPECT_EQ(byHand.exitCode(), 0);
    for (qint64 pid : pids) EXPECT_TRUE(waitFor([&] { return !processAlive(pid); }, 10000)) << pid;
    // Emptied once no connector can write into it any more (told by their ends, which the
    // window learns of a moment after they are gone).
    const QStringList kept{"kept.ant", "kept.jpg", "kept.thm", "notes.txt"};
    EXPECT_TRUE(waitFor([&] { return QDir(camera).entryList(QDir::Files, QDir::Name) == kept; }))
        << QDir(camera).entryList(QDir::Files, QDir::Name).join('|').toStdString();
    EXPECT_EQ(QDir(world.data).entryList({"*.ant"}, QDir::Files), antFiles);

    RegistrySettings saved(world.places().settings);
    saved.ReadRegistry();
    EXPECT_EQ(saved.FResolution, 3);
    EXPECT_EQ(saved.FFileFormat, 1);
    EXPECT_EQ(saved.FLanguage, "en");
}

TEST(StartUp, ClosingBeforeTheConnectorHasItsWindowStopsItAllTheSame) {
    AppWorld world;
    world.makeDevice();
    // A connector that takes half a second before it opens its window. It writes its process id
    // first; exec keeps it.
    world.programFolder = world.root.path() + "/slow/";
    QDir().mkpath(world.programFolder);
    const QString pidFile = world.root.path() + "/slow.pid";
    writeFile(world.programFolder + "orvellpx",
              "#!/bin/sh\necho $$ >'" + QFile::encodeName(pidFile) + "'\nsleep 0.5\nexec '" +
                  QFile::encodeName(binDir()) + "/orvellpx' \"$@\"\n");
    QFile::setPermissions(world.programFolder + "orvellpx",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        TFormMain form(world.places());
        form.show();
        ASSERT_TRUE(waitFor([&] { return form.startedUp(); }));
        EXPECT_TRUE(form.connectorStarted());
        // Launched once the start's stop of earlier connectors is over, and still opening.
        ASSERT_TRUE(waitFor([&] { return QFileInfo(pidFile).size() > 0; }, 10000));
        EXPECT_TRUE(world.connectorSockets().isEmpty());
    }  // closed at once
    EXPECT_TRUE(world.connectorSockets().isEmpty());
    // The launched connector ends.
    ASSERT_TRUE(waitFor([&] { return QFileInfo(pidFile).size() > 0; }, 10000));
    const qint64 pid = readFile(pidFile).trimmed().toLongLong();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(waitFor([&] { return !processAlive(pid); }, 10000))
        << "a connector was left running";
    EXPECT_TRUE(world.connectorSockets().isEmpty());
}

TEST(StartUp, NotAuthorizedShowsTheNoticeAndTryAgainStartsAFreshConnector) {
    AppWorld world;  // the device folder appears only later
    TFormMain& form = world.open();
    ASSERT_TRUE(waitFor([&] { return world.connectorSockets().size() == 1; }));
    const qint64 first = world.connectorPids().value(0);

    {
        // The connector's "9" as the window receives it over the transport.
        auto* panel = world.child<QWidget>("PanelInfo");
        ReplySender sender({"9"});
        ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));
    }
    EXPECT_EQ(form.panelInfoType(), 3);
    EXPECT_EQ(world.child<QLabel>("PanelInfoTitle")->text(), kNotAuthorizedTitle);
    EXPECT_EQ(form.statusText(), "iPhone is not authorized");
    auto* ok = world.child<TButton2>("ButtonInfoOK");
    auto* cancel = world.child<TButton2>("ButtonInfoCancel");
    EXPECT_EQ(caption(ok), "Try Again");
    EXPECT_EQ(caption(cancel), "Close");
    EXPECT_EQ(ok->geometry(), QRect(88, 107, 118, 24));
    EXPECT_EQ(cancel->geometry(), QRect(220, 107, 75, 24));
    EXPECT_FALSE(form.isDeviceConnected());

    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(world.child<QWidget>("PanelInfo")->isVisible());
    EXPECT_TRUE(waitFor([&] { return !processAlive(first); }, 10000));
    ASSERT_TRUE(waitFor([&] {
        const QList<qint64> now = world.connectorPids();
        return now.size() == 1 && now[0] != first;
    }));
    // The fresh connector serves the device once it is there.
    world.makeDevice();
    EXPECT_TRUE(waitFor([&] { return form.isDeviceConnected(); }));
}

TEST(StartUp, RemovingTheDeviceFolderLosesTheConnection) {
    AppWorld world;
    world.makeDevice();
    TFormMain& form = world.openConnected();
    ASSERT_GT(form.browser().box().tileCount(), 0);
    clickTile(form.browser().box(), 0);
    ASSERT_EQ(form.browser().PhotoImagesSelectList(), QList<int>{0});

    ASSERT_TRUE(QDir(world.device).removeRecursively());
    ASSERT_TRUE(waitFor([&] { return !form.isDeviceConnected(); }));
    EXPECT_EQ(form.statusText(), "iPhone Connection Lost.");
    EXPECT_EQ(form.copiedFlags(), CopiedFlags{});
    EXPECT_EQ(form.browser().box().tileCount(), 0);
    EXPECT_TRUE(form.browser().PhotoImagesSelectList().isEmpty());
    EXPECT_EQ(world.child<QListWidget>("AlbumsListBox")->count(), 0);
    EXPECT_TRUE(QDir(world.cameraFolder()).entryList({"*.JPG", "*.THM"}, QDir::Files).isEmpty());

    // And comes back with the device.
    world.makeDevice();
    EXPECT_TRUE(waitFor([&] { return world.statuses.count(AppWorld::cameraDone) == 2; }));
}

TEST(StartUp, ADeviceFolderThatDoesNotExistIsWaitedForAndSaidSo) {
    AppWorld world;
    TFormMain& form = world.open();
    ASSERT_FALSE(QFileInfo::exists(world.device));
    EXPECT_TRUE(form.connectorStarted());
    const QString said = "The device folder " + world.device + " does not exist; waiting for it";
    // Said as the window is made, before anything else is; whole in the status line's hint.
    EXPECT_EQ(world.child<QWidget>("Notifier")->toolTip(), said);
    EXPECT_TRUE(world.logText().contains("the device folder " + world.device + " does not exist"))
        << world.logText().toStdString();
    // It comes, and is read.
    world.makeDevice();
    EXPECT_TRUE(waitFor([&] { return form.isDeviceConnected(); }));
    EXPECT_TRUE(waitFor([&] { return world.statuses.contains(AppWorld::cameraDone); }));
}

TEST(StartUp, RepliesThatArriveWhileTheWindowWaitsInItsOwnSendAreHandledAfterItInOrder) {
    AppWorld world;
    world.programFolder = world.root.path() + "/no-programs/";  // no real connector this time
    TFormMain& form = world.open();
    auto* panel = world.child<QWidget>("PanelInfo");
    FakeConnector connector;
    connector.send({"9"});
    ASSERT_TRUE(waitFor([&] { return panel->isVisible(); }));

    // "Try Again" stops the connector; it answers WM_DESTROY by sending "9" and "4" first.
    connector.onDestroy = {"9", "4"};
    form.ButtonInfoOKClick();
    EXPECT_GE(connector.destroys, 1);
    EXPECT_TRUE(connector.closed);
    // Taken at once, not yet handled: the handler's own end (the panel hidden) came first.
    EXPECT_EQ(form.pendingEvents(), 2);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(form.statusText(), "iPhone is not authorized");

    // Then in order: "9" puts the notice up again, "4" writes the status line last.
    ASSERT_TRUE(waitFor([&] { return form.pendingEvents() == 0; }));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(form.statusText(), AppWorld::connectedText);
    EXPECT_EQ(world.statuses.mid(world.statuses.size() - 2),
              (QStringList{"iPhone is not authorized", AppWorld::connectedText}));
}

TEST(StartUp, WithoutTheUsbStackTheWindowSaysWhatIsMissingAndStartsNoConnector) {
    AppWorld world;
    world.withoutUsbStack();
    world.env.set("LUMIDROP_DEVICE", "usb");
    TFormMain& form = world.open();
    EXPECT_EQ(world.ui->messages, QStringList{kSupportSoftwareMissingText});
    ASSERT_EQ(world.ui->locals.size(), 1);
    EXPECT_TRUE(world.ui->locals[0].endsWith("/docs/real-device.md"));
    EXPECT_TRUE(QFileInfo::exists(world.ui->locals[0]));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.statusText(), "Waiting For iPhone");
    EXPECT_FALSE(form.connectorStarted());
    // No link to a connector was made, so none can be launched later either.
    EXPECT_EQ(form.session().link(), nullptr);
    EXPECT_TRUE(world.connectorSockets().isEmpty());
}

TEST(StartUp, ATerminationSignalDuringTheStartUpMessageEndsTheProgram) {
    AppWorld world;
    world.withoutUsbStack();
    world.env.set("LUMIDROP_DEVICE", "usb");
    // The program alone in a folder: no guide beside it for the desktop to open afterwards.
    const QString program = world.root.path() + "/alone/orvelllumidrop";
    QDir().mkpath(QFileInfo(program).absolutePath());
    ASSERT_TRUE(QFile::copy(binDir() + "/orvelllumidrop", program));
    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    app.setProcessEnvironment(env);
    app.start(program, {});
    ASSERT_TRUE(app.waitForStarted(30000));
    // The window's transport exists just before the message about the USB stack comes up. From
    // then on the signal is taken as it comes, and handled in the first event loop that runs:
    // the message's own.
    ASSERT_TRUE(waitFor([&] { return world.mainWindowSockets().size() == 1; }));
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(world.mainWindowSockets().isEmpty());
}

TEST(StartUp, AFolderDeviceNeedsNoUsbStack) {
    AppWorld world;
    world.makeDevice();
    world.withoutUsbStack();
    TFormMain& form = world.openConnected();
    EXPECT_TRUE(form.connectorStarted());
    EXPECT_TRUE(world.ui->messages.isEmpty());
    EXPECT_TRUE(world.ui->locals.isEmpty());
}

// The small title buttons of the main window and of the report: minimise, help, close, each
// with its hint (the help buttons' the help page's address).
TEST(StartUp, TheTitleButtonsOfBothWindowsHaveTheirHints) {
    AppWorld world;
    TFormMain& form = world.open();
    const QString help = world.web.base() + "how-to-transfer-photo-from-iphone-to-computer.html";
    auto* report = form.findChild<TFormReport*>("FormReport");
    ASSERT_TRUE(report);
    const struct {
        QWidget* window;
        const char* button;
        QString hint;
    } buttons[] = {
        {&form, "XP_ButtonSmall1", "Minimize"}, {&form, "XP_ButtonSmall2", help},
        {&form, "XP_ButtonSmall3", "Close"},    {report, "IPTButtonSmall1", "Minimize"},
        {report, "IPTButtonSmall3", help},      {report, "IPTButtonSmall2", "Close"},
    };
    for (const auto& b : buttons) {
        const auto* button = b.window->findChild<QWidget*>(b.button);
        ASSERT_TRUE(button) << b.button;
        EXPECT_EQ(button->toolTip(), b.hint) << b.button;
    }
}

TEST(StartUp, TheLinkLabelSitsAtItsPlace) {
    AppWorld world;
    world.open();
    EXPECT_EQ(world.child<QLabel>("Label3")->pos(), QPoint(8, 539));
}

TEST(StartUp, HelpStartsTheFileMenusSecondColumn) {
    AppWorld world;
    world.open();
    auto* menu = world.child<TColumnMenu>("PopupMenu");
    ASSERT_TRUE(menu);
    const char* firstColumn[] = {"CopyOutPhoto", "StopCopyPhoto", "SelectAll",
                                 "InvertSelect", "ClearSelect",   "CheckUpdate1"};
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(menu->cellOf(world.child<QAction>(firstColumn[row])), QPoint(0, row))
            << firstColumn[row];
    EXPECT_EQ(menu->cellOf(world.child<QAction>("Help1")), QPoint(1, 0));
}

TEST(StartUp, OptionsFromTheFileMenuAreKeptInTheSettingsFile) {
    AppWorld world;
    world.open();
    auto* options = world.child<QAction>("Options1");
    ASSERT_TRUE(options);
    EXPECT_EQ(options->text(), "Options...");
    EXPECT_EQ(world.child<TColumnMenu>("PopupMenu")->cellOf(options), QPoint(0, 6));
    options->trigger();  // returns at once: the dialog is shown, not waited for
    auto* dialog = world.child<TOptionsDialog>("OptionsDialog");
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isVisible());
    dialog->findChild<QAbstractButton*>("Names1")->click();
    dialog->accept();
    EXPECT_EQ(ImportSettings::read(world.places().settings.storeFile).names, OutputNames::DateTime);
}

TEST(StartUp, CaptionsComeFromTheLanguageFile) {
    AppWorld world;
    world.makeDevice();
    // Settings naming "de", and a German file whose line 3 (and a few more) is translated.
    RegistrySettings settings(world.places().settings);
    settings.ReadRegistry();
    settings.FLanguage = "de";
    settings.WriteRegistry();
    QStringList lines(40);
    lines[0] = "Datei";
    lines[1] = "Kopieren";
    lines[3] = "Warte auf das iPhone";
    lines[15] = "Fotomediathek";
    lines[31] = "iPhone verbunden, lese Daten...";
    writeFile(world.data + "de.lng", "\xEF\xBB\xBF" + lines.join("\r\n").toUtf8());

    TFormMain& form = world.open();
    EXPECT_EQ(form.statusText(), "Warte auf das iPhone");
    EXPECT_EQ(caption(world.child<QWidget>("PanelSelect")), "Datei");
    EXPECT_EQ(caption(world.child<QWidget>("ButtonCopy")), "Kopieren");
    EXPECT_EQ(caption(world.child<QWidget>("Buttonlibrary")), "Fotomediathek");
    // Lines the file leaves empty keep their English texts.
    EXPECT_EQ(caption(world.child<QWidget>("Buttoncamera")), "Camera Roll");
    EXPECT_TRUE(
        waitFor([&] { return world.statuses.contains("iPhone verbunden, lese Daten..."); }));
}

TEST(StartUp, AViewLoadDueWhileADialogIsOpenWaitsForItWithoutSpinning) {
    AppWorld world;
    world.makeDevice();
    TFormMain& form = world.open();
    ASSERT_TRUE(waitFor([&] { return form.isDeviceConnected(); }));  // the first view is due

    // Wake-ups of the window while the folder picker stays open past the load's time.
    struct Wakeups : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            count += event->type() == QEvent::MetaCall || event->type() == QEvent::Timer;
            return false;
        }
    } wakeups;
    bool dueMeanwhile = false;
    qsizetype waiting = 0;
    bool loadedMeanwhile = true;
    world.ui->onChooseFolder = [&] {
        // The view timer runs out while the picker is open; its load waits in the queue.
        const QTimer* views = form.session().loadTimer();
        dueMeanwhile = waitFor([&] { return !views->isActive(); }, 10000);
        waiting = form.pendingEvents();
        // A waiting load that tried again and again would keep the event loop busy: every round
        // of it would find more to do.
        qApp->installEventFilter(&wakeups);
        for (int round = 0; round < 200; ++round) QCoreApplication::processEvents();
        qApp->removeEventFilter(&wakeups);
        loadedMeanwhile = world.statuses.contains(AppWorld::cameraDone);
    };
    form.CopyOutPhotoClick();
    EXPECT_TRUE(dueMeanwhile);
    EXPECT_GE(waiting, 1);
    EXPECT_FALSE(loadedMeanwhile);
    EXPECT_LT(wakeups.count, 20);
    EXPECT_TRUE(waitFor([&] { return world.statuses.contains(AppWorld::cameraDone); }));
}

TEST(StartUp, ClosingWhileAMessageIsOpenClosesTheMessageToo) {
    AppWorld world;
    world.makeDevice();
    TFormMain& form = world.openConnected();
    world.ui->folderAnswer = world.root.path();
    // The message as the desktop shows it, with its own event loop; the session ends meanwhile.
    bool gaveUp = false;
    world.ui->onMessage = [&](const QString& text) {
        QTimer::singleShot(100, &form, [&] { form.close(); });
        QTimer::singleShot(10000, &form, [&] {
            gaveUp = true;
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        DesktopInteraction().message(&form, text);
    };
    form.CopyOutPhotoClick();  // nothing selected: a message says so
    EXPECT_EQ(world.ui->messages.size(), 1);
    EXPECT_FALSE(gaveUp);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(world.connectorSockets().isEmpty());
}

TEST(StartUp, ClosingWhileTheReportIsOpenClosesTheReportToo) {
    AppWorld world;
    world.makeDevice();
    TFormMain& form = world.openConnected();
    form.SelectAllClick();
    QTemporaryDir out;
    world.ui->folderAnswer = out.path();
    // The report as the desktop shows it, with its own event loop; the session ends meanwhile.
    bool gaveUp = false;
    world.ui->onModal = [&](QDialog& report) {
        QTimer::singleShot(100, &form, [&] { form.close(); });
        QTimer::singleShot(10000, &report, [&] {
            gaveUp = true;
            report.reject();
        });
        report.exec();
    };
    form.CopyOutPhotoClick();
    ASSERT_TRUE(waitFor([&] { return !world.ui->modals.isEmpty() && !form.isVisible(); }));
    EXPECT_TRUE(waitFor([&] { return gaveUp || QApplication::activeModalWidget() == nullptr; }));
    EXPECT_FALSE(gaveUp);
    EXPECT_TRUE(world.connectorSockets().isEmpty());
}

}  // namespace
