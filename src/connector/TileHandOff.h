#pragma once

#include "media/FileParts.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace lumidrop {

// Between the threads that read what tiles are made of from the phone and those that make them:
// what was read waits here for a maker (a bounded number of them), and a tile a maker could not
// make of what was read waits for a reader, which reads it with requests of its own. A maker
// never waits on the phone; a reader ends only when no maker can leave it a tile any more.
// Stopping is not signalled: the waits look at stopped() again every few milliseconds.
class TileHandOff {
public:
    struct Read {
        int index = 0;
        FileParts parts;
        bool phoneThumbnail = false;  // else parts of the asset's file
    };
    struct Left {
        int index = 0;
        bool thumbnailRead = false;  // its phone-made thumbnail was read, and gave no tile
    };
    using Stopped = std::function<bool()>;

    explicit TileHandOff(std::size_t mostWaiting) : mostWaiting_(mostWaiting) {}

    // Before the threads start.
    void begin(std::size_t readers);

    // Readers. put() waits for room; false when stopped meanwhile.
    bool put(Read read, const Stopped& stopped);
    // A tile a maker left, once there is one; nothing when none can come any more.
    std::optional<Left> takeLeft(const Stopped& stopped);
    void readerEnded();

    // Makers. take() waits for a read one; nothing once the readers have ended and none waits.
    std::optional<Read> take(const Stopped& stopped);
    // The tile of the last one taken goes to the readers; false when they have all ended (the
    // maker then makes it itself).
    bool leaveToReaders(Left left);
    void makerDone();

    // Wakes the waits, to look at stopped() at once.
    void wake() { changed_.notify_all(); }
    // After every thread has ended: the tiles still waiting, read or left, to read again.
    std::vector<int> drain();

private:
    const std::size_t mostWaiting_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Read> read_;
    std::vector<Left> left_;
    std::size_t readers_ = 0;
    std::size_t makersBusy_ = 0;
};

}  // namespace lumidrop
