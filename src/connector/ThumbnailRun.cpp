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
    handOff_.wake();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
    // Tiles read, or left to the readers, and not made yet are read again.
    for (const int index : handOff_.drain()) returned_.push_back(index);
    // Each thread ends between two tiles: the next makeNext goes on from there.
    stop_ = false;
}

QList<int> ThumbnailRun::takeCached() {
    QList<int> cached;
    std::vector<int> later;
    pending_.clear();
    returned_.clear();
    handOff_.drain();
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

void ThumbnailRun::read(const std::atomic_bool& stopping) {
    // Threads of their own: the application's window and the requests served meanwhile go first.
    makeThreadBackground();
    while (!stopped(stopping)) {
        // A request of the application waits: it goes first.
        if (requestWaits()) {
            requests_->waitForTurn(std::chrono::milliseconds(20));
            continue;
        }
        const std::vector<int> batch = takeBatch();
        if (batch.empty()) {
            // Nothing more to read: the tiles the makers leave, until none can come.
            const auto left = handOff_.takeLeft([&] { return stopped(stopping); });
            if (!left)
                break;
            finish(left->index, makeFromDevice(left->index, left->thumbnailRead, stopping),
                   stopping);
            continue;
        }
        std::vector<FilePartsRequest> asked;
        std::vector<std::size_t> askedFor;
        std::vector<bool> thumbnail(batch.size());
        for (std::size_t k = 0; k < batch.size(); ++k)
            if (auto parts = partsToRead(batch[k])) {
                thumbnail[k] = parts->listedSize < 0;  // read whole, the size not listed
                asked.push_back(std::move(*parts));
                askedFor.push_back(k);
            }
        std::vector<std::optional<FileParts>> parts(batch.size());
        if (!asked.empty()) {
            auto read = store_->readFileParts(asked);
            for (std::size_t i = 0; i < askedFor.size() && i < read.size(); ++i)
                parts[askedFor[i]] = std::move(read[i]);
        }
        // What was read goes to the makers; the others are made here.
        std::size_t k = 0;
        for (; k < batch.size() && !stopped(stopping); ++k) {
            if (!parts[k]) {
                finish(batch[k], makeFromDevice(batch[k], false, stopping), stopping);
            } else if (!handOff_.put({batch[k], std::move(*parts[k]), thumbnail[k]},
                                     [&] { return stopped(stopping); })) {
                break;
            }
        }
        if (k < batch.size()) {
            std::lock_guard lock(mutex_);
            returned_.insert(returned_.end(), batch.begin() + std::ptrdiff_t(k), batch.end());
        }
    }
    handOff_.readerEnded();
    changed_.notify_all();
}

std::vector<int> ThumbnailRun::takeBatch() {
    std::vector<int> batch;
    {
        std::lock_guard lock(mutex_);
        if (!returned_.empty()) {
            const std::size_t n = std::min<std::size_t>(kReadTogether, returned_.size());
            batch.assign(returned_.end() - std::ptrdiff_t(n), returned_.end());
            returned_.resize(returned_.size() - n);
            return batch;
        }
    }
    const std::size_t first = cursor_.fetch_add(kReadTogether);
    for (std::size_t k = first; k < std::min(first + kReadTogether, pending_.size()); ++k)
        batch.push_back(pending_[k]);
    return batch;
}

std::optional<FilePartsRequest> ThumbnailRun::partsToRead(int index) const {
    const CameraAsset& asset = list_.assets[index];
    if (const QString usual = phone_.usualPath(asset.devicePath); !usual.isEmpty())
        return FilePartsRequest{usual, -1, kMostThumbnailRead, false};
    if (asset.originalMissing || asset.size < 0)
        return std::nullopt;
    switch (mediaTypeOf(asset.devicePath)) {
        case MediaType::Jpeg:
            return FilePartsRequest{asset.devicePath, asset.size, kJpegStart, false};
        case MediaType::Heif:
            return FilePartsRequest{asset.devicePath, asset.size, kHeifEnds, true};
        default:
            return std::nullopt;
    }
}

void ThumbnailRun::make(const std::atomic_bool& stopping) {
    makeThreadBackground();
    while (auto read = handOff_.take([&] { return stopped(stopping); })) {
        const int index = read->index;
        const bool thumbnail = read->phoneThumbnail;
        if (testDelay_.count() > 0)
            pause(testDelay_, stopping);
        std::optional<Thumbnail> tile;
        bool needsFile = false;
        if (thumbnail) {
            tile = maker_.fromPhoneThumbnail(read->parts.start);
            needsFile = !tile;
        } else {
            FilePartsSource file(std::move(read->parts));
            tile = maker_.fromFile(file, mediaTypeOf(list_.assets[index].devicePath));
            needsFile = !tile && file.missed();
        }
        // A phone-made thumbnail that gives no tile, or a file whose parts did not do: made of
        // the file itself by a reader (a maker never waits on the phone), or by the maker once
        // every reader has ended.
        if (!needsFile || !handOff_.leaveToReaders({index, thumbnail})) {
            if (needsFile)
                tile = makeFromDevice(index, thumbnail, stopping);
            finish(index, tile, stopping);
        }
        handOff_.makerDone();
    }
    changed_.notify_all();
}

void ThumbnailRun::waitForRequests(const std::atomic_bool& stopping) const {
    while (requestWaits() && !stopped(stopping))
        requests_->waitForTurn(std::chrono::milliseconds(20));
}

std::optional<Thumbnail> ThumbnailRun::makeFromDevice(int index, bool thumbnailRead,
                                                      const std::atomic_bool& stopping) {
    if (testDelay_.count() > 0 && !thumbnailRead)
        pause(testDelay_, stopping);
    // Requests of its own, after the application's.
    waitForRequests(stopping);
    const CameraAsset& asset = list_.assets[index];
    TileSource source;
    source.devicePath = asset.devicePath;
    source.size = asset.originalMissing ? -1 : asset.size;
    // A usual thumbnail that was read but gave no tile is not read again.
    if (!thumbnailRead)
        if (const auto thumbnail = phone_.locate(*store_, asset.devicePath)) {
            source.phoneThumbnail = thumbnail->name;
            source.phoneThumbnailSize = thumbnail->size;
        }
    return maker_.make(*store_, source);
}

void ThumbnailRun::finish(int index, const std::optional<Thumbnail>& tile,
                          const std::atomic_bool& stopping) {
    const bool stored = tile && cache_.store(list_.thumbnailNames[index], tile->jpeg);
    bool handOver = false;
    {
        std::lock_guard lock(mutex_);
        ++finished_;
        if (stored)
            made_.append(index);
        handOver = ready(stopping);
    }
    // The waiter is woken when there is a reply to send, not for every tile.
    if (handOver)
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
    const std::size_t left = pending_.size() - std::min(cursor_.load(), pending_.size());
    if (threads_.empty() && (left > 0 || !returned_.empty())) {
        const std::size_t count =
            std::clamp<std::size_t>((left + kReadTogether - 1) / kReadTogether, 1, kReaders);
        handOff_.begin(count);
        for (std::size_t t = 0; t < count; ++t)
            threads_.emplace_back([this, &stopping] { read(stopping); });
        for (int t = 0; t < kMakers; ++t)
            threads_.emplace_back([this, &stopping] { make(stopping); });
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
