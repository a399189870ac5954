/*
 * Builds a demo device in memory and checks it: DemoDevice turns DemoOptions into a set of files
 * plus a DemoLayout that lists albums, images, their thumbnail containers and camera photos, and
 * write() places the files under a root folder. device() builds one device for each of two option
 * sets, once, and every test shares them; WrittenDevice writes one copy into a temporary folder
 * for each test that needs files on disk. The files are then read back on their own terms: the
 * Photo Database by walking its lengths with LeReader, the thumbnail files by unpacking RGB565
 * pixels, the sqlite tables through query(), and, when libgpod is built in, through libgpod. Each
 * result is compared with the layout.
 */
#include "common/TestFiles.h"
#include "demo/DemoDevice.h"
#include "demo/Rgb565Writer.h"
#include "platform/LeReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#ifdef LUMIDROP_HAVE_LIBGPOD
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gpod/itdb.h>
#endif

using namespace lumidrop;
using lumidrop::test::readFile;

namespace {

// One generated device per option set, shared by the tests (drawing takes a moment).
const DemoDevice& device(bool assetTable = false) {
    // Function-local statics are built on first use and kept for the whole run, so each option set
    // is drawn once; tests only ever see them through const references.
    static const DemoDevice photo(DemoOptions{false, true, true});
    static const DemoDevice asset(DemoOptions{true, true, false});
    return assetTable ? asset : photo;
}

// Owns the temporary folder, so the written files go when the struct is destroyed; root names a
// subfolder that write() itself has to create. A failed write is recorded as a test failure, but
// the object is still built.
struct WrittenDevice {
    QTemporaryDir tmp;
    QString root;
    explicit WrittenDevice(const DemoDevice& d) : root(tmp.path() + QStringLiteral("/device")) {
        QString error;
        EXPECT_TRUE(d.write(root, &error)) << error.toStdString();
    }
    QString path(const QString& rel) const { return root + QLatin1Char('/') + rel; }
};

// Query result rows as text, for comparing whole tables.
QList<QStringList> query(const QString& dbPath, const char* sql) {
    QList<QStringList> rows;
    sqlite3* db = nullptr;
    // Opened read-only so that checks never alter the database; a failed open or prepare yields an
    // empty list, the same as a query with no rows.
    if (sqlite3_open_v2(QFile::encodeName(dbPath).constData(), &db, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, so it is closed on this path as
        // well.
        sqlite3_close(db);
        return rows;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
        while (sqlite3_step(s) == SQLITE_ROW) {
            QStringList row;
            for (int c = 0; c < sqlite3_column_count(s); ++c)
                row << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
            rows << row;
        }
    }
    // sqlite3_finalize accepts the null statement left by a failed prepare, so one cleanup serves
    // both paths.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

// Decodes `side` x `side` pixels of rows of `rowPixels` starting at `base`.
QImage decode(const QByteArray& file, qsizetype base, int width, int height, int rowPixels,
              int vpad = 0, int hpad = 0) {
    // Pixel (x, y) is the little-endian u16 at base + ((y + vpad) * rowPixels + x + hpad) * 2, so
    // the paddings skip the border rows and columns; e.g. rowPixels 160, vpad 0 and hpad 1 put
    // pixel (0, 0) at base + 2.
    LeReader in(file);
    QImage out(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            out.setPixel(
                x, y,
                Rgb565::unpack(in.u16(base + (qsizetype(y + vpad) * rowPixels + x + hpad) * 2)));
    EXPECT_TRUE(in.ok());
    return out;
}

}  // namespace

TEST(DemoDevice, DrawsNumberedDistinctPhotosOfBothOrientations) {
    const DemoLayout& layout = device().layout();
    ASSERT_GE(layout.images.size(), 10);
    bool portrait = false, landscape = false;
    QSet<QRgb> colours;
    for (const DemoImage& image : layout.images) {
        // Each image is looked up in mode 17; positive horizontal padding counts as portrait and
        // no padding at all as landscape, while the middle pixel two rows down must differ from
        // one picture to the next.
        const auto large = layout.locate(image.id, 17);
        ASSERT_TRUE(large);
        portrait |= large->horizontalPadding > 0;
        landscape |= large->horizontalPadding == 0 && large->verticalPadding == 0;
        // The white corner square marks the picture's top-left corner.
        EXPECT_EQ(large->content.pixel(0, 0), qRgb(248, 252, 248));
        colours.insert(large->content.pixel(large->content.width() / 2, 2));
    }
    EXPECT_TRUE(portrait && landscape);
    EXPECT_EQ(colours.size(), layout.images.size()) << "every photo has its own colour";
}

#ifdef LUMIDROP_HAVE_LIBGPOD
// libgpod, an independent reader, sees our albums, names and image IDs and, told
// that the device is an iPhone, finds our four thumbnail kinds as iPhone pictures.
TEST(DemoDevice, PhotoDatabaseParsesWithLibgpod) {
    WrittenDevice written(device());
    // The SysInfo model string tells libgpod which device to assume, and so which thumbnail
    // formats to expect; it is written only into this test's copy.
    ASSERT_TRUE(QDir().mkpath(written.path("iPod_Control/Device")));
    QFile sysinfo(written.path("iPod_Control/Device/SysInfo"));
    ASSERT_TRUE(sysinfo.open(QIODevice::WriteOnly));
    sysinfo.write("ModelNumStr: xA501\n");
    sysinfo.close();

    // libgpod warns about the full-resolution locators, which it does not know.
    const guint handler = g_log_set_handler(
        nullptr, G_LOG_LEVEL_WARNING, [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {},
        nullptr);
    GError* error = nullptr;
    Itdb_PhotoDB* db = itdb_photodb_parse(QFile::encodeName(written.root).constData(), &error);
    // The silencing handler covers only the parse and is removed before any assertion, so warnings
    // from anything else still show.
    g_log_remove_handler(nullptr, handler);
    ASSERT_NE(db, nullptr) << (error ? error->message : "");
    const DemoLayout& layout = device().layout();

    QList<std::uint32_t> ids;
    int index = 0;
    // Photos are expected in the layout's image order; the id list compared after the loop checks
    // that.
    for (GList* p = db->photos; p; p = p->next, ++index) {
        auto* artwork = static_cast<Itdb_Artwork*>(p->data);
        ids << artwork->id;
        ASSERT_NE(artwork->thumbnail, nullptr);
        GList* pixbufs = itdb_thumb_to_pixbufs(db->device, artwork->thumbnail);
        EXPECT_EQ(g_list_length(pixbufs), 4u) << artwork->id;
        // Geometry only: libgpod takes the iPhone's pixels for 5:5:5, the device's are 5:6:5.
        const auto large = layout.locate(artwork->id, 17);
        // Sizes are compared only for unpadded images, whose four pixbufs have the full format
        // sizes.
        if (large && large->horizontalPadding == 0 && large->verticalPadding == 0) {
            QSet<QSize> sizes;
            for (GList* q = pixbufs; q; q = q->next) {
                auto* pixbuf = static_cast<GdkPixbuf*>(q->data);
                sizes.insert(QSize(gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf)));
            }
            EXPECT_EQ(sizes, (QSet<QSize>{{55, 55}, {160, 120}, {76, 76}, {640, 480}}))
                << artwork->id;
        }
        // Frees the list and drops the reference held for each pixbuf.
        g_list_free_full(pixbufs, g_object_unref);
    }
    QList<std::uint32_t> expectedIds;
    for (const DemoImage& image : layout.images) expectedIds << image.id;
    EXPECT_EQ(ids, expectedIds);

    ASSERT_EQ(g_list_length(db->photoalbums), guint(layout.albums.size()));
    int a = 0;
    // The first album is expected to be of one type and all later ones of another, with members in
    // layout order; a null member would be an album entry with no image record.
    for (GList* l = db->photoalbums; l; l = l->next, ++a) {
        auto* album = static_cast<Itdb_PhotoAlbum*>(l->data);
        EXPECT_EQ(QString::fromUtf8(album->name), layout.albums[a].name);
        EXPECT_EQ(album->album_type, a == 0 ? 1 : 2);
        QList<std::uint32_t> members;
        for (GList* m = album->members; m; m = m->next) {
            ASSERT_NE(m->data, nullptr) << "album member without an image record";
            members << static_cast<Itdb_Artwork*>(m->data)->id;
        }
        EXPECT_EQ(members, layout.albums[a].imageIds);
    }
    itdb_photodb_free(db);
}
#endif

// Walks the Photo Database by header and total lengths only, the way the
// application's reader does, and finds every located picture where the layout says.
TEST(DemoDevice, PhotoDatabaseHoldsTheDescribedRecords) {
    const DemoLayout& layout = device().layout();
    const QByteArray file = device().files().value(QString::fromLatin1(kDemoPhotoDatabase));
    LeReader in(file);
    // The header's u32 at 4 is its own length and the one at 8 the file's length; each of the
    // three sections has its type at +12 and its total length at +8, so adding up the lengths has
    // to land exactly on the file's end.
    EXPECT_EQ(in.u32(8), std::uint32_t(file.size()));
    // Indexed by section type 1 to 3; entry 0 stays unused.
    std::uint64_t sectionPos[4] = {};
    std::uint64_t pos = in.u32(4);
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t type = in.u32(pos + 12);
        ASSERT_TRUE(type >= 1 && type <= 3);
        sectionPos[type] = pos;
        pos += in.u32(pos + 8);
    }
    EXPECT_EQ(pos, std::uint64_t(file.size()));

    // A string object's body follows its header length (u32 at +4); the body holds the byte count
    // at 0 and the characters from +12, and UTF-16 halves the count into code units.
    const auto text = [&](std::uint64_t object, bool utf16) {
        const std::uint64_t body = object + in.u32(object + 4);
        const QByteArrayView bytes = in.bytes(body + 12, in.u32(body));
        return utf16 ? QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data()),
                                          bytes.size() / 2)
                     : QString::fromUtf8(bytes);
    };

    // Albums: name object first, items right after it.
    const std::uint64_t albumList = sectionPos[2] + in.u32(sectionPos[2] + 4);
    ASSERT_EQ(in.u32(albumList + 8), std::uint32_t(layout.albums.size()));
    std::uint64_t album = albumList + in.u32(albumList + 4);
    for (const DemoAlbum& expected : layout.albums) {
        const std::uint64_t name = album + in.u32(album + 4);
        EXPECT_EQ(text(name, false), expected.name);
        QList<std::uint32_t> ids;
        // Items follow the name object's total length; the album's item count is at +16 and each
        // item's image id at +16 within the item.
        std::uint64_t item = name + in.u32(name + 8);
        for (std::uint32_t k = 0; k < in.u32(album + 16); ++k, item += in.u32(item + 8))
            ids << in.u32(item + 16);
        EXPECT_EQ(ids, expected.imageIds);
        album += in.u32(album + 8);
    }

    // Images: each container's locator and file name as described, in order.
    const std::uint64_t imageList = sectionPos[1] + in.u32(sectionPos[1] + 4);
    ASSERT_EQ(in.u32(imageList + 8), std::uint32_t(layout.images.size()));
    // Each image record has its id at +16 and its container count at +12, and its first container
    // follows its header; a container's type is at +12 and its locator follows the container's
    // header.
    std::uint64_t record = imageList + in.u32(imageList + 4);
    for (const DemoImage& image : layout.images) {
        EXPECT_EQ(in.u32(record + 16), image.id);
        ASSERT_EQ(in.u32(record + 12), std::uint32_t(image.containers.size()));
        std::uint64_t c = record + in.u32(record + 4);
        for (const DemoPicture& picture : image.containers) {
            EXPECT_EQ(in.u32(c + 12), picture.containerType);  // the whole 32-bit value
            const std::uint64_t locator = c + in.u32(c + 4);
            // The locator holds the offset at +20, the size at +24, the paddings at +28 and +30,
            // the full-resolution flag at +44, and a UTF-16 path with ':' for '/' and no /Photos
            // prefix, e.g. ':Thumbs:F3004_1.ithmb' stands for '/Photos/Thumbs/F3004_1.ithmb'.
            EXPECT_EQ(in.u32(locator + 20), picture.offset);
            EXPECT_EQ(in.u32(locator + 24), picture.size);
            EXPECT_EQ(in.u16(locator + 28), picture.verticalPadding);
            EXPECT_EQ(in.u16(locator + 30), picture.horizontalPadding);
            EXPECT_EQ(in.u16(locator + 44), picture.fullResolution ? 1 : 0);
            QString path = text(locator + in.u32(locator + 4), true);
            EXPECT_EQ(QStringLiteral("/Photos") + path.replace(QLatin1Char(':'), QLatin1Char('/')),
                      picture.devicePath);
            c += in.u32(c + 8);
        }
        record += in.u32(record + 8);
    }
    EXPECT_TRUE(in.ok());
}

// The located expectations cover the cases a reader must get right.
TEST(DemoDevice, LayoutHasFullResolutionInBothOrdersAndASkippedContainer) {
    const DemoLayout& layout = device().layout();
    // Counts the cases a reader must handle: a full-resolution pick in kDemoFullResolutionMode, an
    // image that has a type-2 full-resolution container yet gets another picture, and an image
    // whose first container has type 5.
    int fullResChosen = 0, largeChosenOverFullRes = 0, skipped = 0;
    bool nonAsciiAlbum = false;
    for (const DemoAlbum& album : layout.albums) {
        for (QChar c : album.name) nonAsciiAlbum |= c.unicode() > 127;
    }
    for (const DemoImage& image : layout.images) {
        const bool hasFullRes = std::any_of(
            image.containers.begin(), image.containers.end(),
            [](const DemoPicture& p) { return p.fullResolution && p.containerType == 2; });
        skipped += image.containers.first().containerType == 5;
        const auto chosen = layout.locate(image.id, kDemoFullResolutionMode);
        ASSERT_TRUE(chosen);
        if (chosen->fullResolution) {
            ++fullResChosen;
            EXPECT_TRUE(chosen->devicePath.startsWith(QLatin1String("/Photos/Full Resolution/")));
        } else if (hasFullRes) {
            ++largeChosenOverFullRes;
        }
        // Every image must also be locatable in each of the modes 14 to 17.
        for (int mode : {14, 15, 16, 17}) EXPECT_TRUE(layout.locate(image.id, mode)) << mode;
    }
    EXPECT_GE(fullResChosen, 1);
    EXPECT_GE(largeChosenOverFullRes, 1);
    EXPECT_GE(skipped, 1);
    EXPECT_GE(layout.albums.size(), 3);
    EXPECT_EQ(layout.albums.first().imageIds.size(), layout.images.size());
    EXPECT_TRUE(nonAsciiAlbum);
}

// Every thumbnail file holds the described pictures at their offsets, with their
// paddings black, and full-resolution files are the JPEGs the locators size.
TEST(DemoDevice, ThumbnailFilesHoldThePicturesWhereTheLocatorsPoint) {
    WrittenDevice written(device());
    // Each thumbnail file's size is a whole multiple of a fixed block, e.g. F3004_1.ithmb must be
    // 12 * 8192 = 98304 bytes.
    const QList<std::pair<QString, qsizetype>> sizes{
        {"Photos/Thumbs/F3004_1.ithmb", 12 * 8192},
        {"Photos/Thumbs/F3009_1.ithmb", 12 * 38400},
        {"Photos/Thumbs/F3011_1.ithmb", 12 * 12640},
        {"Photos/Thumbs/F3008_1.ithmb", 12 * 614400},
        {"PhotoData/Thumbnails/158x158.ithmb", 6 * 50588},
        {"PhotoData/Thumbnails/120x120.ithmb", 6 * 28828},
    };
    for (const auto& [rel, size] : sizes)
        EXPECT_EQ(QFileInfo(written.path(rel)).size(), size) << rel.toStdString();

    QMap<QString, QByteArray> cache;
    // Reads each file once and reuses it for every picture stored in it.
    const auto fileOf = [&](const DemoPicture& p) -> const QByteArray& {
        if (!cache.contains(p.relativePath()))
            cache[p.relativePath()] = readFile(written.path(p.relativePath()));
        return cache[p.relativePath()];
    };
    for (const DemoImage& image : device().layout().images) {
        for (const DemoPicture& p : image.containers) {
            const QByteArray& file = fileOf(p);
            // A formatId of 0 is checked as a whole JPEG file: the file is exactly the locator's
            // size and begins with the JPEG start bytes.
            if (p.formatId == 0) {
                EXPECT_EQ(file.size(), qsizetype(p.size)) << p.devicePath.toStdString();
                EXPECT_TRUE(file.startsWith("\xFF\xD8\xFF"));
                continue;
            }
            ASSERT_LE(qsizetype(p.offset + p.size), file.size());
            // Pixels per stored row come from the byte size: size / 2 bytes per pixel / rows,
            // where format 3011 is taken as 79 rows and others use height; e.g. 38400 bytes over
            // 120 rows gives 160.
            const int rowPixels = int(p.size / 2 / (p.formatId == 3011 ? 79 : p.height));
            EXPECT_EQ(decode(file, p.offset, p.content.width(), p.content.height(), rowPixels,
                             p.verticalPadding, p.horizontalPadding),
                      p.content)
                << image.id << " " << p.formatId;
            // The pixel just before the content on the first row, at offset + 2 * (hpad - 1), must
            // be 0; likewise the first pixel of the last padded row, at offset + 2 * width * (vpad
            // - 1).
            if (p.horizontalPadding > 0) {
                EXPECT_EQ(LeReader(file).u16(p.offset + 2 * (p.horizontalPadding - 1)), 0);
            }
            if (p.verticalPadding > 0) {
                EXPECT_EQ(LeReader(file).u16(p.offset + 2 * p.width * (p.verticalPadding - 1)), 0);
            }
        }
    }
}

TEST(DemoDevice, PhotoTableAndCameraFilesByDefault) {
    WrittenDevice written(device());
    const QString db = written.path(QString::fromLatin1(kDemoPhotosSqlite));
    // Default device: no ZGENERICASSET table, and Photo has one row per camera photo in layout
    // order.
    EXPECT_TRUE(query(db, "select name from sqlite_master where name='ZGENERICASSET'").isEmpty());
    const auto rows = query(db, "Select title,directory,filename,thumbnailIndex from Photo");
    const DemoLayout& layout = device().layout();
    ASSERT_EQ(rows.size(), layout.cameraPhotos.size());
    const QByteArray slots = readFile(written.path(QString::fromLatin1(kSlots158.path)));
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const DemoCameraPhoto& photo = layout.cameraPhotos[i];
        EXPECT_EQ(rows[i], (QStringList{photo.title, photo.directory, photo.fileName,
                                        QString::number(photo.thumbnailIndex)}));
        // thumbnailIndex picks a 158x158 picture at index * slotBytes in the kSlots158 file,
        // stored in rows of 160 pixels.
        EXPECT_EQ(
            decode(slots, qsizetype(photo.thumbnailIndex) * kSlots158.slotBytes, 158, 158, 160),
            photo.thumbnail158);
        // The copy of a camera photo fetches directory + "/" + title.
        EXPECT_TRUE(QFile::exists(written.path(photo.directory + "/" + photo.title)));
        EXPECT_TRUE(readFile(written.path(photo.thmPath())).startsWith("\xFF\xD8\xFF"));
    }
    EXPECT_GE(QDir(written.path("DCIM/100APPLE")).entryList({"*.JPG"}).size(), 3);
}

TEST(DemoDevice, AssetTableWithLibraryHiddenAndCameraRows) {
    // Asset-table device: no Photo table, saved asset types 0, 3 and 256 all present, one 158 slot
    // per row, and no kSlots120 file.
    WrittenDevice written(device(true));
    const QString db = written.path(QString::fromLatin1(kDemoPhotosSqlite));
    EXPECT_TRUE(query(db, "select name from sqlite_master where name='Photo'").isEmpty());
    const auto rows = query(
        db, "Select Z_PK,ZDIRECTORY,ZFILENAME,ZSAVEDASSETTYPE,ZTHUMBNAILINDEX from ZGENERICASSET");
    ASSERT_EQ(rows.size(), device(true).layout().cameraPhotos.size());
    QSet<QString> types;
    const QByteArray slots = readFile(written.path(QString::fromLatin1(kSlots158.path)));
    for (const QStringList& row : rows) {
        types.insert(row[3]);
        EXPECT_TRUE(QFile::exists(written.path(row[1] + "/" + row[2])))
            << row.join(' ').toStdString();
    }
    EXPECT_EQ(types, (QSet<QString>{"0", "3", "256"}));
    EXPECT_EQ(slots.size(), rows.size() * kSlots158.slotBytes);
    EXPECT_FALSE(QFile::exists(written.path(QString::fromLatin1(kSlots120.path))));
}

// The same options give the same bytes, and a new folder appears whole.
TEST(DemoDevice, RepeatableOutputAndANewFolderAppearsWhole) {
    WrittenDevice first(device());
    // The same options built again must give byte-identical files; writing into a missing nested
    // folder leaves only 'device' there, with no hidden leftovers.
    const DemoDevice again(DemoOptions{false, true, true});
    EXPECT_TRUE(again.files() == device().files());

    QTemporaryDir other;
    const QString root = other.path() + "/nested/device";
    QString error;
    ASSERT_TRUE(again.write(root, &error)) << error.toStdString();
    EXPECT_EQ(QDir(other.path() + "/nested")
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"device"});
    EXPECT_EQ(readFile(root + "/" + kDemoPhotosSqlite), readFile(first.path(kDemoPhotosSqlite)));

    // Writing over an existing device replaces its files in place.
    ASSERT_TRUE(again.write(root, &error)) << error.toStdString();
    // A second write over the same root replaces the files and leaves no '.partial' sqlite file
    // behind.
    EXPECT_EQ(readFile(root + "/" + kDemoPhotoDatabase),
              device().files().value(kDemoPhotoDatabase));
    EXPECT_FALSE(QFile::exists(root + "/PhotoData/.Photos.sqlite.partial"));

    QFile plain(other.path() + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // A root that is an existing plain file makes write() return false.
    EXPECT_FALSE(again.write(plain.fileName(), &error));
}

// The command line, when the lumidrop program is built.
TEST(DemoDevice, CommandLine) {
    const QString program = qEnvironmentVariable("LUMIDROP_BIN_DIR") + "/lumidrop";
    // Skipped unless LUMIDROP_BIN_DIR points to a built executable; each run waits up to 120
    // seconds.
    if (!QFileInfo(program).isExecutable())
        GTEST_SKIP() << "lumidrop is not built";
    QTemporaryDir tmp;
    const auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(program, QStringList{"make-demo-device"} + args);
        p.waitForFinished(120000);
        return std::make_pair(p.exitCode(), p.readAllStandardError());
    };
    EXPECT_EQ(run({"--help"}).first, 0);
    // --help exits with 0, while no paths, an unknown option or two paths exit with 2.
    EXPECT_EQ(run({}).first, 2);  // a bad argument
    EXPECT_EQ(run({tmp.path() + "/a", "--bogus"}).first, 2);
    EXPECT_EQ(run({tmp.path() + "/a", tmp.path() + "/b"}).first, 2);
    ASSERT_EQ(run({tmp.path() + "/dev", "--asset-table"}).first, 0);
    EXPECT_FALSE(query(tmp.path() + "/dev/PhotoData/Photos.sqlite",
                       "select name from sqlite_master where name='ZGENERICASSET'")
                     .isEmpty());
}
