#include "browser/CameraRollTiles.h"

#include <QLatin1Char>

#include <cmath>

namespace lumidrop {

namespace CameraRollTiles {

TileMarks marksOf(const CameraAsset& asset) {
    TileMarks marks;
    marks.livePhoto = asset.kind == CameraAsset::Kind::LivePhoto;
    marks.video = asset.kind == CameraAsset::Kind::Video;
    marks.iCloudOnly = asset.originalMissing;
    if (marks.video && std::isfinite(asset.durationSeconds) && asset.durationSeconds > 0)
        marks.durationSeconds = int(std::min(std::lround(asset.durationSeconds), 359999L));
    return marks;
}

QString tilePath(const CameraRollList& list, int index) {
    const QString name = list.thumbnailNames.value(index);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\0')) ||
        list.thumbnailFolder.isEmpty())
        return {};
    QString folder = list.thumbnailFolder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + name;
}

QStringList albumLines(const CameraRollList& list, const QString& allPhotos) {
    QStringList lines{allPhotos};
    for (const PhoneAlbum& album : list.albums) lines << album.title;
    return lines;
}

}  // namespace CameraRollTiles

int CameraRollGrid::itemOf(int tile) const {
    if (!shown || tile < 0 || tile >= shown->assets.size())
        return -1;
    return album < 0 ? tile : items_[tile];
}

int CameraRollGrid::tileOf(int item) const {
    if (album < 0)
        return shown && item >= 0 && item < shown->assets.size() ? item : -1;
    return tileOfItem_.value(item, -1);
}

std::optional<CameraRollGrid> CameraRollGrid::of(std::shared_ptr<const CameraRollList> whole,
                                                 int album) {
    if (!whole || album >= whole->albums.size())
        return std::nullopt;
    CameraRollGrid grid;
    grid.whole = whole;
    if (album < 0) {
        grid.shown = std::move(whole);
        return grid;
    }
    grid.album = album;
    const PhoneAlbum& chosen = grid.whole->albums[album];
    grid.albumTitle = chosen.title;
    auto shown = std::make_shared<CameraRollList>();
    shown->thumbnailFolder = grid.whole->thumbnailFolder;
    for (const int item : chosen.items) {
        // An item twice in an album is one tile, as the phone shows it.
        if (item < 0 || item >= grid.whole->assets.size() || grid.tileOfItem_.contains(item))
            continue;
        grid.tileOfItem_.insert(item, int(grid.items_.size()));
        grid.items_.append(item);
        shown->assets.append(grid.whole->assets[item]);
        shown->thumbnailNames.append(grid.whole->thumbnailNames.value(item));
    }
    grid.shown = std::move(shown);
    return grid;
}

QList<int> ThumbnailReadiness::mark(const QList<IndexRange>& ranges) {
    QList<int> marked;
    for (const IndexRange& r : ranges) {
        if (r.first < 0 || r.last < r.first || r.first >= kMaxItems)
            continue;
        const int last = std::min(r.last, kMaxItems - 1);
        if (last >= ready_.size())
            ready_.resize(last + 1);
        for (int i = r.first; i <= last; ++i) {
            if (!ready_.testBit(i)) {
                ready_.setBit(i);
                marked.append(i);
            }
        }
    }
    std::sort(marked.begin(), marked.end());
    return marked;
}

QList<int> ThumbnailReadiness::readyBelow(int count) const {
    QList<int> ready;
    const int end = std::min<int>(count, int(ready_.size()));
    for (int i = 0; i < end; ++i)
        if (ready_.testBit(i))
            ready.append(i);
    return ready;
}

QList<int> TileFillQueue::take(int count, int firstInView, int lastInView) {
    QList<int> taken;
    auto it = waiting_.lower_bound(firstInView);
    while (it != waiting_.end() && *it <= lastInView && taken.size() < count) {
        taken.append(*it);
        it = waiting_.erase(it);
    }
    it = waiting_.begin();
    while (it != waiting_.end() && taken.size() < count) {
        taken.append(*it);
        it = waiting_.erase(it);
    }
    return taken;
}

}  // namespace lumidrop
