// The container reading of a phone's videos on arbitrary bytes: FFmpeg's QuickTime/MPEG-4 demuxer
// and its H.264 and HEVC decoders, driven through the byte ranges of the file as the connector
// drives them for a tile or a preview. The frame, when one comes, fits the size asked for.

#include "FuzzSeeds.h"
#include "demo/MovieWriter.h"
#include "media/VideoFrame.h"

#include <QImage>

#include <cstdlib>
#include <utility>

using namespace lumidrop;

namespace {

QImage frame(int number) {
    QImage image(64, 48, QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 4 + number * 9) & 0xFF, y * 5, (x ^ y) & 0xFF));
    return image;
}

// An H.264 and an HEVC movie, and an H.264 one turned by its track's display matrix as a phone
// stores a video taken upright.
QList<QByteArray> seeds() {
    QList<QImage> frames;
    for (int i = 0; i < 3; ++i) frames << frame(i);
    QList<QByteArray> made;
    for (const auto& [codec, turns] :
         {std::pair{MovieWriter::Codec::H264, 0}, std::pair{MovieWriter::Codec::Hevc, 0},
          std::pair{MovieWriter::Codec::H264, 1}}) {
        if (!MovieWriter::canEncode(codec))
            continue;
        MovieWriter::Options options;
        options.codec = codec;
        options.quarterTurns = turns;
        const QByteArray movie = MovieWriter::encode(frames, options);
        if (!movie.isEmpty())
            made << movie;
    }
    return made;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The seeds are encoded only when asked for (x265 keeps some memory until exit).
    if (!qEnvironmentVariableIsEmpty("LUMIDROP_FUZZ_WRITE_SEEDS"))
        fuzz::writeSeedsIfAsked(seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    MemorySource source(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Small frames keep each run short: the limits are what is fuzzed.
    const VideoFrame got = VideoFrameReader::firstFrame(source, 48, 1 << 20);
    if (got && (got.picture.width() > 48 || got.picture.height() > 48))
        std::abort();
    if (got.durationSeconds < 0)
        std::abort();
    return 0;
}
