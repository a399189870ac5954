// The window's copy job as an import, on the modern demo device through the real connector: names
// and folders from the stored options, capture times kept, verified copies remembered, the copied
// marks and "Select New", a copy that reads back different counted as failed, and HEIC copied as
// JPEG.
#include "AppWorld.h"

#include "browser/PhotoBrowser.h"
#include "browser/SunScrollBox.h"
#include "common/SharedModernDevice.h"
#include "common/TestImages.h"
#include "connector/Fetcher.h"
#include "imports/ImportOptions.h"

#include <QAction>
#include <QDirIterator>
#include <QTimeZone>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

const QString kDone = "12 Photos in iPhone.";
const QString kICloud = "DCIM/101APPLE/IMG_0007.HEIC";

qint64 capturedMs(const ModernDemoAsset& a) {
    return qint64((a.created + 978307200.0) * 1000.0);
}

// The demo's assets a copy of everything takes: visible, with their original on the phone.
QList<ModernDemoAsset> copyable() {
    QList<ModernDemoAsset> assets;
    for (const ModernDemoAsset& a : modernDemo().assets())
        if (a.tile() && !a.iCloudOnly)
            assets << a;
    return assets;
}

// Every file below folder, by its path relative to it, with its modification time.
QMap<QString, qint64> filesBelow(const QString& folder) {
    QMap<QString, qint64> found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        found.insert(QDir(folder).relativeFilePath(path),
                     it.fileInfo().lastModified().toMSecsSinceEpoch());
    }
    return found;
}

enum class Source { Folder, Usb };

class Import : public ::testing::Test {
protected:
    void open(Source source = Source::Folder) {
        copyModernDevice(world.device);
        world.env.set("XDG_CACHE_HOME", world.root.path() + "/cache");
        if (source == Source::Usb)
            world.usePhone();
        world.open();
        ASSERT_TRUE(waitFor([&] { return world.statuses.contains(kDone); }, 60000))
            << world.statuses.join("|").toStdString();
        ASSERT_TRUE(waitFor([&] { return !form().browser().loading(); }));
    }

    TFormMain& form() { return *world.form; }
    TSunScrollBox& box() { return form().browser().box(); }
    int tileOf(const QString& devicePath) {
        for (int i = 0; i < box().tileCount(); ++i)
            if (box().tile(i)->PathIniPhone == devicePath)
                return i;
        return -1;
    }

    // Copies the selection (all photos when none is given) into folder, to the report.
    void copy(const QString& folder, const QStringList& devicePaths = {}) {
        form().ClearSelectClick();
        if (devicePaths.isEmpty())
            form().SelectAllClick();
        for (const QString& path : devicePaths) clickTile(box(), tileOf(path));
        const qsizetype reports = world.ui->modals.size();
        world.ui->folderAnswer = folder;
        form().CopyOutPhotoClick();
        ASSERT_TRUE(waitFor([&] { return world.ui->modals.size() > reports; }, 60000));
    }

    QList<int> selection() {
        QList<int> list = form().browser().PhotoImagesSelectList();
        std::sort(list.begin(), list.end());
        return list;
    }

    AppWorld world;
    QString totals;  // the report's totals line
};

TEST_F(Import, NamesFoldersAndCaptureTimesFollowTheStoredOptions) {
    open();
    world.ui->onModal = [&](QDialog& d) { totals = d.findChild<QLabel*>("LabelTotals")->text(); };
    const struct Case {
        const char* what;
        OutputNames names;
        OutputFolders folders;
    } cases[] = {
        {"as on the phone", OutputNames::AsOnPhone, OutputFolders::None},
        {"date and time in year folders", OutputNames::DateTime, OutputFolders::Year},
        {"date and time in month folders", OutputNames::DateTime, OutputFolders::YearMonth},
    };
    for (const Case& c : cases) {
        world.setting(ImportSettings::kNamesKey, int(c.names));
        world.setting(ImportSettings::kFoldersKey, int(c.folders));
        QTemporaryDir out;
        copy(out.path());
        QMap<QString, qint64> expected;
        for (const ModernDemoAsset& a : copyable()) {
            // Named in the time where it was taken, whatever this computer's time zone.
            const QDateTime taken = QDateTime::fromMSecsSinceEpoch(
                capturedMs(a), QTimeZone(ModernDemoDevice::kTimeZoneOffsetSeconds));
            const QString name = a.devicePath.section('/', -1);
            QString stem = c.names == OutputNames::DateTime ? taken.toString("yyyy-MM-dd HH.mm.ss")
                                                            : name.section('.', 0, 0);
            if (c.folders == OutputFolders::Year)
                stem = taken.toString("yyyy/") + stem;
            if (c.folders == OutputFolders::YearMonth)
                stem = taken.toString("yyyy-MM/") + stem;
            expected.insert(stem + "." + name.section('.', -1), capturedMs(a));
            // A Live Photo's video beside it, with the photo's time.
            if (!a.companionPath.isEmpty())
                expected.insert(stem + ".MOV", capturedMs(a));
        }
        EXPECT_EQ(filesBelow(out.path()), expected) << c.what;
        for (const ModernDemoAsset& a : copyable())
            if (c.names == OutputNames::AsOnPhone && a.companionPath.isEmpty()) {
                EXPECT_EQ(readFile(out.filePath(a.devicePath.section('/', -1))),
                          readFile(world.device + "/" + a.devicePath))
                    << a.devicePath.toStdString();
            }
        // The iCloud count is said once, in the totals.
        EXPECT_EQ(world.ui->modals.last().summary, "") << c.what;
        EXPECT_TRUE(totals.startsWith(QString("Photos copied: %1 (").arg(copyable().size())))
            << totals.toStdString();
        EXPECT_TRUE(totals.endsWith("Only in iCloud, not copied: 1.")) << totals.toStdString();
    }
}

class SelectNew : public Import, public ::testing::WithParamInterface<Source> {};

INSTANTIATE_TEST_SUITE_P(Sources, SelectNew, ::testing::Values(Source::Folder, Source::Usb),
                         [](const auto& info) {
                             return info.param == Source::Usb ? "Usb" : "Folder";
                         });

TEST_P(SelectNew, SelectsThePhotosNeverCopiedAndThoseWhoseCopyWasDeleted) {
    open(GetParam());
    auto* selectNew = world.child<QAction>("SelectNew");
    ASSERT_TRUE(selectNew);
    EXPECT_EQ(selectNew->text(), "Select New");
    EXPECT_EQ(selectNew->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    const int icloud = tileOf(kICloud);

    // Nothing copied yet: everything but the photo only iCloud holds.
    selectNew->trigger();
    QList<int> all;
    for (int i = 0; i < box().tileCount(); ++i)
        if (i != icloud)
            all << i;
    EXPECT_EQ(selection(), all);

    QTemporaryDir out;
    copy(out.path());
    for (int i = 0; i < box().tileCount(); ++i)
        EXPECT_EQ(box().tile(i)->Marks.copied, i != icloud) << i;
    // Nothing new: the status line says so.
    selectNew->trigger();
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_EQ(world.lastStatus(), "No new photos: all shown were copied before");

    // A copy deleted since no longer counts: its mark goes when the user comes back to the
    // window, and Select New takes it.
    const int deleted = tileOf("DCIM/100APPLE/IMG_0002.JPG");
    ASSERT_TRUE(QFile::remove(out.filePath("IMG_0002.JPG")));
    EXPECT_TRUE(box().tile(deleted)->Marks.copied);
    QEvent activation(QEvent::ActivationChange);
    QWidget& form = *world.form;
    form.activateWindow();
    QApplication::sendEvent(&form, &activation);
    if (form.isActiveWindow()) {
        EXPECT_FALSE(box().tile(deleted)->Marks.copied);
    }
    selectNew->trigger();
    EXPECT_FALSE(box().tile(deleted)->Marks.copied);
    EXPECT_EQ(selection(), QList<int>{deleted});
}

TEST_F(Import, ACopyThatReadsBackDifferentFailsAndIsNotRemembered) {
    // The connector changes each file on disk between its write and its read-back.
    world.env.set(Fetcher::kChangeAfterPlacingVariable, "1");
    open();
    const QStringList chosen = {"DCIM/100APPLE/IMG_0001.HEIC", "DCIM/100APPLE/IMG_0002.JPG"};
    QTemporaryDir out;
    copy(out.path(), chosen);
    EXPECT_EQ(world.ui->modals.last().summary, "2 of 2 photos could not be copied; see the log.");
    EXPECT_EQ(form().statusText(), "Copy Finished, 2 of 2 failed; see log");
    const QString log = world.logText();
    for (const QString& path : chosen) EXPECT_TRUE(log.contains(path)) << log.toStdString();
    EXPECT_TRUE(log.contains("read back from disk differs")) << log.toStdString();
    EXPECT_TRUE(filesBelow(out.path()).isEmpty());
    world.child<QAction>("SelectNew")->trigger();
    EXPECT_TRUE(selection().contains(tileOf(chosen[0])));
    EXPECT_TRUE(selection().contains(tileOf(chosen[1])));
}

// File > Options' choice for edited photos drives the window's copy as the command line's: the
// edit as the phone shows it, byte-identical to its FullSizeRender, beside the original or in its
// place; a burst's tile copies the frame kept, or every frame.
TEST_F(Import, EditedVersionsAndBurstFramesFollowTheStoredOptions) {
    open();
    const QString edited = "DCIM/100APPLE/IMG_0001.HEIC";
    const QString burst = "DCIM/101APPLE/IMG_0014.JPG";
    EXPECT_TRUE(box().tile(tileOf(edited))->Marks.edited);
    EXPECT_EQ(box().tile(tileOf(burst))->Marks.burstCount, 5);
    const QByteArray render =
        readFile(world.device +
                 "/PhotoData/Mutations/DCIM/100APPLE/IMG_0001/Adjustments/FullSizeRender.jpg");
    const struct Case {
        EditedVersions versions;
        bool allFrames;
        QStringList files;
    } cases[] = {
        {EditedVersions::Originals, false, {"IMG_0001.HEIC", "IMG_0014.JPG"}},
        {EditedVersions::AsSeen,
         true,
         {"IMG_0001.JPG", "IMG_0012.JPG", "IMG_0013.JPG", "IMG_0014.JPG", "IMG_0015.JPG",
          "IMG_0016.JPG"}},
        {EditedVersions::Both, false, {"IMG_0001 (edited).JPG", "IMG_0001.HEIC", "IMG_0014.JPG"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.versions));
        world.setting(ImportSettings::kVersionsKey, int(c.versions));
        world.setting(ImportSettings::kBurstKey, c.allFrames ? 1 : 0);
        QTemporaryDir out;
        copy(out.path(), {edited, burst});
        EXPECT_EQ(filesBelow(out.path()).keys(), c.files);
        for (const QString& name : c.files)
            EXPECT_EQ(
                readFile(out.filePath(name)),
                name.startsWith("IMG_0001") && name.endsWith(".JPG")
                    ? render
                    : readFile(world.device + "/DCIM/" +
                               (name.startsWith("IMG_0001") ? "100APPLE/" : "101APPLE/") + name))
                << name.toStdString();
    }
}

TEST_F(Import, HeicIsCopiedAsAFullSizeJpegAndVideosAsTheyAre) {
    open();
    world.setting(ImportSettings::kConvertKey, 1);
    const QString heic = "DCIM/100APPLE/IMG_0001.HEIC";
    const QString video = "DCIM/100APPLE/IMG_0005.MOV";
    QTemporaryDir out;
    copy(out.path(), {heic, video});
    const QMap<QString, qint64> files = filesBelow(out.path());
    EXPECT_EQ(files.keys(), (QStringList{"IMG_0001.JPG", "IMG_0005.MOV"}));
    const QByteArray jpeg = readFile(out.filePath("IMG_0001.JPG"));
    EXPECT_TRUE(jpeg.startsWith("\xFF\xD8\xFF"));
    const ModernDemoAsset* photo = nullptr;
    const ModernDemoAsset* film = nullptr;
    for (const ModernDemoAsset& a : modernDemo().assets()) {
        if (a.devicePath == heic)
            photo = &a;
        if (a.devicePath == video)
            film = &a;
    }
    ASSERT_TRUE(photo && film);
    const QImage written = QImage::fromData(jpeg, "JPEG");
    EXPECT_EQ(written.size(), photo->upright.size());
    EXPECT_LT(meanDifference(written, photo->upright), 8.0);
    EXPECT_EQ(files.value("IMG_0001.JPG"), capturedMs(*photo));
    EXPECT_EQ(readFile(out.filePath("IMG_0005.MOV")), readFile(world.device + "/" + video));
    // The JPEG counts as the photo's copy.
    world.child<QAction>("SelectNew")->trigger();
    EXPECT_FALSE(selection().contains(tileOf(heic)));
    EXPECT_FALSE(selection().contains(tileOf(video)));
}

}  // namespace
