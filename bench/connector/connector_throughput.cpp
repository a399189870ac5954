// Whole-file copy (command 6) through the real connector process against cp of the same file.
// Each iteration is timed from the request to the reply "2", and from cp's start to its end. The
// connector flushes every file to disk before it names it, so the fair peer is cp followed by
// sync of the copy; plain cp, which leaves the data in the page cache, is shown beside it.
#include "ConnectorProcess.h"
#include "DeviceFixture.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

constexpr qsizetype kFileBytes = 200 << 20;

struct Setup {
    ConnectorHarness app;
    QString deviceFile;
    QString outFolder;
    double bestConnector = 1e9;
    double bestCp = 1e9;
    double bestCpSync = 1e9;

    Setup() {
        deviceFile = app.deviceFolder + "/DCIM/100APPLE/IMG_0001.MOV";
        outFolder = app.work.path() + "/out/";
        QDir().mkpath(outFolder);
        writeFile(deviceFile, patternBytes(kFileBytes, 1));
        app.start();
        if (!app.waitUntil([&] { return !app.lastFileList().isEmpty(); })) {
            std::fprintf(stderr, "the connector did not report the device\n");
            std::exit(1);
        }
    }
    static Setup& get() {
        static Setup setup;
        return setup;
    }
};

void BM_ConnectorCopyFile(benchmark::State& state) {
    Setup& s = Setup::get();
    const QString target = s.outFolder + "connector.MOV";
    for (auto _ : state) {
        s.app.replies.clear();
        QElapsedTimer clock;
        clock.start();
        s.app.request(6, "DCIM/100APPLE/IMG_0001.MOV", target);
        if (!s.app.waitForText("2", 1, 300000))
            state.SkipWithError("no reply 2");
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        s.bestConnector = std::min(s.bestConnector, seconds);
        QFile::remove(target);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void copyWithCp(benchmark::State& state, bool sync, double* best) {
    Setup& s = Setup::get();
    const QString target = s.outFolder + "cp.MOV";
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QProcess cp;
        cp.start("cp", {s.deviceFile, target});
        cp.waitForFinished(300000);
        if (sync) {
            QProcess flush;
            flush.start("sync", {target});
            flush.waitForFinished(300000);
        }
        const double seconds = clock.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        *best = std::min(*best, seconds);
        QFile::remove(target);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_Cp(benchmark::State& state) {
    copyWithCp(state, false, &Setup::get().bestCp);
}

void BM_CpThenSync(benchmark::State& state) {
    copyWithCp(state, true, &Setup::get().bestCpSync);
}

BENCHMARK(BM_ConnectorCopyFile)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cp)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpThenSync)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Setup& s = Setup::get();
    const double mb = kFileBytes / double(1 << 20);
    std::printf(
        "best of 5, %.0f MiB: connector %.1f MiB/s, cp then sync %.1f MiB/s, ratio %.2f (goal >= "
        "0.80); cp alone %.1f MiB/s\n",
        mb, mb / s.bestConnector, mb / s.bestCpSync, s.bestCpSync / s.bestConnector, mb / s.bestCp);
    s.app.destroy(s.app.connectorWindow());
    benchmark::Shutdown();
    return 0;
}
