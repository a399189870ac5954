#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

namespace lumidrop {

// One worker thread that runs posted jobs in order. stop() asks the running job to end early
// (through the flag each job is given) and drops the jobs not started yet. A job that throws is
// reported and the worker goes on with the next.
//
// The queue's state is shared with the thread: when the worker does not end in time (a device
// call that never returns), the queue can still be destroyed; the thread is then left to finish
// on its own, and the jobs' closures must own what they use.
class JobQueue {
public:
    using Job = std::function<void(const std::atomic_bool& stopping)>;
    using FailureReport = std::function<void(const QString& what)>;

    explicit JobQueue(FailureReport onFailure);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    void start();
    void post(Job job);
    // Runs the job once delay has passed, after the jobs posted before that moment.
    void postAfter(std::chrono::milliseconds delay, Job job);
    // A function that posts to this queue, safe to call from any thread at any time: after stop()
    // or once the queue is gone, what it posts is dropped.
    std::function<void(Job)> poster() const;
    // The same for postAfter.
    std::function<void(std::chrono::milliseconds, Job)> delayedPoster() const;
    void stop();
    // Waits until the worker has ended; false when it has not within timeout.
    bool waitForEnd(std::chrono::milliseconds timeout);

private:
    struct State;
    static void post(State& state, Job job);
    static void postAfter(State& state, std::chrono::milliseconds delay, Job job);
    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace lumidrop
