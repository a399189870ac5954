/*
 * A bounded queue from readers to makers and a stack of tiles handed back, under one mutex and
 * condition variable. Readers wait while mostWaiting_ reads queue; makers take from the front and
 * count as busy until makerDone. A reader's takeLeft ends only once no maker is busy and nothing
 * queues, so no tile can be left after it.
 */
#include "connector/TileHandOff.h"

#include <chrono>

namespace lumidrop {

namespace {
constexpr std::chrono::milliseconds kLook{20};
}

void TileHandOff::begin(std::size_t readers) {
    std::lock_guard lock(mutex_);
    // Must run before any thread starts: take() keeps makers waiting until this many readerEnded
    // calls.
    readers_ = readers;
    makersBusy_ = 0;
}

bool TileHandOff::put(Read read, const Stopped& stopped) {
    std::unique_lock lock(mutex_);
    while (read_.size() >= mostWaiting_) {
        if (stopped())
            return false;
        changed_.wait_for(lock, kLook);
    }
    read_.push_back(std::move(read));
    lock.unlock();
    changed_.notify_all();
    return true;
}

std::optional<TileHandOff::Left> TileHandOff::takeLeft(const Stopped& stopped) {
    std::unique_lock lock(mutex_);
    // A maker may still leave one while it works or has work waiting.
    while (left_.empty() && (makersBusy_ > 0 || !read_.empty()) && !stopped())
        changed_.wait_for(lock, kLook);
    // Being stopped wins even over a waiting tile, which drain() later hands back to be read
    // again.
    if (left_.empty() || stopped())
        return std::nullopt;
    const Left left = left_.back();
    left_.pop_back();
    return left;
}

void TileHandOff::readerEnded() {
    {
        std::lock_guard lock(mutex_);
        --readers_;
    }
    changed_.notify_all();
}

std::optional<TileHandOff::Read> TileHandOff::take(const Stopped& stopped) {
    std::unique_lock lock(mutex_);
    while (read_.empty() && readers_ > 0 && !stopped()) changed_.wait_for(lock, kLook);
    if (read_.empty() || stopped())
        return std::nullopt;
    Read read = std::move(read_.front());
    read_.pop_front();
    // Counted busy before unlocking, so a reader in takeLeft that finds the queue empty still
    // waits for this maker's possible leftover.
    ++makersBusy_;
    lock.unlock();
    changed_.notify_all();  // room for a reader
    return read;
}

bool TileHandOff::leaveToReaders(Left left) {
    std::lock_guard lock(mutex_);
    if (readers_ == 0)
        return false;
    left_.push_back(left);
    return true;
}

void TileHandOff::makerDone() {
    {
        std::lock_guard lock(mutex_);
        --makersBusy_;
    }
    changed_.notify_all();
}

std::vector<int> TileHandOff::drain() {
    std::lock_guard lock(mutex_);
    std::vector<int> indices;
    for (const Read& read : read_) indices.push_back(read.index);
    for (const Left& left : left_) indices.push_back(left.index);
    read_.clear();
    left_.clear();
    return indices;
}

}  // namespace lumidrop
