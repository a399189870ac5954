#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace lumidrop {

// The application's requests go before tiles: while one waits for the worker or is being served,
// the tiles' threads start no new tile and a batch of tiles hands over at once what it has, so a
// copy never waits behind tile making (a slow phone, large pictures).
//
// Shared by the transport's thread (a request comes), the worker (it is served) and the tiles'
// threads (they wait their turn).
class RequestPriority {
public:
    // Held for a request from its arrival until it has been served or dropped.
    class Ticket {
    public:
        explicit Ticket(std::shared_ptr<RequestPriority> priority);
        ~Ticket();
        Ticket(const Ticket&) = delete;
        Ticket& operator=(const Ticket&) = delete;

    private:
        std::shared_ptr<RequestPriority> priority_;
    };

    // A request has come and waits for the worker.
    static std::shared_ptr<Ticket> arrived(const std::shared_ptr<RequestPriority>& priority) {
        return std::make_shared<Ticket>(priority);
    }

    bool requestsWaiting() const { return waiting_.load() > 0; }
    // Returns once no request waits, or after at most `slice` (so the caller can look at its own
    // reasons to stop).
    void waitForTurn(std::chrono::milliseconds slice) const;

private:
    void add(int change);

    std::atomic_int waiting_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
};

}  // namespace lumidrop
