#pragma once

#include "connector/RequestPriority.h"
#include "connector/ThumbnailCache.h"
#include "connector/TileHandOff.h"
#include "devicelink/CameraRollList.h"
#include "media/MediaStore.h"
#include "media/Thumbnailer.h"

#include <QList>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace lumidrop {

// The tiles of one connection's Camera Roll: those the cache holds are taken as they are, the
// others made on a few threads of their own, so that one tile's device reads overlap another's.
// The threads run from the first makeNext to the last tile, whatever the caller does meanwhile;
// makeNext hands over what they have made: the first screen's tiles together, then batches.
class ThumbnailRun {
public:
    // The tiles of the first screen (the window shows 56) go out in one reply.
    static constexpr int kFirstScreen = 60;
    static constexpr int kBatch = 48;
    // Threads that read from the phone: each reads what kReadTogether tiles are made of
    // together (their phone-made thumbnails, else parts of their files), so that the phone
    // answers the requests one after another, never waiting for the next; hands it to the
    // makers, and reads on. Tiles made of anything else (videos, a file whose parts did not do)
    // are made by a reader, with requests of their own.
    static constexpr int kReaders = 8;
    static constexpr int kReadTogether = 8;
    // Threads that make tiles of what was read, and how many read ones may wait for them.
    static constexpr int kMakers = 2;
    static constexpr std::size_t kMostWaiting = 32;
    // Larger phone-made thumbnails are read on their own (few are more than 100 KB).
    static constexpr std::int64_t kMostThumbnailRead = std::int64_t(512) << 10;
    // What is read of a file: a JPEG's start, where its EXIF segment (at most 64 KB) lies; a
    // HEIC's start and end, where its index and, as phones write them, its thumbnail item lie.
    static constexpr std::int64_t kJpegStart = std::int64_t(64) << 10;
    static constexpr std::int64_t kHeifEnds = std::int64_t(16) << 10;
    // A batch goes out after this long even when smaller, so that tiles never wait long.
    static constexpr int kBatchWaitMs = 100;

    ThumbnailRun(CameraRollList list, ThumbnailCache cache, PhoneThumbnails phone, int tileSide,
                 std::unique_ptr<MediaStore> store);
    ~ThumbnailRun();
    ThumbnailRun(const ThumbnailRun&) = delete;
    ThumbnailRun& operator=(const ThumbnailRun&) = delete;

    // The application's requests go first: while one waits, no new tile starts and makeNext
    // returns at once.
    void giveWayTo(std::shared_ptr<const RequestPriority> requests) {
        requests_ = std::move(requests);
    }
    // Tests only: each tile takes this much longer, as on a slow phone.
    void setTestDelay(std::chrono::milliseconds delay) { testDelay_ = delay; }

    const CameraRollList& list() const { return list_; }
    const ThumbnailCache& cache() const { return cache_; }

    // The assets whose tiles the cache already holds; the others are left to make.
    QList<int> takeCached();
    // Every tile left to make has been handed over (or could not be made).
    bool done() const;
    // Waits for the next tiles (starting the threads the first time): the first screen's, then
    // a batch, or what is there after a while; returns their indices, now in the cache. Returns
    // at once with what there is when stopping is set or a request waits (nothing, while the
    // first screen is not complete: it still goes in one reply).
    QList<int> makeNext(const std::atomic_bool& stopping);
    // Ends the threads; what they were making is dropped. Before the device's connection goes.
    void stop();

private:
    void read(const std::atomic_bool& stopping);
    void make(const std::atomic_bool& stopping);
    // The next tiles to read: those a stopped thread left first, else the next in turn.
    std::vector<int> takeBatch();
    // What to read of the asset with others; nothing when its tile is made with requests of
    // its own.
    std::optional<FilePartsRequest> partsToRead(int index) const;
    // With requests of its own; the phone-made thumbnail is looked for unless it was read already.
    std::optional<Thumbnail> makeFromDevice(int index, bool thumbnailRead,
                                            const std::atomic_bool& stopping);
    void finish(int index, const std::optional<Thumbnail>& tile, const std::atomic_bool& stopping);
    void waitForRequests(const std::atomic_bool& stopping) const;
    bool stopped(const std::atomic_bool& stopping) const { return stop_ || stopping.load(); }
    bool ready(const std::atomic_bool& stopping) const;
    bool requestWaits() const { return requests_ && requests_->requestsWaiting(); }
    // Waits for that long unless stopped meanwhile.
    void pause(std::chrono::milliseconds delay, const std::atomic_bool& stopping) const;

    CameraRollList list_;
    ThumbnailCache cache_;
    PhoneThumbnails phone_;
    ThumbnailMaker maker_;
    std::unique_ptr<MediaStore> store_;
    std::shared_ptr<const RequestPriority> requests_;
    std::chrono::milliseconds testDelay_{0};
    std::vector<int> pending_;     // the first screen's first
    std::size_t firstScreen_ = 0;  // how many of pending_ are on the first screen
    std::atomic<std::size_t> cursor_{0};
    std::vector<std::thread> threads_;
    std::atomic_bool stop_{false};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t finished_ = 0;   // tiles tried, made or not
    QList<int> made_;            // made and not handed over yet
    std::vector<int> returned_;  // taken by a thread that stopped before making them
    TileHandOff handOff_{kMostWaiting};
    bool firstHandedOver_ = false;
    std::size_t handedOver_ = 0;  // tiles tried whose outcome makeNext has passed on
};

}  // namespace lumidrop
