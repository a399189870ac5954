#include "browser/PhotoBrowser.h"

#include "browser/CameraFolder.h"
#include "browser/PhotosDatabase.h"
#include "browser/SunScrollBox.h"
#include "devicelink/LocalNames.h"
#include "iPhonecomponent/ImageRecord.h"
#include "shell/TextIds.h"

#include <QFileInfo>
#include <QImageReader>

namespace lumidrop {

namespace {

// The loaders repaint the first screen of tiles themselves while they hold the event loop.
constexpr int kEarlyRepaintTiles = 36;
// The album loader repaints tiles 1..35 as they come, and all of them again when there are few.
constexpr int kAlbumEarlyRepaintBelow = 36;
constexpr int kAlbumRepaintAllUpTo = 34;
// Photo Library thumbnails of the grid: the 160 x 120 picture (F3009, Mode 1 + 15).
constexpr int kAlbumThumbnailMode = 16;

LoadOutcome failed(LoadOutcome outcome, const QString& error) {
    outcome.complete = false;
    outcome.error = error;
    return outcome;
}

}  // namespace

PhotoBrowser::PhotoBrowser(TSunScrollBox& box, BrowserHost host, QObject* parent)
    : QObject(parent), box_(box), host_(std::move(host)) {
    connect(&box_, &TSunScrollBox::mousePressed, this, &PhotoBrowser::ImagesBoxMouseDown);
    connect(&box_, &TSunScrollBox::mouseReleased, this, &PhotoBrowser::ImagesBoxMouseUp);
    box_.setToolTipProvider([this](const TSunImage& tile) {
        return tile.ImageID != 0 ? albumTileToolTip(tile)
                                 : tile.PathIniPhone.section(QLatin1Char('/'), -1);
    });
}

QString PhotoBrowser::cameraFolder() const {
    return host_.dataFolder + localnames::kCameraFolder;
}

void PhotoBrowser::status(const QString& text) const {
    if (host_.setStatusText)
        host_.setStatusText(text);
}

void PhotoBrowser::showAlbums(QStringList lines, int selectedRow) {
    albums_.lines = std::move(lines);
    albums_.selectedRow = selectedRow >= 0 && selectedRow < albums_.lines.size() ? selectedRow : -1;
    if (host_.showAlbumList)
        host_.showAlbumList(albums_.lines, albums_.selectedRow);
}

void PhotoBrowser::log(const char* operation, const LoadOutcome& outcome) const {
    if (!host_.logError)
        return;
    const QString prefix = QLatin1String(operation) + QLatin1String(": ");
    for (const QString& line : outcome.skipped) host_.logError(prefix + line);
    if (!outcome.error.isEmpty())
        host_.logError(prefix + outcome.error);
}

// ---- views

void PhotoBrowser::ButtonlibraryClick(const QString& senderName) {
    if (host_.Copying)
        return;
    const bool library = sendsPhotoLibrary(senderName);
    if (library && !FIsShowlibrary_) {
        FIsShowlibrary_ = true;
        if (host_.applyViewLook)
            host_.applyViewLook(viewLook(true));
        showAlbums(host_.iPhone.PhotoAlbums, 0);
        log("LoadAlbumPhotos", LoadAlbumPhotos());
    } else if (!library && FIsShowlibrary_) {
        FIsShowlibrary_ = false;
        if (host_.applyViewLook)
            host_.applyViewLook(viewLook(false));
        log("LoadCameraRoll", LoadCameraRoll());
    }
}

void PhotoBrowser::TimerLoadDataTimer() {
    ButtonlibraryClick(QStringLiteral("TFormMain"));
}

void PhotoBrowser::AlbumsListBoxClick(int row) {
    albums_.selectedRow = row >= 0 && row < albums_.lines.size() ? row : -1;
    if (host_.Copying || !host_.iPodConnected || !FIsShowlibrary_)
        return;
    log("LoadAlbumPhotos", LoadAlbumPhotos());
    if (host_.focusCopyButton)
        host_.focusCopyButton();
}

void PhotoBrowser::ConnectionLost() {
    FisLibraryThumbWithCamera_ = false;
    // Back to the views' start-up state: the next device's first tick then opens its Camera Roll,
    // which a Camera Roll view left current would never reload.
    if (!FIsShowlibrary_) {
        FIsShowlibrary_ = true;
        if (host_.applyViewLook)
            host_.applyViewLook(viewLook(true));
    }
    showAlbums({}, -1);
    log("LoadAlbumPhotos", LoadAlbumPhotos());
}

// ---- grid steps

void PhotoBrowser::ClearGrid() {
    ++generation_;
    const int count = box_.tileCount();
    const QString waiting = host_.texts.GetLangText(kTextWaitingFor);
    for (int i = count - 1; i >= 0; --i) {
        box_.removeLastTile();
        status(waiting + QLatin1Char(' ') + QString::number(i) + QLatin1Char('/') +
               QString::number(count));
    }
    box_.setScrollPosition(0);
}

TSunImage* PhotoBrowser::AddTileFromBitmap(GridPlacement& cursor, const QImage& bitmap,
                                           const TileFields& fields) {
    const int number = cursor.nextNumber();
    TSunImage* tile = box_.addTile(fields.name, cursor.place());
    tile->setBitmapStretch(bitmap);
    tile->PopupMenu = fields.menu;
    tile->Tag = number;
    tile->PathIniPhone = fields.path;
    tile->ImageID = fields.imageId;
    return tile;
}

TSunImage* PhotoBrowser::AddTileFromFile(GridPlacement& cursor, const QString& file,
                                         const TileFields& fields, QString* error) {
    QImageReader reader(file, QFileInfo(file).suffix().toLower().toLatin1());
    reader.setAutoTransform(false);
    // Decoding straight to tile size lets the JPEG decoder skip most of a large photo's pixels.
    reader.setScaledSize(QSize(cursor.tileSize(), cursor.tileSize()));
    const QImage picture = reader.read();
    if (picture.isNull()) {
        if (error)
            *error = QStringLiteral("cannot decode %1: %2").arg(file, reader.errorString());
        return nullptr;
    }
    return AddTileFromBitmap(cursor, picture, fields);
}

void PhotoBrowser::repaintFirstTiles(int count) const {
    for (int i = 0; i < count && i < box_.tileCount(); ++i) box_.repaintTile(box_.tile(i));
}

// ---- loaders

LoadOutcome PhotoBrowser::LoadAlbumPhotos() {
    ClearGrid();
    TiPhone& iPhone = host_.iPhone;
    iPhone.PhotoImagesSelectList.clear();
    LoadOutcome outcome;
    if (!host_.iPodConnected)
        return outcome;

    if (host_.flags.F_PhotossqliteCopied) {
        // A damaged camera database must not hide the Photo Library: it counts as one without
        // the asset table (and is logged).
        QString error;
        const auto db = PhotosDatabase::open(host_.dataFolder + localnames::kPhotosSqlite, &error);
        const auto hasAssets = db ? db->hasTable("ZGENERICASSET", &error) : std::nullopt;
        if (hasAssets.value_or(false))
            return LoadAssetPhotos(true);
        if (!hasAssets && host_.logError)
            host_.logError(QStringLiteral("LoadAlbumPhotos: ") + error);
    }

    if (albums_.selectedRow < 0) {
        status(host_.texts.GetLangText(kTextNoImageInLibrary));
        showAlbums({host_.texts.GetLangText(kTextClickCameraRoll)}, -1);
        return outcome;
    }
    if (albums_.lines.join(QLatin1Char('\n'))
            .contains(host_.texts.GetLangText(kTextClickCameraRoll)))
        return outcome;

    // The album's items by value: a message delivered below may replace the library.
    const QStringList items = iPhone.PhotoAlbumsItems.value(albums_.selectedRow);
    const QString albumName = albums_.lines.value(albums_.selectedRow);
    const int n = std::max<int>(0, int(items.size()) - 1);
    GridPlacement cursor(kAlbumThumbnailSide, box_.width());
    const LibraryThumbnailFile thumbnails = iPhone.openF3009Thumbnails();
    const QString reading = host_.texts.GetLangText(kTextReadingPhotos) + QLatin1Char(' ');
    const quint64 generation = generation_;
    for (int k = 1; k <= n; ++k) {
        if (host_.deliverOneWaitingMessage) {
            host_.deliverOneWaitingMessage();
            if (generation_ != generation || !host_.iPodConnected) {
                outcome.complete = false;
                return outcome;  // the message reloaded the grid or the device went away
            }
        }
        bool isNumber = false;
        const qint64 id = items[k].toLongLong(&isNumber);
        if (!isNumber || !iPhone.recordPosition(id)) {
            // An album entry without its photo shows nothing rather than another photo.
            outcome.skipped.append(
                QStringLiteral("image %1 is not in the Photo Database").arg(items[k]));
        } else {
            const QImage picture =
                iPhone.libraryThumbnail(thumbnails, id, kAlbumThumbnailMode).value_or(QImage());
            TSunImage* tile = AddTileFromBitmap(cursor, picture,
                                                {QStringLiteral("Image") + items[k], items[k], id,
                                                 TSunImage::Menu::InnerPopupMenu});
            ++outcome.tiles;
            if (outcome.tiles < kAlbumEarlyRepaintBelow)
                box_.repaintTile(tile);
        }
        status(reading + QString::number(k) + QLatin1Char('/') + QString::number(n));
    }
    if (n <= kAlbumRepaintAllUpTo)
        repaintFirstTiles(box_.tileCount());
    status(QString::number(outcome.tiles) + QLatin1Char(' ') +
           host_.texts.GetLangText(kTextPhotosInAlbum) + QLatin1Char(' ') + albumName);
    return outcome;
}

LoadOutcome PhotoBrowser::LoadCameraRoll() {
    ClearGrid();
    host_.iPhone.PhotoImagesSelectList.clear();
    LoadOutcome outcome;
    if (!host_.iPodConnected)
        return outcome;

    if (chooseCameraRollSource(host_.flags) == CameraRollSource::CameraFolder) {
        const QString folder = cameraFolder();
        const auto names = CameraFolder::list(folder);
        if (!names) {
            const QString none = host_.texts.GetLangText(kTextNoImageInCamera);
            status(none);
            showAlbums({none}, -1);
            return outcome;
        }
        GridPlacement cursor(kCameraThumbnailSide, box_.width());
        for (const QString& name : *names) {
            const auto entry = cameraFolderEntry(name);
            if (!entry)
                continue;
            if (!entry->moveTo.isEmpty() && !CameraFolder::move(folder, name, entry->moveTo))
                continue;  // X.JPG is there already: that file gets the tile
            QString error;
            if (!AddTileFromFile(
                    cursor, folder + entry->file,
                    {entry->tile.name, entry->tile.path, 0, TSunImage::Menu::PopupMenu}, &error))
                return failed(outcome, error);
            ++outcome.tiles;
        }
    } else {
        outcome = loadDatabaseCameraRoll();
        if (!outcome.complete)
            return outcome;
    }
    repaintFirstTiles(kEarlyRepaintTiles);
    status(host_.texts.GetLangText(kTextPhotosInCamera));
    showAlbums({}, -1);
    return outcome;
}

LoadOutcome PhotoBrowser::placeSlotTiles(
    const PhotosDatabase& db, const char* query, int side,
    const std::function<std::optional<TileSpec>(const SqlRow&)>& tileFor) {
    const auto slotKind = chooseSlotCache(host_.flags);
    std::optional<CameraRollSlotFile> slots;
    if (slotKind)
        slots.emplace(host_.dataFolder + localnames::kCameraRollThumbs, *slotKind);
    GridPlacement cursor(side, box_.width());
    LoadOutcome outcome;
    QString rowError;
    QString error;
    const bool walked = db.forEachRow(
        query,
        [&](const SqlRow& row) {
            const auto tile = tileFor(row);
            if (!tile)
                return true;
            if (!slots)
                return false;  // no usable thumbnail cache
            try {
                AddTileFromBitmap(cursor, slots->read(tile->slot),
                                  {tile->name, tile->path, 0, TSunImage::Menu::PopupMenu});
            } catch (const ThumbnailError& e) {
                rowError = QString::fromStdString(e.what());
                return false;
            }
            ++outcome.tiles;
            return true;
        },
        &error);
    if (!walked)
        return failed(outcome, error);
    if (!rowError.isEmpty())
        return failed(outcome, rowError);
    return outcome;
}

LoadOutcome PhotoBrowser::loadDatabaseCameraRoll() {
    LoadOutcome outcome;
    QString error;
    const QString path = host_.dataFolder + localnames::kPhotosSqlite;
    std::optional<bool> hasAssets;
    {
        const auto db = PhotosDatabase::open(path, &error);
        if (!db)
            return failed(outcome, error);
        const auto hasPhoto = db->hasTable("Photo", &error);
        if (!hasPhoto)
            return failed(outcome, error);
        if (*hasPhoto) {
            return placeSlotTiles(*db, kPhotoTableQuery, kCameraThumbnailSide,
                                  [](const SqlRow& row) {
                                      return photoTableTile(row.text(0), row.text(1), row.text(3));
                                  });
        }
        hasAssets = db->hasTable("ZGENERICASSET", &error);
        if (!hasAssets)
            return failed(outcome, error);
    }
    if (*hasAssets)
        return LoadAssetPhotos(false);
    return outcome;  // neither table: nothing to show
}

LoadOutcome PhotoBrowser::LoadAssetPhotos(bool libraryMode) {
    ClearGrid();
    host_.iPhone.PhotoImagesSelectList.clear();
    if (!host_.iPodConnected)
        return {};

    QString error;
    const auto db = PhotosDatabase::open(host_.dataFolder + localnames::kPhotosSqlite, &error);
    if (!db)
        return failed({}, error);
    const auto hasAssets = db->hasTable("ZGENERICASSET", &error);
    if (!hasAssets)
        return failed({}, error);
    if (!*hasAssets)
        return {};
    FisLibraryThumbWithCamera_ = true;

    const LoadOutcome outcome = placeSlotTiles(
        *db, kAssetTableQuery, kAlbumThumbnailSide, [libraryMode](const SqlRow& row) {
            return assetTableTile(row.text(0), row.text(1), row.text(2), row.integer(3),
                                  row.text(4), libraryMode);
        });
    if (!outcome.complete)
        return outcome;
    repaintFirstTiles(kEarlyRepaintTiles);
    status(host_.texts.GetLangText(kTextPhotosInIPhone));
    showAlbums({}, -1);
    return outcome;
}

// ---- selection

GridSelection PhotoBrowser::selection() const {
    return GridSelection(box_, host_.iPhone.PhotoImagesSelectList,
                         {host_.iPodConnected, host_.Copying});
}

void PhotoBrowser::applyGesture(const PointerGesture& gesture) {
    switch (gesture.kind) {
        case PointerGesture::Kind::None:
            return;
        case PointerGesture::Kind::Toggle:
            selection().ToggleTileAtPoint(gesture.to);
            return;
        case PointerGesture::Kind::Rectangle:
            selection().SelectInRectangle(gesture.from, gesture.to);
            return;
    }
}

void PhotoBrowser::ImagesBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    applyGesture(pointer_.press(box_.pointerPosition(), button,
                                modifiers.testFlag(Qt::ShiftModifier), box_.scrollPosition()));
}

void PhotoBrowser::ImagesBoxMouseUp(Qt::MouseButton, Qt::KeyboardModifiers) {
    applyGesture(pointer_.release(box_.pointerPosition(), box_.scrollPosition()));
}

void PhotoBrowser::SelectAllClick() {
    selection().SelectAll();
}

void PhotoBrowser::InvertSelectClick() {
    selection().InvertSelect();
}

void PhotoBrowser::ClearSelectClick() {
    selection().ClearSelect();
}

void PhotoBrowser::FormMouseWheel(int deltaY) {
    box_.wheelScroll(deltaY);
}

QString PhotoBrowser::albumTileToolTip(const TSunImage& tile) const {
    // The name of the photo's own file when the library keeps one; a thumbnail-only photo has none.
    const auto record = host_.iPhone.recordPosition(tile.ImageID);
    if (!record)
        return {};
    const QByteArrayView db(host_.iPhone.PhotoDatabase);
    QString name;
    ImageRecord::walk(
        db, *record, [](const PictureContainer& c) { return c.type32 == 5; },
        [&](const PictureContainer& c) {
            if (!c.locatorRead || c.fullResolutionMarker != 1)
                return false;
            name = ImageRecord::fileName(db, c.locatorPosition).value_or(QString());
            return true;
        });
    return name.section(QLatin1Char(':'), -1);
}

PhotoItems PhotoBrowser::selectedItems() const {
    // Camera Roll tiles, and library tiles of the asset table, are device files.
    const bool cameraFiles = !FIsShowlibrary_ || FisLibraryThumbWithCamera_;
    PhotoItems items;
    for (const QString& entry : host_.iPhone.PhotoImagesSelectList) {
        bool ok = false;
        const int index = entry.toInt(&ok);
        const TSunImage* tile = ok ? box_.tile(index) : nullptr;
        if (!tile)
            continue;
        items.append({index, tile->PathIniPhone, tile->ImageID,
                      cameraFiles ? PhotoItem::Kind::CameraFile : PhotoItem::Kind::LibraryPhoto});
    }
    return items;
}

}  // namespace lumidrop
