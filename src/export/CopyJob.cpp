#include "export/CopyJob.h"

#include "devicelink/LocalNames.h"
#include "export/OutputNames.h"
#include "iPhonecomponent/LibraryPhotoWriter.h"
#include "iPhonecomponent/OutputFile.h"
#include "iPhonecomponent/TiPhone.h"
#include "imports/ImportMemory.h"
#include "imports/OutputPlan.h"
#include "imports/PhotoAssets.h"
#include "platform/AtomicFileWriter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <chrono>
#include <memory>

namespace lumidrop {

namespace {

// Why the bytes of a request did not all arrive, judged from its progress replies; empty when
// the connector reported the whole of `expected` (or of its own total when expected < 0).
QString fetchProblem(qint64 total, qint64 position, qint64 expected) {
    if (total < 0)
        return QStringLiteral("the connector reported no transfer");
    if (expected >= 0 && total != expected)
        return QStringLiteral("the connector announced %1 bytes, %2 were asked for")
            .arg(total)
            .arg(expected);
    if (position != total)
        return QStringLiteral("the connector stopped after %1 of %2 bytes")
            .arg(qMax<qint64>(position, 0))
            .arg(total);
    return {};
}

// How the connector renders a camera file instead of copying it: at the chosen smaller size, or a
// HEIC as a full-size JPEG keeping its EXIF fields. Nothing: copied as it is.
std::optional<protocol::RenderParameter> renderingOf(const PhotoItem& photo,
                                                     const CopyOptions& options) {
    if (!photo.renderable || photo.video)
        return std::nullopt;
    static constexpr int kSides[] = {0, 0, 160, 76, 55};
    const int side =
        options.resolution >= 1 && options.resolution <= 4 ? kSides[options.resolution] : 0;
    const QString extension = photo.devicePath.section(QLatin1Char('.'), -1).toUpper();
    const bool heic = extension == QLatin1String("HEIC") || extension == QLatin1String("HEIF");
    if (side == 0 && !(options.convertHeicToJpeg && heic))
        return std::nullopt;
    return protocol::RenderParameter{side, side > 0 && options.fileFormat == 1, side == 0};
}

// A copy request's lParam: the photo's capture time, which the connector gives the copy as its
// modification time.
std::uint64_t captureParameter(const PhotoItem& photo) {
    return protocol::encodeCaptureTime(photo.capturedMs != 0 ? std::optional(photo.capturedMs)
                                                             : std::nullopt);
}

// Gives a copy made here (a library picture, a rendered photo) the capture time as its
// modification time; a copy found already there is left as it was.
void keepCaptureTime(const QString& path, qint64 capturedMs) {
    if (capturedMs == 0 || path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(capturedMs, Qt::UTC),
                         QFileDevice::FileModificationTime);
}

// relative with its extension replaced ("2026/IMG_1.HEIC" and ".jpg" give "2026/IMG_1.jpg").
QString withExtension(const QString& relative, const QString& extension) {
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = relative.lastIndexOf(QLatin1Char('.'));
    return (dot > slash + 1 ? relative.left(dot) : relative) + extension;
}

}  // namespace

CopyJob::CopyJob(CopyJobHost& host, CopyDialogs& dialogs, const LanguageTable* texts,
                 QObject* parent)
    : QObject(parent), host_(host), dialogs_(dialogs), texts_(texts) {
    FWriters.setMaxThreadCount(kWriterThreads);
    FSilence = new QTimer(this);
    FSilence->setSingleShot(true);
    connect(FSilence, &QTimer::timeout, this, &CopyJob::onReplySilence);
}

CopyJob::~CopyJob() {
    FWriters.waitForDone();
}

QString CopyJob::text(TextId id) const {
    return texts_ ? texts_->GetLangText(id) : id.def.toString();
}

void CopyJob::setStatus(const QString& status) {
    FLastStatus = status;
    Q_EMIT statusText(status);
}

CopyControls CopyJob::controls() const {
    return {text(Copying ? kTextStop : kTextCopy), !Copying, Copying};
}

void CopyJob::applyControls() {
    Q_EMIT controlsChanged(controls());
}

void CopyJob::setShowCopySizeProgress(bool show) {
    FShowCopySizeProgress = show;
    if (!show)
        Q_EMIT progressCleared();
}

int CopyJob::removeLeftovers(const QString& folder) {
    return folder.isEmpty() ? 0 : removeStaleTemporaries(folder);
}

// ---- The user's commands -------------------------------------------------------------------

void CopyJob::CopyOutPhotoClick() {
    const std::optional<QString> chosen = dialogs_.chooseFolder(FSavePath);
    if (!chosen)
        return;
    // A folder that cannot take the photos is refused before anything else, and is not kept.
    const QString problem = outputFolderProblem(*chosen);
    if (!problem.isEmpty()) {
        dialogs_.message(problem);
        return;
    }
    FSavePath = *chosen;
    Q_EMIT savePathChanged(FSavePath);
    if (!host_.deviceConnected()) {
        dialogs_.message(text(kTextConnectionLostBox));
        return;
    }
    if (Copying)
        return;
    const CopyStart start = host_.copyStart();
    if (start.items.isEmpty()) {
        dialogs_.message(text(kTextNoPhotoSelected));
        return;
    }
    this->start(start);
}

void CopyJob::StopCopyPhotoClick() {
    if (!Copying || !host_.deviceConnected())
        return;
    // The question is modal; the job may have ended while it was open.
    if (!dialogs_.askStopCopy() || !Copying)
        return;
    FForceterminate = true;
    // With no connector left to answer, the photo in flight can never end: stop at once.
    if (FInFlight && !FInFlight->replied && !host_.connectorRuns())
        endWithoutReply(QStringLiteral("the connector has ended"));
}

void CopyJob::ButtonCopyClick() {
    const CopyControls now = controls();
    if (Copying) {
        if (now.stopEnabled)
            StopCopyPhotoClick();
    } else if (now.copyEnabled) {
        CopyOutPhotoClick();
    }
}

// ---- The job -------------------------------------------------------------------------------

bool CopyJob::start(const CopyStart& start) {
    if (Copying || start.items.isEmpty())
        return false;
    // The job works on its own copy of the selection, so selection commands during the job change
    // nothing in it.
    FItems.clear();
    FICloudOnly.clear();
    FPhotoCount = int(start.items.size());
    for (qsizetype i = 0; i < start.items.size(); ++i) {
        const PhotoItem& photo = start.items[i];
        FItems.append({int(i + 1), photo, false});
        // A Live Photo's video goes beside its photo, under the same stem.
        if (!photo.companionPath.isEmpty() && !photo.originalMissing) {
            PhotoItem video = photo;
            video.devicePath = photo.companionPath;
            video.companionPath.clear();
            video.video = true;
            FItems.append({int(i + 1), video, true});
        }
    }
    FOptions = start.options;
    if (!FOptions.dataFolder.endsWith(QLatin1Char('/')))
        FOptions.dataFolder += QLatin1Char('/');
    FDeviceId = start.deviceId;
    FTotals = {};
    FMainPlaced.reset();
    FPhotoOpen = false;
    FProgress.reset();
    FClock.start();
    if (importing()) {
        planPlaces();
        qint64 bytes = 0;
        for (const PhotoItem& photo : start.items)
            if (!photo.originalMissing)
                bytes = photo.size < 0 || bytes < 0 ? -1 : bytes + photo.size;
        FProgress.emplace(FPhotoCount, bytes, texts_);
    }

    Copying = true;
    FForceterminate = false;
    FCopiedPhotoCount = 0;
    // Each photo's rendezvous starts from nothing, whatever an earlier job left.
    ThreadAndMessageCounter = 0;
    FInFlight.reset();
    FCopied = 0;
    FMainCopied = false;
    FFailures.clear();
    applyControls();
    setShowCopySizeProgress(true);
    if (FProgress)
        Q_EMIT progressMax(FProgress->barMaximum());
    CopyOnePhoto();
    return true;
}

void CopyJob::planPlaces() {
    ImportOptions choices = *FOptions.import;
    choices.convertHeicToJpeg = FOptions.convertHeicToJpeg;
    QList<PlanItem> plan;
    QList<qsizetype> planned;
    for (qsizetype i = 0; i < FItems.size(); ++i) {
        Item& item = FItems[i];
        if (item.companion) {
            item.memoryKey = FItems[i - 1].memoryKey;  // a Live Photo is remembered as one
            continue;
        }
        const ImportAsset asset = importAssetOf(item.photo);
        item.memoryKey = asset.memoryKey();
        if (item.photo.originalMissing)
            continue;  // never copied: it takes no name
        plan.append(asset.planItem());
        planned.append(i);
    }
    const QStringList paths = OutputPlan(choices).relativePaths(plan);
    for (qsizetype k = 0; k < planned.size(); ++k) {
        const qsizetype i = planned[k];
        FItems[i].relative = paths[k];
        // Its video beside it, under the same stem.
        if (i + 1 < FItems.size() && FItems[i + 1].companion)
            FItems[i + 1].relative =
                companionRelativePath(paths[k], FItems[i + 1].photo.devicePath);
    }
}

QString CopyJob::targetOf(const Item& item,
                          const std::optional<protocol::RenderParameter>& render) {
    const QString& devicePath = item.photo.devicePath;
    if (item.relative.isEmpty()) {
        // Today's names: the older camera-folder rule.
        QString name = cameraOutputName(devicePath);
        if (render)
            name =
                withExtension(name, render->bmp ? QStringLiteral(".bmp") : QStringLiteral(".jpg"));
        return joinOutputPath(FSavePath, name);
    }
    // A rendering at a smaller size is a picture of its own format; a full-size one has the
    // plan's ".JPG" already.
    const QString relative =
        render && render->maxSide > 0
            ? withExtension(item.relative,
                            render->bmp ? QStringLiteral(".bmp") : QStringLiteral(".jpg"))
            : item.relative;
    const QString target = outputPathInside(FSavePath, relative);
    if (!target.isEmpty() && relative.contains(QLatin1Char('/')))
        QDir().mkpath(QFileInfo(target).absolutePath());
    return target;
}

QString CopyJob::verify(const InFlight& flight) {
    // Rendered pictures are made by the connector: there are no phone's bytes to compare with.
    // Their check (from connectors that send one) says whether the written picture reads back.
    if (!importing() || (flight.rendered && !flight.check))
        return {};
    if (!flight.check)
        return QStringLiteral("the connector sent no check of the copy");
    if (!flight.check->verified())
        return QStringLiteral("%1 read back from disk differs from the phone's file")
            .arg(flight.check->path);
    return {};
}

CopyJob::Placed CopyJob::placedOf(const InFlight& flight) const {
    // A rendered picture's check names where it went too (a taken name gives "NAME (1).JPG").
    if (flight.check)
        return {flight.check->path, flight.check->size, flight.check->digest,
                flight.check->outcome == protocol::CopyOutcome::Found};
    return {flight.target, QFileInfo(flight.target).size(), {}, false};
}

void CopyJob::photoCopied(const Item& item, const Placed& placed) {
    if (placed.found) {
        ++FTotals.alreadyThere;
    } else {
        ++FTotals.copied;
        FTotals.bytes += placed.size;
    }
    if (FMemory && importing() && !FDeviceId.isEmpty() && !item.memoryKey.isEmpty())
        FMemory->record(FDeviceId, item.memoryKey, placed.path, placed.size, placed.digest);
}

void CopyJob::showProgress(int position) {
    if (!FProgress) {
        setStatus(copyingText(position));
        return;
    }
    // Until a few seconds of rate are known the line reads as it always has.
    const QString line = FProgress->bytesPerSecond() || FProgress->timeLeft()
                             ? FProgress->statusText()
                             : copyingText(position);
    if (line != FLastStatus)
        setStatus(line);
    Q_EMIT progressPosition(FProgress->barPosition());
}

void CopyJob::endProgressPhoto() {
    if (!FProgress || !FPhotoOpen)
        return;
    FPhotoOpen = false;
    FProgress->photoEnded(elapsed());
    Q_EMIT progressPosition(FProgress->barPosition());
}

QString CopyJob::copyingText(int position) const {
    const bool cameraFiles =
        !FItems.isEmpty() && FItems.front().photo.kind == PhotoItem::Kind::CameraFile;
    return text(kTextCopying) + QLatin1Char(' ') + QString::number(position) + QLatin1Char(' ') +
           text(kTextOf) + QLatin1Char(' ') + QString::number(FPhotoCount) + QLatin1Char(' ') +
           text(cameraFiles ? kTextFilesDot : kTextFiles);
}

QString CopyJob::describe(const Item& item) const {
    if (item.photo.kind == PhotoItem::Kind::CameraFile)
        return item.photo.devicePath;
    return QStringLiteral("image %1, tile %2").arg(item.photo.imageId).arg(item.photo.gridIndex);
}

void CopyJob::recordFailure(const QString& operation, const Item& item, const QString& reason) {
    FFailures.append({item.position, describe(item), reason});
    Q_EMIT logEntry(operation + QStringLiteral("photo %1 of %2 (%3): %4")
                                    .arg(item.position)
                                    .arg(FPhotoCount)
                                    .arg(describe(item), reason));
}

int CopyJob::photosReached() const {
    return FCopiedPhotoCount > 0 ? FItems[FCopiedPhotoCount - 1].position : 0;
}

bool CopyJob::nextIsCompanion() const {
    return FCopiedPhotoCount < FItems.size() && FItems[FCopiedPhotoCount].companion;
}

std::optional<CopyRequest> CopyJob::prepare(const Item& item, InFlight& flight, QString* error) {
    flight.item = item;
    if (item.photo.kind == PhotoItem::Kind::CameraFile) {
        const QString devicePath = item.photo.devicePath;
        if (devicePath.isEmpty()) {
            *error = QStringLiteral("the tile names no device file");
            return std::nullopt;
        }
        const std::optional<protocol::RenderParameter> render = renderingOf(item.photo, FOptions);
        flight.target = targetOf(item, render);
        if (flight.target.isEmpty()) {
            *error = QStringLiteral("no name for its copy inside %1").arg(FSavePath);
            return std::nullopt;
        }
        flight.id = ++FLastRequestId;
        if (!render)
            return CopyRequest{protocol::Command::CopyFile, devicePath, flight.target, flight.id,
                               captureParameter(item.photo)};
        // Decoded and written at the chosen size or as JPEG by the connector.
        flight.rendered = true;
        return CopyRequest{protocol::Command::RenderFile, devicePath, flight.target, flight.id,
                           protocol::encodeRenderParameter(*render)};
    }
    // A picture the locator cannot find is not requested at all.
    const LocateResult found =
        host_.locate(item.photo.imageId, locatorModeForResolution(FOptions.resolution));
    if (!found.location) {
        *error = found.error;
        return std::nullopt;
    }
    flight.id = ++FLastRequestId;
    flight.location = *found.location;
    return CopyRequest{
        protocol::Command::CopyRange,
        protocol::rangeInput(flight.location.path, flight.location.offset, flight.location.size),
        FOptions.dataFolder + QString(localnames::kFetchedPicture), flight.id,
        captureParameter(item.photo)};
}

void CopyJob::CopyOnePhoto() {
    while (FCopiedPhotoCount < FItems.size()) {
        const Item item = FItems[FCopiedPhotoCount];
        ++FCopiedPhotoCount;
        if (FProgress && !item.companion) {
            endProgressPhoto();
            FProgress->photoStarted(item.photo.originalMissing ? 0 : item.photo.size, elapsed());
            FPhotoOpen = true;
        }
        if (item.photo.originalMissing) {
            // Nothing on the phone to copy: told apart, not a failure of the copy.
            FICloudOnly.append(describe(item));
            continue;
        }
        if (item.companion && !FMainCopied)
            continue;  // its photo failed, and was counted so
        InFlight flight;
        QString error;
        const std::optional<CopyRequest> request = prepare(item, flight, &error);
        if (!request) {
            // No request, so no rendezvous: the job goes straight on with the next photo.
            recordFailure(QStringLiteral("CopyOnePhoto:"), item, error);
            continue;
        }
        showProgress(item.position);
        FInFlight = flight;
        FSilence->start(FReplySilenceLimit);
        // Last: a host may hand back the worker's end or the reply before this returns.
        host_.sendRequest(*request);
        return;
    }
    // Every photo that was left failed before its request.
    endJob(false);
}

void CopyJob::TryNextPhoto() {
    if (!Copying)
        return;
    ++ThreadAndMessageCounter;
    if (ThreadAndMessageCounter < 2)
        return;
    ThreadAndMessageCounter = 0;
    // A stop asked for after the reply of the photo in flight ends the job here, before another
    // photo leaves (a Live Photo's video still goes with its photo).
    if (FForceterminate && !nextIsCompanion()) {
        endJob(true);
        return;
    }
    CopyOnePhoto();
}

void CopyJob::endOfPhoto() {
    if (FCopiedPhotoCount >= FItems.size())
        endJob(false);  // also when a stop was asked for: the last photo is done
    else if (FForceterminate && !nextIsCompanion())
        endJob(true);
    else
        TryNextPhoto();
}

// ---- The connector's replies ---------------------------------------------------------------

bool CopyJob::isCurrent(std::uint64_t request) const {
    return Copying && FInFlight && !FInFlight->replied &&
           (request == 0 || request == FInFlight->id);
}

void CopyJob::onReply(const ConnectorReply& reply) {
    switch (reply.kind) {
        case ConnectorReply::Kind::ProgressTotal:
            ProgressTotal(reply.value, reply.request);
            break;
        case ConnectorReply::Kind::ProgressPosition:
            ProgressPosition(reply.value, reply.request);
            break;
        case ConnectorReply::Kind::PhotoDone:
            CopyCompletion(reply.request);
            break;
        case ConnectorReply::Kind::CopyChecked:
            // The last one counts: a copy the connector tried again has a check of its own.
            if (isCurrent(reply.request))
                FInFlight->check = reply.check;
            break;
        default:
            break;
    }
}

void CopyJob::CopyCompletion(std::uint64_t request) {
    if (!host_.deviceConnected())
        return;
    if (!isCurrent(request))
        return;
    FInFlight->replied = true;
    FSilence->stop();
    if (FInFlight->item.photo.kind == PhotoItem::Kind::CameraFile)
        checkCameraPhoto();
    else
        GenerateOnePhoto();
    endOfPhoto();
}

void CopyJob::checkCameraPhoto() {
    const InFlight& flight = *FInFlight;
    QString problem = verify(flight);
    if (problem.isEmpty())
        problem = fetchProblem(flight.total, flight.position, -1);
    const Placed placed = placedOf(flight);
    if (problem.isEmpty() && !outputFilePresent(placed.path))
        problem = QStringLiteral("%1 is not in the folder after the copy").arg(placed.path);
    if (problem.isEmpty() && flight.rendered && !placed.found)
        keepCaptureTime(placed.path, flight.item.photo.capturedMs);
    if (!flight.item.companion) {
        FMainCopied = problem.isEmpty();
        if (!FMainCopied) {
            recordFailure(QStringLiteral("CopyOnePhoto:"), flight.item, problem);
            return;
        }
        ++FCopied;
        if (nextIsCompanion())
            FMainPlaced = placed;  // counted once its video is there too
        else
            photoCopied(flight.item, placed);
        return;
    }
    // A Live Photo is whole with its video only.
    if (!problem.isEmpty()) {
        if (FMainCopied)
            --FCopied;
        recordFailure(QStringLiteral("CopyOnePhoto:"), flight.item,
                      QStringLiteral("its video: ") + problem);
    } else if (FMainCopied && FMainPlaced) {
        photoCopied(flight.item, *FMainPlaced);
        if (!placed.found)
            FTotals.bytes += placed.size;
    }
    FMainPlaced.reset();
}

void CopyJob::GenerateOnePhoto() {
    const InFlight& flight = *FInFlight;
    const QString operation = QStringLiteral("GenerateOnePhoto:");
    QString problem = verify(flight);
    if (problem.isEmpty())
        problem = fetchProblem(flight.total, flight.position, flight.location.size);
    if (!problem.isEmpty()) {
        recordFailure(operation, flight.item, problem);
        return;
    }
    QFile fetched(FOptions.dataFolder + QString(localnames::kFetchedPicture));
    if (!fetched.open(QIODevice::ReadOnly)) {
        recordFailure(
            operation, flight.item,
            QStringLiteral("cannot read %1: %2").arg(fetched.fileName(), fetched.errorString()));
        return;
    }
    const QByteArray bytes = fetched.readAll();
    if (bytes.size() != flight.location.size) {
        recordFailure(operation, flight.item,
                      QStringLiteral("%1 holds %2 bytes, %3 were fetched")
                          .arg(fetched.fileName())
                          .arg(bytes.size())
                          .arg(flight.location.size));
        return;
    }
    // Today's name is the tile's number in the save folder; the plan may put it in a subfolder
    // or name it by date (the writer adds the extension).
    QString folder = FSavePath;
    QString name = QString::number(flight.item.photo.gridIndex);
    if (!flight.item.relative.isEmpty()) {
        const QString target = outputPathInside(FSavePath, flight.item.relative);
        if (target.isEmpty()) {
            recordFailure(operation, flight.item,
                          QStringLiteral("no name for its copy inside %1").arg(FSavePath));
            return;
        }
        folder = QFileInfo(target).absolutePath();
        name = QFileInfo(target).fileName();
        QDir().mkpath(folder);
    }
    // Rendered and written beside the next fetch; the bytes are the job's own copy now.
    auto write = std::make_shared<std::packaged_task<OutputFile()>>(
        [location = flight.location, bytes, format = PhotoFileFormat(FOptions.fileFormat), folder,
         name, captured = flight.item.photo.capturedMs] {
            const OutputFile written =
                LibraryPhotoWriter::write(FetchedPhoto::of(location, bytes), format, folder, name);
            if (written && !written.alreadyThere)
                keepCaptureTime(written.path, captured);
            return written;
        });
    FPendingWrites.push_back({flight.item, write->get_future()});
    FWriters.start([write] { (*write)(); });
    collectWrites(false);
    while (FPendingWrites.size() > std::size_t(kMaxPendingWrites)) {
        FPendingWrites.front().result.wait();
        collectWrites(false);
    }
}

void CopyJob::collectWrites(bool all) {
    while (!FPendingWrites.empty()) {
        PendingWrite& oldest = FPendingWrites.front();
        if (!all && oldest.result.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return;
        const OutputFile written = oldest.result.get();
        if (written) {
            ++FCopied;
            photoCopied(oldest.item,
                        {written.path, QFileInfo(written.path).size(), {}, written.alreadyThere});
        } else
            recordFailure(QStringLiteral("GenerateOnePhoto:"), oldest.item, written.error);
        FPendingWrites.pop_front();
    }
}

void CopyJob::ProgressTotal(qint64 total, std::uint64_t request) {
    if (isCurrent(request)) {
        FInFlight->total = total;
        FInFlight->position = -1;
        FSilence->start(FReplySilenceLimit);
        if (FProgress)
            return;  // the bar shows the whole job
    } else if (Copying) {
        return;  // a late reply of an earlier request
    }
    if (!FShowCopySizeProgress)
        return;
    Q_EMIT progressMax(total);
    setStatus(FLastStatus);
}

void CopyJob::ProgressPosition(qint64 position, std::uint64_t request) {
    if (isCurrent(request)) {
        FInFlight->position = position;
        FSilence->start(FReplySilenceLimit);
        if (FProgress) {
            // A Live Photo's video is not in the job's bytes: its photo's share is done.
            if (!FInFlight->item.companion)
                FProgress->photoProgress(position, elapsed());
            showProgress(FInFlight->item.position);
            return;
        }
    } else if (Copying) {
        return;
    }
    if (FShowCopySizeProgress)
        Q_EMIT progressPosition(position);
}

void CopyJob::ConnectionLost() {
    setShowCopySizeProgress(false);
    if (!Copying)
        return;
    FSilence->stop();
    collectWrites(true);  // photos already fetched are still written
    Copying = false;
    FInFlight.reset();
    ThreadAndMessageCounter = 0;
    applyControls();
    Q_EMIT logEntry(QStringLiteral("CopyOutPhoto:the connection was lost after %1 of %2 photos; %3 "
                                   "were copied, %4 could not be copied")
                        .arg(photosReached())
                        .arg(FPhotoCount)
                        .arg(FCopied)
                        .arg(FFailures.size()));
    removeLeftovers(FSavePath);
}

void CopyJob::ConnectorEnded() {
    if (Copying)
        endWithoutReply(QStringLiteral("the connector has ended"));
}

void CopyJob::onReplySilence() {
    if (!Copying || !FInFlight || FInFlight->replied)
        return;
    endWithoutReply(QStringLiteral("the connector did not answer for %1 seconds")
                        .arg(FReplySilenceLimit.count() / 1000.0));
    // Ended, so that it can never serve this request after a later one has gone out; what it
    // had half-written goes with it.
    host_.connectorNotAnswering();
    removeLeftovers(FSavePath);
}

void CopyJob::endWithoutReply(const QString& reason) {
    FSilence->stop();
    if (FInFlight && !FInFlight->replied) {
        FInFlight->replied = true;
        recordFailure(QStringLiteral("CopyOnePhoto:"), FInFlight->item, reason);
    }
    endJob(FCopiedPhotoCount < FItems.size() || FForceterminate, reason);
}

void CopyJob::abandon() {
    if (!Copying)
        return;
    FSilence->stop();
    collectWrites(true);
    if (FInFlight && !FInFlight->replied)
        recordFailure(QStringLiteral("CopyOnePhoto:"), FInFlight->item,
                      QStringLiteral("the program was closed during the copy"));
    Copying = false;
    FInFlight.reset();
    ThreadAndMessageCounter = 0;
    setShowCopySizeProgress(false);
    Q_EMIT logEntry(QStringLiteral("CopyOutPhoto:closed during the copy after %1 of %2 photos; %3 "
                                   "were copied into %4, %5 could not be copied")
                        .arg(photosReached())
                        .arg(FPhotoCount)
                        .arg(FCopied)
                        .arg(FSavePath)
                        .arg(FFailures.size()));
    applyControls();
}

void CopyJob::WorkerEnded(std::uint64_t requestId, bool delivered) {
    if (!Copying || !FInFlight || FInFlight->id != requestId || FInFlight->workerEnded)
        return;
    FInFlight->workerEnded = true;
    if (delivered || FInFlight->replied) {
        TryNextPhoto();
        return;
    }
    // The request did not reach a connector that answers: no reply can be trusted to come for
    // it, and a connector that took it without answering might still serve it later. The photo
    // fails, and such a connector is ended before anything else is asked.
    const bool runs = host_.connectorRuns();
    endWithoutReply(QStringLiteral("the connector did not take the request"));
    if (runs) {
        host_.connectorNotAnswering();
        removeLeftovers(FSavePath);
    }
}

// ---- The end -------------------------------------------------------------------------------

void CopyJob::endJob(bool terminated, const QString& reason) {
    FSilence->stop();
    collectWrites(true);
    endProgressPhoto();
    CopySummary summary;
    summary.terminated = terminated;
    summary.total = FPhotoCount;
    summary.attempted = photosReached();
    summary.iCloudOnly = int(FICloudOnly.size());
    summary.copied = FCopied;
    summary.failed = int(FFailures.size());
    summary.folder = FSavePath;
    summary.statusText = text(terminated ? kTextCopyTerminated : kTextCopyFinished);
    if (summary.failed > 0) {
        // Short enough for the status line's 46 characters with numbers of four digits.
        summary.statusText +=
            QStringLiteral(", %1 of %2 failed; see log").arg(summary.failed).arg(summary.attempted);
        summary.reportText = QStringLiteral("%1 of %2 photos could not be copied; see the log.")
                                 .arg(summary.failed)
                                 .arg(summary.attempted);
    }
    if (terminated) {
        // A stopped job is never reported as finished: how far it came, and where the copies are.
        QString stopped = QStringLiteral("Copy stopped: %1 of %2 photos copied to %3.")
                              .arg(summary.copied)
                              .arg(summary.total)
                              .arg(summary.folder);
        if (!reason.isEmpty())
            stopped += QStringLiteral(" (%1)").arg(reason);
        summary.reportText = summary.reportText.isEmpty()
                                 ? stopped
                                 : stopped + QLatin1Char(' ') + summary.reportText;
    }
    if (summary.iCloudOnly > 0) {
        // Not failures: the phone keeps only a small copy, the original is in iCloud.
        const QString iCloud =
            summary.iCloudOnly == 1
                ? QStringLiteral("1 photo is only in iCloud")
                : QStringLiteral("%1 photos are only in iCloud").arg(summary.iCloudOnly);
        if (summary.failed == 0)
            summary.statusText += QStringLiteral("; ") + iCloud;
        summary.reportText += (summary.reportText.isEmpty() ? QString() : QStringLiteral(" ")) +
                              iCloud + QLatin1Char('.');
        Q_EMIT logEntry(QStringLiteral("CopyOutPhoto:%1: %2")
                            .arg(iCloud, FICloudOnly.join(QStringLiteral("; "))));
    }
    FTotals.failed = int(FFailures.size());
    FTotals.iCloudOnly = int(FICloudOnly.size());
    FTotals.elapsed = elapsed();
    summary.totals = FTotals;
    summary.totalsText = ImportProgress::reportText(FTotals, texts_);
    FLastSummary = summary;

    Q_EMIT progressMax(0);
    setStatus(summary.statusText);
    Copying = false;
    setShowCopySizeProgress(false);
    FInFlight.reset();
    ThreadAndMessageCounter = 0;
    applyControls();
    if (summary.failed > 0) {
        // One entry naming every failed photo: entries of the same second replace each other.
        QStringList names;
        for (const CopyFailure& f : FFailures)
            names.append(
                QStringLiteral("photo %1 (%2): %3").arg(f.position).arg(f.photo, f.reason));
        Q_EMIT logEntry(QStringLiteral("CopyOutPhoto:%1 of %2 photos could not be copied: %3")
                            .arg(summary.failed)
                            .arg(summary.attempted)
                            .arg(names.join(QStringLiteral("; "))));
    }
    removeLeftovers(FSavePath);
    // The job is idle before the report shows.
    Q_EMIT finished(summary);
}

}  // namespace lumidrop
