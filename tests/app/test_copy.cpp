// The copy-out job end to end: the window, the real connector on the demo device, the folder
// picker answered by the test, the files in the chosen folder and the report.
#include "AppWorld.h"
#include "common/TestImages.h"

#include "browser/PhotoBrowser.h"
#include "browser/SunScrollBox.h"
#include "demo/DemoDevice.h"
#include "iPhonecomponent/PhotoLocator.h"
#include "iPhonecomponent/TiPhone.h"
#include "imports/ImportEngine.h"

#include <QAction>
#include <QDirIterator>
#include <QFileDialog>
#include <QImage>
#include <QListWidget>
#include <QRegularExpression>
#include <QTimer>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

constexpr int kRoadTrip = 2;  // five photos, one of them kept as a ".jpeg" master

QStringList files(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// The name a camera photo gets: its device path without "DCIM" and without "/".
QString cameraName(QString path) {
    return path.remove("DCIM", Qt::CaseInsensitive).remove('/');
}

class CopyOut : public ::testing::Test {
protected:
    void SetUp() override {
        world.makeDevice();
        world.openConnected();
        ASSERT_FALSE(HasFatalFailure());
    }

    TFormMain& form() { return *world.form; }
    TSunScrollBox& box() { return form().browser().box(); }
    QWidget* widget(const char* name) { return world.child<QWidget>(name); }
    QString copyCaption() { return widget("ButtonCopy")->property("Caption").toString(); }

    void showAlbum(int row) {
        QTest::mouseClick(widget("Buttonlibrary"), Qt::LeftButton);
        auto* albums = world.child<QListWidget>("AlbumsListBox");
        QTest::mouseClick(albums->viewport(), Qt::LeftButton, {},
                          albums->visualItemRect(albums->item(row)).center());
        ASSERT_TRUE(waitFor([&] { return !form().browser().loading(); }));
    }

    // Clicks Copy with the picker answering `folder`; the job has started when it returns.
    void startCopy(const QString& folder) {
        world.ui->folderAnswer = folder;
        QTest::mouseClick(widget("ButtonCopy"), Qt::LeftButton);
        ASSERT_TRUE(form().isCopying());
        EXPECT_EQ(copyCaption(), "Stop");
    }

    // Runs one job to its end and its report.
    void copyAll(const QString& folder) {
        const qsizetype reports = world.ui->modals.size();
        startCopy(folder);
        ASSERT_TRUE(waitFor(
            [&] { return !form().isCopying() && world.ui->modals.size() > reports; }, 60000));
        EXPECT_EQ(copyCaption(), "Copy");
    }

    AppWorld world;
};

TEST_F(CopyOut, LibraryPhotosAtEachResolutionInJpegAndBmp) {
    const DemoDevice demo;  // the same bytes the command-line tool wrote
    const QList<std::uint32_t> ids = demo.layout().albums[kRoadTrip].imageIds;
    showAlbum(kRoadTrip);
    ASSERT_EQ(box().tileCount(), 5);
    form().SelectAllClick();

    const char* resolutions[] = {"RadioHigh", "RadioMid", "RadioLow", "RadioLowest"};
    const struct {
        const char* radio;
        int format;
        const char* extension;
    } formats[] = {{"RadioJpeg", 2, ".jpg"}, {"RadioBMP", 1, ".bmp"}};
    for (int resolution = 1; resolution <= 4; ++resolution) {
        for (const auto& f : formats) {
            const std::string where = std::string(resolutions[resolution - 1]) + " " + f.radio;
            QTest::mouseClick(widget(resolutions[resolution - 1]), Qt::LeftButton);
            QTest::mouseClick(widget(f.radio), Qt::LeftButton);
            QTemporaryDir out;
            const qsizetype reports = world.ui->modals.size();
            copyAll(out.path());
            ASSERT_EQ(world.ui->modals.size(), reports + 1) << where;
            EXPECT_EQ(world.ui->modals.last().name, "FormReport");
            EXPECT_EQ(world.ui->modals.last().directory, out.path());
            EXPECT_EQ(world.ui->modals.last().summary, "")
                << where << world.ui->modals.last().summary.toStdString();
            EXPECT_EQ(form().statusText(), "Copy Finished") << where;
            EXPECT_TRUE(world.statuses.contains("Copying 1 of 5 files")) << where;

            QStringList expected;
            for (int k = 0; k < 5; ++k) {
                const auto picture =
                    demo.layout().locate(ids[k], locatorModeForResolution(resolution) + 13);
                ASSERT_TRUE(picture) << where;
                if (picture->fullResolution) {
                    const QString name =
                        QString::number(k) + deviceFileExtension(picture->devicePath);
                    expected << name;
                    EXPECT_EQ(readFile(out.filePath(name)),
                              demo.files().value(picture->relativePath()))
                        << where << " " << k;
                    continue;
                }
                const QString name = QString::number(k) + f.extension;
                expected << name;
                const QByteArray bytes = readFile(out.filePath(name));
                const QImage written = QImage::fromData(bytes, f.format == 2 ? "JPEG" : "BMP");
                ASSERT_EQ(written.size(), picture->content.size()) << where << " " << k;
                if (f.format == 1)
                    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB888), picture->content)
                        << where << " " << k;
                else
                    EXPECT_LT(meanDifference(written, picture->content), 6.0) << where << " " << k;
            }
            expected.sort();
            EXPECT_EQ(files(out.path()), expected) << where;
        }
    }
    // The last choices are the settings the next start shows.
    EXPECT_EQ(form().settings().FResolution, 4);
    EXPECT_EQ(form().settings().FFileFormat, 1);
}

// The window and the command line write the same bytes for the same photo, whatever the display,
// so a photo copied by one counts as copied for the other.
TEST_F(CopyOut, TheWindowWritesWhatTheCommandLineWritesByteForByte) {
    showAlbum(kRoadTrip);
    form().SelectAllClick();
    const struct {
        const char* radio;
        const char* format;
        const char* option;
    } formats[] = {{"RadioBMP", "bmp", "bmp"}, {"RadioJpeg", "jpg", "jpg"}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        QTest::mouseClick(widget("RadioMid"), Qt::LeftButton);
        QTest::mouseClick(widget(f.radio), Qt::LeftButton);
        QTemporaryDir window, commandLine;
        copyAll(window.path());
        QProcess cli;
        cli.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        cli.start(binDir() + "/lumidrop",
                  {"export", world.device, "--album", QString::number(kRoadTrip), "--resolution",
                   "2", "--format", f.option, "--out", commandLine.path()});
        ASSERT_TRUE(cli.waitForFinished(60000));
        ASSERT_EQ(cli.exitCode(), 0);
        const QStringList written = files(window.path());
        ASSERT_EQ(written.size(), 5);
        ASSERT_EQ(files(commandLine.path()), written);
        for (const QString& name : written)
            EXPECT_EQ(readFile(window.filePath(name)), readFile(commandLine.filePath(name)))
                << name.toStdString();
    }
}

TEST_F(CopyOut, CameraPhotosArriveByteForByteUnderTheirNames) {
    ASSERT_FALSE(form().browser().FIsShowlibrary());
    ASSERT_EQ(box().tileCount(), 6);
    form().SelectAllClick();
    QTemporaryDir out;
    copyAll(out.path());
    ASSERT_EQ(world.ui->modals.size(), 1);
    EXPECT_EQ(world.ui->modals[0].directory, out.path());
    EXPECT_EQ(form().statusText(), "Copy Finished");
    EXPECT_EQ(world.statuses.filter("Copying ").first(), "Copying 1 of 6 files.");

    QStringList expected;
    for (const TSunImage* tile : box().tiles()) {
        const QString name = cameraName(tile->PathIniPhone);
        expected << name;
        EXPECT_EQ(readFile(out.filePath(name)), readFile(world.device + "/" + tile->PathIniPhone))
            << name.toStdString();
    }
    expected.sort();
    EXPECT_EQ(files(out.path()), expected);
    // The chosen folder is the one the picker offers next time.
    world.ui->folderAnswer.reset();
    QTest::mouseClick(widget("ButtonCopy"), Qt::LeftButton);
    EXPECT_EQ(world.ui->folderRequests.last(), out.path());
}

TEST_F(CopyOut, StopEndsTheJobAfterThePhotoInFlight) {
    // Stopped with photos still to come: terminated; with the last one in flight: finished.
    const struct {
        int selected;
        QString status;
    } cases[] = {{6, "Copy Terminated"}, {1, "Copy Finished"}};
    for (const auto& c : cases) {
        form().ClearSelectClick();
        if (c.selected == 1)
            clickTile(box(), 0);
        else
            form().SelectAllClick();
        ASSERT_EQ(form().browser().PhotoImagesSelectList().size(), c.selected);
        QTemporaryDir out;
        const qsizetype reports = world.ui->modals.size();
        startCopy(out.path());
        QTest::mouseClick(widget("ButtonCopy"), Qt::LeftButton);  // "Stop", while photo 1 travels
        EXPECT_EQ(world.ui->questions.last(), "Stop copy file?");
        ASSERT_TRUE(
            waitFor([&] { return !form().isCopying() && world.ui->modals.size() > reports; }));
        EXPECT_EQ(form().statusText(), c.status);
        EXPECT_EQ(copyCaption(), "Copy");
        EXPECT_EQ(world.ui->modals.size(), reports + 1) << c.selected;
        // The photos already asked for (the next waits in the connector's queue) are completed.
        EXPECT_EQ(files(out.path()).size(), std::min(c.selected, ImportEngine::kDefaultInFlight))
            << c.selected;
    }
}

TEST_F(CopyOut, ASelectionChangedDuringTheJobChangesNothingInIt) {
    form().SelectAllClick();
    QTemporaryDir out;
    startCopy(out.path());
    form().ClearSelectClick();  // the menu's commands stay available
    form().InvertSelectClick();
    ASSERT_TRUE(waitFor([&] { return !form().isCopying(); }));
    EXPECT_EQ(form().statusText(), "Copy Finished");
    EXPECT_EQ(files(out.path()).size(), 6);
}

// Settings holding numbers the radio boxes cannot show (edited by hand, another version): the
// window shows and the job uses the layout's choices; numbers in range show their own boxes.
class CopyOutStoredChoices : public CopyOut,
                             public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    void SetUp() override {
        const QString store = world.config + "/orvell-lumidrop/settings.json";
        QDir().mkpath(QFileInfo(store).absolutePath());
        writeFile(store, QStringLiteral(R"({"RS": %1, "FF": %2})")
                             .arg(GetParam().first)
                             .arg(GetParam().second)
                             .toUtf8());
        CopyOut::SetUp();
    }
    bool checked(const char* radio) { return widget(radio)->property("Checked").toBool(); }
};

TEST_P(CopyOutStoredChoices, TheJobUsesWhatTheRadioBoxesShow) {
    const auto [stored, storedFormat] = GetParam();
    const int resolution = stored >= 1 && stored <= 4 ? stored : 1;
    const int format = storedFormat == 1 || storedFormat == 2 ? storedFormat : 2;
    const char* resolutions[] = {"RadioHigh", "RadioMid", "RadioLow", "RadioLowest"};
    for (int r = 1; r <= 4; ++r) EXPECT_EQ(checked(resolutions[r - 1]), r == resolution) << r;
    EXPECT_EQ(checked("RadioBMP"), format == 1);
    EXPECT_EQ(checked("RadioJpeg"), format == 2);
    EXPECT_EQ(form().settings().FResolution, resolution);
    EXPECT_EQ(form().settings().FFileFormat, format);

    // A library photo that has a picture at every resolution is written at the one shown.
    const DemoDevice demo;
    showAlbum(kRoadTrip);
    clickTile(box(), 1);
    QTemporaryDir out;
    copyAll(out.path());
    EXPECT_EQ(form().statusText(), "Copy Finished");
    const auto picture = demo.layout().locate(demo.layout().albums[kRoadTrip].imageIds[1],
                                              locatorModeForResolution(resolution) + 13);
    ASSERT_TRUE(picture);
    const QString name = "1" + (picture->fullResolution ? deviceFileExtension(picture->devicePath)
                                : format == 1           ? QString(".bmp")
                                                        : QString(".jpg"));
    EXPECT_EQ(files(out.path()), QStringList{name});
}

INSTANTIATE_TEST_SUITE_P(Settings, CopyOutStoredChoices,
                         ::testing::Values(std::pair(5, 2), std::pair(2, 7), std::pair(0, 0),
                                           std::pair(3, 1)));

}  // namespace

// The asset-table demo device: the window's Photo Library is the one `lumidrop make-demo-device`
// reports, and a copy at 120*160 in BMP writes 160 x 120 bitmaps, not the device's originals.
TEST(CopyOutAssetTable, TheLibraryTheCommandLineReportsCopiedAtTheChosenSize) {
    AppWorld world;
    QProcess make;
    make.start(binDir() + "/lumidrop", {"make-demo-device", world.device, "--asset-table"});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0);
    const QString said = QString::fromUtf8(make.readAllStandardOutput());
    const QRegularExpressionMatch counts =
        QRegularExpression("(\\d+) library photos in (\\d+) albums").match(said);
    ASSERT_TRUE(counts.hasMatch()) << said.toStdString();

    TFormMain& form = world.openConnected();
    QTest::mouseClick(world.child<QWidget>("Buttonlibrary"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !form.browser().loading(); }));
    EXPECT_EQ(world.child<QListWidget>("AlbumsListBox")->count(), counts.captured(2).toInt());
    // Album 0 of the demo holds every library photo.
    EXPECT_EQ(form.browser().box().tileCount(), counts.captured(1).toInt());
    EXPECT_TRUE(world.child<QWidget>("RadioMid")->isEnabled());
    EXPECT_TRUE(world.child<QWidget>("RadioBMP")->isEnabled());

    QTest::mouseClick(world.child<QWidget>("RadioMid"), Qt::LeftButton);  // 120*160
    QTest::mouseClick(world.child<QWidget>("RadioBMP"), Qt::LeftButton);
    clickTile(form.browser().box(), 2);  // a photo the library keeps a full-resolution file of
    ASSERT_EQ(form.browser().selectedItems().size(), 1);
    QTemporaryDir out;
    world.ui->folderAnswer = out.path();
    QTest::mouseClick(world.child<QWidget>("ButtonCopy"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !form.isCopying(); }, 60000));
    EXPECT_EQ(form.statusText(), "Copy Finished");
    ASSERT_EQ(files(out.path()), QStringList{"2.bmp"});
    DemoOptions options;
    options.assetTable = true;
    const DemoDevice demo(options);  // the same bytes the command-line tool wrote
    const auto picture =
        demo.layout().locate(demo.layout().albums[0].imageIds[2], locatorModeForResolution(2) + 13);
    ASSERT_TRUE(picture);
    ASSERT_FALSE(picture->fullResolution);
    const QImage written(out.filePath("2.bmp"), "BMP");
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB888), picture->content);
    EXPECT_LE(written.width(), 160);
    EXPECT_LE(written.height(), 120);
}

// The window's own folder picker (the desktop's, not the test's answers): the folder browser with
// its title, status text and pre-selected folder; Cancel gives nothing.
TEST(FolderPicker, TheWindowPicksThroughTheFolderBrowser) {
    QTemporaryDir dir;
    QWidget window;
    window.show();
    bool seen = false;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            seen = true;
            EXPECT_EQ(dialog->windowTitle(), "Select Folder");
            EXPECT_EQ(dialog->labelText(QFileDialog::LookIn), "Plase select folder");
            EXPECT_EQ(dialog->fileMode(), QFileDialog::Directory);
            EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
            dialog->reject();
        }
    });
    DesktopInteraction desktop;
    EXPECT_EQ(desktop.chooseFolder(&window, "Select Folder", dir.path()), std::nullopt);
    EXPECT_TRUE(seen);
}

// Losing the device in the middle of a job: no report, the button back to "Copy", whole files only.
TEST(CopyOutLost, RemovingTheDeviceFolderEndsTheJobAtOnceAndSaysWhatWasCopied) {
    AppWorld world;
    world.makeDevice();
    // A Camera Roll of 106 photos from DCIM, so the job is still running when the device leaves.
    const QString device = world.device;
    QFile::remove(device + "/PhotoData/Photos.sqlite");
    const QString dcim = device + "/DCIM/100APPLE/";
    QList<QByteArray> originals;
    for (const QString& name : QDir(dcim).entryList({"*.JPG"}, QDir::Files))
        originals << readFile(dcim + name);
    for (int i = 0; i < 100; ++i) {
        const QString name = QStringLiteral("IMG_%1").arg(7 + i, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(QFile::copy(dcim + "IMG_0001.THM", dcim + name + ".THM"));
        ASSERT_TRUE(QFile::copy(dcim + "IMG_0001.JPG", dcim + name + ".JPG"));
    }
    TFormMain& form = world.openConnected();
    ASSERT_EQ(form.browser().box().tileCount(), 106);
    form.SelectAllClick();

    world.onStatus = [&](const QString& text) {
        if (text == "Copying 2 of 106 files.")
            QDir(device).removeRecursively();  // while the second photo is asked for
    };
    QTemporaryDir out;
    world.ui->folderAnswer = out.path();
    QTest::mouseClick(world.child<QWidget>("ButtonCopy"), Qt::LeftButton);
    ASSERT_TRUE(form.isCopying());
    ASSERT_TRUE(waitFor([&] { return !form.isCopying() && !world.ui->modals.isEmpty(); }, 60000));
    EXPECT_EQ(world.child<QWidget>("ButtonCopy")->property("Caption").toString(), "Copy");
    // The user is told how many were copied and that the rest were not.
    const QString summary = world.ui->modals.last().summary;
    EXPECT_TRUE(summary.startsWith("Copy stopped, the iPhone was disconnected:"))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QString("of 106 photos copied to %1;").arg(out.path())))
        << summary.toStdString();
    QDirIterator it(out.path(), QDir::Files | QDir::Hidden);
    int whole = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        EXPECT_TRUE(originals.contains(readFile(path))) << path.toStdString();
        ++whole;
    }
    EXPECT_GE(whole, 1);
    EXPECT_LT(whole, 106);
}

TEST(CopyOutLost, ClosingTheWindowDuringAJobStopsEverything) {
    AppWorld world;
    world.makeDevice();
    const QString dcim = world.device + "/DCIM/100APPLE/";
    QFile::remove(world.device + "/PhotoData/Photos.sqlite");
    for (int i = 0; i < 100; ++i) {
        const QString name = QStringLiteral("IMG_%1").arg(7 + i, 4, 10, QLatin1Char('0'));
        ASSERT_TRUE(QFile::copy(dcim + "IMG_0001.THM", dcim + name + ".THM"));
        ASSERT_TRUE(QFile::copy(dcim + "IMG_0001.JPG", dcim + name + ".JPG"));
    }
    TFormMain& form = world.openConnected();
    form.SelectAllClick();
    QTemporaryDir out;
    world.ui->folderAnswer = out.path();
    QTest::mouseClick(world.child<QWidget>("ButtonCopy"), Qt::LeftButton);
    // The title bar's close button refuses; the desktop's close (or SIGTERM) does not.
    QTest::mouseClick(world.child<QWidget>("XP_ButtonSmall3"), Qt::LeftButton);
    EXPECT_EQ(world.ui->messages, QStringList{"Please Stop the copy process at first"});
    EXPECT_TRUE(form.isVisible());
    ASSERT_TRUE(waitFor([&] { return !world.statuses.filter("Copying 3 of").isEmpty(); }));
    form.close();
    world.form.reset();  // the window goes with requests perhaps still on their way
    EXPECT_TRUE(world.connectorSockets().isEmpty());
    const QByteArray photo = readFile(dcim + "IMG_0001.JPG");
    QDirIterator it(out.path(), QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray bytes = readFile(path);
        EXPECT_TRUE(bytes == photo || bytes == readFile(dcim + QFileInfo(path).fileName().mid(8)))
            << path.toStdString();
    }
}

TEST_F(CopyOut, CopyIsOfferedOnlyWhenThereIsSomethingToCopy) {
    QWidget* button = widget("ButtonCopy");
    auto* copyItem = form().findChild<QAction*>("CopyOutPhoto");
    form().ClearSelectClick();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(copyItem->isEnabled());
    EXPECT_EQ(button->toolTip(), "Select the photos to copy first");
    // A click or the key does nothing: no folder is asked for.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(&form(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(world.ui->folderRequests.isEmpty());

    clickTile(box(), 0);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(copyItem->isEnabled());
    EXPECT_TRUE(button->toolTip().isEmpty());

    ASSERT_TRUE(QDir(world.device).removeRecursively());
    ASSERT_TRUE(waitFor([&] { return !form().isDeviceConnected(); }));
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->toolTip(), "Connect your iPhone to copy its photos");
}
