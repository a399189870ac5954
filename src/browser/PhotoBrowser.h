#pragma once

#include "browser/BrowserHost.h"
#include "browser/GridPlacement.h"
#include "browser/GridSelection.h"
#include "browser/LoaderRules.h"
#include "browser/PhotosDatabase.h"
#include "browser/PointerTracker.h"
#include "browser/SunImage.h"
#include "devicelink/PhotoItem.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace lumidrop {

class TSunScrollBox;

// How a grid load ended. A load that meets a damaged file stops there: the tiles placed so far
// stay, the status line keeps its last text, and `error` says why (the handler logs it).
struct LoadOutcome {
    int tiles = 0;         // tiles placed by this load
    bool complete = true;  // false: ended early by an error, or cut short by a reload
    QString error;         // why it ended early
    QStringList skipped;   // album photos the Photo Database does not hold (no tile)
};

// The fields a loader gives a new tile.
struct TileFields {
    QString name;  // wanted name; the grid makes it safe and unique
    QString path;  // PathIniPhone
    qint64 imageId = 0;
    TSunImage::Menu menu = TSunImage::Menu::PopupMenu;
};

// The album list as the browser last showed it in `AlbumsListBox`.
struct AlbumList {
    QStringList lines;
    int selectedRow = -1;
};

// The photo browser of the main window: the two views (Photo Library with its albums, Camera
// Roll), the grid steps every loader uses, and the selection by mouse and menu over the grid of
// `ImagesBox`. The window keeps the controls and calls the handlers below from their events; the
// box's presses and releases are connected here already.
class PhotoBrowser : public QObject {
    Q_OBJECT

public:
    PhotoBrowser(TSunScrollBox& box, BrowserHost host, QObject* parent = nullptr);

    // View switch: "Buttonlibrary" asks for the Photo Library, any other sender for the Camera
    // Roll. Nothing while copying, nothing for the view already current.
    void ButtonlibraryClick(const QString& senderName);
    // The one-shot load timer's tick (the window stops its timer first): the Camera Roll.
    void TimerLoadDataTimer();
    // A click on line `row` of the album list (-1: no line): loads that album when the Photo
    // Library is shown, a device is connected and no copy runs, then focuses `ButtonCopy`.
    void AlbumsListBoxClick(int row);
    // The device has gone (the window has already cleared iPodConnected, the flags and the
    // library): the album list is emptied, FisLibraryThumbWithCamera cleared, the grid and the
    // selection emptied, and the views are back in their start-up state (the Photo Library counts
    // as current), so the next device's first tick opens its Camera Roll.
    void ConnectionLost();

    // The loaders.
    LoadOutcome LoadAlbumPhotos();
    LoadOutcome LoadCameraRoll();
    LoadOutcome LoadAssetPhotos(bool libraryMode);

    // Grid steps.
    void ClearGrid();
    TSunImage* AddTileFromBitmap(GridPlacement& cursor, const QImage& bitmap,
                                 const TileFields& fields);
    // Decodes a picture file by its extension (".JPG" as JPEG) straight to tile size. Nothing,
    // with the reason, when the file cannot be decoded.
    TSunImage* AddTileFromFile(GridPlacement& cursor, const QString& file, const TileFields& fields,
                               QString* error);

    // Mouse and menu selection.
    void ImagesBoxMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void ImagesBoxMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void SelectAllClick();
    void InvertSelectClick();
    void ClearSelectClick();
    // A wheel event that reached the main window outside the box.
    void FormMouseWheel(int deltaY);

    // The selected photos in selection order, as the copy job takes them.
    PhotoItems selectedItems() const;

    // State the window reads.
    bool FIsShowlibrary() const { return FIsShowlibrary_; }
    // The Photo Library comes from the asset table: library photos are copied as device files.
    bool FisLibraryThumbWithCamera() const { return FisLibraryThumbWithCamera_; }
    const AlbumList& albumList() const { return albums_; }
    const PointerTracker& pointer() const { return pointer_; }
    TSunScrollBox& box() const { return box_; }
    QString cameraFolder() const;

private:
    void status(const QString& text) const;
    void showAlbums(QStringList lines, int selectedRow);
    void log(const char* operation, const LoadOutcome& outcome) const;
    GridSelection selection() const;
    void applyGesture(const PointerGesture& gesture);
    void repaintFirstTiles(int count) const;
    // Decodes the slot of a Camera Roll row; the error ends the load.
    LoadOutcome loadDatabaseCameraRoll();
    // One tile per row of a camera-database query that tileFor accepts, its thumbnail from the
    // slot cache the flags choose; a row without a usable cache or slot ends the walk.
    LoadOutcome placeSlotTiles(
        const PhotosDatabase& db, const char* query, int side,
        const std::function<std::optional<TileSpec>(const SqlRow&)>& tileFor);
    QString albumTileToolTip(const TSunImage& tile) const;

    TSunScrollBox& box_;
    BrowserHost host_;
    bool FIsShowlibrary_ = true;
    bool FisLibraryThumbWithCamera_ = false;
    AlbumList albums_;
    PointerTracker pointer_;
    // Counts grid clears, so that a load notices a reload made by a message it delivered.
    quint64 generation_ = 0;
};

}  // namespace lumidrop
