// Speed of the format readers beside libgpod on the same files: parsing a Photo Database of
// 20,000 images in 200 albums, decoding 160 x 120 thumbnails and rendering a 640 x 480 picture
// to JPEG.
//
// The two parsers do not do the same work. Ours (TiPhone::readPhotoDatabaseFile) reads the file
// into memory and walks the section headers, every album record (its name and its items' image
// IDs) and the head of every image record (its ID, its byte position, and the first record of
// each ID into a hash); it does not descend into an image record's picture containers, which the
// locator reads for one picture when that picture is asked for. libgpod (itdb_photodb_parse,
// then itdb_photodb_free, both timed) also reads the device's SysInfo, makes an object for every
// image record with its dates, rating and size, and one for each of its picture containers with
// the file name (UTF-16 converted to UTF-8), offset, size and dimensions; it makes an object for
// every album with its settings and members, then links every member to its image through a hash
// table. It appends each image to a linked list that it walks to the end for each append, so its
// time grows with the square of the image count. The ratio is therefore not a like-for-like
// comparison of parsing speed: it says how much sooner our reader has what the album views need.

#include "BenchFiles.h"
#include "iPhonecomponent/LibgpodDevice.h"

#include "iPhonecomponent/PhotoEncoders.h"
#include "iPhonecomponent/PhotoRenderer.h"
#include "iPhonecomponent/ThumbnailDecoder.h"
#include "iPhonecomponent/TiPhone.h"
#include "platform/LeReader.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <cstdlib>

using namespace lumidrop;
using namespace lumidrop::testing;

namespace {

constexpr int kImages = 20000;
constexpr int kAlbums = 200;

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::abort();
}

void patch(QByteArray& b, qsizetype pos, std::uint32_t v) {
    LeWriter(b).patchU32(pos, v);
}

// A large database made from the records of a small one that libgpod wrote: libgpod's own
// record layout, repeated; the thumbnail files are not needed for parsing.
QByteArray largeDatabase(const QByteArray& t) {
    LeReader r(t);
    const std::uint32_t h = r.u32(4);
    std::uint32_t sec[3] = {};  // positions by type
    for (std::uint32_t pos = h, i = 0; i < 3; ++i, pos += r.u32(pos + 8))
        sec[r.u32(pos + 12) - 1] = pos;
    const auto slice = [&](std::uint32_t pos, std::uint32_t len) { return t.mid(pos, len); };

    // Images.
    const std::uint32_t mhli = sec[0] + r.u32(sec[0] + 4);
    const std::uint32_t mhii = mhli + r.u32(mhli + 4);
    const QByteArray image = slice(mhii, r.u32(mhii + 8));
    QByteArray images = slice(sec[0], mhii - sec[0]);
    patch(images, mhli - sec[0] + 8, kImages);
    for (int i = 0; i < kImages; ++i) {
        QByteArray rec = image;
        patch(rec, 16, 64 + i);
        patch(rec, 20, 100000 + i);
        LeReader ri(rec);
        std::uint32_t c = ri.u32(4);
        for (std::uint32_t k = 0; k < ri.u32(12); ++k, c += ri.u32(c + 8)) {
            const std::uint32_t loc = c + ri.u32(c + 4);
            // The 55 x 55 pictures sit in slots of 8192 bytes, as libgpod writes them.
            const std::uint32_t size = ri.u32(loc + 24);
            patch(rec, loc + 20, std::uint32_t(i) * (size == 6160 ? 8192 : size));
        }
        images += rec;
    }
    patch(images, 8, std::uint32_t(images.size()));

    // Albums: the master album with every image, then 200 albums of 100 images.
    const std::uint32_t mhla = sec[1] + r.u32(sec[1] + 4);
    const std::uint32_t master = mhla + r.u32(mhla + 4);
    const std::uint32_t user = master + r.u32(master + 8);
    const auto albumRecord = [&](std::uint32_t templ, const QByteArray& name, int first, int count,
                                 std::uint32_t albumId) {
        const std::uint32_t hl = r.u32(templ + 4);
        const std::uint32_t nameObj = templ + hl;
        const std::uint32_t mhia = nameObj + r.u32(nameObj + 8);
        QByteArray rec = slice(templ, hl);
        patch(rec, 16, count);
        patch(rec, 20, albumId);
        QByteArray obj = slice(nameObj, r.u32(nameObj + 4));
        QByteArray body;
        LeWriter w(body);
        w.u32(name.size());
        w.u32(1);
        w.u32(0);
        w.bytes(name);
        while (body.size() % 4) body.append('\0');
        obj += body;
        patch(obj, 8, obj.size());
        rec += obj;
        const QByteArray item = slice(mhia, r.u32(mhia + 8));
        for (int k = 0; k < count; ++k) {
            QByteArray it = item;
            patch(it, 16, 64 + first + k);
            rec += it;
        }
        patch(rec, 8, rec.size());
        return rec;
    };
    QByteArray albums = slice(sec[1], master - sec[1]);
    patch(albums, mhla - sec[1] + 8, kAlbums + 1);
    albums += albumRecord(master, "Photo Library", 0, kImages, 200000);
    for (int a = 0; a < kAlbums; ++a)
        albums += albumRecord(user, QByteArray("Album ") + QByteArray::number(a),
                              a * (kImages / kAlbums), kImages / kAlbums, 200001 + a);
    patch(albums, 8, std::uint32_t(albums.size()));

    QByteArray out = slice(0, h) + images + albums + slice(sec[2], r.u32(sec[2] + 8));
    patch(out, 8, std::uint32_t(out.size()));
    return out;
}

struct Fixture {
    QTemporaryDir dir;
    QString small = dir.filePath("small");  // libgpod-written device with 8 photos
    QString large = dir.filePath("large");  // 20,000 images in 200 albums
    QString largeFile = large + "/Photos/Photo Database";
    QStringList smallIds;

    Fixture() {
        QStringList pictures;
        for (int i = 0; i < 8; ++i) {
            QImage img(800, 600, QImage::Format_RGB888);
            img.fill(QColor(i * 30, 255 - i * 30, 128));
            pictures << dir.filePath(QStringLiteral("p%1.png").arg(i));
            img.save(pictures.last());
        }
        QString error = writeLibgpodDevice(small, pictures, {{"Album", {0}}});
        if (!error.isEmpty()) {
            std::fprintf(stderr, "libgpod: %s\n", qPrintable(error));
            std::abort();
        }
        QDir().mkpath(large + "/Photos/Thumbs");
        QDir().mkpath(large + "/iPod_Control/Device");
        // The model (xA501) tells libgpod which picture formats to expect.
        QFile::copy(small + "/iPod_Control/Device/SysInfo", large + "/iPod_Control/Device/SysInfo");
        const QByteArray db = largeDatabase(readFile(small + "/Photos/Photo Database"));
        writeFile(largeFile, db);
        TiPhone check;
        check.readPhotoDatabaseFile(largeFile);
        if (check.PhotoImagesIDList.size() != kImages || check.PhotoAlbums.size() != kAlbums + 1)
            std::abort();
        TiPhone smallDb;
        smallDb.readPhotoDatabaseFile(small + "/Photos/Photo Database");
        smallIds = smallDb.PhotoImagesIDList;
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// --- Photo Database parsing -------------------------------------------------------------------

void BM_ReadFileOnly(benchmark::State& state) {
    const QString path = fixture().largeFile;
    for (auto _ : state) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        QByteArray bytes = f.readAll();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_ReadFileOnly)->Unit(benchmark::kMillisecond);

void BM_ParsePhotoDatabase_Ours(benchmark::State& state) {
    const QString path = fixture().largeFile;
    for (auto _ : state) {
        TiPhone iphone;
        iphone.readPhotoDatabaseFile(path);
        benchmark::DoNotOptimize(iphone.PhotoImagesIDList.size());
    }
    state.SetBytesProcessed(state.iterations() * QFileInfo(path).size());
}
BENCHMARK(BM_ParsePhotoDatabase_Ours)->Unit(benchmark::kMillisecond);

void BM_ParsePhotoDatabase_Libgpod(benchmark::State& state) {
    const QByteArray mount = QFile::encodeName(fixture().large);
    std::size_t photos = 0;
    for (auto _ : state) {
        GError* error = nullptr;
        Itdb_PhotoDB* db = itdb_photodb_parse(mount.constData(), &error);
        if (!db) {
            state.SkipWithError(error ? error->message : "parse failed");
            break;
        }
        photos = g_list_length(db->photos);
        itdb_photodb_free(db);
    }
    if (photos != std::size_t(kImages) && !state.error_occurred())
        state.SkipWithError("libgpod did not see every image");
    state.SetBytesProcessed(state.iterations() * QFileInfo(fixture().largeFile).size());
}
BENCHMARK(BM_ParsePhotoDatabase_Libgpod)->Unit(benchmark::kMillisecond);

// --- 160 x 120 thumbnails ---------------------------------------------------------------------

void BM_Thumbnail160x120_Ours(benchmark::State& state) {
    Fixture& f = fixture();
    TiPhone iphone;
    iphone.readPhotoDatabaseFile(f.small + "/Photos/Photo Database");
    // One open thumbnail file for the whole run, as a grid load uses it.
    const LibraryThumbnailFile file(f.small + "/Photos/Thumbs/F3009_1.ithmb", kF3009Thumbnail);
    qsizetype i = 0;
    for (auto _ : state) {
        const auto bitmap = iphone.libraryThumbnail(
            file, f.smallIds[i++ % f.smallIds.size()].toLongLong(), kF3009Thumbnail.decodeMode);
        benchmark::DoNotOptimize(bitmap->constBits());
    }
    state.SetBytesProcessed(state.iterations() * 38400);
}
BENCHMARK(BM_Thumbnail160x120_Ours);

void BM_Thumbnail160x120_DecodeOnly(benchmark::State& state) {
    const QByteArray stored(38400, '\x5a');
    for (auto _ : state) {
        const QImage bitmap =
            decodeRgb565Picture(reinterpret_cast<const uchar*>(stored.constData()), 320, 160, 120);
        benchmark::DoNotOptimize(bitmap.constBits());
    }
    state.SetBytesProcessed(state.iterations() * 38400);
}
BENCHMARK(BM_Thumbnail160x120_DecodeOnly);

void BM_Thumbnail160x120_Libgpod(benchmark::State& state) {
    GError* error = nullptr;
    Itdb_PhotoDB* db = itdb_photodb_parse(QFile::encodeName(fixture().small).constData(), &error);
    if (!db) {
        state.SkipWithError("parse failed");
        return;
    }
    GList* photo = db->photos;
    for (auto _ : state) {
        auto* pixbuf = static_cast<GdkPixbuf*>(
            itdb_artwork_get_pixbuf(db->device, static_cast<Itdb_Artwork*>(photo->data), 160, 120));
        benchmark::DoNotOptimize(pixbuf);
        if (pixbuf)
            g_object_unref(pixbuf);
        photo = photo->next ? photo->next : db->photos;
    }
    itdb_photodb_free(db);
    state.SetBytesProcessed(state.iterations() * 38400);
}
BENCHMARK(BM_Thumbnail160x120_Libgpod);

// --- 640 x 480 to JPEG ------------------------------------------------------------------------

void BM_Render640x480Jpeg(benchmark::State& state) {
    QByteArray stored = readFile(fixture().small + "/Photos/Thumbs/F3008_1.ithmb").left(614400);
    for (auto _ : state) {
        QString error;
        const QImage image = PhotoRenderer::decode(stored, 0, 0, &error);
        const QByteArray jpeg = JpegEncoder::encode(image, PhotoRenderer::kJpegQuality, &error);
        benchmark::DoNotOptimize(jpeg.data());
    }
    state.SetBytesProcessed(state.iterations() * 614400);
}
BENCHMARK(BM_Render640x480Jpeg)->Unit(benchmark::kMillisecond);

void BM_Render640x480JpegToFile(benchmark::State& state) {
    QByteArray stored = readFile(fixture().small + "/Photos/Thumbs/F3008_1.ithmb").left(614400);
    FetchedPhoto photo;
    photo.bytes = stored;
    photo.horizonPadding = 80;
    const QString out = fixture().dir.filePath("out");
    QDir().mkpath(out);
    for (auto _ : state) {
        QString error;
        if (!PhotoRenderer::write(photo, PhotoFileFormat::Jpeg, out, "0", nullptr, &error))
            state.SkipWithError("write failed");
    }
    state.SetLabel(("written to " + bench::fileSystemOf(out)).toStdString());
}
BENCHMARK(BM_Render640x480JpegToFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
