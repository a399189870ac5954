// The Camera Roll of a phone of today with 5,000 photos of 3-4 MB (12-megapixel HEICs with their
// thumbnail items, and JPEGs with EXIF thumbnails), most of them with a thumbnail the phone made
// (PhotoData/Thumbnails/V2/<photo>/5005.JPG), as real phones have, through the real main window
// (in this process, offscreen), the real connector and, for the usb source, the simulated iPhone
// on a USB 2.0-like cable (35 MiB/s shared by its connections, each AFC request answered 1 ms
// late).
//
// For each connection: the file list from the window's start (the first connection) or from the
// phone's arrival (the second: the phone plugged in again, or Try Again for a folder); from the
// file list, the placeholders of every item, the first screen of tiles with their pictures, and
// every tile; the longest stall of the window's event loop meanwhile; Select All on the
// placeholders; the process's resident memory with every tile shown. The first connection starts
// with an empty tile cache, the second takes it.
//
// Goals: all tiles within 10 s of the file list over the simulated USB 2.0 link; the second
// connection, from the phone's arrival to every tile, within 1 s; no stall over 100 ms; the
// window under 150 MB with every tile shown.
//
// The photos are a few distinct files encoded once (HEIC through libheif, which takes a minute) and
// hard-linked under 5,000 names into a fixture folder kept beside the programs. The fixture is
// written by a child process (this program with --write-fixture), so that the encoders' memory
// does not count as the window's.
#include "ConnectorProcess.h"
#include "app/FormMain.h"
#include "browser/PhotoBrowser.h"
#include "browser/SunScrollBox.h"
#include "demo/DemoPainter.h"
#include "demo/ExifWriter.h"
#include "demo/HeicWriter.h"
#include "iPhonecomponent/PhotoEncoders.h"
#include "session/ConnectorSession.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace lumidrop {
namespace {

constexpr int kPhotos = 5000;
constexpr int kPerFolder = 1000;  // DCIM/100APPLE to DCIM/104APPLE
constexpr int kDistinct = 8;      // photo i is a link to source i % 8; source 7 is a JPEG
constexpr QSize kPictureSize(4032, 3024);
constexpr int kFixtureVersion = 3;
// Nine photos in ten have a phone-made thumbnail.
constexpr int kWithoutPhoneThumbnail = 10;

[[noreturn]] void fail(const QString& what) {
    std::fprintf(stderr, "bench_camera_roll: %s\n", qPrintable(what));
    std::exit(1);
}

// ---- the fixture

QByteArray sourceFile(int k) {
    const QImage picture = DemoPainter::draw(k + 1, kPictureSize, DemoPhotoStyle::Camera);
    const QImage stored = DemoPainter::withGrain(picture, quint32(k));
    ExifFields exif;
    exif.dateTimeOriginal = QStringLiteral("2024:06:01 10:00:00");
    QString error;
    QByteArray bytes;
    if (k == kDistinct - 1) {
        exif.thumbnailJpeg = JpegEncoder::encode(
            picture.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB888),
            80, &error);
        bytes = ExifWriter::insertIntoJpeg(JpegEncoder::encode(stored, 92, &error),
                                           ExifWriter::tiff(exif));
    } else {
        HeicWriter::Options heic;
        heic.exifTiff = ExifWriter::tiff(exif);
        heic.thumbnailSide = 320;
        heic.thumbnailFrom = picture;
        heic.quality = 66;  // 3-4 MB, as a phone's 12-megapixel photo
        bytes = HeicWriter::encode(stored, heic, &error);
    }
    if (bytes.isEmpty())
        fail(QStringLiteral("cannot encode source %1: %2").arg(k).arg(error));
    return bytes;
}

QString photoPath(int i) {  // i from 0
    return QStringLiteral("DCIM/%1APPLE/IMG_%2.%3")
        .arg(100 + i / kPerFolder)
        .arg(i + 1, 4, 10, QLatin1Char('0'))
        .arg(i % kDistinct == kDistinct - 1 ? QStringLiteral("JPG") : QStringLiteral("HEIC"));
}

void writeDatabase(const QString& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
        fail("cannot create " + path);
    const auto exec = [&](const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            fail(QStringLiteral("SQLite: %1").arg(sqlite3_errmsg(db)));
    };
    exec(
        "CREATE TABLE ZASSET (Z_PK INTEGER PRIMARY KEY, ZKIND INTEGER, ZKINDSUBTYPE INTEGER, "
        "ZTRASHEDSTATE INTEGER, ZHIDDEN INTEGER, ZWIDTH INTEGER, ZHEIGHT INTEGER, "
        "ZORIENTATION INTEGER, ZDURATION FLOAT, ZDATECREATED TIMESTAMP, ZDIRECTORY VARCHAR, "
        "ZFILENAME VARCHAR, ZUUID VARCHAR)");
    exec("BEGIN");
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(
        db, "INSERT INTO ZASSET VALUES (?1, 0, 0, 0, 0, 4032, 3024, 1, 0, ?2, ?3, ?4, ?5)", -1,
        &insert, nullptr);
    for (int i = 0; i < kPhotos; ++i) {
        const QString path = photoPath(i);
        const QByteArray folder = path.section(QLatin1Char('/'), 0, -2).toUtf8();
        const QByteArray name = path.section(QLatin1Char('/'), -1).toUtf8();
        const QByteArray uuid =
            QStringLiteral("BE0C0000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')).toUtf8();
        sqlite3_reset(insert);
        sqlite3_bind_int(insert, 1, i + 1);
        sqlite3_bind_double(insert, 2, 738892800.0 + i * 60.0);  // from 2024-06-01, a minute apart
        sqlite3_bind_text(insert, 3, folder.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, name.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, uuid.constData(), -1, SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE)
            fail(QStringLiteral("SQLite: %1").arg(sqlite3_errmsg(db)));
    }
    sqlite3_finalize(insert);
    exec("COMMIT");
    sqlite3_close(db);
}

// The device folder, written once and kept: bin/../bench-fixtures/camera-roll-5000-vN/device.
QString fixtureDevice(bool writeHere = false) {
    const QString base =
        QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../bench-fixtures"))
            .absolutePath();
    const QString folder =
        base + QStringLiteral("/camera-roll-%1-v%2").arg(kPhotos).arg(kFixtureVersion);
    const QString device = folder + QStringLiteral("/device");
    if (QFileInfo::exists(device) || !writeHere)
        return device;
    QElapsedTimer clock;
    clock.start();
    std::fprintf(stderr, "writing the fixture (%d distinct files, then %d links) into %s\n",
                 kDistinct, kPhotos, qPrintable(folder));
    const QString building = folder + QStringLiteral("/building");
    QDir(building).removeRecursively();
    QDir().mkpath(building + QStringLiteral("/sources"));
    QStringList sources;
    for (int k = 0; k < kDistinct; ++k) {
        const QString path = building + QStringLiteral("/sources/%1").arg(k);
        QFile file(path);
        const QByteArray bytes = sourceFile(k);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            fail("cannot write " + path);
        std::fprintf(stderr, "  source %d: %lld bytes\n", k, qint64(bytes.size()));
        sources << path;
    }
    for (int i = 0; i < kPhotos; ++i) {
        const QString to = building + QStringLiteral("/device/") + photoPath(i);
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (::link(QFile::encodeName(sources[i % kDistinct]).constData(),
                   QFile::encodeName(to).constData()) != 0)
            fail("cannot link " + to);
    }
    // The phone's own thumbnails: 320 x 240 JPEGs, one per distinct picture, linked.
    QStringList thumbnails;
    for (int k = 0; k < kDistinct; ++k) {
        const QImage picture = DemoPainter::draw(k + 1, QSize(320, 240), DemoPhotoStyle::Camera);
        QString error;
        const QByteArray jpeg =
            JpegEncoder::encode(picture.convertToFormat(QImage::Format_RGB888), 85, &error);
        const QString path = building + QStringLiteral("/sources/thumbnail-%1").arg(k);
        QFile file(path);
        if (jpeg.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size())
            fail("cannot write " + path);
        thumbnails << path;
    }
    for (int i = 0; i < kPhotos; ++i) {
        if (i % kWithoutPhoneThumbnail == kWithoutPhoneThumbnail - 1)
            continue;
        const QString to = building + QStringLiteral("/device/PhotoData/Thumbnails/V2/") +
                           photoPath(i) + QStringLiteral("/5005.JPG");
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (::link(QFile::encodeName(thumbnails[i % kDistinct]).constData(),
                   QFile::encodeName(to).constData()) != 0)
            fail("cannot link " + to);
    }
    QDir().mkpath(building + QStringLiteral("/device/PhotoData"));
    writeDatabase(building + QStringLiteral("/device/PhotoData/Photos.sqlite"));
    if (!QDir().rename(building + QStringLiteral("/device"), device))
        fail("cannot name " + device);
    QDir().rename(building + QStringLiteral("/sources"), folder + QStringLiteral("/sources"));
    QDir(building).removeRecursively();
    std::fprintf(stderr, "fixture written in %.1f s\n", clock.elapsed() / 1000.0);
    return device;
}

// ---- the window's world

qint64 statusKb(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// The fixture written by a child process, when it is not there yet.
QString preparedFixture() {
    const QString device = fixtureDevice();
    if (QFileInfo::exists(device))
        return device;
    QProcess writer;
    writer.setProcessChannelMode(QProcess::ForwardedChannels);
    writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-fixture")});
    if (!writer.waitForFinished(-1) || writer.exitCode() != 0 || !QFileInfo::exists(device))
        fail(QStringLiteral("the fixture was not written"));
    return device;
}

enum class Source { Folder, Usb };

// Private folders for the window and its connectors, the device served by a folder or by the
// simulated phone.
struct World {
    explicit World(Source source) {
        const QString r = root.path();
        for (const char* sub : {"/home", "/config", "/share", "/data", "/cache"})
            QDir().mkpath(r + QLatin1String(sub));
        QDir().mkdir(r + "/run");
        QFile::setPermissions(r + "/run", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("HOME", QFile::encodeName(r + "/home"));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(r + "/config"));
        qputenv("XDG_DATA_HOME", QFile::encodeName(r + "/share"));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(r + "/cache"));
        qputenv("LUMIDROP_DATA_DIR", QFile::encodeName(r + "/data/"));
        qputenv("LUMIDROP_RUNTIME_DIR", QFile::encodeName(r + "/run"));
        qputenv("LUMIDROP_WEB_BASE", "http://127.0.0.1:9/");  // no update check leaves the machine
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("LUMIDROP_SUPPORT_ROOT");
        const QString device = preparedFixture();
        if (source == Source::Folder) {
            qputenv("LUMIDROP_DEVICE", QFile::encodeName(device));
            return;
        }
        const QString socket = r + "/usbmuxd.sock";
        phone = std::make_unique<test::SimulatedIphone>(device, socket);
        if (!phone->isReady() || !phone->command(QStringLiteral("rate 35")) ||
            !phone->command(QStringLiteral("latency ") +
                            qEnvironmentVariable("BENCH_LATENCY", QStringLiteral("1"))))
            fail("the simulated phone did not start");
        qputenv("LUMIDROP_DEVICE", "usb");
        qputenv("USBMUXD_SOCKET_ADDRESS", QFile::encodeName("UNIX:" + socket));
    }
    void emptyTileCache() { QDir(root.path() + "/cache").removeRecursively(); }

    QTemporaryDir root;
    std::unique_ptr<test::SimulatedIphone> phone;
};

struct Connection {
    double fileListS = -1;       // from the window's start, or from plugging in
    double placeholdersS = -1;   // from the file list: every item's tile placed
    double firstScreenS = -1;    // from the file list: the tiles in view with their pictures
    double allTilesS = -1;       // from the file list: every tile with its picture
    double longestStallMs = 0;   // the window's event loop, from the start to the last tile
    double longestStallAtS = 0;  // when it ended: from the file list (before it: negative)
    // What the window's thread ran meanwhile: far less than the stall when other work on the
    // machine kept it from running.
    double longestStallCpuMs = 0;
    double selectAllMs = -1;  // Select All over the placeholders, with its repaint
    int tiles = 0;
    double residentMB = 0;  // the whole process (the window and this bench's few objects)
    double peakMB = 0;      // its peak so far (VmHWM)
};

// CPU time of the calling thread.
double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

bool allHavePictures(const TSunScrollBox& box, int first, int last) {
    if (last < first || box.tileCount() <= last)
        return false;
    for (int i = first; i <= last; ++i)
        if (!box.tile(i)->hasPicture())
            return false;
    return true;
}

// Times one connection of the window, from `begin` (which starts it) to its last tile.
Connection timeConnection(TFormMain& form, const std::function<void()>& begin) {
    using Clock = std::chrono::steady_clock;
    const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
    Connection c;
    PhotoBrowser& browser = form.browser();
    TSunScrollBox& box = browser.box();
    QObject context;
    Clock::time_point fileList{};
    bool listed = false;
    QObject::connect(&form.session(), &ConnectorSession::fileListRead, &context, [&] {
        if (!listed)
            fileList = Clock::now();
        listed = true;
    });
    QObject::connect(&browser, &PhotoBrowser::loadFinished, &context, [&] {
        if (c.placeholdersS >= 0 || box.tileCount() != kPhotos)
            return;
        c.placeholdersS = seconds(Clock::now() - fileList);
        // The user selects every photo at once, pictures or not, then clears the selection.
        QTimer::singleShot(0, &context, [&] {
            const Clock::time_point before = Clock::now();
            browser.SelectAllClick();
            box.viewport()->repaint();
            c.selectAllMs = seconds(Clock::now() - before) * 1000;
            browser.ClearSelectClick();
        });
    });

    const Clock::time_point start = Clock::now();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    Clock::time_point lastTick = Clock::now();
    double lastCpu = threadCpuSeconds();
    QObject::connect(&ticker, &QTimer::timeout, &context, [&] {
        const Clock::time_point now = Clock::now();
        const double cpu = threadCpuSeconds();
        if (seconds(now - lastTick) * 1000 > c.longestStallMs) {
            c.longestStallMs = seconds(now - lastTick) * 1000;
            c.longestStallAtS = listed ? seconds(now - fileList) : -seconds(now - start);
            c.longestStallCpuMs = (cpu - lastCpu) * 1000;
        }
        lastTick = now;
        lastCpu = cpu;
        if (!listed || box.tileCount() == 0)
            return;
        const auto [first, last] = box.tilesInView();
        if (c.firstScreenS < 0 && allHavePictures(box, first, last))
            c.firstScreenS = seconds(now - fileList);
        if (c.allTilesS < 0 && box.tileCount() == kPhotos && allHavePictures(box, 0, kPhotos - 1))
            c.allTilesS = seconds(now - fileList);
    });
    ticker.start();
    begin();
    const Clock::time_point deadline = start + std::chrono::minutes(5);
    while (c.allTilesS < 0 && Clock::now() < deadline)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ticker.stop();
    c.fileListS = listed ? seconds(fileList - start) : -1;
    c.tiles = box.tileCount();
    c.residentMB = statusKb("VmRSS:") / 1024.0;
    c.peakMB = statusKb("VmHWM:") / 1024.0;
    return c;
}

void report(benchmark::State& state, const char* prefix, const Connection& c) {
    const std::string p(prefix);
    state.counters[p + "file_list_s"] = c.fileListS;
    state.counters[p + "placeholders_s"] = c.placeholdersS;
    state.counters[p + "first_screen_s"] = c.firstScreenS;
    state.counters[p + "all_tiles_s"] = c.allTilesS;
    state.counters[p + "longest_stall_ms"] = c.longestStallMs;
    state.counters[p + "select_all_ms"] = c.selectAllMs;
    state.counters[p + "tiles"] = c.tiles;
    state.counters[p + "rss_MB"] = c.residentMB;
    state.counters[p + "peak_rss_MB"] = c.peakMB;
    std::fprintf(stderr,
                 "%s: file list %.2f s; from it: placeholders %.2f s, first screen %.2f s, all "
                 "%d tiles %.2f s; longest stall %.0f ms (ending at %.2f s, its thread running "
                 "%.0f ms of it); Select All %.0f ms; "
                 "resident %.0f MB (peak %.0f MB)\n",
                 prefix, c.fileListS, c.placeholdersS, c.firstScreenS, c.tiles, c.allTilesS,
                 c.longestStallMs, c.longestStallAtS, c.longestStallCpuMs, c.selectAllMs,
                 c.residentMB, c.peakMB);
}

void BM_CameraRoll(benchmark::State& state) {
    const Source source = state.range(0) == 0 ? Source::Folder : Source::Usb;
    World world(source);
    std::fprintf(stderr, "%s source; fixture on %s, data and tile cache on %s\n",
                 source == Source::Folder ? "folder" : "usb",
                 QStorageInfo(fixtureDevice()).fileSystemType().constData(),
                 QStorageInfo(world.root.path()).fileSystemType().constData());
    for (auto _ : state) {
        world.emptyTileCache();
        const double before = statusKb("VmRSS:") / 1024.0;
        std::optional<TFormMain> form;
        // The window opens and its connector finds the phone.
        const Connection first = timeConnection(form.emplace(), [&] { form->show(); });
        // The phone is unplugged and, once the window has seen it go, plugged in again (a folder
        // device: Try Again, which starts a fresh connector): its tiles are in the cache now. The
        // clock starts at its arrival.
        if (world.phone) {
            bool lost = false;
            QObject context;
            QObject::connect(&form->session(), &ConnectorSession::connectionLost, &context,
                             [&] { lost = true; });
            world.phone->command(QStringLiteral("unplug"));
            QElapsedTimer waited;
            waited.start();
            while (!lost && waited.elapsed() < 10000)
                QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        const Connection second = timeConnection(*form, [&] {
            if (world.phone)
                world.phone->command(QStringLiteral("plug"));
            else
                form->session().tryAgain();
        });
        state.SetIterationTime(first.allTilesS + first.fileListS);
        state.counters["rss_before_window_MB"] = before;
        state.counters["second_arrival_to_all_tiles_s"] = second.fileListS + second.allTilesS;
        std::fprintf(stderr, "second connection, from the phone's arrival to every tile: %.2f s\n",
                     second.fileListS + second.allTilesS);
        std::fprintf(stderr, "resident before the window: %.0f MB\n", before);
        report(state, "first_", first);
        report(state, "second_", second);
        form.reset();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_CameraRoll)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("usb")
    ->Unit(benchmark::kSecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
}  // namespace lumidrop

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (app.arguments().contains(QStringLiteral("--write-fixture"))) {
        lumidrop::fixtureDevice(true);
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
