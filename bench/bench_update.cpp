// What the automatic update check costs before it sends anything: listing the program folder and
// hashing the product's programs. It runs on a pool thread, never on the window's.
#include "update/UpdateCheck.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_ProgramList(benchmark::State& state) {
    const qint64 size = state.range(0) * 1024 * 1024;
    QTemporaryDir folder;
    for (const QString& name : lumidrop::ProductPrograms()) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot write the program folder");
        file.write(QByteArray(size, 'p'));
    }
    // Other files of a program folder cost nothing but their names.
    for (int i = 0; i < 200; ++i) {
        QFile file(folder.filePath(QStringLiteral("other-%1").arg(i)));
        file.open(QIODevice::WriteOnly);
    }
    for (auto _ : state) benchmark::DoNotOptimize(lumidrop::ProgramList(folder.path()));
    state.SetBytesProcessed(state.iterations() * size * 3);
}
// Each of the three programs at 1, 10 and 30 MiB.
BENCHMARK(BM_ProgramList)->Arg(1)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
