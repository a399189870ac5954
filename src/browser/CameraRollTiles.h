#pragma once

#include "browser/TileMarks.h"
#include "devicelink/CameraRollList.h"
#include "devicelink/PhotoItem.h"

#include <QBitArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <set>

class QLocale;

namespace lumidrop {

class LanguageTable;

// What a grid of the Camera Roll list shows: all its items, or those of one of the phone's albums.
// Tile i shows shown->assets[i]; the thumbnail replies name items of the whole list.
struct CameraRollGrid {
    std::shared_ptr<const CameraRollList> whole;  // the connector's list as read
    std::shared_ptr<const CameraRollList> shown;  // the grid's items, in grid order
    int album = -1;                               // index in whole->albums; -1 for every item
    QString albumTitle;

    // The item of the whole list that tile `tile` shows; -1 outside the grid.
    int itemOf(int tile) const;
    // The tile that shows item `item` of the whole list; -1 when this grid does not show it.
    int tileOf(int item) const;

    // Every item of the list (album < 0), or those of its album number `album` in the album's
    // order; an album's entry that names no item of the list is left out. Nothing for an album
    // the list does not have.
    static std::optional<CameraRollGrid> of(std::shared_ptr<const CameraRollList> whole,
                                            int album = -1);

private:
    QList<int> items_;  // an album's: tile i shows whole item items_[i]
    QHash<int, int> tileOfItem_;
};

// The rules of the Camera Roll of a phone of today (the connector's list "Pdas.ant", one tile per
// item in its order), without widgets or files.
namespace CameraRollTiles {

// The marks of an item's tile.
TileMarks marksOf(const CameraAsset& asset);
using lumidrop::photoItemOf;
// The tile's file of item `index` in the list's thumbnail folder; empty when the list names none
// or a name that is not a plain file name (a tile never comes from outside its folder).
QString tilePath(const CameraRollList& list, int index);
// The lines of the album list of a phone that has no Photo Database: first the whole Camera Roll
// (allPhotos), then the Photos app's collections and the user's albums in the list's order. Line
// r > 0 is album r-1. A collection's title is said in the window's language when texts is given.
QStringList albumLines(const CameraRollList& list, const QString& allPhotos,
                       const LanguageTable* texts = nullptr);
// A collection's title in the window's language; an album's own title otherwise.
QString albumTitle(const PhoneAlbum& album, const LanguageTable* texts);
// The tile's hint: its name, when it was taken, its size and dimensions, and its kind, a line
// each, as plain text.
QString hintOf(const CameraAsset& asset, const LanguageTable& texts, const QLocale& locale);

}  // namespace CameraRollTiles

// The status line's words for a selection: how many photos and their size on the phone (of those
// whose size is known), "12 selected (48.2 MB)".
QString selectionStatusText(const PhotoItems& items, const LanguageTable& texts,
                            const QLocale& locale);

namespace CameraRollTiles {}  // namespace CameraRollTiles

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
