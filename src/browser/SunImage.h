#pragma once

#include "browser/TileMarks.h"
#include "browser/TileOverlays.h"
#include "devicelink/PhotoItem.h"

#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>

class QPainter;

namespace lumidrop {

class TSunScrollBox;

// One photo of the grid. A tile is not a widget of its own: the box paints the tiles that are in
// view, so a grid of thousands of photos costs one tile-sized picture each and scrolling paints
// only what shows. The tile is a child object of its box, named by its (safe, unique) identity.
class TSunImage : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Selected READ Selected WRITE SetSelected)
    Q_PROPERTY(QString PathIniPhone MEMBER PathIniPhone)
    Q_PROPERTY(qint64 ImageID MEMBER ImageID)
    Q_PROPERTY(int Tag MEMBER Tag)

public:
    // Which context menu the tile opens: the grid's (album tiles) or the File menu (Camera Roll
    // and asset tiles).
    enum class Menu { InnerPopupMenu, PopupMenu };

    // `geometry` is in the box's content coordinates (the grid before scrolling).
    TSunImage(const QRect& geometry, TSunScrollBox* box);

    // Device path (Camera Roll, asset tiles) or image id in decimal (album tiles).
    QString PathIniPhone;
    // Photo Database image id (album tiles; 0 otherwise).
    qint64 ImageID = 0;
    // 1-based running number within the load.
    int Tag = 0;
    // How the copy-out takes the photo: a library picture rendered from the thumbnail files, or the
    // device's own file.
    PhotoItem::Kind Kind = PhotoItem::Kind::CameraFile;
    Menu PopupMenu = Menu::PopupMenu;
    // Live Photo, video and iCloud marks (tiles of a phone of today's Camera Roll).
    TileMarks Marks;

    bool Selected() const { return FSelected; }
    // Changes the look and asks the box to repaint the tile.
    void SetSelected(bool value);

    // Scales the picture once to the tile's size (aspect ratio not kept) and keeps only that; a
    // picture already at tile size is kept as it is. A null picture gives a blank tile.
    void setBitmapStretch(const QImage& source);
    // A picture already fitted inside the tile, kept as it is: a smaller one shows centred on
    // black bars.
    void setPicture(const QImage& picture);
    // The plain picture, tile-sized unless setPicture gave a smaller one; null while the tile
    // waits for it (it shows a placeholder).
    const QImage& picture() const { return FPicture; }
    bool hasPicture() const { return !FPicture.isNull(); }

    // Position and size. Left and Top are in the box's visible coordinates (scrolling moves the
    // tiles); geometry() is the place in the grid's content.
    const QRect& geometry() const { return FGeometry; }
    int Left() const;
    int Top() const;
    int Width() const { return FGeometry.width(); }
    int Height() const { return FGeometry.height(); }

    // Draws the tile with its top-left corner at `at`: the picture (a plain grey square while it
    // has none), its marks, and when selected the veil over (0, 0)-(W - 4, H - 4) and the badge
    // with its bottom-right corner 5 pixels in.
    void paint(QPainter& painter, QPoint at, const TileOverlays& overlays) const;
    // The tile as it shows on a screen of that scale (device pixels per pixel), for tests and
    // tools.
    QImage composed(const TileOverlays& overlays, qreal scale = 1.0) const;

    // A placeholder's colour.
    static constexpr QRgb kPlaceholder = 0xFFDCE1E6;

private:
    QRect FGeometry;
    QImage FPicture;
    bool FSelected = false;
};

}  // namespace lumidrop
