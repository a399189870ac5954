#pragma once

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace lumidrop {

// One worker thread that runs posted jobs in order. stop() asks the running job to end early
// (through stopping()) and drops the jobs not started yet.
class JobQueue : public QThread {
public:
    ~JobQueue() override;
    void post(std::function<void()> job);
    void stop();
    const std::atomic_bool& stopping() const { return stopping_; }

protected:
    void run() override;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::atomic_bool stopping_{false};
};

}  // namespace lumidrop
