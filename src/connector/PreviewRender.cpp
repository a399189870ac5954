/*
 * serve renders one preview, logs any failure, and sends requestDone unless the connector is
 * stopping. render opens the requested device file, caps the side, takes a video's first frame or
 * renders a still, then writes the facts JSON and the JPEG. The total is reported before writing
 * and the position only after both writes succeed.
 */
#include "connector/PreviewRender.h"

#include "connector/DeviceMediaStore.h"
#include "iPhonecomponent/PhotoEncoders.h"
#include "media/ImageCodecs.h"
#include "media/PictureRender.h"
#include "media/VideoFrame.h"
#include "platform/AtomicFileWriter.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace lumidrop {

namespace {

// A preview is a screen's worth: larger asks are cut to this side.
constexpr int kMaxPreviewSide = 4096;

}  // namespace

void PreviewRender::serve(const ConnectorRequest& request) {
    QString error;
    if (!render(request, &error))
        log_.write(QStringLiteral("request 8 \"%1\" failed: %2").arg(request.devicePath, error));
    // While stopping, no "2" is sent.
    if (!stopping_.load())
        replies_.requestDone(request.number);
}

bool PreviewRender::render(const ConnectorRequest& request, QString* error) {
    const std::unique_ptr<DeviceFileSource> file = openRequestedFile(source_, request, error);
    if (!file)
        return false;
    DeviceFileSource& source = *file;
    // Example: maxSide 0 or negative gives 4096, 800 stays 800, 10000 is cut to 4096.
    const int side = request.render.maxSide > 0 ? std::min(request.render.maxSide, kMaxPreviewSide)
                                                : kMaxPreviewSide;
    QJsonObject facts;
    QByteArray jpeg;
    const MediaType type = mediaTypeOf(request.devicePath);
    if (type == MediaType::Video) {
        // kMaxDecodedPixels bounds how large a frame may be decoded.
        const VideoFrame frame = VideoFrameReader::firstFrame(source, side, kMaxDecodedPixels);
        if (!frame) {
            *error = frame.error;
            return false;
        }
        jpeg = JpegEncoder::encode(frame.picture, 90, error);
        // A duration is recorded only when the reader found a positive one.
        if (frame.durationSeconds > 0)
            facts.insert(QStringLiteral("duration"), frame.durationSeconds);
    } else {
        RenderOptions how;
        how.maxSide = side;
        const RenderedPicture picture = renderPicture(source, type, how, kMaxDecodedPixels);
        if (!picture) {
            *error = picture.error;
            return false;
        }
        jpeg = picture.bytes;
        if (!picture.camera.isEmpty())
            facts.insert(QStringLiteral("camera"), picture.camera);
    }
    // An empty JPEG or a stop both fail; an error already set by the encoder is kept, otherwise a
    // generic one is given.
    if (jpeg.isEmpty() || stopping_.load()) {
        if (error->isEmpty())
            *error = QStringLiteral("the picture could not be encoded");
        return false;
    }
    replies_.progressTotal(jpeg.size(), request.number);
    // The facts first: a picture in place always has its facts beside it.
    if (!AtomicFileWriter::write(protocol::previewFactsPath(request.outputPath),
                                 QJsonDocument(facts).toJson(QJsonDocument::Compact),
                                 Placement::Replace, 0600, Durability::Unflushed) ||
        !AtomicFileWriter::write(request.outputPath, jpeg, Placement::Replace, 0600,
                                 Durability::Unflushed)) {
        *error = QStringLiteral("cannot write %1").arg(request.outputPath);
        return false;
    }
    // The position equals the total only once both files are in place.
    replies_.progressPosition(jpeg.size(), request.number);
    return true;
}

}  // namespace lumidrop
