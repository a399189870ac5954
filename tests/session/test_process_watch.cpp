// The watch that tells the window its connector has ended, and the connector its application.
#include "common/EventLoop.h"
#include "platform/ProcessWatch.h"

#include <QProcess>

#include <gtest/gtest.h>

using namespace lumidrop;
using namespace lumidrop::test;

namespace {

// Three cases go through the same steps: a sleeper killed while it runs, one that exits by itself
// after a fifth of a second, and a pid that names no process. Each must bring exactly one ended
// signal and leave hasEnded true.
TEST(ProcessWatch, ReportsAnEndOnceWhetherKilledEndedOrNeverThere) {
    ensureApplication();
    struct Case {
        const char* what;
        bool start;
        bool kill;
    };
    for (const Case& c : {Case{"killed", true, true}, Case{"ends by itself", true, false},
                          Case{"never there", false, false}}) {
        QProcess sleeper;
        qint64 pid = 0x3FFFFFFF;  // no such process
        if (c.start) {
            sleeper.start("sleep", {c.kill ? "30" : "0.2"});
            ASSERT_TRUE(sleeper.waitForStarted()) << c.what;
            pid = sleeper.processId();
        }
        // The watch is built before anything is connected to it, so the check below only passes if
        // the end is reported later from the event loop, even for a pid that was never there.
        ProcessWatch watch(pid);
        int ended = 0;
        QObject::connect(&watch, &ProcessWatch::ended, [&] { ++ended; });
        EXPECT_EQ(ended, 0) << c.what << ": reported from the event loop, not the constructor";
        if (c.kill)
            sleeper.kill();
        EXPECT_TRUE(pumpUntil([&] { return ended > 0; }, 10000)) << c.what;
        // A further 100 ms of pumping after the first report gives a second report, if any, the
        // time to arrive and be counted.
        pumpFor(100);
        EXPECT_EQ(ended, 1) << c.what;
        EXPECT_TRUE(watch.hasEnded());
        // This reaps the child so no process outlives the case; for the pid that was never started
        // the call returns at once.
        sleeper.waitForFinished();
    }
}

}  // namespace
