// The copy job end to end through the real connector process and the real transport:
// 500 library photos at "Full Resolution" (640 x 480 stored pictures) to JPEG, and 50 camera
// photos of 5 MB against cp of the same files. Each iteration is one whole job, from the copy
// command to the job's end, into a fresh folder.
#include "connector/DeviceFixture.h"
#include "export/TransportHost.h"
#include "iPhonecomponent/PhotoDbBuilder.h"

#include "demo/DemoPainter.h"
#include "demo/Rgb565Writer.h"
#include "export/CopyJob.h"
#include "iPhonecomponent/TiPhone.h"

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

struct Setup {
    TransportHost host;
    CopyJob job{host, host};
    TiPhone iphone;
    QStringList cameraFiles;  // below the device folder
    int folders = 0;
    QList<double> library, camera, cp, cpSync;

    Setup() {
        const QString device = host.harness.deviceFolder;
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
        for (int i = 0; i < kCameraPhotos; ++i) {
            cameraFiles.append(
                QStringLiteral("DCIM/100APPLE/IMG_%1.JPG").arg(i, 4, 10, QChar('0')));
            writeFile(device + "/" + cameraFiles.last(), patternBytes(kCameraBytes, i));
        }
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
        const QString folder = host.harness.work.path() + QStringLiteral("/out%1").arg(++folders);
        QDir().mkpath(folder);
        ::sync();
        return folder;
    }

    // One whole job; its time in seconds, or a negative value when it did not copy everything.
    double runJob(bool cameraRoute, int count) {
        host.start.cameraRoute = cameraRoute;
        host.start.resolution = 1;
        host.start.fileFormat = 2;
        host.start.selection.clear();
        host.tiles.clear();
        for (int i = 0; i < count; ++i) {
            host.tiles.insert(i, {cameraRoute ? cameraFiles[i] : QString(), 1000 + i});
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
        return seconds;
    }
};

void BM_LibraryFullResolutionToJpeg(benchmark::State& state) {
    Setup& s = Setup::get();
    for (auto _ : state) {
        const double seconds = s.runJob(false, kLibraryPhotos);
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

// cp of the camera files into a fresh folder, in seconds; with `durable`, followed by sync of
// that file system, the fair match for a writer that flushes every file to disk.
double timeCp(bool durable) {
    Setup& s = Setup::get();
    QStringList args;
    for (const QString& f : s.cameraFiles) args.append(s.host.harness.deviceFolder + "/" + f);
    const QString folder = s.freshFolder();
    QProcess cp;
    QElapsedTimer clock;
    clock.start();
    cp.start("cp", args + QStringList{folder});
    cp.waitForFinished(600000);
    if (durable) {
        QProcess sync;
        sync.start("sync", {"-f", folder});
        sync.waitForFinished(600000);
    }
    return clock.nsecsElapsed() / 1e9;
}

// The job and cp in turns, so both meet the same load; the ratio is taken per pair.
void BM_CameraPhotos5MB(benchmark::State& state) {
    Setup& s = Setup::get();
    for (auto _ : state) {
        const double seconds = s.runJob(true, kCameraPhotos);
        if (seconds < 0) {
            state.SkipWithError("the job did not copy every photo");
            break;
        }
        state.SetIterationTime(seconds);
        s.camera.append(seconds);
        s.cp.append(timeCp(false));
    }
    state.SetBytesProcessed(state.iterations() * kCameraPhotos * kCameraBytes);
}

void BM_CpAndSyncOfTheSameFiles(benchmark::State& state) {
    Setup& s = Setup::get();
    for (auto _ : state) {
        const double seconds = timeCp(true);
        state.SetIterationTime(seconds);
        s.cpSync.append(seconds);
    }
    state.SetBytesProcessed(state.iterations() * kCameraPhotos * kCameraBytes);
}

BENCHMARK(BM_LibraryFullResolutionToJpeg)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CameraPhotos5MB)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpAndSyncOfTheSameFiles)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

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
            "library: %d photos at Full Resolution to JPEG, median %.0f ms: %.0f photos/s "
            "(goal >= 150)\n",
            kLibraryPhotos, median(s.library) * 1000, kLibraryPhotos / median(s.library));
    if (!s.camera.isEmpty()) {
        const double mb = kCameraPhotos * double(kCameraBytes) / (1 << 20);
        QList<double> ratios;
        for (qsizetype i = 0; i < s.camera.size(); ++i) ratios.append(s.cp[i] / s.camera[i]);
        std::printf(
            "camera: %d photos of 5 MiB, median: job %.0f MiB/s, cp %.0f MiB/s; ratio of "
            "each pair's speeds: median %.2f, from %.2f to %.2f (goal >= 0.80)\n",
            kCameraPhotos, mb / median(s.camera), mb / median(s.cp), median(ratios),
            *std::min_element(ratios.begin(), ratios.end()),
            *std::max_element(ratios.begin(), ratios.end()));
        if (!s.cpSync.isEmpty())
            std::printf("        cp followed by sync: %.0f MiB/s\n", mb / median(s.cpSync));
    }
    benchmark::Shutdown();
    return 0;
}
