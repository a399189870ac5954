#pragma once

namespace lumidrop {

// What a tile of a phone of today says about its item beside the picture: a Live Photo, a video
// with its length, an original kept only in iCloud, a photo edited on the phone, a burst with its
// count of frames; and on any tile, a photo copied before. The tile draws them as small marks.
struct TileMarks {
    bool livePhoto = false;
    bool video = false;
    bool iCloudOnly = false;
    int durationSeconds = 0;  // videos
    bool copied = false;      // the memory of copies knows a copy still on disk
    bool edited = false;      // the phone keeps an edited version
    int burstCount = 0;       // the frames of a burst shown as this tile; 0 for none

    bool any() const {
        return livePhoto || video || iCloudOnly || copied || edited || burstCount > 0;
    }
    friend bool operator==(const TileMarks&, const TileMarks&) = default;
};

}  // namespace lumidrop
