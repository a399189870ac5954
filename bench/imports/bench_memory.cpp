// The memory of copies as the window uses it on its own thread: BM_CopiedKeys reads which of a
// device's N remembered assets count as copied (each remembered copy's file is looked at on disk),
// as the copied marks and Select New do after a load and after a job; BM_Record writes one copy,
// as the job does for each verified photo. Goal: well under the window's 100 ms stall budget for
// 5,000 photos, and a record far below a photo's copy time.
#include "imports/ImportMemory.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

#include <benchmark/benchmark.h>

namespace lumidrop {
namespace {

// A memory of `count` copies of one device, each copy a small file on disk.
struct Remembered {
    explicit Remembered(int count) : memory(dir.filePath("imports.sqlite")) {
        for (int i = 0; i < count; ++i) {
            const QString path =
                dir.filePath(QStringLiteral("IMG_%1.HEIC").arg(i, 5, 10, QChar('0')));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write("photo") != 5)
                throw std::runtime_error("cannot write the copies");
            memory.record(QStringLiteral("device"), assetkey::uuid(QString::number(i)), path, 5,
                          QByteArray(16, 'd'));
        }
    }
    QTemporaryDir dir;
    ImportMemory memory;
};

void BM_CopiedKeys(benchmark::State& state) {
    Remembered r(int(state.range(0)));
    for (auto _ : state) {
        const QSet<QString> keys = r.memory.copiedKeys(QStringLiteral("device"));
        if (keys.size() != state.range(0))
            state.SkipWithError("not every copy counted");
        benchmark::DoNotOptimize(keys);
    }
}
BENCHMARK(BM_CopiedKeys)->Arg(500)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_Record(benchmark::State& state) {
    Remembered r(int(state.range(0)));
    const QString path = r.dir.filePath(QStringLiteral("IMG_0000.HEIC"));
    int i = 0;
    for (auto _ : state)
        r.memory.record(QStringLiteral("device"), assetkey::uuid(QStringLiteral("new-%1").arg(i++)),
                        path, 5, QByteArray(16, 'd'));
}
BENCHMARK(BM_Record)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace lumidrop

BENCHMARK_MAIN();
