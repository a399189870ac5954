// The reader, locator and decoders against Photo Databases written by libgpod, checked with
// libgpod's own parse and with the bytes of the thumbnail files.

#include "LibgpodDevice.h"
#include "Locate.h"
#include "common/TestFiles.h"

#include "iPhonecomponent/PhotoRenderer.h"
#include "iPhonecomponent/Rgb565.h"
#include "iPhonecomponent/SizeTable.h"
#include "iPhonecomponent/TiPhone.h"
#include "platform/LeReader.h"

#include <QFile>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>

using namespace lumidrop;
using namespace lumidrop::testing;
using lumidrop::test::readFile;

namespace {

// Each pixel's colour is a gradient in x and y shifted by seed, so the photos differ from each
// other and neighbouring rows and columns differ within a photo, which the padding test relies on.
QImage picture(int w, int h, int seed) {
    QImage img(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y,
                              QColor((x * 255 / w + seed * 40) % 256, (y * 255 / h) % 256,
                                     ((x + y) * 3 + seed * 90) % 256));
    return img;
}

// The device is written once per suite into the static temporary directory; each test then gets a
// fresh TiPhone read of the database and its own libgpod parse, freed in TearDown.
class LibgpodDatabase : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new QTemporaryDir;
        mountPoint = dir->filePath("iphone");
        // Landscape, portrait (paddings left and right) and wide (paddings above and below);
        // PNG and JPEG inputs.
        const QStringList files = {dir->filePath("landscape.png"), dir->filePath("portrait.jpg"),
                                   dir->filePath("wide.png")};
        // 800 x 600 has the 4:3 shape of 640 x 480, and the tests below expect this photo to carry
        // no padding while the other two are padded.
        picture(800, 600, 0).save(files[0]);
        picture(300, 600, 1).save(files[1], "JPEG", 95);
        picture(900, 300, 2).save(files[2]);
        // Album photo lists index into files: the first album holds the landscape and wide photos,
        // the second none, the third the portrait.
        writeError = writeLibgpodDevice(mountPoint, files,
                                        {{"Holiday \u00fc", {0, 2}}, {"Empty", {}}, {"Tall", {1}}});
    }
    static void TearDownTestSuite() { delete dir; }

    void SetUp() override {
        ASSERT_TRUE(writeError.isEmpty()) << writeError.toStdString();
        // A failed assertion here ends the test before its body and leaves parsed null if
        // libgpod's parse has not run yet, which TearDown checks.
        ASSERT_TRUE(iphone.readPhotoDatabaseFile(mountPoint + "/Photos/Photo Database"));
        GError* error = nullptr;
        parsed = itdb_photodb_parse(QFile::encodeName(mountPoint).constData(), &error);
        ASSERT_NE(parsed, nullptr) << (error ? error->message : "");
    }
    void TearDown() override {
        if (parsed)
            itdb_photodb_free(parsed);
    }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString mountPoint;
    static inline QString writeError;
    TiPhone iphone;
    Itdb_PhotoDB* parsed = nullptr;
};

}  // namespace

TEST_F(LibgpodDatabase, AlbumsNamesAndIdsEqualLibgpodsOwnParse) {
    QStringList names;
    QList<QStringList> members;
    for (GList* l = parsed->photoalbums; l; l = l->next) {
        auto* album = static_cast<Itdb_PhotoAlbum*>(l->data);
        names.append(QString::fromUtf8(album->name));
        // Each expected item list starts with the album's position among libgpod's albums,
        // followed by its member ids, the shape PhotoAlbumsItems must have.
        QStringList ids{QString::number(members.size())};
        for (GList* m = album->members; m; m = m->next)
            ids.append(QString::number(static_cast<Itdb_Artwork*>(m->data)->id));
        members.append(ids);
    }
    QStringList photoIds;
    for (GList* l = parsed->photos; l; l = l->next)
        photoIds.append(QString::number(static_cast<Itdb_Artwork*>(l->data)->id));

    // Photo Library is expected first although the writer creates only the three named albums.
    EXPECT_EQ(names, (QStringList{"Photo Library", "Holiday \u00fc", "Empty", "Tall"}));
    EXPECT_EQ(iphone.PhotoAlbums, names);
    EXPECT_EQ(iphone.PhotoAlbumsItems, members);
    EXPECT_EQ(iphone.PhotoImagesIDList, photoIds);
    EXPECT_EQ(photoIds.size(), 3);
}

TEST_F(LibgpodDatabase, LocatedRangesLieInTheThumbnailFilesAsWritten) {
    struct Format {
        int resolution;
        QString file;
        qint64 size;
        qint64 slot;  // bytes per photo in the file
    };
    const Format formats[] = {
        {1, "/Photos/Thumbs/F3008_1.ithmb", 614400, 614400},
        {2, "/Photos/Thumbs/F3009_1.ithmb", 38400, 38400},
        {3, "/Photos/Thumbs/F3011_1.ithmb", 12640, 12640},
        {4, "/Photos/Thumbs/F3004_1.ithmb", 6160, 8192},  // slots padded to 8192 bytes
    };
    const qsizetype photos = iphone.PhotoImagesIDList.size();
    for (const Format& f : formats) {
        // The file holds exactly one slot per photo, so photo k starts at k * slot; for F3004 the
        // third photo starts at 2 * 8192 = 16384 and uses 6160 of its bytes.
        EXPECT_EQ(QFileInfo(mountPoint + f.file).size(), photos * f.slot) << f.file.toStdString();
        for (qsizetype k = 0; k < photos; ++k) {
            const auto [found, path, offset, size, vpad, hpad] =
                locate(iphone, iphone.PhotoImagesIDList[k].toLongLong(),
                       locatorModeForResolution(f.resolution));
            ASSERT_TRUE(found);
            EXPECT_EQ(path, f.file);
            EXPECT_EQ(offset, k * f.slot);
            EXPECT_EQ(size, f.size);
            EXPECT_FALSE(iphone.IsiPhoneFullResolution);
        }
    }
    // The portrait photo is letterboxed left and right, the wide one above and below.
    const Located portrait = locate(iphone, iphone.PhotoImagesIDList[1].toLongLong(), 987);
    EXPECT_EQ(portrait.vpad, 0);
    EXPECT_EQ(portrait.hpad, 200);  // 300 x 600 shown as 240 x 480
    const Located wide = locate(iphone, iphone.PhotoImagesIDList[2].toLongLong(), 987);
    EXPECT_GT(wide.vpad, 0);
    EXPECT_EQ(wide.hpad, 0);
}

TEST_F(LibgpodDatabase, DecodedPixelsAreTheStoredValuesConverted) {
    // All four kinds, including the 76 x 76 and 55 x 55 pictures stored in wider rows.
    for (int resolution = 1; resolution <= 4; ++resolution) {
        for (qsizetype k = 0; k < iphone.PhotoImagesIDList.size(); ++k) {
            const auto [found, path, offset, size, vpad, hpad] =
                locate(iphone, iphone.PhotoImagesIDList[k].toLongLong(),
                       locatorModeForResolution(resolution));
            ASSERT_TRUE(found);
            const QByteArray stored = readFile(mountPoint + path).mid(offset, size);
            QString error;
            const QImage ours = PhotoRenderer::decode(stored, vpad, hpad, &error);
            ASSERT_FALSE(ours.isNull()) << error.toStdString();
            // The stored byte size selects the width, height and row stride the picture is read
            // with.
            const PictureGeometry g = pictureGeometryForSize(std::uint64_t(size));
            // The decoder crops the paddings; for the portrait photo with hpad 200 in a 640-wide
            // picture, 640 - 400 = 240 columns remain.
            EXPECT_EQ(ours.size(), QSize(g.width - 2 * hpad, g.height - 2 * vpad));
            LeReader raw(stored);
            for (int y = 0; y < ours.height(); ++y)
                for (int x = 0; x < ours.width(); ++x) {
                    // Decoded pixel (x, y) is stored pixel (x + hpad, y + vpad), two bytes per
                    // pixel within rows of rowStride bytes.
                    const Rgb888 want = rgb565ToRgb888(
                        raw.u16(std::uint64_t(y + vpad) * g.rowStride + 2 * (x + hpad)));
                    const uchar* p = ours.constScanLine(y) + 3 * x;
                    ASSERT_EQ((Rgb888{p[0], p[1], p[2]}), want) << x << "," << y;
                }
        }
    }
}

// libgpod writes this model's pictures as 1:5:5:5 (top bit set) where the device's own format is
// 5:6:5, so the colours of its pictures differ from ours by design. What must agree is the layout:
// libgpod's picture of an unpadded photo, read its way, is the stored pixels in our order.
TEST_F(LibgpodDatabase, PixelLayoutAgreesWithLibgpodsPicture) {
    auto* artwork = static_cast<Itdb_Artwork*>(parsed->photos->data);  // the landscape photo
    const auto [found, path, offset, size, vpad, hpad] = locate(iphone, artwork->id, 987);
    ASSERT_TRUE(found);
    ASSERT_EQ(vpad, 0);
    ASSERT_EQ(hpad, 0);
    const QByteArray stored = readFile(mountPoint + path).mid(offset, size);
    auto* pixbuf =
        static_cast<GdkPixbuf*>(itdb_artwork_get_pixbuf(parsed->device, artwork, 640, 480));
    ASSERT_NE(pixbuf, nullptr);
    ASSERT_EQ(gdk_pixbuf_get_width(pixbuf), 640);
    ASSERT_EQ(gdk_pixbuf_get_height(pixbuf), 480);
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
    LeReader raw(stored);
    int worst = 0;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) {
            // Rows are 1280 bytes, two per pixel of the 640-wide picture; each of the three 5-bit
            // fields is widened by shifting it left by 3.
            const std::uint16_t v = raw.u16(std::uint64_t(y) * 1280 + 2 * x);
            const int want[3] = {((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3};
            for (int c = 0; c < 3; ++c)
                worst =
                    std::max(worst, std::abs(int(pixels[y * stride + x * channels + c]) - want[c]));
        }
    // A difference up to 7 allows for whatever the pixbuf puts in the three low bits a 5-bit field
    // does not carry.
    EXPECT_LE(worst, 7);
    g_object_unref(pixbuf);
}

// The located paddings are where libgpod's letterbox ends in the stored picture: every padding
// column (or row) holds one fill value, and the first picture column (or row) does not.
TEST_F(LibgpodDatabase, LocatedPaddingsMatchTheLetterboxInTheFile) {
    for (int resolution = 1; resolution <= 2; ++resolution) {
        for (qsizetype k = 1; k < iphone.PhotoImagesIDList.size(); ++k) {  // the two padded photos
            const auto [found, path, offset, size, vpad, hpad] =
                locate(iphone, iphone.PhotoImagesIDList[k].toLongLong(),
                       locatorModeForResolution(resolution));
            ASSERT_TRUE(found);
            ASSERT_GT(vpad + hpad, 0);
            const QByteArray stored = readFile(mountPoint + path).mid(offset, size);
            const PictureGeometry g = pictureGeometryForSize(std::uint64_t(size));
            LeReader raw(stored);
            const auto at = [&](int x, int y) {
                return raw.u16(std::uint64_t(y) * g.rowStride + 2 * std::uint64_t(x));
            };
            // Pixel (0, 0) is padding for either photo, since the assertion above makes hpad or
            // vpad positive and x = 0 or y = 0 then lies inside it.
            const std::uint16_t fill = at(0, 0);
            QSet<std::uint16_t> firstLine;
            for (int y = 0; y < g.height; ++y)
                for (int x = 0; x < g.width; ++x) {
                    const bool padding =
                        x < hpad || x >= g.width - hpad || y < vpad || y >= g.height - vpad;
                    if (padding) {
                        ASSERT_EQ(at(x, y), fill) << x << "," << y;
                    }
                    // Together the checks pin the padding edge: a padding too wide would count
                    // varied picture pixels as fill and fail above, while one too narrow would
                    // make this first line a uniform fill line and leave the set with one value.
                    if ((hpad > 0 && x == hpad && y >= vpad && y < g.height - vpad) ||
                        (vpad > 0 && y == vpad && x >= hpad && x < g.width - hpad))
                        firstLine.insert(at(x, y));
                }
            EXPECT_GT(firstLine.size(), 1) << "resolution " << resolution << " photo " << k;
        }
    }
}

TEST_F(LibgpodDatabase, ThumbnailReadersDecodeTheLibraryFiles) {
    // The F3009 and F3004 files under their local names, as the connector caches them.
    QTemporaryDir data;
    // The three files are copied under the names the connector caches them by, and
    // read_photodatabase reads them from the directory set below.
    QFile::copy(mountPoint + "/Photos/Photo Database", data.filePath("Pdbp.ant"));
    QFile::copy(mountPoint + "/Photos/Thumbs/F3009_1.ithmb", data.filePath("Pdaq.ant"));
    QFile::copy(mountPoint + "/Photos/Thumbs/F3004_1.ithmb", data.filePath("Pdap.ant"));
    iphone.setProcessInstalledPath(data.path() + "/");
    iphone.read_photodatabase();
    const QByteArray f3009 = readFile(data.filePath("Pdaq.ant"));
    const QByteArray f3004 = readFile(data.filePath("Pdap.ant"));
    for (qsizetype k = 0; k < iphone.PhotoImagesIDList.size(); ++k) {
        const qint64 id = iphone.PhotoImagesIDList[k].toLongLong();
        QImage bitmap;
        int mode = 1;
        iphone.ReadImageFrom_F3009_1(id, mode, bitmap);
        ASSERT_EQ(bitmap.size(), QSize(160, 120));
        LeReader raw(f3009);
        // The last pixel of the last row is compared, where any error in row stride or per-photo
        // offset has built up most; F3009 rows are 320 bytes, 160 pixels of two bytes.
        const uchar* p = bitmap.constScanLine(119) + 3 * 159;
        EXPECT_EQ((Rgb888{p[0], p[1], p[2]}),
                  rgb565ToRgb888(raw.u16(std::uint64_t(k) * 38400 + 119 * 320 + 159 * 2)));

        mode = 1;
        iphone.ReadImageFrom_F3004_1(id, mode, bitmap);
        ASSERT_EQ(bitmap.size(), QSize(55, 55));
        LeReader small(f3004);
        // F3004 rows are 112 bytes, wider than the 110 a 55-pixel row needs, and each photo sits
        // in its own 8192-byte slot.
        p = bitmap.constScanLine(54) + 3 * 54;
        EXPECT_EQ((Rgb888{p[0], p[1], p[2]}),
                  rgb565ToRgb888(small.u16(std::uint64_t(k) * 8192 + 54 * 112 + 54 * 2)));
    }
}
