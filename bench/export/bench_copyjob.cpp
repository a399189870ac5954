// The copy job end to end through the real connector session, process and transport, as the
// window drives it (the import engine with requests in flight, verified copies):
// 500 library photos at "Full Resolution" (640 x 480 stored pictures) to JPEG, 50 camera photos
// of 5 MB and 200 camera photos of 1 KB. Each iteration is one whole job, from the copy command
// to the job's end, into a fresh folder. The job flushes every file it writes (fsync of the file,
// then of its folder), so the camera photos are matched with cp of the same files followed by
// `sync` of each copy and, after each, of the folder, in turns with the job; every camera copy is
// checked afterwards (size and content).
#include "BenchFiles.h"
#include "connector/DeviceFixture.h"
#include "export/SessionHost.h"
#include "iPhonecomponent/PhotoDbBuilder.h"

#include "demo/DemoPainter.h"
#include "demo/Rgb565Writer.h"
#include "devicelink/CameraFolderNames.h"
#include "devicelink/CameraRollList.h"
#include "devicelink/LocalNames.h"
#include "export/CopyJob.h"
#include "export/OutputNames.h"
#include "iPhonecomponent/TiPhone.h"
#include "imports/ImportMemory.h"

#include <QElapsedTimer>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

constexpr int kLibraryPhotos = 500;
constexpr int kDistinctPictures = 20;
constexpr int kPictureBytes = 640 * 480 * 2;
constexpr int kCameraPhotos = 50;
constexpr qsizetype kCameraBytes = 5 << 20;
constexpr int kSmallPhotos = 200;
constexpr qsizetype kSmallBytes = 1 << 10;

// A set of camera photos on the device: paths below the device folder and their content.
struct CameraSet {
    QStringList files;
    QList<QByteArray> contents;
};

struct Setup {
    SessionHost host;
    CopyJob job{host, host, host};
    TiPhone iphone;
    CameraSet large, small;  // 5 MB and 1 KB photos
    int folders = 0;
    QString lastFolder;
    QList<double> library, camera, cameraCp, smallJob, smallCp;

    Setup() {
        const QString device = host.deviceFolder;
        // The library: every photo one 640 x 480 picture, 20 distinct ones drawn like photos.
        QByteArray thumbs(qsizetype(kDistinctPictures) * kPictureBytes, '\0');
        for (int i = 0; i < kDistinctPictures; ++i)
            Rgb565::store(thumbs, qsizetype(i) * kPictureBytes,
                          DemoPainter::draw(i + 1, QSize(640, 480), DemoPhotoStyle::Library), 640,
                          0, 0);
        lumidrop::testing::PhotoDbBuilder db;
        for (int i = 0; i < kLibraryPhotos; ++i) {
            lumidrop::testing::FixtureContainer picture;
            picture.offset = std::uint32_t((i % kDistinctPictures) * kPictureBytes);
            picture.size = kPictureBytes;
            picture.fileName = QStringLiteral(":Thumbs:F3008_1.ithmb");
            db.images.append({std::uint32_t(1000 + i), {picture}});
        }
        writeFile(device + "/Photos/Photo Database", db.build());
        writeFile(device + "/Photos/Thumbs/F3008_1.ithmb", thumbs);
        const auto writeCameraSet = [&](CameraSet& set, const QString& folder, int count,
                                        qsizetype bytes) {
            for (int i = 0; i < count; ++i) {
                set.files.append(
                    QStringLiteral("DCIM/%1/IMG_%2.JPG").arg(folder).arg(i, 4, 10, QChar('0')));
                set.contents.append(patternBytes(bytes, i));
                writeFile(device + "/" + set.files.last(), set.contents.last());
            }
        };
        writeCameraSet(large, QStringLiteral("100APPLE"), kCameraPhotos, kCameraBytes);
        writeCameraSet(small, QStringLiteral("101APPLE"), kSmallPhotos, kSmallBytes);
        if (!iphone.readPhotoDatabaseFile(device + "/Photos/Photo Database")) {
            std::fprintf(stderr, "cannot read the Photo Database\n");
            std::exit(1);
        }
        host.locator = [this](qint64 id, int mode) {
            return iphone.ReadImageDetailByIDAndMode(id, mode);
        };
        host.attach(job);
        if (!host.connect()) {
            std::fprintf(stderr, "the connector did not report the device\n");
            std::exit(1);
        }
    }
    static Setup& get() {
        static Setup setup;
        return setup;
    }

    // A new output folder, with the earlier runs' writes flushed first, so one run's write-back
    // does not slow the next.
    QString freshFolder() {
        const QString folder = host.work.path() + QStringLiteral("/out%1").arg(++folders);
        QDir().mkpath(folder);
        ::sync();
        lastFolder = folder;
        return folder;
    }

    // One whole job, of the library's first `count` photos or of a camera set; its time in
    // seconds, or a negative value when it did not copy everything.
    double runJob(const CameraSet* camera, int count) {
        host.start.cameraRoute = camera != nullptr;
        host.start.resolution = 1;
        host.start.fileFormat = 2;
        host.start.selection.clear();
        host.tiles.clear();
        for (int i = 0; i < count; ++i) {
            host.tiles.insert(i, {camera ? camera->files[i] : QString(), 1000 + i});
            host.start.selection.append(i);
        }
        host.choice = freshFolder();
        host.reports.clear();
        QElapsedTimer clock;
        clock.start();
        job.CopyOutPhotoClick();
        if (!host.runUntil([this] { return !job.copying(); }, 600000))
            return -1;
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (host.reports.size() != 1 || host.reports[0].summary.copied != count)
            return -1;
        if (camera)
            for (int i = 0; i < count; ++i)
                if (!bench::holds(lastFolder + "/" + cameraOutputName(camera->files[i]),
                                  camera->contents[i]))
                    return -1;
        return seconds;
    }

    // cp of a camera set into a fresh folder, then sync of each copy and the folder; checked like
    // the job's copies.
    double runCpThenSync(const CameraSet& camera) {
        QStringList files;
        for (const QString& f : camera.files) files.append(host.deviceFolder + "/" + f);
        const QString folder = freshFolder();
        const double seconds = bench::timeCpThenSync(files, folder);
        for (qsizetype i = 0; i < files.size() && seconds >= 0; ++i)
            if (!bench::holds(folder + "/" + QFileInfo(files[i]).fileName(), camera.contents[i]))
                return -1;
        return seconds;
    }
};

void BM_LibraryFullResolutionToJpeg(benchmark::State& state) {
    Setup& s = Setup::get();
    for (auto _ : state) {
        const double seconds = s.runJob(nullptr, kLibraryPhotos);
        if (seconds < 0) {
            state.SkipWithError("the job did not copy every photo");
            break;
        }
        state.SetIterationTime(seconds);
        s.library.append(seconds);
    }
    state.counters["photos/s"] = benchmark::Counter(
        double(kLibraryPhotos) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The job and cp with sync in turns, so both meet the same load; the ratio is taken per pair.
void cameraPairs(benchmark::State& state, const CameraSet& camera, QList<double>& job,
                 QList<double>& cp) {
    Setup& s = Setup::get();
    for (auto _ : state) {
        const double seconds = s.runJob(&camera, int(camera.files.size()));
        const double cpSeconds = s.runCpThenSync(camera);
        if (seconds < 0 || cpSeconds < 0) {
            state.SkipWithError(seconds < 0 ? "the job did not copy every photo"
                                            : "cp or sync did not copy every photo");
            break;
        }
        state.SetIterationTime(seconds);
        job.append(seconds);
        cp.append(cpSeconds);
    }
    qint64 bytes = 0;
    for (const QByteArray& content : camera.contents) bytes += content.size();
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_CameraPhotos5MB(benchmark::State& state) {
    Setup& s = Setup::get();
    cameraPairs(state, s.large, s.camera, s.cameraCp);
}

// The cost of each photo apart from its bytes: the request, the replies, the file's creation and
// its flushes.
void BM_CameraPhotos1KB(benchmark::State& state) {
    Setup& s = Setup::get();
    cameraPairs(state, s.small, s.smallJob, s.smallCp);
}

// The window's route and `lumidrop import` on the same 2,000 photos, in turns: each from its own
// connector's start (listing included) to the last copy verified, into a fresh folder.
constexpr int kSamePhotos = 2000;
constexpr qsizetype kSameBytes = 48 << 10;

struct SameDevice {
    QTemporaryDir folder;
    SameDevice() {
        for (int i = 0; i < kSamePhotos; ++i)
            writeFile(folder.filePath(QStringLiteral("DCIM/%1APPLE/IMG_%2.JPG")
                                          .arg(100 + i / 1000)
                                          .arg(i % 1000, 4, 10, QChar('0'))),
                      patternBytes(kSameBytes, i));
    }
};

QList<double> windowRoute, commandRoute;

double runWindowRoute(const QString& device, const QString& out) {
    QElapsedTimer clock;
    clock.start();
    SessionHost host;
    qputenv("LUMIDROP_DEVICE", QFile::encodeName(device));  // the shared device, not its own
    CopyJob job{host, host, host};
    host.attach(job);
    if (!host.connect())
        return -1;
    // The photos as the window's grid lists them: the connector's Camera Roll list where it
    // made one, else the camera folder's copies.
    PhotoItems items;
    if (host.session->flags().F_CameraRollListCopied) {
        QFile file(host.session->dataFolder() + localnames::kCameraRollList);
        const auto list = file.open(QIODevice::ReadOnly) ? CameraRollList::fromJson(file.readAll())
                                                         : std::nullopt;
        if (!list)
            return -1;
        for (qsizetype i = 0; i < list->assets.size(); ++i)
            items.append(photoItemOf(list->assets[i], int(i)));
    } else {
        items = cameraFolderItems(host.session->cameraFolder());
    }
    QDir().mkpath(out);  // as the folder picker gives it
    // Each copy remembered, as the window and the command line both do.
    ImportMemory memory(out + ".data/memory.db");
    job.setMemory(&memory);
    job.setSavePath(out);
    CopyStart start;
    start.items = items;
    start.dataFolder = host.dataFolder;
    start.phone = host.session->servedPhone();
    start.deviceId = host.session->deviceId();
    if (items.size() != kSamePhotos || !job.start(start) ||
        !host.runUntil([&] { return !job.copying(); }, 600000))
        return -1;
    const double seconds = clock.nsecsElapsed() / 1e9;
    return host.reports.size() == 1 && host.reports[0].summary.copied == kSamePhotos ? seconds : -1;
}

double runCommandRoute(const QString& device, const QString& out) {
    QElapsedTimer clock;
    clock.start();
    QProcess lumidrop;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_DATA_HOME", out + ".data");
    lumidrop.setProcessEnvironment(environment);
    lumidrop.start(SimulatedIphone::binDir() + "/lumidrop", {"import", device, "--out", out});
    if (!lumidrop.waitForFinished(600000) || lumidrop.exitCode() != 0)
        return -1;
    const double seconds = clock.nsecsElapsed() / 1e9;
    return QDir(out).entryList(QDir::Files).size() == kSamePhotos ? seconds : -1;
}

void BM_WindowAndCommandLineOnTheSamePhotos(benchmark::State& state) {
    static SameDevice device;
    QTemporaryDir outs;
    int run = 0;
    for (auto _ : state) {
        ::sync();
        const double window =
            runWindowRoute(device.folder.path(), outs.filePath(QString("window%1").arg(++run)));
        ::sync();
        const double command =
            runCommandRoute(device.folder.path(), outs.filePath(QString("command%1").arg(run)));
        if (window < 0 || command < 0) {
            state.SkipWithError(window < 0 ? "the window's route did not copy every photo"
                                           : "lumidrop import did not copy every photo");
            break;
        }
        state.SetIterationTime(window);
        windowRoute.append(window);
        commandRoute.append(command);
    }
}

BENCHMARK(BM_WindowAndCommandLineOnTheSamePhotos)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryFullResolutionToJpeg)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraPhotos5MB)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraPhotos1KB)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

double median(QList<double> v) {
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Setup& s = Setup::get();
    if (!s.library.isEmpty())
        std::printf(
            "library: %d photos at Full Resolution to JPEG written to %s, median %.0f ms: %.0f "
            "photos/s (goal >= 150)\n",
            kLibraryPhotos, qPrintable(bench::fileSystemOf(s.host.work.path())),
            median(s.library) * 1000, kLibraryPhotos / median(s.library));
    const QString fileSystem = bench::fileSystemOf(s.host.work.path());
    const auto pairs = [&](const char* what, int count, qsizetype bytes, const QList<double>& job,
                           const QList<double>& cp) {
        if (job.isEmpty())
            return;
        const double mb = count * double(bytes) / (1 << 20);
        QList<double> ratios;
        for (qsizetype i = 0; i < job.size(); ++i) ratios.append(cp[i] / job[i]);
        std::printf(
            "camera: %d photos of %s written to %s, median: job %.1f MiB/s (%.2f ms a photo), cp "
            "then sync of each copy and the folder %.1f MiB/s (%.2f ms a photo); ratio of each "
            "pair's speeds: median %.2f, from %.2f to %.2f\n",
            count, what, qPrintable(fileSystem), mb / median(job), median(job) * 1000 / count,
            mb / median(cp), median(cp) * 1000 / count, median(ratios),
            *std::min_element(ratios.begin(), ratios.end()),
            *std::max_element(ratios.begin(), ratios.end()));
    };
    pairs("5 MiB", kCameraPhotos, kCameraBytes, s.camera, s.cameraCp);
    if (!s.camera.isEmpty())
        std::printf("        goal for the 5 MiB photos: median ratio >= 0.80\n");
    pairs("1 KiB", kSmallPhotos, kSmallBytes, s.smallJob, s.smallCp);
    if (!windowRoute.isEmpty()) {
        QList<double> ratios;
        for (qsizetype i = 0; i < windowRoute.size(); ++i)
            ratios.append(commandRoute[i] / windowRoute[i]);
        std::printf(
            "the same %d photos of %lld KiB, from the connector's start to the last copy: "
            "window's route median %.2f s, lumidrop import median %.2f s; ratio "
            "(command line / window) median %.2f, from %.2f to %.2f (goal: within 10%%)\n",
            kSamePhotos, (long long)(kSameBytes >> 10), median(windowRoute), median(commandRoute),
            median(ratios), *std::min_element(ratios.begin(), ratios.end()),
            *std::max_element(ratios.begin(), ratios.end()));
    }
    benchmark::Shutdown();
    return 0;
}
