/*
 * Turns the connector's Camera Roll list into what the grid shows: each asset's tile marks, tile
 * file path and hint text, the lines of the album list, and the status words for a selection.
 * CameraRollGrid maps between tile numbers and whole-list items, directly when it shows every
 * item, and through items_ and tileOfItem_ for an album built by of(). ThumbnailReadiness records
 * in a bit array which items the connector has reported thumbnails for. TileFillQueue orders the
 * tiles waiting to be decoded so that those in view come out first.
 */
#include "browser/CameraRollTiles.h"

#include "browser/TileOverlays.h"
#include "shell/LanguageText.h"
#include "shell/TextIds.h"

#include <QDateTime>
#include <QLatin1Char>
#include <QLocale>

#include <cmath>

namespace lumidrop {

namespace CameraRollTiles {

TileMarks marksOf(const CameraAsset& asset) {
    TileMarks marks;
    marks.livePhoto = asset.kind == CameraAsset::Kind::LivePhoto;
    marks.video = asset.kind == CameraAsset::Kind::Video;
    marks.iCloudOnly = asset.originalMissing;
    marks.edited = !asset.editedPath.isEmpty();
    // A burst counts its own frame plus its burstFrames, so two extra frames give 3; 0 means no
    // burst mark.
    marks.burstCount = asset.isBurst() ? int(asset.burstFrames.size()) + 1 : 0;
    // Infinite, NaN or non-positive durations get no badge; others round to whole seconds (12.6 s
    // gives 13) and are capped at 359999 seconds.
    if (marks.video && std::isfinite(asset.durationSeconds) && asset.durationSeconds > 0)
        marks.durationSeconds = int(std::min(std::lround(asset.durationSeconds), 359999L));
    return marks;
}

QString tilePath(const CameraRollList& list, int index) {
    const QString name = list.thumbnailNames.value(index);
    // Names that are not a single plain component are rejected: ".", "..", anything with a slash
    // or a NUL. An index past the list gives an empty name through value().
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\0')) ||
        list.thumbnailFolder.isEmpty())
        return {};
    QString folder = list.thumbnailFolder;
    // The separator is added only when missing, so "thumbs" and "thumbs/" both give "thumbs/" plus
    // the name.
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + name;
}

QString albumTitle(const PhoneAlbum& album, const LanguageTable* texts) {
    static constexpr std::pair<const char*, TextId> kTitles[] = {
        {"favorites", kTextFavorites}, {"videos", kTextVideos},
        {"live", kTextLivePhotos},     {"screenshots", kTextScreenshots},
        {"selfies", kTextSelfies},     {"panoramas", kTextPanoramas},
        {"bursts", kTextBursts},       {"recent", kTextRecentlyAdded},
    };
    // Only a known collection id with a language table present gets a translated title; user
    // albums and unknown ids keep the album's own title.
    if (texts && !album.collection.isEmpty())
        for (const auto& [id, text] : kTitles)
            if (album.collection == QLatin1String(id))
                return texts->GetLangText(text);
    return album.title;
}

QStringList albumLines(const CameraRollList& list, const QString& allPhotos,
                       const LanguageTable* texts) {
    QStringList lines{allPhotos};
    for (const PhoneAlbum& album : list.albums) lines << albumTitle(album, texts);
    return lines;
}

QString hintOf(const CameraAsset& asset, const LanguageTable& texts, const QLocale& locale) {
    // The first line is the last part of the device path, e.g. "DCIM/100APPLE/IMG_0001.JPG" gives
    // "IMG_0001.JPG".
    QStringList lines{asset.devicePath.section(QLatin1Char('/'), -1)};
    if (asset.capturedMs)
        lines << texts.GetLangText(kTextHintTaken)
                     .arg(locale.toString(
                         photoLocalTime(*asset.capturedMs, asset.captureOffsetSeconds),
                         QLocale::ShortFormat));
    QStringList facts;
    // A negative size means unknown and is left out; a size of 0 is still shown.
    if (asset.size >= 0)
        facts << locale.formattedDataSize(asset.size, 1, QLocale::DataSizeTraditionalFormat);
    // The database keeps the sides as the photo is seen (its orientation applied).
    if (asset.width > 0 && asset.height > 0)
        facts << QStringLiteral("%1 x %2").arg(asset.width).arg(asset.height);
    // Size and dimensions share one line, joined by a comma; the line is dropped when neither is
    // known.
    if (!facts.isEmpty())
        lines << facts.join(QStringLiteral(", "));
    // Video and Live Photo are tested before burst, so an asset of either kind is never described
    // as a burst.
    QString kind = asset.kind == CameraAsset::Kind::Video       ? texts.GetLangText(kTextVideo)
                   : asset.kind == CameraAsset::Kind::LivePhoto ? texts.GetLangText(kTextLivePhoto)
                   : asset.isBurst()
                       ? texts.GetLangText(kTextKindBurst).arg(asset.burstFrames.size() + 1)
                       : texts.GetLangText(kTextKindPhoto);
    // The same rounding and cap as marksOf, so the hint and the tile's badge show the same length.
    if (asset.kind == CameraAsset::Kind::Video && asset.durationSeconds > 0)
        kind += QStringLiteral(" (%1)").arg(
            durationText(int(std::min(std::lround(asset.durationSeconds), 359999L))));
    if (!asset.editedPath.isEmpty())
        kind += QStringLiteral(", ") + texts.GetLangText(kTextKindEdited);
    if (asset.originalMissing)
        kind += QStringLiteral(", ") + texts.GetLangText(kTextOnlyInICloud);
    lines << kind;
    return lines.join(QLatin1Char('\n'));
}

}  // namespace CameraRollTiles

QString selectionStatusText(const PhotoItems& items, const LanguageTable& texts,
                            const QLocale& locale) {
    // Unknown (negative) sizes add nothing; sized records whether any item had a known size, so a
    // total is shown even when only some sizes are known.
    qint64 bytes = 0;
    bool sized = false;
    for (const PhotoItem& item : items) {
        bytes += std::max<qint64>(item.size, 0);
        sized = sized || item.size >= 0;
    }
    // With no item of known size only the count is shown, not a size of zero.
    if (!sized)
        return texts.GetLangText(kTextSelectedPhotosCount).arg(locale.toString(items.size()));
    return texts.GetLangText(kTextSelectedPhotos)
        .arg(locale.toString(items.size()),
             locale.formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat));
}

// For every item the tile and item numbers coincide; for an album items_ holds the whole-list item
// of each tile.
int CameraRollGrid::itemOf(int tile) const {
    if (!shown || tile < 0 || tile >= shown->assets.size())
        return -1;
    return album < 0 ? tile : items_[tile];
}

// For an album only tileOfItem_ is consulted, so items outside it give -1.
int CameraRollGrid::tileOf(int item) const {
    if (album < 0)
        return shown && item >= 0 && item < shown->assets.size() ? item : -1;
    return tileOfItem_.value(item, -1);
}

std::optional<CameraRollGrid> CameraRollGrid::of(std::shared_ptr<const CameraRollList> whole,
                                                 int album) {
    // A null list or an album index past the list gives nothing; a negative index means every
    // item.
    if (!whole || album >= whole->albums.size())
        return std::nullopt;
    CameraRollGrid grid;
    grid.whole = whole;
    if (album < 0) {
        // The whole list itself serves as the shown list; no new list is built.
        grid.shown = std::move(whole);
        return grid;
    }
    grid.album = album;
    const PhoneAlbum& chosen = grid.whole->albums[album];
    grid.albumTitle = chosen.title;
    // An album gets a new list holding the chosen assets in album order, with the same thumbnail
    // folder, so tilePath works on it by tile number.
    auto shown = std::make_shared<CameraRollList>();
    shown->thumbnailFolder = grid.whole->thumbnailFolder;
    for (const int item : chosen.items) {
        // An item twice in an album is one tile, as the phone shows it.
        if (item < 0 || item >= grid.whole->assets.size() || grid.tileOfItem_.contains(item))
            continue;
        // The tile number is the count of tiles so far: album items [5, 2, 5, 9] give tiles 0 for
        // 5, 1 for 2 and 2 for 9.
        grid.tileOfItem_.insert(item, int(grid.items_.size()));
        grid.items_.append(item);
        shown->assets.append(grid.whole->assets[item]);
        // value() gives an empty name when the whole list has fewer names than assets, keeping
        // shown's names aligned with its assets.
        shown->thumbnailNames.append(grid.whole->thumbnailNames.value(item));
    }
    grid.shown = std::move(shown);
    return grid;
}

QList<int> ThumbnailReadiness::mark(const QList<IndexRange>& ranges) {
    QList<int> marked;
    for (const IndexRange& r : ranges) {
        // Negative, reversed or out-of-limit ranges are skipped; a range that starts below
        // kMaxItems is clipped at it.
        if (r.first < 0 || r.last < r.first || r.first >= kMaxItems)
            continue;
        const int last = std::min(r.last, kMaxItems - 1);
        // The array grows only up to the highest index marked, so isReady treats any index beyond
        // it as not ready.
        if (last >= ready_.size())
            ready_.resize(last + 1);
        for (int i = r.first; i <= last; ++i) {
            if (!ready_.testBit(i)) {
                ready_.setBit(i);
                marked.append(i);
            }
        }
    }
    // Ranges may arrive unordered or overlapping; sorting restores increasing order, and no index
    // repeats since each bit is set once.
    std::sort(marked.begin(), marked.end());
    return marked;
}

QList<int> ThumbnailReadiness::readyBelow(int count) const {
    QList<int> ready;
    // Bits past the array's end are never set, so the scan stops at whichever bound is smaller.
    const int end = std::min<int>(count, int(ready_.size()));
    for (int i = 0; i < end; ++i)
        if (ready_.testBit(i))
            ready.append(i);
    return ready;
}

QList<int> TileFillQueue::take(int count, int firstInView, int lastInView) {
    QList<int> taken;
    // The set keeps indices sorted and erasing while walking takes each once: waiting {1, 4, 6,
    // 9}, view 4 to 7, count 3 gives 4, 6, then 1.
    auto it = waiting_.lower_bound(firstInView);
    while (it != waiting_.end() && *it <= lastInView && taken.size() < count) {
        taken.append(*it);
        it = waiting_.erase(it);
    }
    // The second pass starts again from the lowest index still waiting, which no longer includes
    // those just taken.
    it = waiting_.begin();
    while (it != waiting_.end() && taken.size() < count) {
        taken.append(*it);
        it = waiting_.erase(it);
    }
    return taken;
}

}  // namespace lumidrop
