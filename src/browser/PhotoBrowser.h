#pragma once

#include "browser/BrowserHost.h"
#include "browser/CameraRollTiles.h"
#include "browser/GridFocus.h"
#include "browser/GridLoad.h"
#include "browser/GridPlacement.h"
#include "browser/GridSelection.h"
#include "browser/LoaderRules.h"
#include "browser/PointerTracker.h"
#include "browser/SunImage.h"
#include "browser/TileFill.h"
#include "devicelink/PhotoItem.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <memory>

namespace lumidrop {

class TSunScrollBox;

// The album list as the browser last showed it in `AlbumsListBox`.
struct AlbumList {
    QStringList lines;
    int selectedRow = -1;
};

// The photo browser of the main window: the two views (Photo Library with its albums, Camera
// Roll), the grid loads and the grid steps they use, and the selection by mouse and menu over the
// grid of `ImagesBox`. The window calls the handlers below from its controls' events and shows
// what the signals tell; the box's presses, moves and releases are connected here already.
//
// A load runs while the window goes on serving its events: the photos are read and decoded on the
// browser's worker thread and handed to the grid in batches, in order. A new load, the device's
// loss, a copy that starts and cancelLoad() stop it at once; no tile of a stopped load is placed
// after that.
//
// The Camera Roll of a phone of today (the connector's list, file-list code "10") shows a
// placeholder for every item at once; each tile's picture follows when a thumbnail reply names it
// (ThumbnailsReady), decoded off the window's thread, those in view first. The pictures keep
// coming after the load has ended, during a copy too, until the grid is emptied.
class PhotoBrowser : public QObject {
    Q_OBJECT

public:
    PhotoBrowser(TSunScrollBox& box, BrowserHost host, QObject* parent = nullptr);
    // Stops the running load and waits for the worker to put its photo down.
    ~PhotoBrowser() override;

    // View switch: "Buttonlibrary" asks for the Photo Library, any other sender for the Camera
    // Roll. Nothing while copying, nothing for the view already current.
    void ButtonlibraryClick(const QString& senderName);
    // The one-shot load timer's tick (the window stops its timer first): the Camera Roll.
    void TimerLoadDataTimer();
    // A click on line `row` of the album list (-1: no line): loads that album when the Photo
    // Library is shown, a device is connected and no copy runs, then asks for the focus on
    // `ButtonCopy`.
    void AlbumsListBoxClick(int row);
    // The keyboard moved the album list to line `row`: loads that album as a click does, but the
    // focus stays in the list, so that the next key moves on.
    void AlbumsListBoxKeyMove(int row);
    // The device has gone (the window has already cleared iPodConnected, the flags and the
    // library): the running load stops, the album list is emptied, FisLibraryThumbWithCamera
    // cleared, the grid and the selection emptied, and the views are back in their start-up state
    // (the Photo Library counts as current), so the next device's first tick opens its Camera Roll.
    void ConnectionLost();
    // A file list: one with the Camera Roll list's code starts the readiness of its tiles anew.
    void FileListRead(const QStringList& codes);
    // The connector's thumbnail reply: these items of the Camera Roll list have their tiles ready.
    void ThumbnailsReady(const QList<lumidrop::IndexRange>& ranges);

    // The loaders. Each stops the running load, empties the grid and the selection and starts the
    // new load; its tiles follow as the event loop runs and loadFinished tells its end (at once
    // when there is nothing to read).
    //
    // The Photo Library shows the Photo Database's albums; a device whose Photo Database holds no
    // album shows the synced photos of the camera database's asset table instead. A phone of today
    // (no Photo Database, the connector's Camera Roll list) shows "All Photos" and its own albums:
    // line 0 the whole Camera Roll, line r the list's album r - 1, tiles from the same list.
    void LoadAlbumPhotos();
    void LoadCameraRoll();
    void LoadAssetPhotos(bool libraryMode);
    bool loading() const { return load_ != nullptr; }
    // Stops the running load at once (loadFinished tells it, as cancelled); nothing when none runs.
    void cancelLoad();

    // Grid steps. ClearGrid empties the selection with the grid: indices never outlive their grid.
    void ClearGrid();
    TSunImage* AddTileFromBitmap(GridPlacement& cursor, const QImage& bitmap,
                                 const TileFields& fields);
    // A tile without its picture yet (it shows a placeholder).
    TSunImage* AddPlaceholderTile(GridPlacement& cursor, const TileFields& fields);

    // Mouse and menu selection.
    void ImagesBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void ImagesBoxMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void ImagesBoxMouseMove();
    // An arrow key (with Shift: the range grows) or Space on the grid: the focused tile moves,
    // or is toggled, under the mouse's rules (nothing is selected while a copy runs).
    void ImagesBoxKey(Qt::Key key, Qt::KeyboardModifiers modifiers);
    void SelectAllClick();
    void InvertSelectClick();
    void ClearSelectClick();
    // A wheel event that reached the main window outside the box.
    void FormMouseWheel(int deltaY);

    // The selection: the grid index of each selected tile, in the order selected.
    const QList<int>& PhotoImagesSelectList() const { return PhotoImagesSelectList_; }
    // The selected photos in that order, as the copy job takes them.
    PhotoItems selectedItems() const;
    // Every photo of the grid, in grid order.
    PhotoItems allItems() const;
    // The tiles of these grid indexes show the copied mark, the others none.
    void setCopied(const QList<int>& indexes);
    // Selects exactly these tiles ("Select New"), under the menu commands' rules.
    void SelectOnlyClick(const QList<int>& indexes);
    // One tile selected or not (Space in the grid or in the preview), under the same rules.
    void toggleTileSelection(int index);
    bool isTileSelected(int index) const { return PhotoImagesSelectList_.contains(index); }

    // The preview of a tile: the grid asks for it (Enter on its focused tile); the window opens it.
    void openPreview(int index);
    // The tile a preview opened without a focused tile starts at: the one selected last, else
    // the first; -1 for an empty grid.
    int previewStartTile() const;

    // State the window reads.
    bool FIsShowlibrary() const { return FIsShowlibrary_; }
    // The photos shown last came from the asset table: they are copied as device files.
    bool FisLibraryThumbWithCamera() const { return FisLibraryThumbWithCamera_; }
    const AlbumList& albumList() const { return albums_; }
    const PointerTracker& pointer() const { return pointer_; }
    // The tile the keyboard is on (the one Space toggles); a plain click moves it too.
    const GridFocus& focus() const { return focus_; }
    TSunScrollBox& box() const { return box_; }
    QString cameraFolder() const;
    // The tiles still waiting for a picture the connector has said is ready (tests, benchmarks).
    bool picturesPending() const { return !fill_.idle(); }

Q_SIGNALS:
    // The status line's new text.
    void statusTextChanged(const QString& text);
    // The lines `AlbumsListBox` shows and its selected line (-1: none).
    void albumListChanged(const QStringList& lines, int selectedRow);
    // The looks of `Buttonlibrary` and `Buttoncamera` and the enabling of the six radio boxes.
    void viewLookChanged(const lumidrop::ViewLook& look);
    // An album was chosen: the focus goes to `ButtonCopy`.
    void copyFocusRequested();
    // The selection changed (by mouse, menu, or a grid that was emptied).
    void selectionChanged();
    // The preview of this tile is wanted.
    void previewWanted(int index);
    // A load has ended, completely, early (a damaged file) or cancelled; outcome.logLines() are
    // for the error log.
    void loadFinished(const lumidrop::LoadOutcome& outcome);

private:
    struct RunningLoad;
    enum class LoadView { Album, CameraRoll, AssetLibrary, PhoneAlbum };

    void status(const QString& text);
    // The selection's count and size on the status line, or the last status when none.
    void showSelectionStatus();
    void showAlbums(QStringList lines, int selectedRow);
    void showViewLook(const ViewLook& look);
    // Stops the running load without telling anyone (also on destruction).
    std::shared_ptr<RunningLoad> stopLoad();
    // Empties the grid and the selection; false when a device is no longer connected (the load
    // ends there, and loadFinished has told it).
    bool beginLoad(const char* operation);
    void finishAtOnce(const char* operation, LoadOutcome outcome = {});
    void start(LoadView view, const char* operation, LoadInput input,
               std::optional<LoadSource> source, int total = 0, const QString& albumName = {});
    void takeResults(int begin, int end);
    void take(RunningLoad& load, const LoadBatch& batch);
    void finish();
    // The Camera Roll list's pictures.
    void queueReadyPictures(int firstPlaced, int placed);
    void placePictures(const QList<TilePicture>& pictures);
    void followView();
    // The Photo Library without albums: the hint line and text 24.
    void showNoLibrary();
    // The library of a phone of today: its own albums from the Camera Roll list.
    bool showsPhoneAlbums() const;
    QStringList phoneAlbumLines() const;
    void loadPhoneAlbum();
    QString withNote(const QString& text, const LoadOutcome& outcome) const;

    GridSelection selection();
    template <typename Change>
    void changeSelection(Change change);
    void applyGesture(const PointerGesture& gesture);
    QString albumTileToolTip(const TSunImage& tile) const;
    QString cameraTileToolTip(const TSunImage& tile) const;
    // The photo of tile `index` as the copy job takes it; nothing for no tile.
    std::optional<PhotoItem> itemOf(int index) const;

    TSunScrollBox& box_;
    BrowserHost host_;
    bool FIsShowlibrary_ = true;
    bool FisLibraryThumbWithCamera_ = false;
    AlbumList albums_;
    PointerTracker pointer_;
    GridFocus focus_;
    QList<int> PhotoImagesSelectList_;
    QString lastStatus_;  // said by the loads, shown again when the selection empties
    // What of the Camera Roll list the grid shows; none for other grids.
    std::shared_ptr<const CameraRollGrid> cameraRoll_;
    // The Camera Roll list last read since its file list, kept across grids: the album list and
    // the albums' grids come from it without reading the file again.
    std::shared_ptr<const CameraRollList> phoneRoll_;
    // Which of the connector's Camera Roll items have their tiles ready, since its file list.
    ThumbnailReadiness readiness_;
    TileFill fill_;
    // Counts loads started and stopped, so that a batch being placed notices that a signal it sent
    // started another load or stopped this one.
    quint64 generation_ = 0;
    // The worker of the loads (declared before the running load, so that it outlives it).
    QThreadPool pool_;
    std::shared_ptr<RunningLoad> load_;
    QString gridAlbum_;  // the Photo Database album the grid shows; empty for other views
};

}  // namespace lumidrop
