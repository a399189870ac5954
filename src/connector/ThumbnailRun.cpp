#include "connector/ThumbnailRun.h"

#include "platform/BackgroundThread.h"

#include <algorithm>
#include <chrono>

namespace lumidrop {

ThumbnailRun::ThumbnailRun(CameraRollList list, ThumbnailCache cache, PhoneThumbnails phone,
                           int tileSide, std::unique_ptr<MediaStore> store)
    : list_(std::move(list)),
      cache_(std::move(cache)),
      phone_(std::move(phone)),
      maker_(tileSide),
      store_(std::move(store)) {}

ThumbnailRun::~ThumbnailRun() {
    stop();
}

void ThumbnailRun::stop() {
    stop_ = true;
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    // Each thread ends between two tiles: the next makeNext goes on from there.
    stop_ = false;
}

QList<int> ThumbnailRun::takeCached() {
    QList<int> cached;
    std::vector<int> later;
    pending_.clear();
    for (int i = 0; i < list_.assets.size(); ++i) {
        if (cache_.take(list_.thumbnailNames.value(i)))
            cached.append(i);
        else if (i < kFirstScreen)
            pending_.push_back(i);
        else
            later.push_back(i);
    }
    firstScreen_ = pending_.size();
    firstHandedOver_ = firstScreen_ == 0;
    pending_.insert(pending_.end(), later.begin(), later.end());
    return cached;
}

bool ThumbnailRun::done() const {
    std::lock_guard lock(mutex_);
    return handedOver_ >= pending_.size();
}

void ThumbnailRun::work(const std::atomic_bool& stopping) {
    // Threads of their own: the application's window and the requests served meanwhile go first.
    makeThreadBackground();
    while (!stop_ && !stopping.load()) {
        // A request of the application waits: it goes first.
        if (requestWaits()) {
            requests_->waitForTurn(std::chrono::milliseconds(20));
            continue;
        }
        const std::size_t k = cursor_++;
        if (k >= pending_.size())
            break;
        const int index = pending_[k];
        const CameraAsset& asset = list_.assets[index];
        TileSource source;
        source.devicePath = asset.devicePath;
        source.size = asset.originalMissing ? -1 : asset.size;
        if (const auto thumbnail = phone_.locate(*store_, asset.devicePath)) {
            source.phoneThumbnail = thumbnail->name;
            source.phoneThumbnailSize = thumbnail->size;
        }
        if (testDelay_.count() > 0)
            pause(testDelay_, stopping);
        const auto tile = maker_.make(*store_, source);
        const bool stored = tile && cache_.store(list_.thumbnailNames[index], tile->jpeg);
        {
            std::lock_guard lock(mutex_);
            ++finished_;
            if (stored)
                made_.append(index);
        }
        changed_.notify_all();
    }
    changed_.notify_all();
}

void ThumbnailRun::pause(std::chrono::milliseconds delay, const std::atomic_bool& stopping) const {
    const auto until = std::chrono::steady_clock::now() + delay;
    while (!stop_ && !stopping.load() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

bool ThumbnailRun::ready(const std::atomic_bool& stopping) const {
    if (stop_ || stopping.load() || finished_ >= pending_.size())
        return true;
    // The first reply carries the whole first screen.
    if (!firstHandedOver_)
        return finished_ >= firstScreen_;
    return made_.size() >= kBatch;
}

QList<int> ThumbnailRun::makeNext(const std::atomic_bool& stopping) {
    if (threads_.empty() && cursor_ < pending_.size()) {
        const std::size_t count = std::min<std::size_t>(kThreads, pending_.size() - cursor_);
        for (std::size_t t = 0; t < count; ++t)
            threads_.emplace_back([this, &stopping] { work(stopping); });
    }
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(firstHandedOver_ ? kBatchWaitMs : 60'000);
    // Stopping and requests are not signalled: looked at again every few milliseconds.
    bool giveWay = false;
    while (!ready(stopping)) {
        if ((giveWay = requestWaits()))
            break;
        if (changed_.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() +
                                                             std::chrono::milliseconds(20))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline && (firstHandedOver_ || !made_.isEmpty()))
            break;
    }
    // The first screen's tiles go together, once a request has been served.
    if (giveWay && !firstHandedOver_)
        return {};
    QList<int> made = std::move(made_);
    made_.clear();
    firstHandedOver_ = true;
    handedOver_ = stopping.load() ? pending_.size() : finished_;
    lock.unlock();
    std::sort(made.begin(), made.end());
    return made;
}

}  // namespace lumidrop
