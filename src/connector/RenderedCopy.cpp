#include "connector/RenderedCopy.h"

#include "connector/DeviceMediaStore.h"
#include "media/PictureRender.h"
#include "platform/AtomicFileWriter.h"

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
    if (!request.isValid()) {
        *error = request.error;
        return false;
    }
    auto file = source_.openFile(request.devicePath);
    if (!file) {
        *error = QStringLiteral("no such device file");
        return false;
    }
    DeviceFileSource source(std::move(file));
    RenderSpec spec;
    spec.maxSide = request.render.maxSide;
    spec.format = request.render.bmp ? RenderSpec::Format::Bmp : RenderSpec::Format::Jpeg;
    spec.keepExif = request.render.keepExif;
    const RenderedPicture picture = renderPicture(source, mediaTypeOf(request.devicePath), spec);
    if (!picture) {
        *error = picture.error;
        return false;
    }
    if (stopping_.load()) {
        *error = QStringLiteral("the connector is ending");
        return false;
    }
    replies_.progressTotal(picture.bytes.size(), request.number);
    const WrittenFile placed =
        AtomicFileWriter::write(request.outputPath, picture.bytes, Placement::KeepExisting);
    if (!placed) {
        *error = placed.error;
        return false;
    }
    replies_.progressPosition(picture.bytes.size(), request.number);
    return true;
}

}  // namespace lumidrop
