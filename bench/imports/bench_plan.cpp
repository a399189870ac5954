// The output plan of a job whose photos all have one date name (a burst, a phone with a wrong
// clock): the names of N photos taken in the same second, numbered " (1)", " (2)"... It runs on
// the window's thread before the first copy.

#include "imports/OutputPlan.h"

#include <QTimeZone>

#include <benchmark/benchmark.h>

namespace lumidrop {
namespace {

void BM_PlanSameSecond(benchmark::State& state) {
    const QDateTime second(QDate(2026, 7, 4), QTime(12, 30, 5), QTimeZone::utc());
    QList<PlanItem> items;
    for (int i = 0; i < state.range(0); ++i) {
        PlanItem item;
        item.devicePath = QStringLiteral("DCIM/%1APPLE/IMG_%2.HEIC")
                              .arg(100 + i / 1000)
                              .arg(i % 1000, 4, 10, QLatin1Char('0'));
        item.captured = second;
        items << item;
    }
    const OutputPlan plan({OutputNames::DateTime, OutputFolders::None, false});
    for (auto _ : state) benchmark::DoNotOptimize(plan.relativePaths(items));
}
BENCHMARK(BM_PlanSameSecond)->Arg(10'000)->Arg(20'000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lumidrop

BENCHMARK_MAIN();
