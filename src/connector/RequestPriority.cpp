/*
 * Counts waiting requests: each Ticket adds one while it lives, and waitForTurn holds a caller
 * until none remains or the slice ends.
 */
#include "connector/RequestPriority.h"

namespace lumidrop {

RequestPriority::Ticket::Ticket(std::shared_ptr<RequestPriority> priority)
    : priority_(std::move(priority)) {
    priority_->add(1);
}

RequestPriority::Ticket::~Ticket() {
    priority_->add(-1);
}

void RequestPriority::add(int change) {
    {
        std::lock_guard lock(mutex_);
        // Changed under the mutex, so no waiter misses it.
        waiting_ += change;
    }
    changed_.notify_all();
}

void RequestPriority::waitForTurn(std::chrono::milliseconds slice) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, slice, [this] { return waiting_.load() <= 0; });
}

}  // namespace lumidrop
