// The Camera Roll of a phone of today through the main window and the real connector, on the
// modern demo device: a tile for every item of the connector's list, placeholders at once and the
// pictures as the connector makes them, the marks, what the selection hands to the copy job, and
// the tiles a second connection takes from the cache.
#include "AppWorld.h"

#include "app/PhotoPreview.h"
#include "app/PreviewWindow.h"
#include "browser/PhotoBrowser.h"
#include "browser/SunScrollBox.h"
#include "common/SharedModernDevice.h"
#include "common/TestImages.h"
#include "connector/ConnectorProcess.h"
#include "controls/XP_RadioBox.h"
#include "demo/DemoPainter.h"
#include "devicelink/CameraRollList.h"
#include "devicelink/LocalNames.h"
#include "media/ImageCodecs.h"
#include "session/ConnectorSession.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMap>
#include <QTransform>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

// The visible assets in the demo's capture order (IMG_0009 was taken before IMG_0008); trashed
// ones and the Live Photo's video are not items.
const QStringList kVisible = {
    "DCIM/100APPLE/IMG_0001.HEIC", "DCIM/100APPLE/IMG_0002.JPG",  "DCIM/100APPLE/IMG_0003.PNG",
    "DCIM/100APPLE/IMG_0004.HEIC", "DCIM/100APPLE/IMG_0005.MOV",  "DCIM/101APPLE/IMG_0007.HEIC",
    "DCIM/101APPLE/IMG_0009.JPG",  "DCIM/101APPLE/IMG_0011.JPG",  "DCIM/101APPLE/IMG_0014.JPG",
    "DCIM/101APPLE/IMG_0017.MOV",  "DCIM/101APPLE/IMG_0008.HEIC", "DCIM/101APPLE/IMG_0010.HEIC"};
const QString kEdited = "DCIM/100APPLE/IMG_0001.HEIC";
const QString kLive = "DCIM/100APPLE/IMG_0004.HEIC";
const QString kVideo = "DCIM/100APPLE/IMG_0005.MOV";
const QString kMovie = "DCIM/101APPLE/IMG_0017.MOV";  // no phone-made thumbnail
const QString kICloud = "DCIM/101APPLE/IMG_0007.HEIC";
const QString kSideways = "DCIM/100APPLE/IMG_0002.JPG";
const QString kBurst = "DCIM/101APPLE/IMG_0014.JPG";
const QString kDone = "12 Photos in iPhone.";

const ModernDemoAsset& demoAsset(const QString& path) {
    for (const ModernDemoAsset& a : modernDemo().assets())
        if (a.devicePath == path)
            return a;
    throw std::out_of_range("no such demo asset");
}

QStringList tilePaths(const TSunScrollBox& box) {
    QStringList paths;
    for (const TSunImage* t : box.tiles()) paths << t->PathIniPhone;
    return paths;
}

// Every tile whose item the connector can make a picture of has it (all but the iCloud-only
// one, which has no phone-made thumbnail).
bool allPicturesShown(const TSunScrollBox& box) {
    if (box.tileCount() != kVisible.size())
        return false;
    for (const TSunImage* t : box.tiles())
        if (t->PathIniPhone != kICloud && !t->hasPicture())
            return false;
    return true;
}

// Mean difference of a tile's picture to a picture scaled to its size.
double differenceTo(const QImage& picture, const QImage& source) {
    return meanDifference(
        picture, source.scaled(picture.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

QStringList lines(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

// The grid's load has ended and every tile whose item has a picture shows it.
bool albumShown(const PhotoBrowser& browser) {
    if (browser.loading() || browser.picturesPending())
        return false;
    for (const TSunImage* t : browser.box().tiles())
        if (t->PathIniPhone != kICloud && !t->hasPicture())
            return false;
    return true;
}

// The demo's albums as the Photo Library lists them: in title order, each in its own order, its
// trashed photo left out; the trashed album and the phone's own "Recents" are not there.
struct AlbumCase {
    QString title;
    QStringList paths;
};
// The Photos app's collections come first, each only with what it holds.
const AlbumCase kAlbums[] = {
    {"Favorites", {"DCIM/100APPLE/IMG_0002.JPG"}},
    {"Videos", {kVideo, kMovie}},
    {"Live Photos", {kLive}},
    {"Screenshots", {"DCIM/100APPLE/IMG_0003.PNG"}},
    {"Selfies", {"DCIM/101APPLE/IMG_0008.HEIC"}},
    {"Panoramas", {"DCIM/101APPLE/IMG_0011.JPG"}},
    {"Bursts", {kBurst}},
    {"Recently Added",
     {"DCIM/101APPLE/IMG_0011.JPG", kBurst, kMovie, "DCIM/101APPLE/IMG_0008.HEIC",
      "DCIM/101APPLE/IMG_0010.HEIC"}},
    {"Empty album", {}},
    {"Pets", {"DCIM/100APPLE/IMG_0002.JPG", "DCIM/101APPLE/IMG_0009.JPG", kICloud}},
    {"Summer 2026", {"DCIM/101APPLE/IMG_0008.HEIC", "DCIM/100APPLE/IMG_0001.HEIC", kLive}},
};
const QStringList kAlbumLines = {"All Photos",     "Favorites",   "Videos",    "Live Photos",
                                 "Screenshots",    "Selfies",     "Panoramas", "Bursts",
                                 "Recently Added", "Empty album", "Pets",      "Summer 2026"};
// The rows of the user's albums.
constexpr int kEmptyAlbumRow = 9;
constexpr int kPetsRow = 10;
constexpr int kSummerRow = 11;

enum class Source { Folder, Usb };

class ModernWindow : public ::testing::TestWithParam<Source> {
protected:
    void SetUp() override {
        copyModernDevice(world.device);
        // The connector's tile cache, private to the test.
        world.env.set("XDG_CACHE_HOME", world.root.path() + "/cache");
        if (GetParam() == Source::Usb) {
            const QString socket = world.root.path() + "/usbmuxd.sock";
            phone = std::make_unique<SimulatedIphone>(world.device, socket);
            ASSERT_TRUE(phone->isReady());
            world.env.set("LUMIDROP_DEVICE", "usb");
            world.env.set("USBMUXD_SOCKET_ADDRESS", "UNIX:" + socket);
        }
    }
    void TearDown() override {
        world.form.reset();
        phone.reset();
    }

    // Opens the window, its thumbnail replies recorded from the start, and waits for the Camera
    // Roll with every picture the connector makes.
    TFormMain& openAndFill() {
        world.form = std::make_unique<TFormMain>(world.places());
        TFormMain& form = *world.form;
        world.statuses.clear();
        replies.clear();
        QObject::connect(&form, &TFormMain::statusTextChanged, &form,
                         [this](const QString& text) { world.statuses << text; });
        QObject::connect(&form.session(), &ConnectorSession::thumbnailsReady, &form,
                         [this](const QList<IndexRange>& ranges) { replies << ranges; });
        form.show();
        EXPECT_TRUE(waitFor([&] { return world.statuses.contains(kDone); }, 60000))
            << world.statuses.join("|").toStdString();
        EXPECT_TRUE(waitFor([&] { return allPicturesShown(form.browser().box()); }, 60000));
        return form;
    }

    AppWorld world;
    std::unique_ptr<SimulatedIphone> phone;
    QList<QList<IndexRange>> replies;
};

INSTANTIATE_TEST_SUITE_P(Sources, ModernWindow, ::testing::Values(Source::Folder, Source::Usb),
                         [](const auto& info) {
                             return info.param == Source::Usb ? "Usb" : "Folder";
                         });

TEST_P(ModernWindow, ATileForEveryItemWithItsPictureAndMarks) {
    TFormMain& form = openAndFill();
    PhotoBrowser& browser = form.browser();
    TSunScrollBox& box = browser.box();

    // One tile per visible asset, in capture order: the row still only in the phone's log is
    // there, trashed ones and the Live Photo's video are not.
    EXPECT_EQ(tilePaths(box), kVisible);
    EXPECT_FALSE(browser.FIsShowlibrary());
    // Placeholders first, then progress as they are placed, then the count.
    EXPECT_GT(world.statuses.indexOf(kDone),
              world.statuses.indexOf("Reading iPhone photos " + QString::number(kVisible.size()) +
                                     "/" + QString::number(kVisible.size())));
    EXPECT_EQ(form.statusText(), kDone);
    // The connector renders these photos at other sizes: resolution and format can be chosen.
    for (const char* radio : {"RadioBMP", "RadioJpeg", "RadioHigh", "RadioLowest"})
        EXPECT_TRUE(world.child<TXP_RadioBox>(radio)->isEnabled()) << radio;

    const auto list = CameraRollList::fromJson(readFile(world.data + localnames::kCameraRollList));
    ASSERT_TRUE(list);
    for (int i = 0; i < box.tileCount(); ++i) {
        const TSunImage& tile = *box.tile(i);
        const ModernDemoAsset& demo = demoAsset(tile.PathIniPhone);
        SCOPED_TRACE(tile.PathIniPhone.toStdString());
        EXPECT_EQ(tile.Marks.livePhoto, tile.PathIniPhone == kLive);
        EXPECT_EQ(tile.Marks.video, tile.PathIniPhone == kVideo || tile.PathIniPhone == kMovie);
        EXPECT_EQ(tile.Marks.iCloudOnly, tile.PathIniPhone == kICloud);
        EXPECT_EQ(tile.Marks.edited, tile.PathIniPhone == kEdited);
        EXPECT_EQ(tile.Marks.burstCount, tile.PathIniPhone == kBurst ? 5 : 0);
        if (tile.PathIniPhone == kICloud) {
            EXPECT_FALSE(tile.hasPicture());  // nothing to make it from: a placeholder
            continue;
        }
        // The window shows the connector's tile, fitted into the grid's square.
        const QImage made =
            QImage::fromData(readFile(list->thumbnailFolder + list->thumbnailNames[i]));
        ASSERT_FALSE(made.isNull());
        const QImage& shown = tile.picture();
        EXPECT_EQ(shown.size(), made.size().scaled(tile.geometry().size(), Qt::KeepAspectRatio));
        EXPECT_LT(differenceTo(shown, made), 6.0);
        if (demo.realMovie) {
            // A video without a phone-made thumbnail: its own first frame.
            EXPECT_LT(differenceTo(shown, DemoPainter::draw(demo.number, QSize(320, 180),
                                                            DemoPhotoStyle::Camera)),
                      14.0);
            continue;
        }
        if (demo.upright.isNull())
            continue;  // the video: a film frame
        // Which is the phone's own thumbnail when it made one, else the file's, upright.
        const QImage source =
            demo.phoneThumbnail
                ? QImage::fromData(readFile(world.device + "/" + demo.phoneThumbnailPath()))
                : demo.upright;
        EXPECT_LT(differenceTo(shown, source), 12.0);
    }
    // The sideways photo is shown upright: turned once, not twice, not left as stored.
    const QImage& sideways = box.tile(kVisible.indexOf(kSideways))->picture();
    const QImage upright = demoAsset(kSideways).upright;
    EXPECT_LT(differenceTo(sideways, upright), 12.0);
    for (int angle : {90, 180, 270})
        EXPECT_GT(differenceTo(sideways, upright.transformed(QTransform().rotate(angle))), 20.0)
            << angle;

    // The hint: name, capture time, size and dimensions, kind, as plain text.
    const auto hint = [&](const QString& path) {
        return box.toolTipFor(*box.tile(kVisible.indexOf(path))).split('\n');
    };
    const QLocale locale;
    // In the time where the photo was taken, as its copy's name is.
    const auto taken = [&](const QString& path) {
        return "Taken " +
               locale.toString(QDateTime::fromMSecsSinceEpoch(
                                   qint64((demoAsset(path).created + 978307200.0) * 1000),
                                   Qt::OffsetFromUTC, ModernDemoDevice::kTimeZoneOffsetSeconds),
                               QLocale::ShortFormat);
    };
    const auto size = [&](const QString& path) {
        return locale.formattedDataSize(QFileInfo(world.device + "/" + path).size(), 1,
                                        QLocale::DataSizeTraditionalFormat);
    };
    EXPECT_EQ(hint(kLive), (QStringList{"IMG_0004.HEIC", taken(kLive),
                                        size(kLive) + ", 1344 x 1008", "Live Photo"}));
    EXPECT_EQ(hint(kVideo), (QStringList{"IMG_0005.MOV", taken(kVideo),
                                         size(kVideo) + ", 1344 x 756", "Video (0:05)"}));
    EXPECT_EQ(hint(kICloud), (QStringList{"IMG_0007.HEIC", taken(kICloud), "1344 x 1008",
                                          "Photo, only in iCloud"}));
    EXPECT_EQ(hint(kEdited),
              (QStringList{"IMG_0001.HEIC", taken(kEdited), size(kEdited) + ", 1344 x 1008",
                           "Photo, edited on the phone"}));
    EXPECT_EQ(hint(kBurst).last(), "Burst of 5 photos");
    EXPECT_EQ(hint(kSideways)[2], size(kSideways) + ", 1008 x 1344");
}

TEST_P(ModernWindow, TheSelectionCarriesWhatTheCopyNeeds) {
    TFormMain& form = openAndFill();
    PhotoBrowser& browser = form.browser();
    TSunScrollBox& box = browser.box();
    // A placeholder is selected like any tile.
    clickTile(box, kVisible.indexOf(kICloud));
    browser.SelectAllClick();
    const PhotoItems items = browser.selectedItems();
    ASSERT_EQ(items.size(), kVisible.size());
    EXPECT_EQ(items[0].gridIndex, kVisible.indexOf(kICloud));
    for (const PhotoItem& item : items) {
        SCOPED_TRACE(item.devicePath.toStdString());
        const ModernDemoAsset& demo = demoAsset(item.devicePath);
        EXPECT_EQ(item.devicePath, kVisible.value(item.gridIndex));
        EXPECT_EQ(item.kind, PhotoItem::Kind::CameraFile);
        EXPECT_EQ(item.companionPath, demo.companionPath);
        EXPECT_EQ(item.originalMissing, demo.iCloudOnly);
        EXPECT_EQ(item.video, demo.kind == ModernDemoAsset::Kind::Video);
        EXPECT_EQ(item.uuid, demo.uuid);
        EXPECT_EQ(item.capturedMs, qint64((demo.created + 978307200.0) * 1000.0));
        EXPECT_EQ(item.size,
                  demo.iCloudOnly ? -1 : QFileInfo(world.device + "/" + item.devicePath).size());
    }
}

// The preview: Enter on a tile shows its photo at screen size as the connector renders it from
// the original, upright; the arrows move to the next and previous photo, Space selects the photo
// shown, Escape closes. Asked while a copy runs, it comes between two of its photos and the copy
// copies everything.
TEST_P(ModernWindow, ThePreviewShowsThePhotoUprightMovesSelectsAndCloses) {
    TFormMain& form = openAndFill();
    PhotoBrowser& browser = form.browser();
    auto* preview = form.findChild<PhotoPreview*>();
    ASSERT_TRUE(preview);
    QList<QImage> pictures;
    QList<PreviewCaption> captions;
    QObject::connect(preview, &PhotoPreview::pictureReady, &form,
                     [&](const QImage& picture, const PreviewCaption& caption) {
                         pictures << picture;
                         captions << caption;
                     });
    // Enter in the grid, on the tile selected last.
    const int sideways = kVisible.indexOf(kSideways);
    clickTile(browser.box(), sideways);
    browser.box().setFocus();
    QTest::keyClick(&browser.box(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !pictures.isEmpty(); }, 30000));
    auto* window = form.findChild<PreviewWindow*>();
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    // The window shows the name of the photo it opened on, and that it is selected.
    EXPECT_EQ(window->findChild<QLabel*>("Name")->text(), "IMG_0002.JPG");
    EXPECT_TRUE(window->findChild<QLabel*>("Selected")->isVisibleTo(window));
    const QSize screen = form.screen()->size();
    const ModernDemoAsset& demo = demoAsset(kSideways);
    const QImage upright = demo.upright;
    ASSERT_EQ(pictures.last().size(),
              fitWithin(demo.shown, std::max(screen.width(), screen.height())));
    EXPECT_LT(differenceTo(pictures.last(), upright), 12.0);
    for (int angle : {90, 270})
        EXPECT_GT(differenceTo(pictures.last(), upright.transformed(QTransform().rotate(angle))),
                  20.0)
            << angle;
    EXPECT_EQ(captions.last().name, "IMG_0002.JPG");
    EXPECT_TRUE(captions.last().details.contains("1008 x 1344"))
        << captions.last().details.toStdString();
    EXPECT_TRUE(captions.last().details.contains("Camera: Apple iPhone 15"));

    // Space: the photo shown is unselected (it was selected by the click), then selected again.
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_FALSE(browser.isTileSelected(sideways));
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(browser.isTileSelected(sideways));
    // Right: the next photo (the PNG screenshot); Left: back.
    QTest::keyClick(window, Qt::Key_Right);
    ASSERT_TRUE(waitFor([&] { return pictures.size() == 2; }, 30000));
    EXPECT_EQ(captions.last().name, "IMG_0003.PNG");
    EXPECT_LT(differenceTo(pictures.last(), demoAsset("DCIM/100APPLE/IMG_0003.PNG").upright), 12.0);
    QTest::keyClick(window, Qt::Key_Left);
    ASSERT_TRUE(waitFor([&] { return pictures.size() == 3; }, 30000));
    EXPECT_EQ(captions.last().name, "IMG_0002.JPG");
    // A video shows its first frame.
    browser.openPreview(kVisible.indexOf(kMovie));
    ASSERT_TRUE(waitFor([&] { return pictures.size() == 4; }, 30000));
    EXPECT_LT(differenceTo(pictures.last(),
                           DemoPainter::draw(17, QSize(320, 180), DemoPhotoStyle::Camera)),
              14.0);
    QTest::keyClick(window, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !form.findChild<PreviewWindow*>(); }));
    EXPECT_FALSE(preview->isOpen());
    // The keyboard moved one tile on in the grid: Enter opens the tile it is on.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    browser.box().setFocus();
    QTest::keyClick(&browser.box(), Qt::Key_Right);
    QTest::keyClick(&browser.box(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return pictures.size() == 5; }, 30000));
    EXPECT_EQ(captions.last().name, "IMG_0003.PNG");
    QTest::keyClick(form.findChild<PreviewWindow*>(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return !form.findChild<PreviewWindow*>(); }));

    // While a copy of everything runs.
    browser.SelectAllClick();
    QTemporaryDir out;
    world.ui->folderAnswer = out.path();
    const qsizetype reports = world.ui->modals.size();
    form.CopyOutPhotoClick();
    browser.openPreview(kVisible.indexOf(kEdited));
    ASSERT_TRUE(waitFor([&] { return pictures.size() == 6; }, 30000));
    EXPECT_EQ(captions.last().name, "IMG_0001.HEIC");
    ASSERT_TRUE(waitFor([&] { return world.ui->modals.size() > reports; }, 60000));
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files).size(),
              12);  // 11 photos, a Live Photo's video
}

TEST_P(ModernWindow, ASecondConnectionShowsTheCachedTilesOnItsFirstReply) {
    openAndFill();
    world.form.reset();
    openAndFill();
    // Every tile came from the cache in the reply right after the file list; none was made anew.
    QList<int> cached;
    for (int i = 0; i < kVisible.size(); ++i)
        if (kVisible[i] != kICloud)
            cached << i;
    ASSERT_FALSE(replies.isEmpty());
    EXPECT_EQ(replies.first(), rangesOf(cached));
    EXPECT_EQ(replies.size(), 1);
}

// The Photo Library of a phone without a Photo Database: "All Photos", then the phone's own
// albums; a click on a line, or the arrow keys reaching it, shows exactly its photos with the
// pictures of the same Camera Roll items, and the selection names the album.
TEST_P(ModernWindow, ThePhonesAlbumsInThePhotoLibrary) {
    TFormMain& form = openAndFill();
    PhotoBrowser& browser = form.browser();
    TSunScrollBox& box = browser.box();
    QMap<QString, QImage> cameraRollPictures;
    for (const TSunImage* t : box.tiles()) cameraRollPictures[t->PathIniPhone] = t->picture();
    auto* albums = world.child<QListWidget>("AlbumsListBox");

    QTest::mouseClick(world.child<QWidget>("Buttonlibrary"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return albumShown(browser); }));
    EXPECT_TRUE(browser.FIsShowlibrary());
    EXPECT_EQ(lines(albums), kAlbumLines);
    EXPECT_EQ(albums->currentRow(), 0);
    EXPECT_EQ(tilePaths(box), kVisible);
    EXPECT_EQ(form.statusText(), "12 photos in album All Photos");
    // These are rendered by the connector like the Camera Roll's: resolution and format apply.
    EXPECT_TRUE(world.child<TXP_RadioBox>("RadioHigh")->isEnabled());

    // Shows line `row` and checks its tiles and what a copy of all of them takes.
    const auto checkAlbum = [&](int row) {
        const AlbumCase& album = kAlbums[row - 1];
        SCOPED_TRACE(album.title.toStdString());
        ASSERT_TRUE(waitFor([&] { return albumShown(browser); }));
        EXPECT_EQ(albums->currentRow(), row);
        EXPECT_EQ(tilePaths(box), album.paths);
        EXPECT_EQ(form.statusText(),
                  QString("%1 photos in album %2").arg(album.paths.size()).arg(album.title));
        for (const TSunImage* t : box.tiles()) {
            EXPECT_EQ(t->Marks.livePhoto, t->PathIniPhone == kLive);
            EXPECT_EQ(t->Marks.iCloudOnly, t->PathIniPhone == kICloud);
            if (t->PathIniPhone != kICloud) {
                EXPECT_EQ(t->picture(), cameraRollPictures.value(t->PathIniPhone));
            }
        }
        browser.SelectAllClick();
        const PhotoItems items = browser.selectedItems();
        ASSERT_EQ(items.size(), album.paths.size());
        for (const PhotoItem& item : items) {
            const ModernDemoAsset& demo = demoAsset(item.devicePath);
            EXPECT_EQ(item.devicePath, album.paths.value(item.gridIndex));
            EXPECT_EQ(item.album, album.title);
            EXPECT_EQ(item.kind, PhotoItem::Kind::CameraFile);
            EXPECT_EQ(item.companionPath, demo.companionPath);
            EXPECT_EQ(item.originalMissing, demo.iCloudOnly);
            EXPECT_EQ(item.uuid, demo.uuid);
            EXPECT_EQ(item.capturedMs, qint64((demo.created + 978307200.0) * 1000.0));
        }
    };
    for (const int row : {kSummerRow, kEmptyAlbumRow, kPetsRow, 1, 2, 7, 8}) {
        QTest::mouseClick(albums->viewport(), Qt::LeftButton, {},
                          albums->visualItemRect(albums->item(row)).center());
        checkAlbum(row);
    }
    QTest::mouseClick(albums->viewport(), Qt::LeftButton, {},
                      albums->visualItemRect(albums->item(kPetsRow)).center());
    checkAlbum(kPetsRow);
    // The keys: from "Pets" up to the empty album, down to "Pets" and "Summer 2026", then up
    // through every collection to "All Photos".
    albums->setFocus();
    QTest::keyClick(albums, Qt::Key_Up);
    checkAlbum(kEmptyAlbumRow);
    QTest::keyClick(albums, Qt::Key_Down);
    checkAlbum(kPetsRow);
    QTest::keyClick(albums, Qt::Key_Down);
    checkAlbum(kSummerRow);
    EXPECT_EQ(form.focusWidget(), albums);
    for (int row = kSummerRow - 1; row >= 1; --row) {
        QTest::keyClick(albums, Qt::Key_Up);
        checkAlbum(row);
    }
    QTest::keyClick(albums, Qt::Key_Up);
    ASSERT_TRUE(waitFor([&] { return albumShown(browser); }));
    EXPECT_EQ(albums->currentRow(), 0);
    EXPECT_EQ(tilePaths(box), kVisible);
    browser.SelectAllClick();
    ASSERT_EQ(browser.selectedItems().size(), kVisible.size());
    EXPECT_EQ(browser.selectedItems().first().album, "");

    // Back to the Camera Roll: no album lines, every item again.
    QTest::mouseClick(world.child<QWidget>("Buttoncamera"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return albumShown(browser); }));
    EXPECT_EQ(albums->count(), 0);
    EXPECT_EQ(tilePaths(box), kVisible);
}

// A phone whose join table of albums and assets has other numbers (another iOS version) shows the
// same albums.
TEST(ModernWindowAlbums, AJoinTableOfAnotherNumberGivesTheSameAlbums) {
    AppWorld world;
    world.env.set("XDG_CACHE_HOME", world.root.path() + "/cache");
    ModernDemoOptions options;
    options.albumEntity = 31;
    options.assetEntity = 4;
    options.pictureSide = 640;
    QString error;
    ASSERT_TRUE(ModernDemoDevice(options).write(world.device, &error)) << error.toStdString();
    world.form = std::make_unique<TFormMain>(world.places());
    TFormMain& form = *world.form;
    form.show();
    PhotoBrowser& browser = form.browser();
    ASSERT_TRUE(waitFor([&] { return browser.box().tileCount() == kVisible.size(); }, 60000));
    QTest::mouseClick(world.child<QWidget>("Buttonlibrary"), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !browser.loading(); }));
    auto* albums = world.child<QListWidget>("AlbumsListBox");
    EXPECT_EQ(lines(albums), kAlbumLines);
    QTest::mouseClick(albums->viewport(), Qt::LeftButton, {},
                      albums->visualItemRect(albums->item(kPetsRow)).center());
    ASSERT_TRUE(waitFor([&] { return !browser.loading(); }));
    EXPECT_EQ(tilePaths(browser.box()), kAlbums[kPetsRow - 1].paths);
    world.form.reset();
}

}  // namespace
