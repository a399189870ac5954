/*
 * Tests of the job queue's worker thread and of the connector's lifetime when a device call never
 * returns. Flag carries one-shot signals between the test thread and workers. BlockingSource parks
 * inside open() until its probe is released, so a test can shut the connector down while that call
 * is still running. The queue tests check that failing jobs are reported, that delayed jobs run in
 * due order, and that a queue left behind by a stuck worker drops later posts while the running
 * job keeps its captures.
 */
#include "ConnectorProcess.h"
#include "RecordingReplies.h"
#include "connector/Connector.h"
#include "platform/JobQueue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <stdexcept>

using namespace lumidrop;
using namespace lumidrop::test;
using namespace std::chrono_literals;

namespace {

// A one-shot signal between threads.
class Flag {
public:
    // Setting and notifying under the lock means a waiter cannot check the flag, miss the change
    // and then sleep through the notify.
    void set() {
        std::lock_guard lock(mutex_);
        set_ = true;
        changed_.notify_all();
    }
    // Returns at once if already set; the predicate guards against spurious wakeups, and false
    // means the timeout passed first.
    bool wait(std::chrono::milliseconds timeout = 30s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return set_; });
    }
    bool isSet() {
        std::lock_guard lock(mutex_);
        return set_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

TEST(JobQueueTest, AJobThatThrowsIsReportedAndTheWorkerGoesOn) {
    std::mutex mutex;
    QStringList reports;
    JobQueue queue([&](const QString& what) {
        std::lock_guard lock(mutex);
        reports << what;
    });
    queue.start();
    Flag done;
    // One std::exception and one non-exception throw; the expected reports show only the first
    // adds its message. The third job runs only if the worker survived both.
    queue.post([](const std::atomic_bool&) { throw std::runtime_error("broken device"); });
    queue.post([](const std::atomic_bool&) { throw 42; });
    queue.post([&](const std::atomic_bool&) { done.set(); });
    ASSERT_TRUE(done.wait());
    // Reports are read under the same mutex the report callback writes with.
    std::lock_guard lock(mutex);
    EXPECT_EQ(reports, QStringList({"a job failed: broken device", "a job failed"}));
}

// Delayed jobs run once their time has come, after what was posted before then, in the order
// they fall due; stop() drops those still waiting.
TEST(JobQueueTest, DelayedJobsRunInTheOrderTheyFallDue) {
    JobQueue queue([](const QString&) {});
    std::mutex mutex;
    QStringList ran;
    Flag done;
    // Each recorded job appends its name, and the fourth one to run sets done; "never" falls due
    // after an hour, so only four can run in time.
    const auto record = [&](const QString& name) {
        return [&, name](const std::atomic_bool&) {
            std::lock_guard lock(mutex);
            ran << name;
            if (ran.size() == 4)
                done.set();
        };
    };
    queue.start();
    queue.postAfter(200ms, record("late"));
    queue.postAfter(50ms, record("soon"));
    // Posted last but with no delay, "now" runs first, then the 50ms, 100ms (through
    // delayedPoster) and 200ms jobs.
    queue.post(record("now"));
    queue.delayedPoster()(100ms, record("between"));
    queue.postAfter(1h, record("never"));
    ASSERT_TRUE(done.wait());
    queue.stop();
    // Ending well before the hour shows that stop() does not wait for the job still pending.
    EXPECT_TRUE(queue.waitForEnd(10s));
    std::lock_guard lock(mutex);
    EXPECT_EQ(ran, QStringList({"now", "soon", "between", "late"}));
}

TEST(JobQueueTest, AQueueLeftByAStuckWorkerDropsLaterPostsAndTheJobKeepsWhatItOwns) {
    Flag entered, release, finished;
    auto owned = std::make_shared<int>(7);
    std::weak_ptr<int> watch = owned;
    std::function<void(JobQueue::Job)> post;
    {
        JobQueue queue({});
        queue.start();
        // The poster outlives the queue; the job posted through it after the queue is gone must
        // never run.
        post = queue.poster();
        // The closure becomes the only owner of the int, so watch expires only when the closure
        // itself is destroyed.
        queue.post([&, owned = std::move(owned)](const std::atomic_bool& stopping) {
            entered.set();
            release.wait();
            // stopping is already true, since stop() was called while this job was blocked.
            EXPECT_TRUE(stopping);
            EXPECT_EQ(*owned, 7);
            finished.set();
        });
        ASSERT_TRUE(entered.wait());
        queue.stop();
        // False because the job is still blocked on release; the queue is then destroyed with its
        // worker still inside the job.
        EXPECT_FALSE(queue.waitForEnd(50ms));
    }
    post([](const std::atomic_bool&) { ADD_FAILURE() << "ran after the queue was gone"; });
    EXPECT_FALSE(watch.expired());
    release.set();
    ASSERT_TRUE(finished.wait());
    // The job's closure goes with the worker, once it is done.
    for (int i = 0; i < 3000 && !watch.expired(); ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(watch.expired());
}

// A device that reports itself at once and whose open() blocks until released; it records
// whether it was destroyed while a call was still inside it.
struct SourceProbe {
    Flag insideOpen, release, destroyed;
    // busy spans open()'s blocking wait, so the destructor can tell whether it ran during that
    // call.
    std::atomic_bool busy{false};
    std::atomic_bool destroyedWhileBusy{false};
};

class BlockingSource : public DeviceSource {
public:
    explicit BlockingSource(std::shared_ptr<SourceProbe> probe) : probe_(std::move(probe)) {}
    ~BlockingSource() override {
        if (probe_->busy)
            probe_->destroyedWhileBusy = true;
        probe_->destroyed.set();
    }
    // Reports a device at once, so the started connector goes straight into open().
    void startWatching(DeviceEventSink sink) override { sink({DeviceEvent::Kind::Added, "A"}); }
    DeviceOpening open(const QString&) override {
        probe_->busy = true;
        probe_->insideOpen.set();
        probe_->release.wait();
        probe_->busy = false;
        return DeviceAccess::Unavailable;
    }
    void close() override {}
    bool isPresent() const override { return true; }
    std::optional<std::vector<DeviceEntry>> list(const QString&) override { return {}; }
    std::optional<std::int64_t> fileSize(const QString&) override { return {}; }
    std::unique_ptr<DeviceFile> openFile(const QString&) override { return nullptr; }

private:
    std::shared_ptr<SourceProbe> probe_;
};

TEST(ConnectorLifetime, AWorkerThatDoesNotEndKeepsTheDeviceSourceUntilItsCallReturns) {
    ConnectorHarness app;  // a runtime folder and an event loop
    auto probe = std::make_shared<SourceProbe>();
    auto log = std::make_shared<ConnectorLog>(app.dataFolder + "orvellpx.log");
    {
        Connector connector(std::make_unique<BlockingSource>(probe), app.dataFolder, log,
                            std::make_unique<RecordingReplies>());
        connector.start();
        ASSERT_TRUE(probe->insideOpen.wait());
        // Shutdown fails while open() is blocked, yet the connector is destroyed when the scope
        // ends.
        EXPECT_FALSE(connector.shutdown(100ms));  // not a clean shutdown
    }
    // The connector is gone, but the worker still holds the source because open() has not
    // returned.
    EXPECT_FALSE(probe->destroyed.isSet());
    probe->release.set();
    ASSERT_TRUE(probe->destroyed.wait());
    EXPECT_FALSE(probe->destroyedWhileBusy);
}

TEST(ConnectorLifetime, ACleanShutdownFreesTheSourceOnTheSpot) {
    ConnectorHarness app;
    auto probe = std::make_shared<SourceProbe>();
    // Released before start, so open() returns at once and the shutdown can complete.
    probe->release.set();
    {
        Connector connector(std::make_unique<BlockingSource>(probe), app.dataFolder,
                            std::make_shared<ConnectorLog>(app.dataFolder + "orvellpx.log"),
                            std::make_unique<RecordingReplies>());
        connector.start();
        ASSERT_TRUE(probe->insideOpen.wait());
        EXPECT_TRUE(connector.shutdown(30s));
        // A clean shutdown alone does not free the source; it is freed once the connector is
        // destroyed.
        EXPECT_FALSE(probe->destroyed.isSet());
    }
    EXPECT_TRUE(probe->destroyed.isSet());
}

}  // namespace
