// The photo browser through the main window: the views the connector's data opens, the album
// list, the mouse and the keys.
#include "AppWorld.h"

#include "browser/PhotoBrowser.h"
#include "browser/SunScrollBox.h"
#include "iPhonecomponent/TiPhone.h"

#include <QApplication>
#include <QListWidget>
#include <QScrollBar>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

// The browser's selection as decimal grid indexes, in the order selected.
QStringList selectionOf(const PhotoBrowser& browser) {
    QStringList text;
    for (int index : browser.PhotoImagesSelectList()) text << QString::number(index);
    return text;
}

// Runs the event loop until the grid's load has ended.
bool settled(const PhotoBrowser& browser) {
    return waitFor([&] { return !browser.loading(); });
}

QStringList lines(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

// A device whose Camera Roll is its DCIM folder only, with `extra` more photos beside the six.
void dcimOnly(const QString& device, int extra) {
    QFile::remove(device + "/PhotoData/Photos.sqlite");
    const QString dcim = device + "/DCIM/100APPLE/";
    const QByteArray thm = readFile(dcim + "IMG_0001.THM");
    const QByteArray jpg = readFile(dcim + "IMG_0001.JPG");
    for (int i = 0; i < extra; ++i) {
        const QString name = QStringLiteral("IMG_%1").arg(7 + i, 4, 10, QLatin1Char('0'));
        writeFile(dcim + name + ".THM", thm);
        writeFile(dcim + name + ".JPG", jpg);
    }
}

TEST(Browse, TheFirstTickOpensTheCameraRollThenTheLibraryAndItsAlbums) {
    AppWorld world;
    world.makeDevice();
    TFormMain& form = world.openConnected();
    PhotoBrowser& browser = form.browser();
    TSunScrollBox& box = browser.box();
    auto* albums = world.child<QListWidget>("AlbumsListBox");

    // The file list, then one second later the Camera Roll from the photo database.
    const qsizetype connected = world.statuses.indexOf(AppWorld::connectedText);
    EXPECT_GE(connected, 0);
    EXPECT_GT(world.statuses.indexOf(AppWorld::cameraDone), connected);
    EXPECT_FALSE(browser.FIsShowlibrary());
    ASSERT_EQ(box.tileCount(), 6);
    EXPECT_EQ(box.tile(0)->PathIniPhone, "DCIM/100APPLE/IMG_0001.JPG");
    EXPECT_EQ(albums->count(), 0);

    QTest::mouseClick(world.child<QWidget>("Buttonlibrary"), Qt::LeftButton);
    ASSERT_TRUE(settled(browser));
    EXPECT_TRUE(browser.FIsShowlibrary());
    EXPECT_EQ(lines(albums), (QStringList{"Photo Library", QString::fromUtf8("Été à Zürich"),
                                          "Road Trip", QString::fromUtf8("東京の夜")}));
    EXPECT_EQ(albums->currentRow(), 0);
    EXPECT_EQ(box.tileCount(), 12);
    EXPECT_EQ(box.tile(8)->geometry().topLeft(), QPoint(6, 83));
    EXPECT_EQ(form.statusText(), "12 photos in album Photo Library");

    const QRect roadTrip = albums->visualItemRect(albums->item(2));
    QTest::mouseClick(albums->viewport(), Qt::LeftButton, {}, roadTrip.center());
    ASSERT_TRUE(settled(browser));
    EXPECT_EQ(box.tileCount(), 5);
    EXPECT_EQ(box.tile(0)->ImageID, 68);
    EXPECT_EQ(form.statusText(), "5 photos in album Road Trip");

    // A selection made in one view goes with it.
    clickTile(box, 1);
    EXPECT_EQ(selectionOf(browser), QStringList{"1"});
    QTest::mouseClick(world.child<QWidget>("Buttoncamera"), Qt::LeftButton);
    ASSERT_TRUE(settled(browser));
    EXPECT_FALSE(browser.FIsShowlibrary());
    EXPECT_EQ(box.tileCount(), 6);
    EXPECT_TRUE(selectionOf(browser).isEmpty());
    EXPECT_EQ(form.statusText(), AppWorld::cameraDone);
}

// The arrow keys in the album list load the album they reach, as a click does; the focus stays in
// the list so the next key moves on. A key that moves nothing loads nothing.
TEST(Browse, ArrowKeysInTheAlbumListLoadTheAlbumTheyReach) {
    AppWorld world;
    world.makeDevice();
    TFormMain& form = world.openConnected();
    PhotoBrowser& browser = form.browser();
    auto* albums = world.child<QListWidget>("AlbumsListBox");
    QTest::mouseClick(world.child<QWidget>("Buttonlibrary"), Qt::LeftButton);
    ASSERT_TRUE(settled(browser));
    ASSERT_EQ(albums->currentRow(), 0);
    albums->setFocus();

    struct Step {
        Qt::Key key;
        int row;
        QString status;
    };
    const Step steps[] = {
        {Qt::Key_Down, 1, QString::fromUtf8("photos in album Été à Zürich")},
        {Qt::Key_Down, 2, "5 photos in album Road Trip"},
        {Qt::Key_Up, 1, QString::fromUtf8("photos in album Été à Zürich")},
        {Qt::Key_Up, 0, "12 photos in album Photo Library"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.row);
        world.statuses.clear();
        QTest::keyClick(albums, step.key);
        ASSERT_TRUE(settled(browser));
        EXPECT_EQ(albums->currentRow(), step.row);
        EXPECT_TRUE(form.statusText().endsWith(step.status)) << form.statusText().toStdString();
        EXPECT_EQ(form.focusWidget(), albums);
    }
    // Already on the first line: nothing moves, nothing is loaded again.
    world.statuses.clear();
    QTest::keyClick(albums, Qt::Key_Up);
    ASSERT_TRUE(settled(browser));
    EXPECT_TRUE(world.statuses.isEmpty()) << world.statuses.join("|").toStdString();
    EXPECT_EQ(browser.box().tileCount(), 12);
}

TEST(Browse, TheUsualKeysSelectAndScroll) {
    AppWorld world;
    world.makeDevice();
    dcimOnly(world.device, 130);
    TFormMain& form = world.openConnected();
    TSunScrollBox& box = form.browser().box();
    ASSERT_EQ(box.tileCount(), 136);
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The keyboard starts on the grid; the window's keys reach it there as before the grid took
    // arrows and Space.
    ASSERT_EQ(QApplication::focusWidget(), &box);
    QWidget* const grid = &box;
    const auto selection = [&] { return selectionOf(form.browser()); };

    QTest::keyClick(grid, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(selection().size(), 136);
    QTest::keyClick(grid, Qt::Key_Escape);
    EXPECT_TRUE(selection().isEmpty());
    clickTile(box, 0);
    clickTile(box, 2);  // a click toggles its tile
    ASSERT_EQ(selection(), (QStringList{"0", "2"}));
    QTest::keyClick(grid, Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(selection().size(), 134);
    EXPECT_FALSE(selection().contains("0"));
    EXPECT_FALSE(selection().contains("2"));
    EXPECT_TRUE(box.tile(1)->Selected());
    EXPECT_FALSE(box.tile(2)->Selected());

    // Ctrl+C is Copy: it asks for the folder (cancelled here, so nothing starts).
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(world.ui->folderRequests.size(), 1);
    EXPECT_FALSE(form.isCopying());

    const QScrollBar* bar = box.verticalScrollBar();
    ASSERT_GT(bar->maximum(), bar->pageStep());
    EXPECT_EQ(box.scrollPosition(), 0);
    QTest::keyClick(grid, Qt::Key_PageDown);
    EXPECT_EQ(box.scrollPosition(), bar->pageStep());
    QTest::keyClick(grid, Qt::Key_End);
    EXPECT_EQ(box.scrollPosition(), bar->maximum());
    QTest::keyClick(grid, Qt::Key_PageUp);
    EXPECT_EQ(box.scrollPosition(), bar->maximum() - bar->pageStep());
    QTest::keyClick(grid, Qt::Key_Home);
    EXPECT_EQ(box.scrollPosition(), 0);

    // And the grid's own keys in the window: an arrow moves on from the tile clicked last, Space
    // selects the tile it reached.
    QTest::keyClick(grid, Qt::Key_Escape);
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(grid, Qt::Key_Space);
    EXPECT_EQ(selection(), QStringList{"3"});
    EXPECT_EQ(QApplication::focusWidget(), &box);
}

}  // namespace
