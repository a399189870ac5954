/*
 * Decodes the first frame of a video through FFmpeg, with reads and seeks served from a
 * RangedSource by custom I/O callbacks. firstFrame builds the I/O and format contexts with
 * whitelists, picks the best video stream and checks its codec and size. It then opens a
 * single-threaded decoder and reads packets until one frame comes out, the packet cap is reached
 * or input ends and the decoder is drained. The frame is scaled to RGB by toRgb and turned by
 * quarterTurns from the stream's display matrix. Each FFmpeg object is held by a unique_ptr with
 * its matching free function, so the early failure returns release it; a failure carries an error
 * text and a null picture.
 */
#include "media/VideoFrame.h"

#include <QTransform>

#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace lumidrop {

namespace {

// readRange is asked for at most this many bytes per call, so one read never requests more than 64
// KiB from the source.
constexpr int kIoBufferSize = 64 * 1024;

// The byte ranges FFmpeg asks for, served from the source.
struct RangeReader {
    // position is the next offset FFmpeg will read from. The reader is declared before io and
    // format in firstFrame, so it outlives both.
    RangedSource& file;
    std::int64_t position = 0;
};

// Returns the count copied. At or past the end of the file, or on an empty read, it reports end of
// file; a failed read is reported as EIO.
int readRange(void* opaque, uint8_t* buffer, int size) {
    auto* reader = static_cast<RangeReader*>(opaque);
    if (reader->position >= reader->file.size())
        return AVERROR_EOF;
    const auto bytes = reader->file.readUpTo(reader->position, size);
    if (!bytes)
        return AVERROR(EIO);
    if (bytes->isEmpty())
        return AVERROR_EOF;
    std::memcpy(buffer, bytes->constData(), size_t(bytes->size()));
    reader->position += bytes->size();
    return int(bytes->size());
}

// The AVSEEK_FORCE bit is masked off. AVSEEK_SIZE reports the size without moving. For a 1000-byte
// file, SEEK_END with -200 moves to 800; any offset below 0 or past the end is refused, while
// exactly the end is allowed.
int64_t seekRange(void* opaque, int64_t offset, int whence) {
    auto* reader = static_cast<RangeReader*>(opaque);
    const std::int64_t size = reader->file.size();
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += reader->position;
            break;
        case SEEK_END:
            offset += size;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (offset < 0 || offset > size)
        return AVERROR(EINVAL);
    reader->position = offset;
    return offset;
}

struct IoFree {
    // The context's buffer is freed separately, as avio_context_free leaves it; av_freep also
    // covers a buffer FFmpeg replaced.
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct InputClose {
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// The picture stays null, so the result tests false and durationSeconds stays 0.
VideoFrame failed(const QString& why) {
    VideoFrame frame;
    frame.error = why;
    return frame;
}

// The frame as RGB, scaled to fit in maxSide.
QImage toRgb(const AVFrame* frame, int maxSide) {
    QSize size(frame->width, frame->height);
    // The frame is only ever shrunk, and maxSide 0 keeps it as it is. For example, 1920 × 1080 at
    // maxSide 320 gives 320 × 180; 4000 × 1 would round to 320 × 0, which expandedTo raises to 320
    // × 1.
    if (maxSide > 0 && (size.width() > maxSide || size.height() > maxSide))
        size = size.scaled(maxSide, maxSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    std::unique_ptr<SwsContext, ScaleFree> scale(
        sws_getContext(frame->width, frame->height, AVPixelFormat(frame->format), size.width(),
                       size.height(), AV_PIX_FMT_RGB24, SWS_AREA, nullptr, nullptr, nullptr));
    if (!scale)
        return {};
    QImage picture(size, QImage::Format_RGB888);
    if (picture.isNull())
        return {};
    // RGB24 has a single plane. QImage's own bytesPerLine is the stride, since its rows can be
    // padded beyond width × 3.
    uint8_t* planes[4] = {picture.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(picture.bytesPerLine()), 0, 0, 0};
    // sws_scale returns the height it wrote, so 0 or less means nothing was converted.
    if (sws_scale(scale.get(), frame->data, frame->linesize, 0, frame->height, planes, strides) <=
        0)
        return {};
    return picture;
}

// The turn the track's display matrix asks for, in whole quarter turns clockwise.
int quarterTurns(const AVStream* stream) {
    size_t size = 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(int32_t))
        return 0;
    // Only the rotation of the matrix is used; a non-finite angle, as for a degenerate matrix,
    // means no turn.
    const double degrees = av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    if (!std::isfinite(degrees))
        return 0;
    // FFmpeg gives the counter-clockwise angle that undoes the turn.
    const long turns = std::lround(-degrees / 90.0);
    // Normalises to 0–3. For example, an angle of 90 gives -1 turn, which becomes 3; an angle of
    // -90 gives 1 quarter turn clockwise.
    return int(((turns % 4) + 4) % 4);
}

}  // namespace

VideoFrame VideoFrameReader::firstFrame(RangedSource& file, int maxSide, qint64 maxPixels) {
    // FFmpeg's messages about a damaged file would go to the connector's stderr: the error says it.
    static std::once_flag quiet;
    // The log level is global to the process, so it is set once, whichever thread gets here first.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    RangeReader reader{file};
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer)
        return failed(QStringLiteral("out of memory"));
    std::unique_ptr<AVIOContext, IoFree> io(
        avio_alloc_context(buffer, kIoBufferSize, 0, &reader, readRange, nullptr, seekRange));
    if (!io) {
        // io was not created, so nothing yet owns the buffer and it is freed by hand.
        av_free(buffer);
        return failed(QStringLiteral("out of memory"));
    }
    // raw is not put in a unique_ptr yet: on failure avformat_open_input frees the context itself.
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw)
        return failed(QStringLiteral("out of memory"));
    raw->pb = io.get();
    // With the custom I/O flag, closing the input leaves pb alone. io frees it, and since format
    // is declared after io it is destroyed first, while pb is still valid.
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->probesize = kMaxProbeBytes;
    raw->max_analyze_duration = 0;
    AVDictionary* options = nullptr;
    // Nothing but this file: no other file, protocol, container or codec is ever opened.
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    av_dict_set(&options, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2", 0);
    av_dict_set(&options, "codec_whitelist", "h264,hevc", 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    // The QuickTime/MPEG-4 demuxer is forced, so the file is not probed against other formats.
    const AVInputFormat* mov = av_find_input_format("mov");
    const int opened = avformat_open_input(&raw, nullptr, mov, &options);
    av_dict_free(&options);
    if (opened < 0)
        return failed(QStringLiteral("not a QuickTime or MPEG-4 file FFmpeg can read"));
    std::unique_ptr<AVFormatContext, InputClose> format(raw);
    VideoFrame result;
    // The duration is in AV_TIME_BASE units: 12,500,000 gives 12.5 seconds.
    if (format->duration > 0 && format->duration != AV_NOPTS_VALUE)
        result.durationSeconds = double(format->duration) / AV_TIME_BASE;

    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0)
        return failed(QStringLiteral("no video track"));
    AVStream* stream = format->streams[index];
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->codec_id != AV_CODEC_ID_H264 && parameters->codec_id != AV_CODEC_ID_HEVC)
        return failed(QStringLiteral("a video that is neither H.264 nor HEVC"));
    // The product is taken in 64 bits, so two large dimensions cannot overflow before the check
    // against maxPixels.
    if (parameters->width <= 0 || parameters->height <= 0 ||
        qint64(parameters->width) * parameters->height > maxPixels)
        return failed(QStringLiteral("the video's frames are too large (%1 x %2)")
                          .arg(parameters->width)
                          .arg(parameters->height));
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec)
        return failed(QStringLiteral("FFmpeg has no decoder for this video"));
    std::unique_ptr<AVCodecContext, CodecFree> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), parameters) < 0)
        return failed(QStringLiteral("out of memory"));
    // One thread keeps decoding on the caller's thread, and max_pixels has the decoder itself
    // refuse larger frames.
    decoder->thread_count = 1;
    decoder->max_pixels = maxPixels;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return failed(QStringLiteral("the video's decoder cannot start"));
    // Only this track's packets are read.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (int(i) != index)
            format->streams[i]->discard = AVDISCARD_ALL;

    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!packet || !frame)
        return failed(QStringLiteral("out of memory"));
    bool got = false;
    bool flushed = false;
    // Every packet read counts toward kMaxPackets, including those of discarded streams. After the
    // first end of input the decoder is drained once and one frame is asked for; the next pass
    // stops the loop.
    for (int packets = 0; !got && packets < kMaxPackets;) {
        const int read = flushed ? AVERROR_EOF : av_read_frame(format.get(), packet.get());
        if (read < 0) {
            if (flushed)
                break;
            flushed = true;
            avcodec_send_packet(decoder.get(), nullptr);  // what the decoder holds comes out
        } else {
            ++packets;
            const bool ours = packet->stream_index == index;
            const int sent = ours ? avcodec_send_packet(decoder.get(), packet.get()) : 0;
            av_packet_unref(packet.get());
            // EAGAIN means the decoder is full, so a frame is still asked for. Any other send
            // error skips straight to the next packet.
            if (sent < 0 && sent != AVERROR(EAGAIN))
                continue;  // a damaged packet: the next may decode
        }
        got = avcodec_receive_frame(decoder.get(), frame.get()) == 0;
    }
    if (!got)
        return failed(QStringLiteral("no frame of the video could be decoded"));
    // The decoded frame's own size is checked again, since it need not match the size the stream
    // declared.
    if (frame->width <= 0 || frame->height <= 0 || qint64(frame->width) * frame->height > maxPixels)
        return failed(QStringLiteral("the video's frame is too large"));
    QImage picture = toRgb(frame.get(), maxSide);
    if (picture.isNull())
        return failed(QStringLiteral("the video's frame could not be converted"));
    // Zero turns skip the transform; QTransform's positive angle turns clockwise on screen.
    if (const int turns = quarterTurns(stream))
        picture = picture.transformed(QTransform().rotate(90.0 * turns));
    result.picture = picture;
    return result;
}

}  // namespace lumidrop
