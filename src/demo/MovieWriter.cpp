/*
 * Turns a list of QImages into the bytes of a QuickTime movie with FFmpeg. encode() opens an H.264
 * or HEVC encoder sized by the first frame, converts each frame to YUV 4:2:0 with fillYuv, and
 * hands every packet to the "mov" muxer. The muxer writes into a file in a temporary folder, which
 * is read back once the trailer is written. Each FFmpeg object is held by a unique_ptr with one of
 * the deleters below, so every early return through fail() frees what was made so far.
 */
#include "demo/MovieWriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace lumidrop {

namespace {

const AVCodec* encoderFor(MovieWriter::Codec codec) {
    return avcodec_find_encoder(codec == MovieWriter::Codec::H264 ? AV_CODEC_ID_H264
                                                                  : AV_CODEC_ID_HEVC);
}

struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FormatFree {
    // When encode() returns early the muxer's output is still open; avformat_free_context() does
    // not close it, so it is closed here first.
    void operator()(AVFormatContext* f) const {
        if (f->pb)
            avio_closep(&f->pb);
        avformat_free_context(f);
    }
};

QString ffmpegError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// RGB to the encoder's YUV 4:2:0 with the BT.601 studio range a phone's movies use.
void fillYuv(const QImage& rgb, AVFrame* frame) {
    const QImage image = rgb.convertToFormat(QImage::Format_RGB888);
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const int r = line[3 * x], g = line[3 * x + 1], b = line[3 * x + 2];
            // A white pixel (255, 255, 255) gives Y = 16 + ((220 × 255 + 128) >> 8) = 16 + 219 =
            // 235, and Cb = Cr = 128.
            frame->data[0][y * frame->linesize[0] + x] =
                uint8_t(16 + ((66 * r + 129 * g + 25 * b + 128) >> 8));
            // Only pixels with even x and y write chroma, so each 2×2 block takes its colour from
            // its top-left pixel.
            if ((x | y) & 1)
                continue;
            frame->data[1][(y / 2) * frame->linesize[1] + x / 2] =
                uint8_t(128 + ((-38 * r - 74 * g + 112 * b + 128) >> 8));
            frame->data[2][(y / 2) * frame->linesize[2] + x / 2] =
                uint8_t(128 + ((112 * r - 94 * g - 18 * b + 128) >> 8));
        }
    }
}

}  // namespace

bool MovieWriter::canEncode(Codec codec) {
    return encoderFor(codec) != nullptr;
}

QByteArray MovieWriter::encode(const QList<QImage>& frames, const Options& options,
                               QString* error) {
    const auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return QByteArray();
    };
    // The encoder's statistics would go to stderr.
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = encoderFor(options.codec);
    if (!codec)
        return fail(QStringLiteral("FFmpeg has no encoder for this codec"));
    // Only the first frame is checked. Its sides set the encoder's size, and later frames are
    // scaled to it, ignoring their aspect. Odd sides are refused because 4:2:0 halves both sides.
    if (frames.isEmpty() || frames.first().width() % 2 || frames.first().height() % 2)
        return fail(QStringLiteral("a movie needs frames of even sides"));
    // The mov muxer seeks back to write its index at the end, so the movie goes to a real file;
    // QTemporaryDir removes it when encode() returns.
    QTemporaryDir folder;
    if (!folder.isValid())
        return fail(QStringLiteral("cannot create a temporary folder"));
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("movie.mov")));

    AVFormatContext* rawFormat = nullptr;
    if (avformat_alloc_output_context2(&rawFormat, nullptr, "mov", path.constData()) < 0)
        return fail(QStringLiteral("FFmpeg cannot write QuickTime movies"));
    std::unique_ptr<AVFormatContext, FormatFree> format(rawFormat);
    std::unique_ptr<AVCodecContext, CodecContextFree> context(avcodec_alloc_context3(codec));
    context->width = frames.first().width();
    context->height = frames.first().height();
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick per frame: at 10 frames per second the time base is 1/10, frame i gets pts i, and
    // gop_size makes every tenth frame a key frame.
    context->time_base = AVRational{1, options.framesPerSecond};
    context->framerate = AVRational{options.framesPerSecond, 1};
    context->gop_size = options.framesPerSecond;
    context->max_b_frames = 0;
    context->thread_count = 1;
    // With this flag the encoder puts its parameter sets in extradata, for the stream's header,
    // and not in each key frame.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(context->priv_data, "preset", "ultrafast", 0);
    if (options.codec == Codec::Hevc)
        av_opt_set(context->priv_data, "x265-params", "log-level=error", 0);
    if (int rc = avcodec_open2(context.get(), codec, nullptr); rc < 0)
        return fail(QStringLiteral("cannot open the encoder: ") + ffmpegError(rc));
    AVStream* stream = avformat_new_stream(format.get(), nullptr);
    // Done after avcodec_open2 so the stream gets the extradata the opened encoder made.
    // avformat_write_header may still change the stream's time base, which is why drain rescales.
    avcodec_parameters_from_context(stream->codecpar, context.get());
    stream->time_base = context->time_base;
    if (options.codec == Codec::Hevc)
        stream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');  // as a phone tags it
    // Whole turns such as 0 or 4 need no matrix. One turn stores a 90-degree rotation in the
    // track's 3×3 display matrix of nine int32 values.
    if (options.quarterTurns % 4 != 0) {
        auto* matrix = reinterpret_cast<int32_t*>(
            av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        if (!matrix)
            return fail(QStringLiteral("out of memory"));
        av_display_rotation_set(matrix,
                                90.0 * options.quarterTurns);  // clockwise, as FFmpeg reads it
    }
    if (int rc = avio_open(&format->pb, path.constData(), AVIO_FLAG_WRITE); rc < 0)
        return fail(QStringLiteral("cannot write the movie: ") + ffmpegError(rc));
    if (int rc = avformat_write_header(format.get(), nullptr); rc < 0)
        return fail(QStringLiteral("cannot write the movie's header: ") + ffmpegError(rc));

    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = context->width;
    frame->height = context->height;
    if (av_frame_get_buffer(frame.get(), 0) < 0)
        return fail(QStringLiteral("out of memory"));
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    // Takes every packet the encoder has ready until it wants more input or has ended, and writes
    // each one to the muxer in the stream's time base.
    const auto drain = [&]() {
        while (avcodec_receive_packet(context.get(), packet.get()) == 0) {
            // Each frame lasts one tick: the last one too, so the movie's edit list keeps it.
            if (packet->duration <= 0)
                packet->duration = 1;
            av_packet_rescale_ts(packet.get(), context->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(format.get(), packet.get()) < 0)
                return false;
        }
        return true;
    };
    for (qsizetype i = 0; i < frames.size(); ++i) {
        // The encoder may still hold the previous frame's buffers; this gives the frame its own
        // before fillYuv overwrites them.
        av_frame_make_writable(frame.get());
        fillYuv(frames[i].scaled(context->width, context->height), frame.get());
        frame->pts = i;
        if (avcodec_send_frame(context.get(), frame.get()) < 0 || !drain())
            return fail(QStringLiteral("cannot encode frame %1").arg(i));
    }
    // A null frame flushes the encoder. The last drain collects the packets it still holds, and
    // then the trailer writes the movie's index.
    avcodec_send_frame(context.get(), nullptr);
    if (!drain() || av_write_trailer(format.get()) < 0)
        return fail(QStringLiteral("cannot finish the movie"));
    // Closed here so every byte is on disk before the file is read; FormatFree then finds pb null
    // and skips it.
    avio_closep(&format->pb);
    QFile written(QFile::decodeName(path));
    if (!written.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read the movie back"));
    return written.readAll();
}

}  // namespace lumidrop
