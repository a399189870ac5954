/*
 * Runs the photo preview's logic without widgets. open() keeps the grid's previewable tiles in
 * their order and finds the clicked one. Each request() then asks the gateway to render the
 * current photo into a uniquely named file in a temporary folder, for the phone served now. When
 * the request ends, the picture and its facts file are read on a pool thread and handed back as
 * pictureReady, or as failed. handle_ and asked_ make results of earlier requests, and results
 * arriving after close(), be ignored.
 */
#include "app/PhotoPreview.h"

#include "shell/LanguageText.h"
#include "shell/TextIds.h"

#include <QDateTime>
#include <QFile>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>

namespace lumidrop {

namespace {

// The connector's preview picture and its facts, read off the window's thread.
struct PreviewFiles {
    QImage picture;
    QString camera;
};

// Runs off the window's thread. It reads at most 64 KiB of the facts file, keeps at most 200
// characters of the camera name, and deletes both files even if reading failed.
PreviewFiles readPreview(const QString& path) {
    PreviewFiles files;
    QImageReader reader(path, "jpeg");
    files.picture = reader.read();
    QFile facts(protocol::previewFactsPath(path));
    if (facts.open(QIODevice::ReadOnly))
        files.camera = QJsonDocument::fromJson(facts.read(64 * 1024))
                           .object()
                           .value(QStringLiteral("camera"))
                           .toString()
                           .left(200);
    QFile::remove(path);
    QFile::remove(protocol::previewFactsPath(path));
    return files;
}

}  // namespace

PhotoPreview::PhotoPreview(RequestGateway& gateway, const LanguageTable& texts,
                           std::function<bool(int)> selected, QObject* parent)
    : QObject(parent), gateway_(gateway), texts_(texts), selected_(std::move(selected)) {}

PhotoPreview::~PhotoPreview() {
    cancelRequest();
}

bool PhotoPreview::canPreview(const PhotoItem& item) {
    return item.kind == PhotoItem::Kind::CameraFile && item.phoneNamed &&
           !item.devicePath.isEmpty() && !item.originalMissing;
}

PreviewCaption PhotoPreview::captionOf(const PhotoItem& item, const QString& camera,
                                       const LanguageTable& texts) {
    const QLocale locale;
    PreviewCaption caption;
    caption.name = item.devicePath.section(QLatin1Char('/'), -1);
    QStringList details;
    // A capture time of 0 counts as unknown and adds no "taken" part. A negative size and
    // non-positive dimensions are likewise left out.
    if (item.capturedMs != 0)
        details << texts.GetLangText(kTextHintTaken)
                       .arg(locale.toString(
                           photoLocalTime(item.capturedMs, item.captureOffsetSeconds),
                           QLocale::LongFormat));
    QStringList size;
    if (item.size >= 0)
        size << locale.formattedDataSize(item.size, 1, QLocale::DataSizeTraditionalFormat);
    if (item.width > 0 && item.height > 0)
        size << QStringLiteral("%1 x %2").arg(item.width).arg(item.height);
    if (!size.isEmpty())
        details << size.join(QStringLiteral(", "));
    if (!camera.isEmpty())
        details << texts.GetLangText(kTextPreviewCamera).arg(camera);
    // Parts are joined with three spaces, e.g. taken text, "2.4 MB, 4032 x 3024", then the camera.
    caption.details = details.join(QStringLiteral("   "));
    return caption;
}

bool PhotoPreview::open(const PhotoItems& grid, int gridIndex, int screenSide) {
    items_.clear();
    current_ = -1;
    for (const PhotoItem& item : grid) {
        if (!canPreview(item))
            continue;
        // current_ is an index into items_, not into the grid; tiles that cannot be previewed are
        // skipped and shift it.
        if (item.gridIndex == gridIndex)
            current_ = int(items_.size());
        items_.append(item);
    }
    // Fails when the clicked tile cannot be previewed or the temporary folder could not be made.
    // The preview is then left closed.
    if (current_ < 0 || !folder_.isValid()) {
        current_ = -1;
        return false;
    }
    screenSide_ = screenSide;
    request();
    return true;
}

int PhotoPreview::currentGridIndex() const {
    return current_ >= 0 ? items_[current_].gridIndex : -1;
}

void PhotoPreview::step(int delta) {
    if (current_ < 0 || items_.isEmpty())
        return;
    // Clamped, not wrapped: next() on the last photo and previous() on the first do nothing.
    const int to = std::clamp(current_ + delta, 0, int(items_.size()) - 1);
    if (to == current_)
        return;
    current_ = to;
    request();
}

void PhotoPreview::toggleSelection() {
    if (current_ < 0)
        return;
    const int index = items_[current_].gridIndex;
    // The window toggles the selection. The state is read back through selected_ right after the
    // signal, so with a direct connection it reports the toggled state.
    Q_EMIT selectionToggleWanted(index);
    Q_EMIT selectionShown(selected_ && selected_(index));
}

void PhotoPreview::close() {
    // Cancels even when already closed. closed is emitted only on the change from open to closed.
    cancelRequest();
    if (current_ < 0)
        return;
    current_ = -1;
    Q_EMIT closed();
}

void PhotoPreview::cancelRequest() {
    if (handle_)
        handle_->cancel();
    handle_.clear();
}

void PhotoPreview::request() {
    cancelRequest();
    const PhotoItem& item = items_[current_];
    // The caption goes out at once without the camera, which is known only when the facts file has
    // been read.
    Q_EMIT showing(captionOf(item, {}, texts_), selected_ && selected_(item.gridIndex));
    protocol::Request request;
    request.command = protocol::Command::Preview;
    request.inputPath = item.devicePath;
    // asked_ grows with every request, so each picture gets its own file name (preview-1.jpg,
    // preview-2.jpg, …).
    request.outputPath = folder_.filePath(QStringLiteral("preview-%1.jpg").arg(++asked_));
    // The screen side goes to the connector as the size to render, kept between 1 and 65535.
    request.parameter = std::uint64_t(std::clamp(screenSide_, 1, 0xFFFF));
    // Bound to the phone served now: another phone's photo never shows under this one's name.
    request.phone = gateway_.servedPhone();
    RequestHandle* handle = gateway_.submit(request);
    handle_ = handle;
    connect(handle, &RequestHandle::ended, this,
            [this, handle](const RequestOutcome& outcome) { onEnded(handle, outcome); });
}

void PhotoPreview::onEnded(RequestHandle* handle, const RequestOutcome& outcome) {
    // Only the latest request counts; an earlier handle ending after a step, or any ending after
    // close(), is dropped.
    if (handle != handle_ || current_ < 0)
        return;
    handle_.clear();
    if (!outcome.served()) {
        Q_EMIT failed(texts_.GetLangText(kTextPreviewFailed).arg(outcome.reason));
        return;
    }
    const QString path = handle->request().outputPath;
    // Remembers which request this read belongs to; the continuation compares it with asked_ when
    // the read finishes.
    const int asked = asked_;
    QtConcurrent::run([path] {
        return readPreview(path);
    }).then(this, [this, asked](const PreviewFiles& files) {
        // Another photo was asked for meanwhile: this one is not shown.
        if (asked != asked_ || current_ < 0)
            return;
        // A request that succeeded but left no readable JPEG is reported as a failure.
        if (files.picture.isNull()) {
            Q_EMIT failed(texts_.GetLangText(kTextPreviewFailed)
                              .arg(QStringLiteral("the connector wrote no picture")));
            return;
        }
        Q_EMIT pictureReady(files.picture, captionOf(items_[current_], files.camera, texts_));
    });
}

}  // namespace lumidrop
