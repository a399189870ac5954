#pragma once

#include <QRect>

namespace lumidrop {

// Thumbnail sides of the grids: album and asset-table tiles, camera folder and photo-table tiles.
inline constexpr int kAlbumThumbnailSide = 65;
inline constexpr int kCameraThumbnailSide = 60;

// The placement cursor of one grid load: tiles of side S + 6 from (6, 6), 6 pixels apart, a new
// row as soon as the next tile's right edge would pass the box width - 6. With the designed box
// width of 635 both sides give 8 columns.
class GridPlacement {
public:
    static constexpr int kMargin = 6;
    static constexpr int kGap = 6;

    GridPlacement(int side, int boxWidth) : size_(side + 6), boxWidth_(boxWidth) {}

    int tileSize() const { return size_; }
    int pitch() const { return size_ + kGap; }
    // The running number (1-based) the next tile gets.
    int nextNumber() const { return n_; }

    // The rectangle of the next tile; the cursor moves on.
    QRect place() {
        const QRect r(x_, y_, size_, size_);
        x_ += size_ + kGap;
        if (x_ + size_ > boxWidth_ - kMargin) {
            x_ = kMargin;
            y_ += size_ + kGap;
        }
        ++n_;
        return r;
    }

private:
    int size_;
    int boxWidth_;
    int x_ = kMargin;
    int y_ = kMargin;
    int n_ = 1;
};

}  // namespace lumidrop
