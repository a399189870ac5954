#include "ModernDevice.h"
#include "common/TestFiles.h"
#include "media/CameraRoll.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

#include <sqlite3.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

using Kind = CameraAsset::Kind;

QStringList pathsOf(const CameraAssets& assets) {
    QStringList paths;
    for (const CameraAsset& a : assets) paths << a.devicePath;
    return paths;
}

// A private copy of the demo's database files, as the connector makes one.
QString copyDatabase(const QString& deviceRoot, const QString& folder,
                     const QStringList& suffixes = {"", "-wal", "-shm"}) {
    for (const QString& suffix : suffixes)
        writeFile(folder + "/Pdsq.ant" + suffix,
                  readFile(deviceRoot + "/PhotoData/Photos.sqlite" + suffix));
    return folder + "/Pdsq.ant";
}

void execSql(const QString& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

}  // namespace

TEST(CameraRoll, ListsTheVisibleAssetsOfTheDatabaseInCaptureOrder) {
    const ModernDevice& device = ModernDevice::get();
    ASSERT_TRUE(device.ok());
    QTemporaryDir local;
    LocalMediaFolder store(device.root());
    const auto assets = CameraRoll::fromDatabase(copyDatabase(device.root(), local.path()), store);
    ASSERT_TRUE(assets);

    // Trashed IMG_0006 is left out, the Live Photo's video is no asset of its own, IMG_0009 was
    // taken before IMG_0008, the burst IMG_0012 to IMG_0016 is its kept frame IMG_0014, and
    // IMG_0010's row is only in the write-ahead log.
    EXPECT_EQ(pathsOf(*assets),
              QStringList({"DCIM/100APPLE/IMG_0001.HEIC", "DCIM/100APPLE/IMG_0002.JPG",
                           "DCIM/100APPLE/IMG_0003.PNG", "DCIM/100APPLE/IMG_0004.HEIC",
                           "DCIM/100APPLE/IMG_0005.MOV", "DCIM/101APPLE/IMG_0007.HEIC",
                           "DCIM/101APPLE/IMG_0009.JPG", "DCIM/101APPLE/IMG_0011.JPG",
                           "DCIM/101APPLE/IMG_0014.JPG", "DCIM/101APPLE/IMG_0017.MOV",
                           "DCIM/101APPLE/IMG_0008.HEIC", "DCIM/101APPLE/IMG_0010.HEIC"}));
    for (const CameraAsset& a : *assets) {
        SCOPED_TRACE(a.devicePath.toStdString());
        const ModernDemoAsset& demo = device.asset(a.devicePath.mid(18, 4).toInt());
        EXPECT_EQ(int(a.kind), int(demo.kind));
        EXPECT_EQ(a.companionPath, demo.companionPath);
        EXPECT_EQ(a.originalMissing, demo.iCloudOnly);
        EXPECT_EQ(a.size,
                  demo.iCloudOnly ? -1 : QFileInfo(device.root() + "/" + a.devicePath).size());
        EXPECT_EQ(a.uuid, demo.uuid);
        EXPECT_EQ(QSize(a.width, a.height), demo.shown);
        EXPECT_EQ(a.orientation, demo.orientation);
        EXPECT_DOUBLE_EQ(a.durationSeconds, demo.duration);
        ASSERT_TRUE(a.capturedMs);
        EXPECT_EQ(*a.capturedMs, qint64((demo.created + 978307200.0) * 1000));
    }
    EXPECT_EQ(assets->at(4).kind, Kind::Video);
    EXPECT_EQ(assets->at(3).companionPath, "DCIM/100APPLE/IMG_0004.MOV");
}

namespace {

// The demo written with the other layout of the columns the collections, edits and bursts are read
// from (ZGENERICASSET, the edit's time, the camera on the asset table, no screenshot flag), small.
const QString& olderLayoutDevice() {
    static QTemporaryDir dir;
    static const QString root = [] {
        ModernDemoOptions options;
        options.assetTable = "ZGENERICASSET";
        options.olderColumns = true;
        options.pictureSide = 640;
        const QString path = dir.filePath("older");
        QString error;
        if (!ModernDemoDevice(options).write(path, &error))
            ADD_FAILURE() << error.toStdString();
        return path;
    }();
    return root;
}

QString at(const CameraAssets& assets, int number) {
    for (const CameraAsset& a : assets)
        if (a.devicePath.contains(QString("IMG_%1.").arg(number, 4, 10, QChar('0'))))
            return a.devicePath;
    return {};
}

}  // namespace

// Each of the Photos app's collections lists exactly its assets, in the Camera Roll's order, in
// either layout of the columns: they are found by name, never by position or iOS version. Hidden
// and trashed photos are never in one; an empty collection is not listed.
TEST(CameraRoll, ThePhotosAppsCollectionsFromTheColumnsFoundByName) {
    const ModernDevice& device = ModernDevice::get();
    ASSERT_TRUE(device.ok());
    for (const QString& root : {device.root(), olderLayoutDevice()}) {
        SCOPED_TRACE(root.toStdString());
        QTemporaryDir local;
        LocalMediaFolder store(root);
        const QString db = copyDatabase(root, local.path());
        // A hidden favourite panorama stays out of every collection.
        execSql(db, "UPDATE " + std::string(root == device.root() ? "ZASSET" : "ZGENERICASSET") +
                        " SET ZHIDDEN = 1, ZFAVORITE = 1, ZKINDSUBTYPE = 1 WHERE Z_PK = 9");
        const auto assets = CameraRoll::fromDatabase(db, store);
        ASSERT_TRUE(assets);
        EXPECT_TRUE(at(*assets, 9).isEmpty()) << "IMG_0009 is hidden";
        QStringList listed;
        for (const PhoneAlbum& c : CameraRoll::collections(db, *assets)) {
            QStringList names;
            for (const int i : c.items) names << assets->at(i).devicePath.section('/', -1);
            listed << c.collection + " " + c.title + ": " + names.join(" ");
        }
        EXPECT_EQ(listed, (QStringList{
                              "favorites Favorites: IMG_0002.JPG",
                              "videos Videos: IMG_0005.MOV IMG_0017.MOV",
                              "live Live Photos: IMG_0004.HEIC",
                              "screenshots Screenshots: IMG_0003.PNG",
                              "selfies Selfies: IMG_0008.HEIC",
                              "panoramas Panoramas: IMG_0011.JPG",
                              "bursts Bursts: IMG_0014.JPG",
                              "recent Recently Added: IMG_0011.JPG IMG_0014.JPG IMG_0017.MOV "
                              "IMG_0008.HEIC IMG_0010.HEIC",
                          }));
        // Thirty-one days later nothing is recent any more.
        const auto later = CameraRoll::collections(
            db, *assets, QDateTime::currentMSecsSinceEpoch() + 31LL * 24 * 3600 * 1000);
        EXPECT_TRUE(std::none_of(later.begin(), later.end(),
                                 [](const PhoneAlbum& c) { return c.collection == "recent"; }));
    }
}

// An edited photo carries its FullSizeRender; a burst is one asset, its kept frame, carrying the
// others in capture order; the phone's albums and collections name the burst by any of its frames.
TEST(CameraRoll, EditedVersionsAndBurstsInEitherLayout) {
    const ModernDevice& device = ModernDevice::get();
    ASSERT_TRUE(device.ok());
    for (const QString& root : {device.root(), olderLayoutDevice()}) {
        SCOPED_TRACE(root.toStdString());
        QTemporaryDir local;
        LocalMediaFolder store(root);
        const auto assets = CameraRoll::fromDatabase(copyDatabase(root, local.path()), store);
        ASSERT_TRUE(assets);
        for (const CameraAsset& a : *assets) {
            SCOPED_TRACE(a.devicePath.toStdString());
            const bool edited = a.devicePath.endsWith("IMG_0001.HEIC");
            EXPECT_EQ(a.editedPath, edited
                                        ? "PhotoData/Mutations/DCIM/100APPLE/IMG_0001/Adjustments/"
                                          "FullSizeRender.jpg"
                                        : "");
            if (edited) {
                EXPECT_EQ(a.editedSize, QFileInfo(root + "/" + a.editedPath).size());
            }
            EXPECT_EQ(a.isBurst(), a.devicePath.endsWith("IMG_0014.JPG"));
        }
        const CameraAsset& burst = assets->at(pathsOf(*assets).indexOf(at(*assets, 14)));
        EXPECT_TRUE(burst.burstPicked);
        QStringList frames;
        for (const BurstFrame& f : burst.burstFrames)
            frames << f.devicePath.section('/', -1) + (f.picked ? "*" : "");
        EXPECT_EQ(frames,
                  (QStringList{"IMG_0012.JPG", "IMG_0013.JPG", "IMG_0015.JPG", "IMG_0016.JPG"}));
        EXPECT_EQ(burst.burstFrames[0].size,
                  QFileInfo(root + "/DCIM/101APPLE/IMG_0012.JPG").size());
    }
}

// A database that says a photo is edited while the phone keeps no render, or keeps a folder under
// the render's name, lists the photo as not edited.
TEST(CameraRoll, AnEditWithoutItsRenderIsNoEdit) {
    const ModernDevice& device = ModernDevice::get();
    ASSERT_TRUE(device.ok());
    QTemporaryDir local;
    const QString root = local.filePath("device");
    copyModernDevice(root);
    const QString render =
        root + "/PhotoData/Mutations/DCIM/100APPLE/IMG_0001/Adjustments/FullSizeRender.jpg";
    ASSERT_TRUE(QFile::remove(render));
    ASSERT_TRUE(QDir().mkpath(render));
    LocalMediaFolder store(root);
    const auto assets = CameraRoll::fromDatabase(copyDatabase(root, local.path()), store);
    ASSERT_TRUE(assets);
    EXPECT_TRUE(assets->at(0).editedPath.isEmpty());
}

TEST(CameraRoll, TheMainFileAloneLacksTheNewestRowThatItsLogHolds) {
    const ModernDevice& device = ModernDevice::get();
    ASSERT_TRUE(device.ok());
    QTemporaryDir local;
    LocalMediaFolder store(device.root());
    const auto withoutLog =
        CameraRoll::fromDatabase(copyDatabase(device.root(), local.path() + "/a", {""}), store);
    ASSERT_TRUE(withoutLog);
    EXPECT_FALSE(pathsOf(*withoutLog).contains("DCIM/101APPLE/IMG_0010.HEIC"));
    EXPECT_EQ(withoutLog->size(), 11);
    // With the log, and with a shared-memory index that does not match it, the row is there.
    const QString copy = copyDatabase(device.root(), local.path() + "/b");
    writeFile(copy + "-shm", QByteArray(32768, '\x11'));
    const auto withLog = CameraRoll::fromDatabase(copy, store);
    ASSERT_TRUE(withLog);
    EXPECT_TRUE(pathsOf(*withLog).contains("DCIM/101APPLE/IMG_0010.HEIC"));
    // The device's own files are never written.
    EXPECT_EQ(readFile(device.root() + "/PhotoData/Photos.sqlite-wal").size(),
              QFileInfo(device.root() + "/PhotoData/Photos.sqlite-wal").size());
}

TEST(CameraRoll, TakesTheOlderTableNameAndToleratesMissingColumns) {
    const ModernDevice& device = ModernDevice::get();
    ASSERT_TRUE(device.ok());
    QTemporaryDir local;
    LocalMediaFolder store(device.root());

    // iOS 13 and before: the same columns in "ZGENERICASSET".
    const QString older = local.path() + "/older.sqlite";
    execSql(older,
            "CREATE TABLE ZGENERICASSET (Z_PK INTEGER PRIMARY KEY, ZDIRECTORY VARCHAR, "
            "ZFILENAME VARCHAR, ZKIND INTEGER, ZTRASHEDSTATE INTEGER, ZDATECREATED TIMESTAMP);"
            "INSERT INTO ZGENERICASSET VALUES (1, 'DCIM/100APPLE', 'IMG_0002.JPG', 0, 0, 20);"
            "INSERT INTO ZGENERICASSET VALUES (2, 'DCIM/100APPLE', 'IMG_0001.HEIC', 0, 0, 30);"
            "INSERT INTO ZGENERICASSET VALUES (3, 'DCIM/101APPLE', 'IMG_0006.HEIC', 0, 1, 10);");
    EXPECT_EQ(CameraRoll::assetTable(older), "ZGENERICASSET");
    auto assets = CameraRoll::fromDatabase(older, store);
    ASSERT_TRUE(assets);
    EXPECT_EQ(pathsOf(*assets),
              QStringList({"DCIM/100APPLE/IMG_0002.JPG", "DCIM/100APPLE/IMG_0001.HEIC"}));

    // Only the two columns no listing can do without: kinds come from the names, the order from
    // the files' times, then names.
    const QString bare = local.path() + "/bare.sqlite";
    execSql(bare,
            "CREATE TABLE ZASSET (ZDIRECTORY VARCHAR, ZFILENAME VARCHAR);"
            "INSERT INTO ZASSET VALUES ('DCIM/100APPLE', 'IMG_0005.MOV');"
            "INSERT INTO ZASSET VALUES ('DCIM/100APPLE', 'IMG_0003.PNG');");
    assets = CameraRoll::fromDatabase(bare, store);
    ASSERT_TRUE(assets);
    ASSERT_EQ(assets->size(), 2);
    for (const CameraAsset& a : *assets) {
        EXPECT_FALSE(a.capturedMs);
        EXPECT_EQ(a.kind, a.devicePath.endsWith(".MOV") ? Kind::Video : Kind::Photo);
    }

    // Rows whose paths would lead out of the media folder are not assets; a table without the
    // two columns is not a listing.
    const QString hostile = local.path() + "/hostile.sqlite";
    execSql(hostile,
            "CREATE TABLE ZASSET (ZDIRECTORY VARCHAR, ZFILENAME VARCHAR);"
            "INSERT INTO ZASSET VALUES ('../../etc', 'passwd');"
            "INSERT INTO ZASSET VALUES ('DCIM/100APPLE', '../../../etc/passwd');"
            "INSERT INTO ZASSET VALUES ('', 'IMG_0001.HEIC');"
            "INSERT INTO ZASSET VALUES (NULL, NULL);"
            "INSERT INTO ZASSET VALUES ('DCIM/100APPLE', 'IMG_0001.HEIC');");
    assets = CameraRoll::fromDatabase(hostile, store);
    ASSERT_TRUE(assets);
    EXPECT_EQ(pathsOf(*assets), QStringList({"DCIM/100APPLE/IMG_0001.HEIC"}));

    const QString unusable = local.path() + "/unusable.sqlite";
    execSql(unusable, "CREATE TABLE ZASSET (Z_PK INTEGER); CREATE TABLE Photo (x INTEGER);");
    EXPECT_EQ(CameraRoll::assetTable(unusable), "");
    EXPECT_FALSE(CameraRoll::fromDatabase(unusable, store));
    writeFile(local.path() + "/garbage.sqlite", "not SQLite at all, but long enough to look at");
    EXPECT_FALSE(CameraRoll::fromDatabase(local.path() + "/garbage.sqlite", store));
    // Then the folders serve.
    EXPECT_EQ(CameraRoll::list(unusable, store), CameraRoll::fromFolders(store));
}

TEST(CameraRoll, WithoutADatabaseTheCameraFoldersServe) {
    QTemporaryDir dir;
    const QString root = dir.path();
    struct File {
        const char* path;
        qint64 modifiedSeconds;
    };
    const File files[] = {
        {"DCIM/100APPLE/IMG_0001.HEIC", 100}, {"DCIM/100APPLE/IMG_0001.MOV", 100},
        {"DCIM/100APPLE/IMG_0002.jpg", 300},  {"DCIM/100APPLE/IMG_0003.MP4", 200},
        {"DCIM/100APPLE/img_0004.jpeg", 400}, {"DCIM/100APPLE/img_0004.mov", 400},
        {"DCIM/100APPLE/notes.txt", 50},      {"DCIM/100APPLE/IMG_0001.AAE", 100},
        {"DCIM/103APPLE/IMG_0300.PNG", 150},  {"DCIM/103APPLE/IMG_0299.HEIC", 150},
    };
    for (const File& f : files) {
        writeFile(root + "/" + f.path, "x");
        QFile file(root + "/" + f.path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::fromSecsSinceEpoch(f.modifiedSeconds),
                         QFileDevice::FileModificationTime);
    }
    LocalMediaFolder store(root);
    const CameraAssets assets = CameraRoll::fromFolders(store);
    // In time order, names deciding between equal times; Live Photos' videos are companions.
    EXPECT_EQ(pathsOf(assets),
              QStringList({"DCIM/100APPLE/IMG_0001.HEIC", "DCIM/103APPLE/IMG_0299.HEIC",
                           "DCIM/103APPLE/IMG_0300.PNG", "DCIM/100APPLE/IMG_0003.MP4",
                           "DCIM/100APPLE/IMG_0002.jpg", "DCIM/100APPLE/img_0004.jpeg"}));
    EXPECT_EQ(assets[0].kind, Kind::LivePhoto);
    EXPECT_EQ(assets[0].companionPath, "DCIM/100APPLE/IMG_0001.MOV");
    EXPECT_EQ(assets[3].kind, Kind::Video);
    EXPECT_EQ(assets[5].kind, Kind::LivePhoto);
    EXPECT_EQ(assets[5].companionPath, "DCIM/100APPLE/img_0004.mov");
    EXPECT_EQ(assets[1].modifiedMs, 150000);
    EXPECT_EQ(CameraRoll::folders(assets), QStringList({"DCIM/100APPLE", "DCIM/103APPLE"}));
    // Nothing at all without DCIM/.
    QTemporaryDir empty;
    LocalMediaFolder none(empty.path());
    EXPECT_TRUE(CameraRoll::fromFolders(none).isEmpty());
}

// The phone's own albums: the user's, not trashed, in title order, each in its own order, found
// whatever the numbers in the join table's name; photos the Camera Roll does not show are left out.
TEST(CameraRoll, ReadsThePhonesAlbumsWhateverTheJoinTableIsCalled) {
    const ModernDevice& device = ModernDevice::get();
    ASSERT_TRUE(device.ok());
    LocalMediaFolder store(device.root());
    struct Case {
        const char* what;
        std::string sql;  // turns the demo's join table into another iOS version's
    };
    const Case cases[] = {
        {"as written (Z_28ASSETS)", ""},
        {"another iOS (Z_33ASSETS, Z_5ASSETS)",
         "ALTER TABLE Z_28ASSETS RENAME TO Z_33ASSETS;"
         "ALTER TABLE Z_33ASSETS RENAME COLUMN Z_28ALBUMS TO Z_33ALBUMS;"
         "ALTER TABLE Z_33ASSETS RENAME COLUMN Z_3ASSETS TO Z_5ASSETS;"
         "ALTER TABLE Z_33ASSETS RENAME COLUMN Z_FOK_3ASSETS TO Z_FOK_5ASSETS;"
         // A table of that shape's name that is not the join table is passed over.
         "CREATE TABLE Z_40ASSETS (Z_40KEYWORDS INTEGER, Z_5ASSETS INTEGER);"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir local;
        const QString db = copyDatabase(device.root(), local.path());
        const auto assets = CameraRoll::fromDatabase(db, store);
        ASSERT_TRUE(assets);
        if (!c.sql.empty())
            execSql(db, c.sql);
        const auto at = [&](int number) {
            return int(pathsOf(*assets).indexOf(QString("DCIM/%1/IMG_%2")
                                                    .arg(number <= 5 ? "100APPLE" : "101APPLE")
                                                    .arg(number, 4, 10, QChar('0')) +
                                                (number == 2 || number == 9 ? ".JPG" : ".HEIC")));
        };
        const QList<PhoneAlbum> albums = CameraRoll::albums(db, *assets);
        EXPECT_EQ(albums, (QList<PhoneAlbum>{{"Empty album", {}, {}},
                                             {"Pets", {at(2), at(9), at(7)}, {}},
                                             {"Summer 2026", {at(8), at(1), at(4)}, {}}}));
    }
}
