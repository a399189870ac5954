#include "export/CopyJob.h"

#include "devicelink/LocalNames.h"
#include "export/OutputNames.h"
#include "iPhonecomponent/LibraryPhotoWriter.h"
#include "iPhonecomponent/OutputFile.h"
#include "iPhonecomponent/TiPhone.h"

#include <QFile>

#include <chrono>
#include <memory>

namespace lumidrop {

namespace {

constexpr int kCommandCopyRange = 5;  // mcCopyRange
constexpr int kCommandCopyFile = 6;   // mcCopyFile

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

}  // namespace

CopyJob::CopyJob(CopyJobHost& host) : host_(host) {
    FWriters.setMaxThreadCount(kWriterThreads);
}

CopyJob::~CopyJob() {
    FWriters.waitForDone();
}

CopyControls CopyJob::controls() const {
    return {host_.text(Copying ? kTextStop : kTextCopy), !Copying, Copying};
}

void CopyJob::applyControls() {
    host_.setCopyControls(controls());
}

void CopyJob::setShowCopySizeProgress(bool show) {
    FShowCopySizeProgress = show;
    if (!show)
        host_.clearProgress();
}

// ---- The user's commands -------------------------------------------------------------------

void CopyJob::CopyOutPhotoClick() {
    const std::optional<QString> chosen = host_.browseForFolder(host_.savePath());
    if (!chosen)
        return;
    // A folder that cannot take the photos is refused before anything else, and is not kept.
    const QString problem = outputFolderProblem(*chosen);
    if (!problem.isEmpty()) {
        host_.showMessage(problem);
        return;
    }
    host_.setSavePath(*chosen);
    if (!host_.deviceConnected()) {
        host_.showMessage(host_.text(kTextConnectionLostBox));
        return;
    }
    if (Copying)
        return;
    const CopyStart start = host_.copyStart();
    if (start.selection.isEmpty()) {
        host_.showMessage(host_.text(kTextNoPhotoSelected));
        return;
    }
    startJob(start);
}

void CopyJob::StopCopyPhotoClick() {
    if (!Copying || !host_.deviceConnected())
        return;
    // The question is modal; the job may have ended while it was open.
    if (host_.askStopCopy() && Copying)
        FForceterminate = true;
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

void CopyJob::startJob(const CopyStart& start) {
    // The job works on its own copy of the selection and of the tiles it names, so selection
    // commands during the job change nothing in it.
    FItems.clear();
    for (qsizetype i = 0; i < start.selection.size(); ++i) {
        Item item;
        item.position = int(i + 1);
        item.entry = start.selection[i];
        bool ok = false;
        const int index = item.entry.trimmed().toInt(&ok);
        if (ok && index >= 0) {
            item.gridIndex = index;
            item.tile = host_.tile(index);
        }
        FItems.append(item);
    }
    FCameraRoute = start.cameraRoute;
    FResolution = start.resolution;
    FFileFormat = start.fileFormat;
    FDataFolder = start.dataFolder;
    if (!FDataFolder.endsWith(QLatin1Char('/')))
        FDataFolder += QLatin1Char('/');

    Copying = true;
    FForceterminate = false;
    FCopiedPhotoCount = 0;
    // Each photo's rendezvous starts from nothing, whatever an earlier job left.
    ThreadAndMessageCounter = 0;
    FInFlight.reset();
    FCopied = 0;
    FFailures.clear();
    applyControls();
    setShowCopySizeProgress(true);
    CopyOnePhoto();
}

QString CopyJob::copyingText(int position) const {
    return host_.text(kTextCopying) + QLatin1Char(' ') + QString::number(position) +
           QLatin1Char(' ') + host_.text(kTextOf) + QLatin1Char(' ') +
           QString::number(FItems.size()) + QLatin1Char(' ') +
           host_.text(FCameraRoute ? kTextFilesDot : kTextFiles);
}

QString CopyJob::describe(const Item& item) const {
    if (!item.tile)
        return QStringLiteral("selection entry \"%1\"").arg(item.entry);
    if (FCameraRoute)
        return item.tile->PathIniPhone;
    return QStringLiteral("image %1, tile %2").arg(item.tile->ImageID).arg(*item.gridIndex);
}

void CopyJob::recordFailure(const QString& operation, const Item& item, const QString& reason) {
    FFailures.append({item.position, describe(item), reason});
    host_.log(operation + QStringLiteral("photo %1 of %2 (%3): %4")
                              .arg(item.position)
                              .arg(FItems.size())
                              .arg(describe(item), reason));
}

std::optional<CopyRequest> CopyJob::prepare(const Item& item, InFlight& flight, QString* error) {
    if (!item.tile) {
        *error = item.gridIndex ? QStringLiteral("the grid has no tile %1").arg(*item.gridIndex)
                                : QStringLiteral("not a tile index");
        return std::nullopt;
    }
    flight.id = ++FLastRequestId;
    flight.item = item;
    if (FCameraRoute) {
        const QString devicePath = item.tile->PathIniPhone;
        if (devicePath.isEmpty()) {
            *error = QStringLiteral("the tile names no device file");
            return std::nullopt;
        }
        flight.target = joinOutputPath(host_.savePath(), cameraOutputName(devicePath));
        return CopyRequest{flight.id, kCommandCopyFile, devicePath, flight.target};
    }
    // A picture the locator cannot find is not requested at all.
    const LocateResult found =
        host_.locate(item.tile->ImageID, locatorModeForResolution(FResolution));
    if (!found.location) {
        *error = found.error;
        return std::nullopt;
    }
    flight.location = *found.location;
    const QString input = flight.location.path + QLatin1Char('<') +
                          QString::number(flight.location.offset) + QLatin1Char('>') +
                          QString::number(flight.location.size);
    return CopyRequest{flight.id, kCommandCopyRange, input,
                       FDataFolder + QString(localnames::kFetchedPicture)};
}

void CopyJob::CopyOnePhoto() {
    while (FCopiedPhotoCount < FItems.size()) {
        const Item item = FItems[FCopiedPhotoCount];
        ++FCopiedPhotoCount;
        InFlight flight;
        QString error;
        const std::optional<CopyRequest> request = prepare(item, flight, &error);
        if (!request) {
            // No request, so no rendezvous: the job goes straight on with the next photo.
            recordFailure(QStringLiteral("CopyOnePhoto:"), item, error);
            continue;
        }
        host_.setStatusText(copyingText(item.position));
        FInFlight = flight;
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
    // photo leaves.
    if (FForceterminate) {
        endJob(true);
        return;
    }
    CopyOnePhoto();
}

void CopyJob::endOfPhoto() {
    if (FCopiedPhotoCount >= FItems.size())
        endJob(false);  // also when a stop was asked for: the last photo is done
    else if (FForceterminate)
        endJob(true);
    else
        TryNextPhoto();
}

// ---- The connector's replies ---------------------------------------------------------------

void CopyJob::CopyCompletion() {
    if (!host_.deviceConnected())
        return;
    if (!Copying || !FInFlight || FInFlight->replied)
        return;
    FInFlight->replied = true;
    if (FCameraRoute)
        checkCameraPhoto();
    else
        GenerateOnePhoto();
    endOfPhoto();
}

void CopyJob::checkCameraPhoto() {
    const InFlight& flight = *FInFlight;
    QString problem = fetchProblem(flight.total, flight.position, -1);
    if (problem.isEmpty() && !outputFilePresent(flight.target))
        problem = QStringLiteral("%1 is not in the folder after the copy").arg(flight.target);
    if (problem.isEmpty())
        ++FCopied;
    else
        recordFailure(QStringLiteral("CopyOnePhoto:"), flight.item, problem);
}

void CopyJob::GenerateOnePhoto() {
    const InFlight& flight = *FInFlight;
    const QString operation = QStringLiteral("GenerateOnePhoto:");
    const QString problem = fetchProblem(flight.total, flight.position, flight.location.size);
    if (!problem.isEmpty()) {
        recordFailure(operation, flight.item, problem);
        return;
    }
    QFile fetched(FDataFolder + QString(localnames::kFetchedPicture));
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
    // Rendered and written beside the next fetch; the bytes are the job's own copy now.
    auto write = std::make_shared<std::packaged_task<OutputFile()>>(
        [location = flight.location, bytes, format = PhotoFileFormat(FFileFormat),
         folder = host_.savePath(), name = QString::number(*flight.item.gridIndex)] {
            return LibraryPhotoWriter::write(FetchedPhoto::of(location, bytes), format, folder,
                                             name);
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
        if (written)
            ++FCopied;
        else
            recordFailure(QStringLiteral("GenerateOnePhoto:"), oldest.item, written.error);
        FPendingWrites.pop_front();
    }
}

void CopyJob::ProgressTotal(qint64 total) {
    if (Copying && FInFlight && !FInFlight->replied) {
        FInFlight->total = total;
        FInFlight->position = -1;
    }
    if (!FShowCopySizeProgress)
        return;
    host_.setProgressMax(total);
    host_.setStatusText(host_.statusCaption());
}

void CopyJob::ProgressPosition(qint64 position) {
    if (Copying && FInFlight && !FInFlight->replied)
        FInFlight->position = position;
    if (FShowCopySizeProgress)
        host_.setProgressPosition(position);
}

void CopyJob::ConnectionLost() {
    setShowCopySizeProgress(false);
    if (!Copying)
        return;
    collectWrites(true);  // photos already fetched are still written
    Copying = false;
    FInFlight.reset();
    ThreadAndMessageCounter = 0;
    applyControls();
    host_.log(QStringLiteral("CopyOutPhoto:the connection was lost after %1 of %2 photos; %3 "
                             "were copied, %4 could not be copied")
                  .arg(FCopiedPhotoCount)
                  .arg(FItems.size())
                  .arg(FCopied)
                  .arg(FFailures.size()));
}

void CopyJob::WorkerEnded(std::uint64_t requestId, bool delivered) {
    if (!Copying || !FInFlight || FInFlight->id != requestId || FInFlight->workerEnded)
        return;
    FInFlight->workerEnded = true;
    if (delivered || FInFlight->replied) {
        TryNextPhoto();
        return;
    }
    // The connector never took the request, so no reply will come for it: the photo failed and
    // the worker's end stands for both events of the rendezvous.
    FInFlight->replied = true;
    recordFailure(QStringLiteral("CopyOnePhoto:"), FInFlight->item,
                  QStringLiteral("the connector did not take the request"));
    TryNextPhoto();
    endOfPhoto();
}

// ---- The end -------------------------------------------------------------------------------

void CopyJob::endJob(bool terminated) {
    collectWrites(true);
    CopySummary summary;
    summary.terminated = terminated;
    summary.total = int(FItems.size());
    summary.attempted = FCopiedPhotoCount;
    summary.copied = FCopied;
    summary.failed = int(FFailures.size());
    summary.statusText = host_.text(terminated ? kTextCopyTerminated : kTextCopyFinished);
    if (summary.failed > 0) {
        // Short enough for the status line's 46 characters with numbers of four digits.
        summary.statusText +=
            QStringLiteral(", %1 of %2 failed; see log").arg(summary.failed).arg(summary.attempted);
        summary.reportText = QStringLiteral("%1 of %2 photos could not be copied; see the log.")
                                 .arg(summary.failed)
                                 .arg(summary.attempted);
    }
    FLastSummary = summary;

    host_.setProgressMax(0);
    host_.setStatusText(summary.statusText);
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
        host_.log(QStringLiteral("CopyOutPhoto:%1 of %2 photos could not be copied: %3")
                      .arg(summary.failed)
                      .arg(summary.attempted)
                      .arg(names.join(QStringLiteral("; "))));
    }
    // Modal: the job is idle before the report shows.
    host_.showReport(host_.savePath(), summary);
}

}  // namespace lumidrop
