#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

namespace lumidrop {

// Encodes a short QuickTime movie the way a phone's camera writes one: H.264 (or HEVC) frames in a
// "mov" container, through FFmpeg's libraries. For demo devices: the connector takes a tile from
// such a video's own frame.
class MovieWriter {
public:
    enum class Codec { H264, Hevc };
    struct Options {
        Codec codec = Codec::H264;
        int framesPerSecond = 10;
        // How the phone turns the frames to show them, in quarter turns clockwise (a video taken
        // upright is stored lying and turned once): the track's display matrix.
        int quarterTurns = 0;
    };
    // The frames (all of one size, even sides) as a movie; empty with the reason in error when
    // FFmpeg has no encoder for the codec or encoding fails.
    static QByteArray encode(const QList<QImage>& frames, const Options& options,
                             QString* error = nullptr);
    static bool canEncode(Codec codec);
};

}  // namespace lumidrop
