// Whole-file copy (command 6) through the real connector process against cp of the same file.
// The connector writes every file to a temporary name, flushes it (fsync), names it and flushes
// its folder; the comparator does the same work: cp, then `sync` of the copy and of its folder.
// Each iteration is timed from the request to the reply "2", and from cp's start to sync's end.
// The connector answers "2" after a failed copy too, so every copy is checked afterwards (size
// and content); a copy that is not the device file fails the benchmark.
#include "BenchFiles.h"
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
    QByteArray content = patternBytes(kFileBytes, 1);
    QString deviceFile;
    QString outFolder;
    double bestConnector = 1e9;
    double bestCpSync = 1e9;

    Setup() {
        deviceFile = app.deviceFolder + "/DCIM/100APPLE/IMG_0001.MOV";
        outFolder = app.work.path() + "/out";
        QDir().mkpath(outFolder);
        writeFile(deviceFile, content);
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
    const QString target = s.outFolder + "/connector.MOV";
    for (auto _ : state) {
        s.app.replies.clear();
        QElapsedTimer clock;
        clock.start();
        s.app.request(6, "DCIM/100APPLE/IMG_0001.MOV", target);
        const bool replied = s.app.waitForText("2", 1, 300000);
        const double seconds = clock.nsecsElapsed() / 1e9;
        if (!replied || !bench::holds(target, s.content)) {
            state.SkipWithError("the copy failed");
            break;
        }
        state.SetIterationTime(seconds);
        s.bestConnector = std::min(s.bestConnector, seconds);
        QFile::remove(target);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_CpThenSync(benchmark::State& state) {
    Setup& s = Setup::get();
    for (auto _ : state) {
        const double seconds = bench::timeCpThenSync({s.deviceFile}, s.outFolder);
        const QString copy = s.outFolder + "/IMG_0001.MOV";
        if (seconds < 0 || !bench::holds(copy, s.content)) {
            state.SkipWithError("cp or sync failed");
            break;
        }
        state.SetIterationTime(seconds);
        s.bestCpSync = std::min(s.bestCpSync, seconds);
        QFile::remove(copy);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

BENCHMARK(BM_ConnectorCopyFile)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CpThenSync)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    Setup& s = Setup::get();
    const double mb = kFileBytes / double(1 << 20);
    std::printf(
        "best of 5, %.0f MiB written to %s: connector %.1f MiB/s, cp then sync of the copy and "
        "its folder %.1f MiB/s, ratio %.2f (goal >= 0.80)\n",
        mb, qPrintable(bench::fileSystemOf(s.outFolder)), mb / s.bestConnector, mb / s.bestCpSync,
        s.bestCpSync / s.bestConnector);
    s.app.destroy(s.app.connectorWindow());
    benchmark::Shutdown();
    return 0;
}
