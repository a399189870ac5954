/*
 * A single worker thread runs jobs from a State shared through shared_ptr: a deque of ready jobs,
 * plus a multimap of delayed jobs keyed by due time. One mutex guards both, and one condition
 * variable wakes the worker and also announces that it has ended. post and postAfter add under the
 * lock and notify. Before taking the front of the deque, the worker moves every timed job that has
 * fallen due onto its back. stop sets the flag, empties both containers and wakes everyone. The
 * worker then leaves its loop after the job it is running and marks ended, which the destructor
 * and waitForEnd read.
 */
#include "platform/JobQueue.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>

namespace lumidrop {

struct JobQueue::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    // Jobs waiting for their time, in the order they are due (and posted).
    std::multimap<std::chrono::steady_clock::time_point, Job> timed;
    // Atomic because a running job reads it through its reference without the mutex; it is only
    // ever set under the mutex.
    std::atomic_bool stopping{false};
    // Set by the worker as its very last step, under the mutex; only then may the thread be joined
    // without blocking.
    bool ended = false;
    FailureReport onFailure;
};

JobQueue::JobQueue(FailureReport onFailure) : state_(std::make_shared<State>()) {
    state_->onFailure = std::move(onFailure);
}

// stop() comes first so the worker leaves its loop once its current job returns; a worker still
// inside a job is detached rather than joined, so destruction never waits on that job.
JobQueue::~JobQueue() {
    stop();
    if (!thread_.joinable())
        return;
    bool ended = false;
    {
        std::lock_guard lock(state_->mutex);
        ended = state_->ended;
    }
    // A worker still inside a job keeps the shared state (and whatever its job owns) alive
    // until that job returns.
    if (ended)
        thread_.join();
    else
        thread_.detach();
}

void JobQueue::start() {
    if (thread_.joinable())
        return;
    // The lambda holds its own shared_ptr, so State outlives the JobQueue when the thread is
    // detached.
    thread_ = std::thread([state = state_] {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(state->mutex);
                for (;;) {
                    // Jobs whose time has come join the others in the order they fall due.
                    const auto now = std::chrono::steady_clock::now();
                    // Equal due times keep their posting order in the multimap. A job due at or
                    // before now goes behind jobs already in the deque: postAfter(0ms, A) followed
                    // by post(B) runs B first if B is queued before the worker moves A.
                    while (!state->timed.empty() && state->timed.begin()->first <= now) {
                        state->jobs.push_back(std::move(state->timed.begin()->second));
                        state->timed.erase(state->timed.begin());
                    }
                    // Checking stopping before waiting keeps the worker from sleeping through a
                    // stop that came while it ran a job.
                    if (state->stopping || !state->jobs.empty())
                        break;
                    // Sleeps until the earliest due time, or indefinitely with none; spurious or
                    // early wakes simply go round this loop again.
                    if (state->timed.empty())
                        state->wake.wait(lock);
                    else
                        state->wake.wait_until(lock, state->timed.begin()->first);
                }
                // stopping wins even if jobs were posted; stop has cleared them anyway.
                if (state->stopping)
                    break;
                job = std::move(state->jobs.front());
                state->jobs.pop_front();
            }
            try {
                job(state->stopping);
            } catch (const std::exception& e) {
                if (state->onFailure)
                    state->onFailure(
                        QStringLiteral("a job failed: %1").arg(QString::fromLocal8Bit(e.what())));
            } catch (...) {
                if (state->onFailure)
                    state->onFailure(QStringLiteral("a job failed"));
            }
        }
        std::lock_guard lock(state->mutex);
        state->ended = true;
        // Wakes any waitForEnd caller, which waits on the same condition variable.
        state->wake.notify_all();
    });
}

// Static and taking State so posters holding only a weak_ptr can reach it; after stop the job is
// dropped silently, and the notify happens outside the lock.
void JobQueue::post(State& state, Job job) {
    {
        std::lock_guard lock(state.mutex);
        if (state.stopping)
            return;
        state.jobs.push_back(std::move(job));
    }
    state.wake.notify_all();
}

void JobQueue::post(Job job) {
    post(*state_, std::move(job));
}

void JobQueue::postAfter(State& state, std::chrono::milliseconds delay, Job job) {
    {
        std::lock_guard lock(state.mutex);
        if (state.stopping)
            return;
        // The due time is taken from steady_clock when posting, so wall-clock changes do not move
        // it.
        state.timed.emplace(std::chrono::steady_clock::now() + delay, std::move(job));
    }
    state.wake.notify_all();
}

void JobQueue::postAfter(std::chrono::milliseconds delay, Job job) {
    postAfter(*state_, delay, std::move(job));
}

std::function<void(std::chrono::milliseconds, JobQueue::Job)> JobQueue::delayedPoster() const {
    // The weak_ptr does not keep State alive: once it is gone the job is dropped, and while a
    // detached worker still holds it, stopping is set so post drops it too.
    return [weak = std::weak_ptr<State>(state_)](std::chrono::milliseconds delay, Job job) {
        if (const auto state = weak.lock())
            postAfter(*state, delay, std::move(job));
    };
}

std::function<void(JobQueue::Job)> JobQueue::poster() const {
    return [weak = std::weak_ptr<State>(state_)](Job job) {
        if (const auto state = weak.lock())
            post(*state, std::move(job));
    };
}

// Does not wait for the running job; call waitForEnd for that. A second call only swaps empty
// containers.
void JobQueue::stop() {
    std::deque<Job> dropped;
    std::multimap<std::chrono::steady_clock::time_point, Job> droppedLater;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        dropped.swap(state_->jobs);
        droppedLater.swap(state_->timed);
    }
    state_->wake.notify_all();
    // dropped goes here, outside the lock: its closures may own what they use.
}

bool JobQueue::waitForEnd(std::chrono::milliseconds timeout) {
    if (!thread_.joinable())
        return true;
    std::unique_lock lock(state_->mutex);
    // The predicate form returns at once if the worker had already ended before this call started
    // waiting.
    return state_->wake.wait_for(lock, timeout, [&] { return state_->ended; });
}

}  // namespace lumidrop
