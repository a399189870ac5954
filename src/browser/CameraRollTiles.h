#pragma once

#include "browser/TileMarks.h"
#include "devicelink/CameraRollList.h"
#include "devicelink/PhotoItem.h"

#include <QBitArray>
#include <QList>
#include <QString>

#include <set>

namespace lumidrop {

// The rules of the Camera Roll of a phone of today (the connector's list "Pdas.ant", one tile per
// item in its order), without widgets or files.
namespace CameraRollTiles {

// The marks of an item's tile.
TileMarks marksOf(const CameraAsset& asset);
// The item as the copy job takes it (grid index `index`).
PhotoItem photoItemOf(const CameraAsset& asset, int index);
// The tile's file of item `index` in the list's thumbnail folder; empty when the list names none
// or a name that is not a plain file name (a tile never comes from outside its folder).
QString tilePath(const CameraRollList& list, int index);

}  // namespace CameraRollTiles

// Which items of the Camera Roll list have their tiles ready, as the connector's thumbnail replies
// have said since its file list. Kept whatever view shows, so that a Camera Roll opened later
// shows at once what is ready.
class ThumbnailReadiness {
public:
    // Indices from here on are ignored: no list is that long, and a damaged reply must not make
    // a huge array.
    static constexpr int kMaxItems = 1 << 21;

    // Marks the ranges' items; returns those not ready before, in increasing order.
    QList<int> mark(const QList<IndexRange>& ranges);
    bool isReady(int index) const { return index >= 0 && index < ready_.size() && ready_[index]; }
    // The items below `count` that are ready, in increasing order.
    QList<int> readyBelow(int count) const;
    void clear() { ready_.clear(); }

private:
    QBitArray ready_;
};

// The tiles waiting for their pictures to be decoded. They are taken those in view first, then
// the rest in grid order, so the screen fills first wherever the user has scrolled.
class TileFillQueue {
public:
    void add(int index) { waiting_.insert(index); }
    void clear() { waiting_.clear(); }
    bool isEmpty() const { return waiting_.empty(); }
    int size() const { return int(waiting_.size()); }
    // Up to `count` indices: those from firstInView to lastInView first, then the lowest others.
    QList<int> take(int count, int firstInView, int lastInView);

private:
    std::set<int> waiting_;
};

}  // namespace lumidrop
