/*
 * post appends under the mutex and wakes run, which takes one job at a time and runs it outside
 * the lock so posting never waits for a running job.
 */
#include "connector/JobQueue.h"

namespace lumidrop {

JobQueue::~JobQueue() {
    stop();
    wait();
}

void JobQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        // After stop, posted jobs are dropped without notice.
        if (stopping_)
            return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void JobQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    wake_.notify_one();
}

void JobQueue::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping wins over queued jobs: run returns without starting them.
            if (stopping_)
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

}  // namespace lumidrop
