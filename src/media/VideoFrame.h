#pragma once

#include "media/RangedSource.h"

#include <QImage>
#include <QString>

#include <cstdint>

namespace lumidrop {

class DecodeBudget;

// The first picture of a phone's video (QuickTime or MPEG-4, H.264 or HEVC), read through FFmpeg's
// libavformat and libavcodec from byte ranges of the file, like the other readers: the container's
// index and the first frame's bytes, never the whole file. The phone's rotation (the track's
// display matrix) is applied, so the frame stands as the phone shows the video.
//
// The file is the phone's, so untrusted: only the QuickTime/MPEG-4 demuxer and the two decoders
// are allowed, no other file or protocol is ever opened, the demuxer reads at most kMaxProbeBytes
// to find its streams, at most kMaxPackets packets are decoded, a frame of more than maxPixels is
// refused, and decoding runs on the calling thread alone.
struct VideoFrame {
    QImage picture;              // upright, fitting in maxSide (0: its own size); null on failure
    double durationSeconds = 0;  // as the container says; 0 when it does not
    QString error;
    explicit operator bool() const { return !picture.isNull(); }
};

class VideoFrameReader {
public:
    static constexpr std::int64_t kMaxProbeBytes = std::int64_t(8) << 20;
    static constexpr int kMaxPackets = 240;

    static VideoFrame firstFrame(RangedSource& file, int maxSide,
                                 qint64 maxPixels = qint64(64) << 20);
};

}  // namespace lumidrop
