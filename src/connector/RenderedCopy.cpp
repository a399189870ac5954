/*
 * serve runs one render into the user's folder, logs a failure with both paths, and sends
 * requestDone unless stopping. render decodes through renderPicture with the request's size,
 * format, EXIF and location choices and the shared budget, writes the bytes without replacing a
 * taken name, sets the capture time, commits, and checks the placed file against the digest of the
 * rendered bytes. CopyChecked goes out whenever a file was placed; progress reaches the total only
 * when the check verified.
 */
#include "connector/RenderedCopy.h"

#include "connector/CopyEngine.h"
#include "connector/DeviceMediaStore.h"
#include "media/PictureRender.h"
#include "platform/AtomicFileWriter.h"
#include "platform/ContentDigest.h"

#include <cerrno>
#include <cstring>

namespace lumidrop {

void RenderedCopy::serve(const ConnectorRequest& request) {
    QString error;
    if (!render(request, &error))
        log_.write(QStringLiteral("request 7 \"%1\" -> \"%2\" failed: %3")
                       .arg(request.devicePath, request.outputPath, error));
    if (!stopping_.load())
        replies_.requestDone(request.number);
}

bool RenderedCopy::render(const ConnectorRequest& request, QString* error) {
    const std::unique_ptr<DeviceFileSource> file = openRequestedFile(source_, request, error);
    if (!file)
        return false;
    DeviceFileSource& source = *file;
    RenderOptions how;
    how.maxSide = request.render.maxSide;
    how.format = request.render.bmp() ? RenderOptions::Format::Bmp : RenderOptions::Format::Jpeg;
    how.keepExif = request.render.keepExif;
    how.keepLocation = request.render.keepLocation;
    const RenderedPicture picture =
        renderPicture(source, mediaTypeOf(request.devicePath), how, kMaxDecodedPixels, budget_);
    if (!picture) {
        *error = picture.error;
        return false;
    }
    // Checked after the decode and before anything is written, so a stop places no file.
    if (stopping_.load()) {
        *error = QStringLiteral("the connector is ending");
        return false;
    }
    const std::int64_t size = picture.bytes.size();
    replies_.progressTotal(size, request.number);
    StreamedFileWriter out(request.outputPath, Placement::KeepExisting);
    if (!out.open() || !out.write(picture.bytes.constData(), size)) {
        *error = out.errorText();
        return false;
    }
    // The time is set on the still open handle before commit; a failure here is only logged and
    // the copy goes on.
    if (request.capturedMs && !setModificationTime(out.handle(), *request.capturedMs))
        log_.write(QStringLiteral("cannot set the time of \"%1\": %2")
                       .arg(request.outputPath, QString::fromLocal8Bit(std::strerror(errno))));
    // Checked like a copy of the device's bytes, against the picture written: the reply names
    // where it went (a taken name makes it "NAME (1).JPG").
    WrittenFile placed;
    protocol::CopyCheck check;
    {
        // The commit and the read-back share one scope, so this KeepAlive covers both.
        const KeepAlive alive(replies_, request.number, 0);
        placed = out.commit();
        if (placed) {
            // The hook runs between placing and checking, as in Fetcher.
            if (afterPlacing_)
                afterPlacing_(placed.path);
            check = checkPlacedCopy(placed, size, ContentDigest::of(picture.bytes),
                                    QStringLiteral("the written"), error);
        }
    }
    // Without a placed file there is no check to report, only the writer's error.
    if (!placed) {
        *error = placed.error;
        return false;
    }
    replies_.copyChecked(check, request.number);
    // A copy that read back otherwise was already reported through CopyChecked, but never reaches
    // the progress total.
    if (!check.verified())
        return false;
    replies_.progressPosition(size, request.number);
    return true;
}

}  // namespace lumidrop
