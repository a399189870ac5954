/*
 * Turns one load request into tiles for a browser grid, off the window's thread. runGridLoad picks
 * one of four loaders by the input's kind: an album, a camera folder, a camera database table or a
 * Camera Roll list. Each loader walks its source in order and turns every item into a LoadedPhoto
 * already scaled to tile size, checking for cancellation before each one. A Batcher groups these
 * photos into LoadBatch values for the LoadSink. The first batch carries the source, and a failure
 * becomes the pending batch's error.
 */
#include "browser/GridLoad.h"

#include "browser/CameraFolder.h"
#include "browser/CameraRollTiles.h"
#include "browser/GridPlacement.h"
#include "browser/LoaderRules.h"
#include "browser/PhotosDatabase.h"
#include "browser/TilePictures.h"

#include <QElapsedTimer>
#include <QFile>

#include <functional>

namespace lumidrop {

namespace {

// Photo Library thumbnails of the grid: the 160 x 120 picture (F3009, Mode 1 + 15).
constexpr int kAlbumThumbnailMode = 16;

// The tile side is the thumbnail side plus 6, matching GridPlacement: 65 + 6 = 71 for album-sized
// sources and 60 + 6 = 66 for camera-sized ones.
QSize tileSize(LoadSource source) {
    const int side = thumbnailSide(source) + 6;
    return {side, side};
}

// Collects photos and hands them over when enough are ready or enough time has passed: the grid
// then takes them in one go between two events of the window.
class Batcher {
public:
    explicit Batcher(LoadSink& sink) : sink_(sink) { clock_.start(); }
    // Flushing in the destructor sends the last partial batch, or a batch holding only a source or
    // an error, however the loader returned.
    ~Batcher() { flush(); }

    bool cancelled() const { return sink_.cancelled(); }
    // Call this before the first add. Each flush swaps the batch for an empty one, so only the
    // batch pending at that moment carries the source.
    void source(LoadSource source) { batch_.source = source; }
    void cameraRoll(std::shared_ptr<const CameraRollGrid> list) {
        batch_.cameraRoll = std::move(list);
    }
    // The first photo flushes at once (limit 1). After that a batch goes out at 64 photos or once
    // 15 ms have passed since the last flush. The delay is only checked here, so after a slow
    // photo the batch waits for the next add or the destructor.
    void add(LoadedPhoto photo) {
        batch_.photos.append(std::move(photo));
        if (batch_.photos.size() >= limit_ || clock_.elapsed() >= kMaxDelayMs)
            flush();
    }
    void fail(const QString& error) { batch_.error = error; }

private:
    static constexpr qsizetype kFirstBatch = 1;
    static constexpr qsizetype kBatch = 64;
    static constexpr qint64 kMaxDelayMs = 15;

    // A batch with no source, no photos and no error is not sent, so an already flushed load
    // delivers nothing more. When the sink is cancelled the batch is not delivered, but the limit
    // and the clock are reset all the same.
    void flush() {
        if (!batch_.source && batch_.photos.isEmpty() && batch_.error.isEmpty())
            return;
        if (!sink_.cancelled())
            sink_.deliver(std::exchange(batch_, {}));
        limit_ = kBatch;
        clock_.restart();
    }

    LoadSink& sink_;
    LoadBatch batch_;
    qsizetype limit_ = kFirstBatch;
    QElapsedTimer clock_;
};

void loadAlbum(const AlbumInput& in, Batcher& out) {
    out.source(LoadSource::Album);
    const QSize size = tileSize(LoadSource::Album);
    const LibraryThumbnailFile thumbnails(in.thumbnailFile, kF3009Thumbnail);
    for (qsizetype k = 0; k < in.ids.size(); ++k) {
        if (out.cancelled())
            return;
        const QString& id = in.ids[k];
        // QList::value gives an empty optional for a position past the end of records, so such an
        // ID also gets no tile.
        const auto record = in.records.value(k);
        LoadedPhoto photo;
        if (!record) {
            // An album entry without its photo shows nothing rather than another photo.
            photo.hasTile = false;
            photo.problem = QStringLiteral("image %1 is not in the Photo Database").arg(id);
        } else {
            // A picture missing from the thumbnail file shows blank; the photo keeps its tile.
            const QImage picture =
                thumbnails.read(in.photoDatabase, *record, kAlbumThumbnailMode).value_or(QImage());
            photo.picture = TilePictures::stretched(picture, size);
            // The imageId is the ID text read as a number; QString::toLongLong gives 0 when the
            // text does not parse.
            photo.fields = {QStringLiteral("Image") + id, id, id.toLongLong(),
                            TSunImage::Menu::InnerPopupMenu, PhotoItem::Kind::LibraryPhoto};
        }
        out.add(std::move(photo));
    }
}

// Names that cameraFolderEntry rejects, and .THM files whose move fails, are passed over without a
// problem line. An unlistable folder is reported only through its source, with no error.
void loadCameraFolder(const CameraFolderInput& in, Batcher& out) {
    const auto names = CameraFolder::list(in.folder);
    if (!names) {
        out.source(LoadSource::FolderMissing);
        return;
    }
    out.source(LoadSource::CameraFolder);
    const QSize size = tileSize(LoadSource::CameraFolder);
    for (const QString& name : *names) {
        if (out.cancelled())
            return;
        const auto entry = cameraFolderEntry(name);
        if (!entry)
            continue;
        if (!entry->moveTo.isEmpty() && !CameraFolder::move(in.folder, name, entry->moveTo))
            continue;  // X.JPG is there already: that file gets the tile
        LoadedPhoto photo;
        photo.fields = {entry->tile.name, entry->tile.path, 0, TSunImage::Menu::PopupMenu,
                        PhotoItem::Kind::CameraFile};
        QString error;
        if (auto picture = TilePictures::fromFile(in.folder + entry->file, size, &error)) {
            photo.picture = std::move(*picture);
        } else {
            // The photo is on the device all the same: its tile can still be selected and copied.
            photo.picture = TilePictures::placeholder(size);
            photo.unreadable = true;
            photo.problem = error;
        }
        out.add(std::move(photo));
    }
}

// One tile per row that tileFor accepts, its picture from the slot cache; a slot that cannot be
// read costs that row its tile, no usable cache ends the walk.
void placeSlotRows(const PhotosDatabase& db, const char* query, LoadSource source,
                   const CameraDatabaseInput& in,
                   const std::function<std::optional<TileSpec>(const SqlRow&)>& tileFor,
                   Batcher& out) {
    const QSize size = tileSize(source);
    // The slot file is opened only when a cache kind was chosen. Without one, the walk stops at
    // the first row that would get a tile.
    std::optional<CameraRollSlotFile> slots;
    if (in.slots)
        slots.emplace(in.slotFile, *in.slots);
    QString error;
    const bool walked = db.forEachRow(
        query,
        [&](const SqlRow& row) {
            if (out.cancelled())
                return false;
            const auto tile = tileFor(row);
            if (!tile)
                return true;
            if (!slots)
                return false;  // no usable thumbnail cache
            LoadedPhoto photo;
            try {
                photo.picture = TilePictures::stretched(slots->read(tile->slot), size);
                photo.fields = {tile->name, tile->path, 0, TSunImage::Menu::PopupMenu,
                                PhotoItem::Kind::CameraFile};
            } catch (const ThumbnailError& e) {
                photo.hasTile = false;
                photo.unreadable = true;
                photo.problem =
                    QStringLiteral("%1: %2").arg(tile->path, QString::fromUtf8(e.what()));
            }
            out.add(std::move(photo));
            return true;
        },
        &error);
    // The error that forEachRow filled in ends the load; the tiles delivered so far stay.
    if (!walked)
        out.fail(error);
}

// With photoTableFirst, a database holding table Photo is read from that table; otherwise, or
// without that table, from ZGENERICASSET. Failing to open the database or to check for a table
// ends the load with that error.
void loadCameraDatabase(const CameraDatabaseInput& in, Batcher& out) {
    QString error;
    const auto db = PhotosDatabase::open(in.database, &error);
    if (!db)
        return out.fail(error);
    if (in.photoTableFirst) {
        // hasTable gives no value when the check itself failed and false when the table is absent;
        // only the first case is an error.
        const auto hasPhoto = db->hasTable("Photo", &error);
        if (!hasPhoto)
            return out.fail(error);
        if (*hasPhoto) {
            out.source(LoadSource::PhotoTable);
            return placeSlotRows(
                *db, kPhotoTableQuery, LoadSource::PhotoTable, in,
                [](const SqlRow& row) {
                    return photoTableTile(row.text(0), row.text(1), row.text(3));
                },
                out);
        }
    }
    const auto hasAssets = db->hasTable("ZGENERICASSET", &error);
    if (!hasAssets)
        return out.fail(error);
    if (!*hasAssets)
        return out.source(LoadSource::NoTable);
    out.source(LoadSource::AssetTable);
    const bool library = in.libraryMode;
    placeSlotRows(
        *db, kAssetTableQuery, LoadSource::AssetTable, in,
        [library](const SqlRow& row) {
            return assetTableTile(row.text(0), row.text(1), row.text(2), row.integer(3),
                                  row.text(4), library);
        },
        out);
}

// Larger is not a list the connector wrote (a phone's 100,000 items take about 40 MB).
constexpr qint64 kMaxListBytes = qint64(256) << 20;

// A list already read is reused. Otherwise the file is parsed from JSON only when it opens and is
// at most kMaxListBytes (256 << 20 = 268,435,456 bytes). Any failure ends the load as ListMissing,
// with an error naming the file.
void loadCameraRollList(const CameraRollListInput& in, Batcher& out) {
    std::shared_ptr<const CameraRollList> whole = in.known;
    if (!whole) {
        QFile file(in.listFile);
        std::optional<CameraRollList> list;
        if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxListBytes)
            list = CameraRollList::fromJson(file.readAll());
        if (list)
            whole = std::make_shared<const CameraRollList>(std::move(*list));
    }
    if (!whole) {
        out.source(LoadSource::ListMissing);
        return out.fail(QStringLiteral("cannot read the Camera Roll list %1").arg(in.listFile));
    }
    // An album the list no longer has (a new list came meanwhile) shows every item.
    auto grid = CameraRollGrid::of(whole, in.album);
    if (!grid)
        grid = CameraRollGrid::of(whole);
    // The grid is shared so the same object goes to the sink in the first batch, set before the
    // first add, while this loop walks its shown assets.
    auto shared = std::make_shared<const CameraRollGrid>(std::move(*grid));
    out.source(LoadSource::CameraRollList);
    out.cameraRoll(shared);
    // Placeholders only: nothing is decoded here, the pictures follow as the connector makes them.
    for (const CameraAsset& asset : shared->shown->assets) {
        if (out.cancelled())
            return;
        LoadedPhoto photo;
        photo.placeholder = true;
        photo.marks = CameraRollTiles::marksOf(asset);
        QString name = asset.devicePath;
        // Every '/' of the device path becomes the text SLASH in the wanted name; fields.path
        // keeps the path unchanged.
        name.replace(QLatin1Char('/'), QLatin1String("SLASH"));
        photo.fields = {QStringLiteral("Image") + name, asset.devicePath, 0,
                        TSunImage::Menu::PopupMenu, PhotoItem::Kind::CameraFile};
        out.add(std::move(photo));
    }
}

}  // namespace

// Skipped lines come first, then the error: with operation LoadCameraRoll and error X, the last
// line is "LoadCameraRoll: X".
QStringList LoadOutcome::logLines() const {
    const QString prefix = operation + QLatin1String(": ");
    QStringList lines;
    for (const QString& line : skipped) lines << prefix + line;
    if (!error.isEmpty())
        lines << prefix + error;
    return lines;
}

int thumbnailSide(LoadSource source) {
    switch (source) {
        case LoadSource::CameraFolder:
        case LoadSource::FolderMissing:
        case LoadSource::PhotoTable:
            return kCameraThumbnailSide;
        case LoadSource::Album:
        case LoadSource::AssetTable:
        case LoadSource::NoTable:
        case LoadSource::CameraRollList:
        case LoadSource::ListMissing:
            return kAlbumThumbnailSide;
    }
    return kAlbumThumbnailSide;
}

// The Batcher lives for the whole call, so its destructor delivers the final batch after whichever
// loader returns, early or not.
void runGridLoad(const LoadInput& input, LoadSink& sink) {
    Batcher out(sink);
    std::visit(
        [&](const auto& in) {
            using T = std::decay_t<decltype(in)>;
            if constexpr (std::is_same_v<T, AlbumInput>)
                loadAlbum(in, out);
            else if constexpr (std::is_same_v<T, CameraFolderInput>)
                loadCameraFolder(in, out);
            else if constexpr (std::is_same_v<T, CameraRollListInput>)
                loadCameraRollList(in, out);
            else
                loadCameraDatabase(in, out);
        },
        input);
}

}  // namespace lumidrop
