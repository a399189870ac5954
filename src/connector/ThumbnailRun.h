#pragma once

#include "connector/ThumbnailCache.h"
#include "devicelink/CameraRollList.h"
#include "media/MediaStore.h"
#include "media/Thumbnailer.h"

#include <QList>

#include <atomic>
#include <cstddef>
#include <vector>

namespace lumidrop {

// The tiles of one connection's Camera Roll: those the cache holds are taken as they are, the
// others made in batches, the first screen's first, each batch on a few threads so that one
// tile's device reads overlap another's.
class ThumbnailRun {
public:
    static constexpr int kFirstScreen = 60;
    static constexpr int kBatch = 48;
    static constexpr int kThreads = 8;

    ThumbnailRun(CameraRollList list, ThumbnailCache cache, PhoneThumbnails phone, int tileSide);

    const CameraRollList& list() const { return list_; }
    const ThumbnailCache& cache() const { return cache_; }

    // The assets whose tiles the cache already holds; the others are left to make.
    QList<int> takeCached();
    bool done() const { return next_ >= pending_.size(); }
    // Makes the next batch from store; returns the indices whose tiles are now in the cache.
    QList<int> makeNext(MediaStore& store, const std::atomic_bool& stopping);

private:
    CameraRollList list_;
    ThumbnailCache cache_;
    PhoneThumbnails phone_;
    ThumbnailMaker maker_;
    std::vector<int> pending_;
    std::size_t next_ = 0;
};

}  // namespace lumidrop
