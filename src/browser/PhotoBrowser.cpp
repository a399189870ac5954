/*
 * Drives the main window's photo grid: it switches between the library and Camera Roll views, runs
 * each grid load on a worker thread and places its batches, fills Camera Roll list tiles with
 * pictures as the connector reports them ready, and keeps the selection made by mouse, keyboard
 * and menu. start() runs runGridLoad on pool_ through a PromiseSink; the watcher's resultsReadyAt
 * reaches takeResults, which places each batch with take(), and its finished signal reaches
 * finish(), which writes the final status and emits loadFinished. Every start and stop bumps
 * generation_, so a loop that emits signals mid-batch can tell that a handler started or stopped a
 * load. cameraRoll_ ties grid indexes to the shown list's assets, and readiness_ and fill_ queue
 * and decode their pictures. Every selection edit goes through changeSelection, which signals only
 * when the index list really changed.
 */
#include "browser/PhotoBrowser.h"

#include "browser/SunScrollBox.h"
#include "browser/TilePictures.h"
#include "devicelink/LocalNames.h"
#include "iPhonecomponent/ImageRecord.h"
#include "shell/TextIds.h"

#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLocale>
#include <QPromise>
#include <QScrollBar>
#include <QStyleHints>
#include <QtConcurrent/QtConcurrentRun>

namespace lumidrop {

namespace {

// Operation names written into LoadOutcome.operation; LoadAssetPhotos picks one of the two by its
// libraryMode.
constexpr char kLoadAlbumPhotos[] = "LoadAlbumPhotos";
constexpr char kLoadCameraRoll[] = "LoadCameraRoll";

// The worker's batches go into the load's future, in order; the window's thread takes them from
// there through the future's watcher.
class PromiseSink : public LoadSink {
public:
    // The sink is built and destroyed inside the task's lambda, so the promise it refers to
    // outlives it.
    explicit PromiseSink(QPromise<LoadBatch>& promise) : promise_(promise) {}
    // Turns true once stopLoad has called cancel() on the load's future, which lets the worker see
    // that its batches are no longer wanted.
    bool cancelled() const override { return promise_.isCanceled(); }
    // Each batch becomes one result of the future; the watcher passes the new results' index range
    // to takeResults.
    void deliver(LoadBatch batch) override { promise_.addResult(std::move(batch)); }

private:
    QPromise<LoadBatch>& promise_;
};

}  // namespace

// The window's side of one load: where its tiles go and what it has placed so far.
struct PhotoBrowser::RunningLoad {
    LoadView view = LoadView::Album;
    LoadOutcome outcome;
    // Taken when the load starts, so a cursor made later, from the first batch that names the
    // source, lays tiles out for the width the load began with.
    int boxWidth = 0;
    // Set by start() when the caller knows it, else by the first batch that carries one; finish()
    // compares it to choose the status text.
    std::optional<LoadSource> source;
    // Exists only once the source is known; a photo arriving before that is still counted for
    // problems but gets no tile.
    std::optional<GridPlacement> cursor;
    int reached = 0;  // album entries handled (the progress text's k)
    int total = 0;    // album entries (its n)
    QString albumName;
    // Cancelled by stopLoad; its results are read through the watcher only.
    QFuture<LoadBatch> future;
    // Deleted later, never inside one of its own signals.
    QFutureWatcher<LoadBatch>* watcher = nullptr;
};

PhotoBrowser::PhotoBrowser(TSunScrollBox& box, BrowserHost host, QObject* parent)
    : QObject(parent), box_(box), host_(std::move(host)) {
    pool_.setObjectName(QStringLiteral("PhotoBrowserLoads"));
    // The box's input events feed the pointer tracker, the focus and the selection below.
    connect(&box_, &TSunScrollBox::mousePressed, this, &PhotoBrowser::ImagesBoxMouseDown);
    connect(&box_, &TSunScrollBox::mouseReleased, this, &PhotoBrowser::ImagesBoxMouseUp);
    connect(&box_, &TSunScrollBox::mouseMoved, this, &PhotoBrowser::ImagesBoxMouseMove);
    connect(&box_, &TSunScrollBox::keyPressed, this, &PhotoBrowser::ImagesBoxKey);
    // The box repaints its focus mark whenever the keyboard focus moves.
    connect(&focus_, &GridFocus::currentChanged, &box_, &TSunScrollBox::setFocusedTile);
    // The drag rectangle follows the content when the box scrolls under a held button.
    connect(box_.verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        // Only while a drag is in progress; otherwise scrolling leaves the rectangle alone.
        if (pointer_.FStartSelect)
            ImagesBoxMouseMove();
    });
    box_.setToolTipProvider([this](const TSunImage& tile) {
        // A nonzero ImageID, copied from TileFields by AddPlaceholderTile, marks a Photo Database
        // tile; zero takes the device-file path.
        return tile.ImageID != 0 ? albumTileToolTip(tile) : cameraTileToolTip(tile);
    });
    // The Camera Roll list's pictures: those in view first, wherever the user scrolls.
    connect(&fill_, &TileFill::picturesDecoded, this, &PhotoBrowser::placePictures);
    // Each scroll tells fill_ the tiles now in view, so their pictures are decoded before those
    // off screen.
    connect(box_.verticalScrollBar(), &QScrollBar::valueChanged, this, &PhotoBrowser::followView);
}

PhotoBrowser::~PhotoBrowser() {
    // stopLoad rather than cancelLoad: the load is dropped without emitting loadFinished to a
    // window that may be going away.
    stopLoad();
    pool_.waitForDone();
}

QString PhotoBrowser::cameraFolder() const {
    return host_.dataFolder + localnames::kCameraFolder;
}

void PhotoBrowser::status(const QString& text) {
    // Kept so showSelectionStatus can bring this text back once the selection is empty.
    lastStatus_ = text;
    Q_EMIT statusTextChanged(text);
}

void PhotoBrowser::showSelectionStatus() {
    // While copying the status line tells the copy.
    if (host_.Copying)
        return;
    // Indexes with no tile behind them are dropped by itemOf, so the last status returns only when
    // no selected index resolves to a photo.
    const PhotoItems items = selectedItems();
    Q_EMIT statusTextChanged(items.isEmpty() ? lastStatus_
                                             : selectionStatusText(items, host_.texts, QLocale()));
}

void PhotoBrowser::showAlbums(QStringList lines, int selectedRow) {
    albums_.lines = std::move(lines);
    // An out-of-range row becomes -1: with 3 lines, row 3 or row -5 both give no selection. The
    // state is stored before the signal, so a handler reading albumList() sees it.
    albums_.selectedRow = selectedRow >= 0 && selectedRow < albums_.lines.size() ? selectedRow : -1;
    Q_EMIT albumListChanged(albums_.lines, albums_.selectedRow);
}

void PhotoBrowser::showViewLook(const ViewLook& look) {
    Q_EMIT viewLookChanged(look);
}

// ---- views

void PhotoBrowser::ButtonlibraryClick(const QString& senderName) {
    if (host_.Copying)
        return;
    // Acts only on a real switch: asking for the view already current does nothing.
    const bool library = sendsPhotoLibrary(senderName);
    if (library && !FIsShowlibrary_) {
        FIsShowlibrary_ = true;
        showViewLook(viewLook(true));
        // Entering the library rebuilds the album list with row 0 selected, either the phone's own
        // albums from the Camera Roll list or the Photo Database's album names; the load then
        // reads that row.
        showAlbums(showsPhoneAlbums() ? phoneAlbumLines() : host_.iPhone.PhotoAlbums, 0);
        LoadAlbumPhotos();
    } else if (!library && FIsShowlibrary_) {
        FIsShowlibrary_ = false;
        showViewLook(viewLook(false));
        LoadCameraRoll();
    }
}

void PhotoBrowser::TimerLoadDataTimer() {
    // This sender name goes to the Camera Roll branch, which only runs while FIsShowlibrary_ is
    // true; that is why ConnectionLost sets it back to true.
    ButtonlibraryClick(QStringLiteral("TFormMain"));
}

void PhotoBrowser::AlbumsListBoxClick(int row) {
    // The row is stored first, even when the guard below stops the load, so the list keeps its
    // line.
    AlbumsListBoxKeyMove(row);
    if (host_.Copying || !host_.iPodConnected || !FIsShowlibrary_)
        return;
    // Requested only when a load could have started, under the same conditions as the move.
    Q_EMIT copyFocusRequested();
}

void PhotoBrowser::AlbumsListBoxKeyMove(int row) {
    albums_.selectedRow = row >= 0 && row < albums_.lines.size() ? row : -1;
    if (host_.Copying || !host_.iPodConnected || !FIsShowlibrary_)
        return;
    LoadAlbumPhotos();
}

void PhotoBrowser::ConnectionLost() {
    // Emits loadFinished as cancelled before any state is reset, so listeners still see the old
    // view.
    cancelLoad();
    readiness_.clear();
    phoneRoll_.reset();
    FisLibraryThumbWithCamera_ = false;
    // Back to the views' start-up state: the next device's first tick then opens its Camera Roll,
    // which a Camera Roll view left current would never reload. The looks are the designed ones
    // too (a library of device files had taken the resolution and format away).
    FIsShowlibrary_ = true;
    showViewLook(viewLook(true));
    showAlbums({}, -1);
    // Empties the grid and the selection through beginLoad; with iPodConnected already false,
    // beginLoad ends this load at once through finishAtOnce.
    LoadAlbumPhotos();
}

void PhotoBrowser::FileListRead(const QStringList& codes) {
    // Only the Camera Roll list's code matters; other file lists leave the grid untouched.
    if (!codes.contains(QLatin1String(localnames::kCodeCameraRollList)))
        return;
    // A new list: the replies that follow name its items, not those of a list shown before.
    readiness_.clear();
    phoneRoll_.reset();
    // Only a grid that is showing the Camera Roll list is reloaded; other grids keep their tiles.
    if (!cameraRoll_)
        return;
    if (!host_.Copying)
        return FIsShowlibrary_ ? LoadAlbumPhotos() : LoadCameraRoll();
    fill_.end();  // the copy keeps the grid as it stands
}

void PhotoBrowser::ThumbnailsReady(const QList<IndexRange>& ranges) {
    // Readiness is recorded even when no list is shown, so a grid built later picks those items up
    // through queueReadyPictures.
    const QList<int> fresh = readiness_.mark(ranges);
    if (!cameraRoll_)
        return;
    const int placed = box_.tileCount();
    QList<int> due;
    for (const int item : fresh) {
        // Maps a list item to its grid tile; items outside the shown album give -1.
        const int tile = cameraRoll_->tileOf(item);
        // Tiles not placed yet are skipped: with 200 of 800 tiles placed, a ready item at tile 500
        // is queued by take's queueReadyPictures when its batch lands.
        if (tile >= 0 && tile < placed)
            due.append(tile);
    }
    fill_.add(due);
}

// Scans only the range just placed, [firstPlaced, placed); callers check cameraRoll_ first, since
// it is dereferenced here.
void PhotoBrowser::queueReadyPictures(int firstPlaced, int placed) {
    QList<int> due;
    for (int i = firstPlaced; i < placed; ++i)
        if (readiness_.isReady(cameraRoll_->itemOf(i)))
            due.append(i);
    fill_.add(due);
}

void PhotoBrowser::placePictures(const QList<TilePicture>& pictures) {
    if (!cameraRoll_)
        return;
    for (const TilePicture& p : pictures) {
        // The tile may be gone if the grid shrank or was cleared after the picture was queued.
        TSunImage* tile = box_.tile(p.index);
        // The grid still shows this item.
        if (!tile || tile->PathIniPhone != cameraRoll_->shown->assets.value(p.index).devicePath)
            continue;
        // A picture that failed to decode leaves a placeholder of the tile's own size instead of
        // an empty tile.
        tile->setPicture(p.picture.isNull() ? TilePictures::placeholder(tile->geometry().size())
                                            : p.picture);
        box_.updateTile(tile);
    }
}

void PhotoBrowser::followView() {
    if (!cameraRoll_)
        return;
    const auto [first, last] = box_.tilesInView();
    // fill_ uses this range to order its decoding, those in view first.
    fill_.setView(first, last);
}

// ---- grid steps

void PhotoBrowser::ClearGrid() {
    // The tiles of a load still running would land in the next grid.
    cancelLoad();
    // Nor do the pictures of the Camera Roll list shown so far.
    cameraRoll_.reset();
    // Pending picture work of the old grid is dropped with it.
    fill_.end();
    // selectionChanged is emitted only when there was something to clear.
    if (!PhotoImagesSelectList_.isEmpty()) {
        PhotoImagesSelectList_.clear();
        Q_EMIT selectionChanged();
    }
    focus_.clear();
    const int count = box_.tileCount();
    const QString waiting = host_.texts.GetLangText(kTextWaitingFor);
    // Removes tiles from the end and counts down on the status line: 3 tiles give "… 2/3", "1/3",
    // "0/3".
    for (int i = count - 1; i >= 0; --i) {
        box_.removeLastTile();
        status(waiting + QLatin1Char(' ') + QString::number(i) + QLatin1Char('/') +
               QString::number(count));
    }
    // The next grid starts at the top.
    box_.setScrollPosition(0);
}

TSunImage* PhotoBrowser::AddTileFromBitmap(GridPlacement& cursor, const QImage& bitmap,
                                           const TileFields& fields) {
    // Built as a placeholder tile first, so both kinds of tile get the same fields and numbering.
    TSunImage* tile = AddPlaceholderTile(cursor, fields);
    tile->setBitmapStretch(bitmap);
    return tile;
}

TSunImage* PhotoBrowser::AddPlaceholderTile(GridPlacement& cursor, const TileFields& fields) {
    // Taken before place() moves the cursor on; cameraTileToolTip reads Tag - 1 as the tile's
    // index among the shown assets.
    const int number = cursor.nextNumber();
    TSunImage* tile = box_.addTile(fields.name, cursor.place());
    tile->PopupMenu = fields.menu;
    tile->Tag = number;
    tile->PathIniPhone = fields.path;
    tile->ImageID = fields.imageId;
    tile->Kind = fields.kind;
    return tile;
}

// ---- loads

std::shared_ptr<PhotoBrowser::RunningLoad> PhotoBrowser::stopLoad() {
    // load_ is emptied first, so loading() is false at once and a nested stop finds nothing to
    // stop.
    std::shared_ptr<RunningLoad> load = std::move(load_);
    if (!load)
        return load;
    // Any batch loop still running sees the new generation and stops placing.
    ++generation_;
    // The worker sees this through PromiseSink::cancelled.
    load->future.cancel();
    // Batches already on their way are not taken: the watcher is disconnected and goes.
    load->watcher->disconnect(this);
    // Deferred, because stopLoad can run from inside this watcher's own signal handlers (finish,
    // takeResults).
    load->watcher->deleteLater();
    return load;
}

void PhotoBrowser::cancelLoad() {
    const auto load = stopLoad();
    if (!load)
        return;
    // The counts gathered so far are kept; only the completion flags change.
    load->outcome.complete = false;
    load->outcome.cancelled = true;
    Q_EMIT loadFinished(load->outcome);
}

bool PhotoBrowser::beginLoad(const char* operation) {
    // Every load starts from an empty grid and selection, whether or not a device is there.
    ClearGrid();
    if (host_.iPodConnected)
        return true;
    finishAtOnce(operation);
    return false;
}

void PhotoBrowser::finishAtOnce(const char* operation, LoadOutcome outcome) {
    // Only the operation is filled in; a default outcome carries no tiles or errors.
    outcome.operation = QLatin1String(operation);
    Q_EMIT loadFinished(outcome);
}

void PhotoBrowser::start(LoadView view, const char* operation, LoadInput input,
                         std::optional<LoadSource> source, int total, const QString& albumName) {
    auto load = std::make_shared<RunningLoad>();
    load->view = view;
    load->outcome.operation = QLatin1String(operation);
    // Captured here, so a window resized mid-load does not change this grid's layout.
    load->boxWidth = box_.width();
    load->total = total;
    load->albumName = albumName;
    // The Photo Database's album whose photos the grid shows: the selection is chosen from it.
    // The first entry is the whole library, no album of its own.
    gridAlbum_ = view == LoadView::Album && albums_.selectedRow > 0 ? albumName : QString();
    // Album loads know their source up front; the others get theirs from the first batch that
    // names it.
    if (source) {
        load->source = source;
        load->cursor.emplace(thumbnailSide(*source), load->boxWidth);
    }
    // Parented to this object, so it is destroyed with the browser at the latest.
    load->watcher = new QFutureWatcher<LoadBatch>(this);
    // Connected before setFuture, so no result or finish signal can be missed.
    connect(load->watcher, &QFutureWatcherBase::resultsReadyAt, this, &PhotoBrowser::takeResults);
    connect(load->watcher, &QFutureWatcherBase::finished, this, &PhotoBrowser::finish);
    load->future =
        QtConcurrent::run(&pool_, [input = std::move(input)](QPromise<LoadBatch>& promise) {
            PromiseSink sink(promise);
            runGridLoad(input, sink);
        });
    load->watcher->setFuture(load->future);
    // Counts this start apart from the stop ClearGrid made, so a batch loop of the previous load
    // sees both.
    ++generation_;
    // Set last: until now loading() still reflects the state before this call.
    load_ = std::move(load);
}

void PhotoBrowser::takeResults(int begin, int end) {
    // Kept alive while its batches are placed, whatever a signal sent meanwhile starts or stops.
    const std::shared_ptr<RunningLoad> load = load_;
    if (!load)
        return;
    // Checked per delivery, because a copy or a lost device can arrive between two batches of the
    // same load.
    if (host_.Copying || !host_.iPodConnected) {
        cancelLoad();  // the copy reads the grid as it stands; a device that went has no photos
        return;
    }
    const quint64 generation = generation_;
    // Stops as soon as the generation changes: with results 0 to 3 ready, if placing result 1 lets
    // a handler start another load, results 2 and 3 are dropped.
    for (int i = begin; i < end && generation_ == generation; ++i)
        take(*load, load->watcher->resultAt(i));
}

void PhotoBrowser::take(RunningLoad& load, const LoadBatch& batch) {
    // Only the first batch that names a source sets it; later sources are ignored, and a source
    // given by start() is never replaced.
    if (batch.source && !load.source) {
        load.source = batch.source;
        load.cursor.emplace(thumbnailSide(*batch.source), load.boxWidth);
        if (batch.cameraRoll) {
            cameraRoll_ = batch.cameraRoll;
            // Kept in phoneRoll_ too, so album switches reuse this list without reading the file
            // again.
            phoneRoll_ = cameraRoll_->whole;
            const int side = load.cursor->tileSize();
            // The pictures are decoded as squares of the cursor's tile side.
            fill_.begin(cameraRoll_->shown, QSize(side, side));
            // The list read now may hold other albums than the lines shown before it.
            if (load.view == LoadView::PhoneAlbum && albums_.lines != phoneAlbumLines())
                showAlbums(phoneAlbumLines(), cameraRoll_->album + 1);
        }
        if (*batch.source == LoadSource::AssetTable) {
            FisLibraryThumbWithCamera_ = true;
            // The synced photos are copied as the device's files: no resolution or format to pick.
            if (load.view == LoadView::AssetLibrary)
                showViewLook(viewLook(true, false));
        }
    }
    // Captured so the status signal in the loop below can be checked for a load started by its
    // handler.
    const quint64 generation = generation_;
    const QString reading = host_.texts.GetLangText(kTextReadingPhotos) + QLatin1Char(' ');
    // The tiles added by this batch are the range from here to the new count, queued below.
    const int placedBefore = box_.tileCount();
    for (const LoadedPhoto& photo : batch.photos) {
        // A photo with no tile, or one that came before any source, is still counted for its
        // problems below.
        if (photo.hasTile && load.cursor) {
            TSunImage* tile = photo.placeholder
                                  ? AddPlaceholderTile(*load.cursor, photo.fields)
                                  : AddTileFromBitmap(*load.cursor, photo.picture, photo.fields);
            tile->Marks = photo.marks;
            ++load.outcome.tiles;
        }
        if (!photo.problem.isEmpty())
            load.outcome.skipped.append(photo.problem);
        if (photo.unreadable)
            ++load.outcome.unreadable;
        // Only album loads report per photo, as k of n album entries.
        if (load.view == LoadView::Album) {
            ++load.reached;
            status(reading + QString::number(load.reached) + QLatin1Char('/') +
                   QString::number(load.total));
            if (generation_ != generation)
                return;  // the status line's handler started another load
        }
    }
    if (!batch.error.isEmpty()) {
        // A batch error marks the load incomplete; a later error replaces an earlier one.
        load.outcome.complete = false;
        load.outcome.error = batch.error;
    }
    if (cameraRoll_ && !batch.photos.isEmpty()) {
        // What the connector has ready already shows at once, the screen in view first.
        followView();
        queueReadyPictures(placedBefore, box_.tileCount());
        // Camera Roll list progress counts tiles placed against the shown assets, e.g. 120/800.
        status(reading + QString::number(load.outcome.tiles) + QLatin1Char('/') +
               QString::number(cameraRoll_->shown->assets.size()));
    }
}

// With 40 tiles, 2 unreadable and an error, "<text>" becomes "40 <text> (2 unreadable, damaged
// database)"; with no notes the text comes back unchanged and without a count.
QString PhotoBrowser::withNote(const QString& text, const LoadOutcome& outcome) const {
    QStringList notes;
    if (outcome.unreadable > 0)
        notes << QStringLiteral("%1 unreadable").arg(outcome.unreadable);
    if (!outcome.error.isEmpty())
        notes << QStringLiteral("damaged database");
    if (notes.isEmpty())
        return text;
    // The count shown and what could not be read; the details are in the log.
    return QString::number(outcome.tiles) + QLatin1Char(' ') + text + QLatin1String(" (") +
           notes.join(QLatin1String(", ")) + QLatin1Char(')');
}

void PhotoBrowser::showNoLibrary() {
    const QString hint = host_.texts.GetLangText(kTextClickCameraRoll);
    // With an album selected, the list and status are left as they are.
    if (albums_.selectedRow < 0) {
        status(host_.texts.GetLangText(kTextNoImageInLibrary));
        showAlbums({hint}, -1);
    }
}

void PhotoBrowser::finish() {
    // Null when the load was already stopped, so a cancelled load never reports a second end.
    const std::shared_ptr<RunningLoad> load = stopLoad();
    if (!load)
        return;
    const LoadOutcome& outcome = load->outcome;
    const LanguageTable& texts = host_.texts;
    switch (load->view) {
        case LoadView::Album:
            status(QString::number(outcome.tiles) + QLatin1Char(' ') +
                   texts.GetLangText(kTextPhotosInAlbum) + QLatin1Char(' ') + load->albumName);
            break;
        case LoadView::CameraRoll:
            if (load->source == LoadSource::CameraRollList) {
                status(QString::number(outcome.tiles) + QLatin1Char(' ') +
                       texts.GetLangText(kTextPhotosInIPhone));
                showAlbums({}, -1);
                break;
            }
            if (load->source == LoadSource::FolderMissing ||
                load->source == LoadSource::ListMissing) {
                const QString none = texts.GetLangText(kTextNoImageInCamera);
                status(none);
                showAlbums({none}, -1);
                break;
            }
            // The asset table's own end, then the Camera Roll's.
            if (load->source == LoadSource::AssetTable)
                status(texts.GetLangText(kTextPhotosInIPhone));
            status(withNote(texts.GetLangText(kTextPhotosInCamera), outcome));
            showAlbums({}, -1);
            break;
        case LoadView::PhoneAlbum: {
            // A whole-roll grid (album -1) or no list at all takes the "all photos" title.
            const QString title = cameraRoll_ && cameraRoll_->album >= 0
                                      ? cameraRoll_->albumTitle
                                      : texts.GetLangText(kTextAllPhotos);
            status(QString::number(outcome.tiles) + QLatin1Char(' ') +
                   texts.GetLangText(kTextPhotosInAlbum) + QLatin1Char(' ') + title);
            break;
        }
        case LoadView::AssetLibrary:
            if (load->source == LoadSource::AssetTable) {
                status(withNote(texts.GetLangText(kTextPhotosInIPhone), outcome));
                showAlbums({}, -1);
            } else {
                showNoLibrary();  // no asset table either, or a database that cannot be read
            }
            break;
    }
    Q_EMIT loadFinished(outcome);
}

void PhotoBrowser::LoadAlbumPhotos() {
    if (!beginLoad(kLoadAlbumPhotos))
        return;
    // Phones without a Photo Database read their albums from the Camera Roll list instead.
    if (showsPhoneAlbums())
        return loadPhoneAlbum();
    const TiPhone& iPhone = host_.iPhone;
    // The Photo Database's albums are the library (as the command line reads it); a device that
    // keeps its synced photos only in the camera database's asset table shows those.
    if (iPhone.PhotoAlbums.isEmpty() && host_.flags.F_PhotossqliteCopied) {
        LoadAssetPhotos(true);
        return;
    }
    FisLibraryThumbWithCamera_ = false;
    // No album chosen: the hint is shown and the load ends with an empty outcome.
    if (albums_.selectedRow < 0) {
        showNoLibrary();
        return finishAtOnce(kLoadAlbumPhotos);
    }
    // The hint line in the list means it holds no real albums, so there is nothing to read.
    if (albums_.lines.join(QLatin1Char('\n'))
            .contains(host_.texts.GetLangText(kTextClickCameraRoll)))
        return finishAtOnce(kLoadAlbumPhotos);

    AlbumInput input;
    // value() gives an empty list for a row with no entry, and the load then reads no photos.
    input.ids = iPhone.PhotoAlbumsItems.value(albums_.selectedRow).mid(1);  // entry 0: the album
    input.records.reserve(input.ids.size());
    for (const QString& id : std::as_const(input.ids)) {
        bool isNumber = false;
        const qint64 value = id.toLongLong(&isNumber);
        // Non-numeric ids keep a nullopt record, so ids and records stay aligned by position.
        input.records.append(isNumber ? iPhone.recordPosition(value) : std::nullopt);
    }
    input.photoDatabase = iPhone.PhotoDatabase;
    input.thumbnailFile = iPhone.processInstalledPath() + localnames::kF3009Thumbs;
    // The n of the per-photo "k/n" status.
    const int total = int(input.ids.size());
    start(LoadView::Album, kLoadAlbumPhotos, std::move(input), LoadSource::Album, total,
          albums_.lines.value(albums_.selectedRow));
}

void PhotoBrowser::LoadCameraRoll() {
    if (!beginLoad(kLoadCameraRoll))
        return;
    if (host_.flags.F_CameraRollListCopied) {
        // The connector renders these photos from their originals: resolution and format apply.
        showViewLook(viewLook(false, true, true));
        start(LoadView::CameraRoll, kLoadCameraRoll,
              CameraRollListInput{host_.dataFolder + localnames::kCameraRollList, phoneRoll_},
              std::nullopt);
        return;
    }
    // chooseCameraRollSource picks between the camera folder's files and the camera database, from
    // what the flags say was copied.
    if (chooseCameraRollSource(host_.flags) == CameraRollSource::CameraFolder) {
        start(LoadView::CameraRoll, kLoadCameraRoll, CameraFolderInput{cameraFolder()},
              std::nullopt);
        return;
    }
    CameraDatabaseInput input{host_.dataFolder + localnames::kPhotosSqlite,
                              host_.dataFolder + localnames::kCameraRollThumbs,
                              chooseSlotCache(host_.flags), false, true};
    start(LoadView::CameraRoll, kLoadCameraRoll, std::move(input), std::nullopt);
}

bool PhotoBrowser::showsPhoneAlbums() const {
    // The connector's list was copied but no Photo Database was.
    return host_.flags.F_CameraRollListCopied && !host_.flags.F_PhotoDatabaseCopied;
}

QStringList PhotoBrowser::phoneAlbumLines() const {
    const QString all = host_.texts.GetLangText(kTextAllPhotos);
    // Before any list has been read, only the "all photos" line is offered.
    return phoneRoll_ ? CameraRollTiles::albumLines(*phoneRoll_, all, &host_.texts)
                      : QStringList{all};
}

void PhotoBrowser::loadPhoneAlbum() {
    FisLibraryThumbWithCamera_ = false;
    // The connector renders these photos from their originals: resolution and format apply.
    showViewLook(viewLook(true));
    if (albums_.selectedRow < 0)
        showAlbums(phoneAlbumLines(), 0);
    const int album = albums_.selectedRow - 1;  // line 0: every item
    start(LoadView::PhoneAlbum, kLoadAlbumPhotos,
          CameraRollListInput{host_.dataFolder + localnames::kCameraRollList, phoneRoll_, album},
          std::nullopt);
}

void PhotoBrowser::LoadAssetPhotos(bool libraryMode) {
    // One routine serves both views; the operation name and LoadView follow libraryMode.
    const char* operation = libraryMode ? kLoadAlbumPhotos : kLoadCameraRoll;
    if (!beginLoad(operation))
        return;
    CameraDatabaseInput input{host_.dataFolder + localnames::kPhotosSqlite,
                              host_.dataFolder + localnames::kCameraRollThumbs,
                              chooseSlotCache(host_.flags), libraryMode, false};
    start(libraryMode ? LoadView::AssetLibrary : LoadView::CameraRoll, operation, std::move(input),
          std::nullopt);
}

// ---- selection

GridSelection PhotoBrowser::selection() {
    return GridSelection(box_, PhotoImagesSelectList_, {host_.iPodConnected, host_.Copying});
}

template <typename Change>
void PhotoBrowser::changeSelection(Change change) {
    // A change is detected by comparing the list before and after, so an edit that leaves it equal
    // emits nothing.
    const QList<int> before = PhotoImagesSelectList_;
    GridSelection rules = selection();
    change(rules);
    if (PhotoImagesSelectList_ != before) {
        Q_EMIT selectionChanged();
        showSelectionStatus();
    }
}

std::optional<PhotoItem> PhotoBrowser::itemOf(int index) const {
    const TSunImage* tile = box_.tile(index);
    if (!tile)
        return std::nullopt;
    const CameraAssets* shown = cameraRoll_ ? &cameraRoll_->shown->assets : nullptr;
    // A Camera Roll list tile is taken from its asset, but only while the tile still shows that
    // asset's device path.
    if (shown && index < shown->size() && tile->PathIniPhone == (*shown)[index].devicePath)
        return CameraRollTiles::photoItemOf((*shown)[index], index, cameraRoll_->albumTitle);
    PhotoItem item;
    item.gridIndex = index;
    item.kind = tile->Kind;
    if (tile->Kind == PhotoItem::Kind::LibraryPhoto) {
        item.imageId = tile->ImageID;
        // Library photos carry the album the grid shows, empty for the whole library.
        item.album = gridAlbum_;
    } else {
        item.devicePath = tile->PathIniPhone;
    }
    return item;
}

void PhotoBrowser::toggleTileSelection(int index) {
    // Nothing changes the selection while a copy runs: the copy reads it.
    if (host_.Copying || index < 0 || index >= box_.tileCount())
        return;
    const bool selected = isTileSelected(index);
    changeSelection([&](GridSelection& s) {
        if (selected)
            s.UnselectTile(index);
        else
            s.SelectTile(index);
    });
}

void PhotoBrowser::openPreview(int index) {
    if (index >= 0 && index < box_.tileCount())
        Q_EMIT previewWanted(index);
}

int PhotoBrowser::previewStartTile() const {
    // The tile the keyboard is on, else the one selected last, else the first.
    if (box_.focusedTile() >= 0 && box_.focusedTile() < box_.tileCount())
        return box_.focusedTile();
    if (!PhotoImagesSelectList_.isEmpty())
        return PhotoImagesSelectList_.last();
    return box_.tileCount() > 0 ? 0 : -1;
}

PhotoItems PhotoBrowser::selectedItems() const {
    PhotoItems items;
    items.reserve(PhotoImagesSelectList_.size());
    // Keeps the selection's order, which selectedItems' callers rely on.
    for (const int index : PhotoImagesSelectList_)
        if (const std::optional<PhotoItem> item = itemOf(index))
            items.append(*item);
    return items;
}

PhotoItems PhotoBrowser::allItems() const {
    PhotoItems items;
    const int count = box_.tileCount();
    items.reserve(count);
    for (int index = 0; index < count; ++index)
        if (const std::optional<PhotoItem> item = itemOf(index))
            items.append(*item);
    return items;
}

void PhotoBrowser::setCopied(const QList<int>& indexes) {
    // A set, so duplicates in the input and indexes outside the grid are harmless.
    const QSet<int> copied(indexes.begin(), indexes.end());
    const int count = box_.tileCount();
    for (int index = 0; index < count; ++index) {
        TSunImage* tile = box_.tile(index);
        // Only tiles whose mark differs flip, so only those are repainted.
        if (!tile || tile->Marks.copied == copied.contains(index))
            continue;
        tile->Marks.copied = !tile->Marks.copied;
        box_.updateTile(tile);
    }
}

void PhotoBrowser::SelectOnlyClick(const QList<int>& indexes) {
    changeSelection([&](GridSelection& s) { s.SelectOnly(indexes); });
}

// A press or release yields at most one gesture; None leaves the selection untouched.
void PhotoBrowser::applyGesture(const PointerGesture& gesture) {
    switch (gesture.kind) {
        case PointerGesture::Kind::None:
            return;
        case PointerGesture::Kind::Toggle:
            changeSelection([&](GridSelection& s) { s.ToggleTileAtPoint(gesture.to); });
            return;
        case PointerGesture::Kind::Rectangle:
            changeSelection(
                [&](GridSelection& s) { s.SelectInRectangle(gesture.from, gesture.to); });
            return;
    }
}

void PhotoBrowser::ImagesBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    // Read at each press, so a changed system setting applies to the next drag.
    pointer_.dragDistance = QGuiApplication::styleHints()->startDragDistance();
    // The keyboard goes on from the tile clicked.
    if (const int index = box_.tileAt(box_.pointerPosition());
        index >= 0 && button == Qt::LeftButton)
        focus_.setCurrent(index);
    applyGesture(pointer_.press(box_.pointerPosition(), button,
                                modifiers.testFlag(Qt::ShiftModifier), box_.scrollPosition()));
}

void PhotoBrowser::ImagesBoxMouseUp(Qt::MouseButton, Qt::KeyboardModifiers) {
    // The rectangle is hidden before the release applies its selection.
    box_.showDragRectangle(std::nullopt);
    applyGesture(pointer_.release(box_.pointerPosition(), box_.scrollPosition()));
}

void PhotoBrowser::ImagesBoxMouseMove() {
    // Nothing is selected while a copy runs, so no rectangle is drawn either.
    box_.showDragRectangle(
        host_.Copying ? std::nullopt
                      : pointer_.dragRectangle(box_.pointerPosition(), box_.scrollPosition()));
}

void PhotoBrowser::ImagesBoxKey(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    const auto [first, last] = box_.tilesInView();
    const GridKeyAction action =
        focus_.keyAction(box_, key, modifiers.testFlag(Qt::ShiftModifier), first, last);
    // A negative focus means the key has no action here.
    if (action.focus < 0)
        return;
    focus_.follow(action);
    // The focused tile is scrolled into view before the selection changes, so the change is
    // visible.
    box_.ensureTileVisible(action.focus);
    if (action.change == GridKeyAction::Change::Toggle)
        changeSelection([&](GridSelection& s) { s.ToggleTile(action.focus); });
    else if (action.change == GridKeyAction::Change::ExtendRange)
        changeSelection(
            [&](GridSelection& s) { s.ExtendRange(action.anchor, action.from, action.focus); });
}

void PhotoBrowser::SelectAllClick() {
    changeSelection([](GridSelection& s) { s.SelectAll(); });
}

void PhotoBrowser::InvertSelectClick() {
    changeSelection([](GridSelection& s) { s.InvertSelect(); });
}

void PhotoBrowser::ClearSelectClick() {
    changeSelection([](GridSelection& s) { s.ClearSelect(); });
}

void PhotoBrowser::FormMouseWheel(int deltaY) {
    box_.wheelScroll(deltaY);
}

QString PhotoBrowser::cameraTileToolTip(const TSunImage& tile) const {
    // A tile of the Camera Roll list: its capture time, size, dimensions and kind.
    const int index = tile.Tag - 1;
    if (cameraRoll_ && index >= 0 && index < cameraRoll_->shown->assets.size() &&
        cameraRoll_->shown->assets[index].devicePath == tile.PathIniPhone)
        return CameraRollTiles::hintOf(cameraRoll_->shown->assets[index], host_.texts, QLocale());
    // The last path segment, or the whole path when it has no '/'.
    const QString name = tile.PathIniPhone.section(QLatin1Char('/'), -1);
    const TileMarks& marks = tile.Marks;
    QStringList notes;
    if (marks.livePhoto)
        notes << host_.texts.GetLangText(kTextLivePhoto);
    if (marks.video)
        notes << host_.texts.GetLangText(kTextVideo) + QLatin1Char(' ') +
                     durationText(marks.durationSeconds);
    if (marks.iCloudOnly)
        notes << host_.texts.GetLangText(kTextOnlyInICloud);
    if (notes.isEmpty())
        return name;
    return name + QLatin1String(" (") + notes.join(QLatin1String(", ")) + QLatin1Char(')');
}

QString PhotoBrowser::albumTileToolTip(const TSunImage& tile) const {
    // The name of the photo's own file when the library keeps one; a thumbnail-only photo has none.
    const auto record = host_.iPhone.recordPosition(tile.ImageID);
    // A tile with no record in the Photo Database shows no tooltip.
    if (!record)
        return {};
    const QByteArrayView db(host_.iPhone.PhotoDatabase);
    QString name;
    // The walk visits containers that pass the first test and stops when the second returns true;
    // only a container whose locator was read and whose full-resolution marker is 1 supplies the
    // file name.
    ImageRecord::walk(
        db, *record, [](const PictureContainer& c) { return c.type32 == 5; },
        [&](const PictureContainer& c) {
            if (!c.locatorRead || c.fullResolutionMarker != 1)
                return false;
            name = ImageRecord::fileName(db, c.locatorPosition).value_or(QString());
            return true;
        });
    // Keeps the text after the last ':'; a name without one comes back whole, and no name found
    // gives an empty tooltip.
    return name.section(QLatin1Char(':'), -1);
}

}  // namespace lumidrop
