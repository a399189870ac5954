/*
 * Runs one import job: copies a device's photos into a folder through connector requests, and
 * writes Photo Library pictures itself. start expands the job and calls planTasks, which turns
 * each photo into tasks: its original, its edit and any Live Photo video, named through
 * OutputPlan. The index of every task is queued. pump submits queued tasks to the gateway and
 * tracks each request as a Flight until onEnded routes its outcome. Library pictures go through a
 * single fetched file, with one fetch at a time, and are written on a thread pool. filePlaced,
 * taskFailed and endPhoto count each photo's end. finishIfIdle ends the job once nothing is in
 * flight or being written.
 */
#include "imports/ImportEngine.h"

#include "devicelink/LocalNames.h"
#include "iPhonecomponent/LibraryPhotoWriter.h"
#include "iPhonecomponent/TiPhone.h"
#include "imports/ImportMemory.h"
#include "imports/OutputPlan.h"
#include "imports/PhotoAssets.h"
#include "platform/AtomicFileWriter.h"
#include "platform/ProcessWatch.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lumidrop {

namespace {

// Compares the text after the last dot, ignoring letter case.
bool isHeifPath(const QString& devicePath) {
    const QString extension = devicePath.section(QLatin1Char('.'), -1).toUpper();
    return extension == QLatin1String("HEIC") || extension == QLatin1String("HEIF");
}

// The name of a photo's edit beside its original's: the original's relative path with the suffix
// and the edit's extension, in the letter case of the original's ("2026/IMG_1.HEIC", the edit
// ".../FullSizeRender.jpg" and " (edited)" give "2026/IMG_1 (edited).JPG").
QString editedRelativePath(const QString& original, const QString& editPath,
                           const QString& suffix) {
    const qsizetype slash = original.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = original.lastIndexOf(QLatin1Char('.'));
    // A dot right after the slash, or in a folder name, is not taken as an extension.
    const bool hasExtension = dot > slash + 1;
    const QString extension = hasExtension ? original.mid(dot + 1) : QString();
    QString editExtension = editPath.section(QLatin1Char('.'), -1);
    // An edit whose file name has no dot gives no extension, even if its folder has one.
    if (editPath.section(QLatin1Char('/'), -1).indexOf(QLatin1Char('.')) < 0)
        editExtension.clear();
    // An extension not wholly upper case leaves the edit's as it is. "2026/IMG_1.jpg" with the
    // edit "x/FullSizeRender.mov" and suffix "" gives "2026/IMG_1.mov".
    if (!extension.isEmpty() && extension == extension.toUpper())
        editExtension = editExtension.toUpper();
    const QString stem = hasExtension ? original.left(dot) : original;
    return stem + suffix + (editExtension.isEmpty() ? QString() : QLatin1Char('.') + editExtension);
}

// relative with its extension replaced ("2026/IMG_1.HEIC" and ".jpg" give "2026/IMG_1.jpg").
QString withExtension(const QString& relative, const QString& extension) {
    const qsizetype slash = relative.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = relative.lastIndexOf(QLatin1Char('.'));
    // extension includes its dot. A name like "2026/.hidden" has no extension, so the result is
    // "2026/.hidden.jpg".
    return (dot > slash + 1 ? relative.left(dot) : relative) + extension;
}

// Gives a picture written here the capture time as its modification time.
void keepCaptureTime(const QString& path, qint64 capturedMs) {
    // A capture time of 0 means it is not known, and the file keeps the time it was written.
    if (capturedMs == 0 || path.isEmpty())
        return;
    QFile file(path);
    // QFile::setFileTime needs an open file, so the file is opened read-only just to set the time.
    if (file.open(QIODevice::ReadOnly))
        file.setFileTime(QDateTime::fromMSecsSinceEpoch(capturedMs, Qt::UTC),
                         QFileDevice::FileModificationTime);
}

// 0 means the capture time is unknown and is sent as no value.
std::optional<qint64> captureOf(const PhotoItem& photo) {
    return photo.capturedMs != 0 ? std::optional(photo.capturedMs) : std::nullopt;
}

}  // namespace

ImportEngine::ImportEngine(RequestGateway& gateway, const LanguageTable* texts, QObject* parent)
    : QObject(parent), gateway_(gateway), texts_(texts) {
    writers_.setMaxThreadCount(kWriterThreads);
}

ImportEngine::~ImportEngine() {
    // Requests still in flight are cancelled so that no connector work outlives the engine.
    for (const Flight& flight : std::as_const(flights_)) flight.handle->cancel();
}

QString ImportEngine::describe(const PhotoItem& photo) const {
    if (photo.kind == PhotoItem::Kind::CameraFile)
        return photo.devicePath;
    return QStringLiteral("image %1, tile %2").arg(photo.imageId).arg(photo.gridIndex);
}

bool ImportEngine::start(const ImportJob& job) {
    // A job can't start while another runs, and an empty job is refused with false.
    if (running_ || job.items.isEmpty())
        return false;
    job_ = job;
    // A burst's tile stands for the frames kept (or all): each is a photo of the job.
    job_.items = withBurstPhotos(job.items, job.options.allBurstFrames);
    if (!job_.dataFolder.isEmpty() && !job_.dataFolder.endsWith(QLatin1Char('/')))
        job_.dataFolder += QLatin1Char('/');
    job_.options.convertHeicToJpeg = job_.choice.heicAsJpeg();
    running_ = true;
    stopping_ = false;
    ending_.reset();
    endReason_.clear();
    flights_.clear();
    pendingWrites_ = 0;
    reached_ = 0;
    ended_ = 0;
    endedBytes_ = 0;
    summary_ = {};
    summary_.photos = int(job_.items.size());
    summary_.folder = job_.folder;
    clock_.start();
    planTasks();
    qint64 bytes = 0;
    for (const Photo& photo : std::as_const(photos_))
        if (!photo.item.originalMissing)
            bytes = photo.item.size < 0 || bytes < 0 ? -1 : bytes + photo.item.size;
    progress_.emplace(int(photos_.size()), bytes, texts_);
    // What an earlier job of a process that was killed left half-written goes first.
    removeTemporaries();
    // The first requests leave now, so a stop asked at once finds them in flight; the job's end
    // (a job with nothing to ask) comes from the event loop, never before start() returns.
    starting_ = true;
    // iCloud-only photos got no tasks in planTasks, so they end here without a request.
    for (int i = 0; i < photos_.size(); ++i)
        if (photos_[i].item.originalMissing)
            endPhoto(
                i, {PhotoOutcome::Kind::ICloudOnly, photos_[i].position, photos_[i].item, {}, {}});
    pump();
    starting_ = false;
    QMetaObject::invokeMethod(this, &ImportEngine::finishIfIdle, Qt::QueuedConnection);
    return true;
}

void ImportEngine::addTask(Task task) {
    // A task's index is its place in tasks_. filesLeft counts each photo's tasks down to zero in
    // filePlaced.
    task.index = int(tasks_.size());
    ++photos_[task.photo].filesLeft;
    tasks_.append(task);
}

void ImportEngine::addPhotoTasks(int i, const QString& memoryKey, int planIndex,
                                 QList<PlannedFile>& planned) {
    const PhotoItem& item = photos_[i].item;
    const EditedVersions versions =
        item.editedPath.isEmpty() ? EditedVersions::Originals : job_.options.versions;
    const bool full = !job_.choice.reduced();
    // One file of the photo as the phone keeps it (the original, or its edit) and its video.
    const auto addFile = [&](const QString& devicePath, const QString& key, const QString& video,
                             const QString& nameSuffix) {
        Task task;
        task.photo = i;
        task.devicePath = devicePath;
        task.memoryKey = key;
        // Route choice: library pictures are fetched by range; a reduced size or a BMP is rendered
        // by the connector; a HEIF asked as JPEG is converted at full size; anything else is
        // copied byte for byte.
        if (item.kind == PhotoItem::Kind::LibraryPhoto) {
            task.route = Route::Library;
            task.written = job_.choice.bmp() ? OutputFormat::Bmp : OutputFormat::Jpeg;
            task.maxSide = job_.choice.maxSide();
        } else if (item.renderable && !item.video && (!full || job_.choice.bmp())) {
            // A smaller size, or a BMP picture: decoded and written by the connector.
            task.route = Route::Render;
            task.written = job_.choice.bmp() ? OutputFormat::Bmp : OutputFormat::Jpeg;
            task.maxSide = job_.choice.maxSide();
        } else if (item.renderable && !item.video && job_.choice.heicAsJpeg() &&
                   isHeifPath(devicePath)) {
            task.route = Route::Render;
            task.written = OutputFormat::HeicAsJpeg;
        } else {
            task.route = Route::CopyFile;
            task.written = OutputFormat::AsOnPhone;
            // Videos and the oldest phones' camera files have no other size or form.
            if ((!full || job_.choice.bmp()) && photos_[i].filesLeft == 0)
                ++summary_.asIs;
        }
        // The anchor is the index addTask is about to give this task; its video and the naming
        // pass find it by that index.
        const int anchor = int(tasks_.size());
        planned.append({anchor, planIndex, nameSuffix});
        addTask(task);
        // A Live Photo's video goes beside its photo, under the same stem, as it is.
        if (!video.isEmpty()) {
            Task companion;
            companion.photo = i;
            companion.companion = true;
            companion.anchor = anchor;
            companion.devicePath = video;
            companion.memoryKey = assetkey::companion(key);
            addTask(companion);
        }
    };
    if (versions != EditedVersions::AsSeen)
        addFile(item.devicePath, memoryKey, item.companionPath, QString());
    if (versions == EditedVersions::Originals)
        return;
    // The edit: as seen on the phone, named as the original; beside it, named apart. A Live Photo
    // whose video was not edited shows its original video.
    const bool both = versions == EditedVersions::Both;
    // With Both, the edit gets only an edited video, since the original video already goes beside
    // the original. With AsSeen, an unedited video stands in.
    const QString video = !item.editedCompanionPath.isEmpty() ? item.editedCompanionPath
                          : both                              ? QString()
                                                              : item.companionPath;
    // The empty suffix is a non-null QString, so planTasks still names an AsSeen edit with
    // editedRelativePath and takes the edit's extension.
    addFile(item.editedPath, assetkey::edited(memoryKey), video,
            both ? QStringLiteral(" (edited)") : QStringLiteral(""));
}

void ImportEngine::planTasks() {
    photos_.clear();
    tasks_.clear();
    queue_.clear();
    QList<PlanItem> plan;
    QList<PlannedFile> planned;
    for (qsizetype i = 0; i < job_.items.size(); ++i) {
        const PhotoItem& item = job_.items[i];
        Photo photo;
        photo.item = item;
        // Positions count from 1 and run over every item, iCloud-only ones included.
        photo.position = int(i + 1);
        photos_.append(photo);
        const ImportAsset asset = importAssetOf(item);
        if (item.originalMissing)
            continue;  // never copied: it takes no name
        // Each photo takes one name in the plan; its edit is named from it.
        plan.append(asset.planItem());
        addPhotoTasks(int(i), asset.memoryKey(), int(plan.size() - 1), planned);
    }
    // paths[k] is the name of plan[k]; planned maps each file's task to the plan entry it is named
    // from.
    const QStringList paths = OutputPlan(job_.options).relativePaths(plan);
    for (const PlannedFile& file : std::as_const(planned)) {
        Task& task = tasks_[file.task];
        const QString& original = paths[file.plan];
        task.relative = file.editSuffix.isNull()
                            ? original
                            : editedRelativePath(original, task.devicePath, file.editSuffix);
        // Rendered pictures take the chosen format's extension. A HEIF converted to JPEG keeps the
        // name the plan gave it.
        if (task.route == Route::Render && task.written != OutputFormat::HeicAsJpeg)
            task.relative = withExtension(task.relative, job_.choice.renderedExtension());
    }
    // Videos are named in a second pass, once every anchor's final name, with any rendered
    // extension, is known.
    for (Task& task : tasks_)
        if (task.companion)
            task.relative = companionRelativePath(tasks_[task.anchor].relative, task.devicePath);
    for (int i = 0; i < tasks_.size(); ++i) queue_.push_back(i);
}

QString ImportEngine::targetOf(const Task& task) const {
    return outputPathInside(job_.folder, task.relative);
}

std::optional<QString> ImportEngine::folderProblem(const Task& task) const {
    const auto unwritable = [](const QString& folder) -> std::optional<QString> {
        // access needs both write and search rights on the folder for files to be created in it.
        if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
            return std::nullopt;
        return QStringLiteral("the folder %1 cannot be written (%2)")
            .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    };
    if (!QFileInfo(job_.folder).isDir())
        return QStringLiteral("the folder %1 is gone").arg(job_.folder);
    if (auto problem = unwritable(job_.folder))
        return problem;
    const QString target = task.companion ? QString() : targetOf(task);
    if (!target.isEmpty()) {
        const QString folder = QFileInfo(target).absolutePath();
        // A subfolder that does not exist yet is no problem, since requestFor creates it.
        if (QFileInfo(folder).isDir())
            return unwritable(folder);
    }
    return std::nullopt;
}

void ImportEngine::removeTemporaries() {
    QSet<QString> folders{job_.folder};
    for (const Task& task : std::as_const(tasks_))
        if (const QString target = targetOf(task); !target.isEmpty())
            folders.insert(QFileInfo(target).absolutePath());
    QSet<qint64> writers;
    // removeStaleTemporaries reports, through writers, the connector processes still running whose
    // leftovers it could not remove.
    for (const QString& folder : std::as_const(folders)) removeStaleTemporaries(folder, &writers);
    // A connector ended for its silence may not be gone yet: what it half-wrote goes when it is.
    for (const qint64 writer : std::as_const(writers)) {
        auto* watch = new ProcessWatch(writer, this);
        // folders is captured by value, so the cleanup also covers a job that ended long before
        // the process exits.
        connect(watch, &ProcessWatch::ended, this, [watch, folders] {
            for (const QString& folder : folders) removeStaleTemporaries(folder);
            watch->deleteLater();
        });
    }
}

bool ImportEngine::canSubmit(const Task& task) const {
    // A video waits for its photo: it goes where the photo really went.
    if (task.companion && !photos_[task.photo].placed.contains(task.anchor))
        return false;
    // A library picture's bytes arrive in the one "Pdbb.ant": one fetch at a time, and no more
    // while the writes lag behind.
    if (task.route == Route::Library)
        return flights_.isEmpty() && pendingWrites_ < kMaxPendingWrites;
    // No other task starts while a library fetch is in flight, so the two conditions keep that
    // fetch alone.
    return std::none_of(flights_.begin(), flights_.end(),
                        [&](const Flight& f) { return tasks_[f.task].route == Route::Library; });
}

void ImportEngine::pump() {
    // The loop submits until maxInFlight_ requests are in flight. It stops on ending or stopping,
    // or when nothing in the queue can go.
    while (running_ && !ending_ && !stopping_ && flights_.size() < maxInFlight_) {
        // The first task that can go: a video waiting for its photo lets the next photos pass.
        std::optional<int> chosen;
        for (auto it = queue_.begin(); it != queue_.end();) {
            const Task& task = tasks_[*it];
            const Photo& photo = photos_[task.photo];
            if (task.companion && (photo.failed || photo.ended)) {
                it = queue_.erase(it);  // its photo failed: counted so already
                continue;
            }
            if (canSubmit(task)) {
                chosen = *it;
                queue_.erase(it);
                break;
            }
            // Library pictures keep their order: one fetch at a time anyway.
            if (task.route == Route::Library)
                break;
            ++it;
        }
        if (!chosen)
            break;
        const int index = *chosen;
        const Task& task = tasks_[index];
        if (!task.companion)
            reached_ = std::max(reached_, photos_[task.photo].position);
        Flight flight;
        flight.task = index;
        QString error;
        const std::optional<protocol::Request> request = requestFor(task, flight, &error);
        // A task with no request fails at once, and the loop tries the next queued task.
        if (!request) {
            taskFailed(task, error);
            continue;
        }
        flight.handle = gateway_.submit(*request);
        RequestHandle* handle = flight.handle;
        flights_.append(flight);
        connect(handle, &RequestHandle::progressTotal, this, [this, handle](qint64 total) {
            // Flights are found by handle each time, because the flights_ list changes as requests
            // end.
            if (Flight* f = flightOf(handle))
                f->total = total;
        });
        connect(handle, &RequestHandle::progressPosition, this, [this, handle](qint64 position) {
            if (Flight* f = flightOf(handle)) {
                f->position = position;
                if (!tasks_[f->task].companion)
                    photos_[tasks_[f->task].photo].bytes = position;
            }
            showProgress();
        });
        connect(handle, &RequestHandle::checked, this,
                [this, handle](const protocol::CopyCheck& check) {
                    // The last one counts: a copy the connector tried again has a check of its own.
                    if (Flight* f = flightOf(handle))
                        f->check = check;
                });
        connect(handle, &RequestHandle::ended, this,
                [this, handle](const RequestOutcome& outcome) { onEnded(handle, outcome); });
    }
    showProgress();
    finishIfIdle();
}

ImportEngine::Flight* ImportEngine::flightOf(const RequestHandle* handle) {
    // The pointer is only good until flights_ is next appended to or erased from.
    for (Flight& flight : flights_)
        if (flight.handle == handle)
            return &flight;
    return nullptr;
}

std::optional<protocol::Request> ImportEngine::requestFor(const Task& task, Flight& flight,
                                                          QString* error) {
    const PhotoItem& item = photos_[task.photo].item;
    protocol::Request request;
    request.phone = job_.phone;
    if (task.route == Route::Library) {
        if (!locator_) {
            *error = QStringLiteral("the Photo Database is not read");
            return std::nullopt;
        }
        // Each fetch asks the locator afresh at the job's resolution. The location is kept in the
        // flight to check and write the bytes later.
        const LocateResult found =
            locator_(item.imageId, locatorModeForResolution(job_.choice.resolution()));
        if (!found.location) {
            *error = found.error;
            return std::nullopt;
        }
        flight.location = *found.location;
        request.command = protocol::Command::CopyRange;
        request.inputPath = protocol::rangeInput(flight.location.path, flight.location.offset,
                                                 flight.location.size);
        // Every library fetch lands in the same file of the data folder, which is why fetches go
        // one at a time.
        request.outputPath = job_.dataFolder + QString(localnames::kFetchedPicture);
        request.parameter = protocol::encodeCaptureTime(captureOf(item));
        return request;
    }
    if (task.devicePath.isEmpty()) {
        *error = QStringLiteral("the tile names no device file");
        return std::nullopt;
    }
    QString target;
    if (task.companion) {
        // Beside where its photo went (a taken name gave the photo "NAME (1).HEIC").
        const QString photoPath = photos_[task.photo].placed.value(task.anchor);
        target = QFileInfo(photoPath).absolutePath() + QLatin1Char('/') +
                 companionRelativePath(QFileInfo(photoPath).fileName(), task.devicePath);
    } else {
        target = targetOf(task);
    }
    if (target.isEmpty()) {
        *error = QStringLiteral("no name for its copy inside %1").arg(job_.folder);
        return std::nullopt;
    }
    // Subfolders are made inside the folder; the folder itself, once removed, is not made again.
    if (!QFileInfo(job_.folder).isDir() || !QDir().mkpath(QFileInfo(target).absolutePath())) {
        *error = QStringLiteral("cannot create the folder of %1").arg(target);
        return std::nullopt;
    }
    request.inputPath = task.devicePath;
    request.outputPath = target;
    if (task.route == Route::CopyFile) {
        request.command = protocol::Command::CopyFile;
        request.parameter = protocol::encodeCaptureTime(captureOf(item));
    } else {
        request.command = protocol::Command::RenderFile;
        const bool heicAsJpeg = task.written == OutputFormat::HeicAsJpeg;
        request.parameter = protocol::encodeRenderParameter(
            {task.maxSide, task.written, heicAsJpeg, heicAsJpeg && job_.options.keepLocation});
        request.capturedMs = captureOf(item);
    }
    return request;
}

void ImportEngine::onEnded(RequestHandle* handle, const RequestOutcome& outcome) {
    const auto it = std::find_if(flights_.begin(), flights_.end(),
                                 [&](const Flight& f) { return f.handle == handle; });
    // A handle no longer in flights_ was already failed by endNowBecause or abandon, and its late
    // end is ignored.
    if (it == flights_.end())
        return;
    const Flight flight = *it;
    flights_.erase(it);
    const Task& task = tasks_[flight.task];
    using Kind = RequestOutcome::Kind;
    switch (outcome.kind) {
        case Kind::Served:
            if (task.route == Route::Library)
                onLibraryServed(task, flight);
            else
                onFileServed(task, flight);
            break;
        case Kind::Refused:
        case Kind::PhoneGone:
            // cuttingShort_ marks this failure as cut short and keeps taskFailed from blaming the
            // folder instead of the phone.
            cuttingShort_ = true;
            taskFailed(task, outcome.reason);
            cuttingShort_ = false;
            endNowBecause(ImportSummary::End::PhoneGone, outcome.reason);
            break;
        case Kind::NotDelivered:
        case Kind::ConnectorEnded:
            cuttingShort_ = true;
            taskFailed(task, outcome.reason);
            cuttingShort_ = false;
            endNowBecause(ImportSummary::End::ConnectorEnded, outcome.reason);
            break;
        case Kind::Cancelled:
            taskFailed(task, outcome.reason);
            break;
    }
    // Each ended request frees a place in flight, so the queue is tried again.
    pump();
}

void ImportEngine::onFileServed(const Task& task, const Flight& flight) {
    if (!flight.check) {
        taskFailed(task, QStringLiteral("the connector sent no check of the copy (see its log)"));
        return;
    }
    const protocol::CopyCheck& check = *flight.check;
    // A copy is accepted only when the connector read it back and it matched the phone's file, and
    // the file is then in the folder.
    if (!check.verified()) {
        taskFailed(
            task,
            QStringLiteral("%1 read back from disk differs from the phone's file").arg(check.path));
        return;
    }
    if (!outputFilePresent(check.path)) {
        taskFailed(task, QStringLiteral("%1 is not in the folder after the copy").arg(check.path));
        return;
    }
    filePlaced(task, check.path, check.size, check.digest,
               check.outcome == protocol::CopyOutcome::Found);
}

void ImportEngine::onLibraryServed(const Task& task, const Flight& flight) {
    const qint64 expected = flight.location.size;
    // Both the announced total and the last position must equal the located size. A connector that
    // reported nothing leaves total negative.
    if (flight.total != expected || flight.position != expected) {
        renderFailed(task, flight.total < 0
                               ? QStringLiteral("the connector reported no transfer")
                               : QStringLiteral("the connector delivered %1 of %2 bytes")
                                     .arg(std::max<qint64>(flight.position, 0))
                                     .arg(expected));
        return;
    }
    // Taken at once, before the next fetch can replace them.
    QFile fetched(job_.dataFolder + QString(localnames::kFetchedPicture));
    if (!fetched.open(QIODevice::ReadOnly)) {
        renderFailed(
            task,
            QStringLiteral("cannot read %1: %2").arg(fetched.fileName(), fetched.errorString()));
        return;
    }
    // One byte more than expected is asked for, so a longer file shows up as a mismatch. With 5000
    // bytes expected, a longer file returns 5001.
    QByteArray bytes = fetched.read(expected + 1);
    if (bytes.size() != expected) {
        renderFailed(task, QStringLiteral("%1 holds %2 bytes, %3 were fetched")
                               .arg(fetched.fileName())
                               .arg(bytes.size())
                               .arg(expected));
        return;
    }
    writeLibraryPicture(flight.task, flight.location, std::move(bytes));
}

void ImportEngine::writeLibraryPicture(int taskIndex, const PhotoLocation& location,
                                       QByteArray bytes) {
    const Task& task = tasks_[taskIndex];
    const PhotoItem& item = photos_[task.photo].item;
    const QString target = targetOf(task);
    if (target.isEmpty()) {
        renderFailed(task, QStringLiteral("no name for its copy inside %1").arg(job_.folder));
        return;
    }
    // The plan leaves the extension to the writer, which knows the picture's.
    const QString folder = QFileInfo(target).absolutePath();
    const QString name = QFileInfo(target).fileName();
    if (QFileInfo(job_.folder).isDir())
        QDir().mkpath(folder);
    // pendingWrites_ keeps the job open in finishIfIdle and caps how far fetches run ahead of
    // writes.
    ++pendingWrites_;
    const PhotoFileFormat format =
        task.written == OutputFormat::Bmp ? PhotoFileFormat::Bmp : PhotoFileFormat::Jpeg;
    // The pool task captures only copies, so it never touches the engine's members from another
    // thread.
    QtConcurrent::run(&writers_, [location, bytes = std::move(bytes), format, folder, name,
                                  captured = item.capturedMs] {
        const OutputFile written =
            LibraryPhotoWriter::write(FetchedPhoto::of(location, bytes), format, folder, name);
        if (written && !written.alreadyThere)
            keepCaptureTime(written.path, captured);
        return written;
    }).then(this, [this, taskIndex](const OutputFile& written) {
        --pendingWrites_;
        // After the job has ended, a late write is only uncounted, and its photo keeps the outcome
        // it was given.
        if (!running_)
            return;
        const Task& task = tasks_[taskIndex];
        if (written)
            filePlaced(task, written.path, QFileInfo(written.path).size(), {},
                       written.alreadyThere);
        else
            renderFailed(task, written.error);
        // A finished write may free the next library fetch that canSubmit held back.
        pump();
    });
}

void ImportEngine::filePlaced(const Task& task, const QString& path, qint64 size,
                              const QByteArray& digest, bool found) {
    Photo& photo = photos_[task.photo];
    // Only what countsAsImport accepts is recorded in the memory; everything else placed is
    // counted as an export.
    const bool imported = countsAsImport(task.maxSide, task.written);
    // Every byte written counts, a Live Photo's video's too.
    if (!found)
        summary_.totals.bytes += size;
    if (memory_ && imported && !job_.memoryDevice.isEmpty() && !task.memoryKey.isEmpty())
        memory_->record(job_.memoryDevice, task.memoryKey, path, size, digest);
    if (!task.companion && !imported)
        ++summary_.exports;
    // placed is what a waiting video looks up to go beside this file.
    photo.placed.insert(task.index, path);
    photo.wroteNew = photo.wroteNew || !found;
    // The photo's outcome names its first file (the original's, when it is copied).
    if (!photo.pending && !task.companion)
        photo.pending =
            PhotoOutcome{PhotoOutcome::Kind::AlreadyThere, photo.position, photo.item, path, {}};
    if (--photo.filesLeft > 0)
        return;  // whole with its video and its other version only
    PhotoOutcome outcome = *photo.pending;
    // A file missing from an earlier copy (its video) came back: the photo is copied.
    outcome.kind = photo.wroteNew ? PhotoOutcome::Kind::Copied : PhotoOutcome::Kind::AlreadyThere;
    endPhoto(task.photo, outcome);
}

void ImportEngine::taskFailed(const Task& task, const QString& reason,
                              QLatin1StringView operation) {
    Photo& photo = photos_[task.photo];
    // A photo already ended keeps its first outcome; a later failure of its video is not counted
    // again.
    if (photo.ended)
        return;
    // A failure whose cause is the folder ends the job: every photo after it would fail alike.
    if (!cuttingShort_ && running_ && !ending_) {
        if (const auto problem = folderProblem(task)) {
            cuttingShort_ = true;
            taskFailed(task, *problem, operation);
            cuttingShort_ = false;
            endNowBecause(ImportSummary::End::FolderUnusable, *problem);
            return;
        }
    }
    photo.failed = true;
    const QString why = task.companion ? QStringLiteral("its video: ") + reason : reason;
    endPhoto(task.photo, {PhotoOutcome::Kind::Failed, photo.position, photo.item, {}, why},
             operation);
}

void ImportEngine::endPhoto(int index, PhotoOutcome outcome, QLatin1StringView operation) {
    Photo& photo = photos_[index];
    // Ending a photo twice is ignored, so its counters change once.
    if (photo.ended)
        return;
    photo.ended = true;
    photo.pending.reset();
    outcome.cutShort = cuttingShort_;
    ++ended_;
    // Its original's full size moves into the ended total, whatever was transferred, and its
    // in-flight bytes drop to 0.
    endedBytes_ += std::max<qint64>(photo.item.size, 0);
    photo.bytes = 0;
    switch (outcome.kind) {
        case PhotoOutcome::Kind::Copied:
            ++summary_.totals.copied;
            break;
        case PhotoOutcome::Kind::AlreadyThere:
            ++summary_.totals.alreadyThere;
            break;
        case PhotoOutcome::Kind::Failed:
            ++summary_.totals.failed;
            summary_.failures.append({outcome.position, describe(outcome.photo), outcome.reason});
            Q_EMIT logEntry(operation + QStringLiteral("photo %1 of %2 (%3): %4")
                                            .arg(outcome.position)
                                            .arg(photos_.size())
                                            .arg(describe(outcome.photo), outcome.reason));
            break;
        case PhotoOutcome::Kind::ICloudOnly:
            ++summary_.totals.iCloudOnly;
            summary_.iCloudOnly.append(describe(outcome.photo));
            break;
    }
    Q_EMIT photoEnded(outcome);
}

void ImportEngine::showProgress() {
    if (!progress_ || !running_)
        return;
    qint64 inFlight = 0;
    // Bytes are counted only for photos not yet ended, since ended ones are already in
    // endedBytes_.
    for (const Photo& photo : std::as_const(photos_))
        if (!photo.ended)
            inFlight += photo.bytes;
    progress_->report(ended_, endedBytes_ + inFlight, elapsed());
    Q_EMIT progressChanged();
}

int ImportEngine::photoInProgress() const {
    for (const Photo& photo : photos_)
        if (!photo.ended)
            return photo.position;
    // With every photo ended, the count of photos is returned.
    return int(photos_.size());
}

void ImportEngine::stop() {
    if (!running_ || stopping_)
        return;
    // Requests in flight are not cancelled; pump sends no more, and the job ends once they return.
    stopping_ = true;
    finishIfIdle();
}

void ImportEngine::phoneLost(const QString& reason) {
    if (running_)
        endNowBecause(ImportSummary::End::PhoneGone, reason);
}

void ImportEngine::connectorLost(const QString& reason) {
    if (running_)
        endNowBecause(ImportSummary::End::ConnectorEnded, reason);
}

void ImportEngine::endNowBecause(ImportSummary::End end, const QString& reason) {
    if (!running_ || ending_)
        return;
    ending_ = end;
    endReason_ = reason;
    // Nothing more is asked: what is in flight counts as not copied.
    const QList<Flight> flights = flights_;
    flights_.clear();
    cuttingShort_ = true;
    for (const Flight& flight : flights) {
        flight.handle->cancel();
        taskFailed(tasks_[flight.task], reason);
    }
    cuttingShort_ = false;
    queue_.clear();
    finishIfIdle();
}

void ImportEngine::finishIfIdle() {
    // The job waits for every request and every library write to return, and never ends during
    // start.
    if (starting_ || !running_ || !flights_.isEmpty() || pendingWrites_ > 0)
        return;
    if (ending_) {
        endJob(*ending_, endReason_);
        return;
    }
    const bool left = std::any_of(queue_.begin(), queue_.end(),
                                  [&](int task) { return !photos_[tasks_[task].photo].ended; });
    // Stopping with nothing left ends as Finished, not Stopped.
    if (stopping_ && left) {
        endJob(ImportSummary::End::Stopped, QStringLiteral("stopped by the user"));
        return;
    }
    if (!left)
        endJob(ImportSummary::End::Finished, {});
}

void ImportEngine::endJob(ImportSummary::End end, const QString& reason) {
    if (end == ImportSummary::End::Finished)
        reached_ = int(photos_.size());
    showProgress();
    // running_ is false before finished is emitted, so writes that end later are dropped.
    running_ = false;
    summary_.end = end;
    summary_.reason = reason;
    summary_.reached = reached_;
    summary_.totals.elapsed = elapsed();
    if (!summary_.iCloudOnly.isEmpty())
        Q_EMIT logEntry(QStringLiteral("CopyOutPhoto:%1 only in iCloud: %2")
                            .arg(summary_.iCloudOnly.size())
                            .arg(summary_.iCloudOnly.join(QStringLiteral("; "))));
    if (summary_.endedEarly())
        Q_EMIT logEntry(QStringLiteral("CopyOutPhoto:%1 after %2 of %3 photos; %4 copied into %5, "
                                       "%6 not copied")
                            .arg(reason)
                            .arg(reached_)
                            .arg(photos_.size())
                            .arg(summary_.totals.copied + summary_.totals.alreadyThere)
                            .arg(job_.folder)
                            .arg(summary_.notCopied()));
    // Temporaries left by this job's cancelled requests are removed now, or once their connector
    // exits.
    removeTemporaries();
    Q_EMIT finished(summary_);
}

void ImportEngine::abandon() {
    if (!running_)
        return;
    // No finished signal is emitted here: the failures are counted and the end goes to the log
    // only.
    const QList<Flight> flights = flights_;
    flights_.clear();
    for (const Flight& flight : flights) {
        flight.handle->cancel();
        taskFailed(tasks_[flight.task], QStringLiteral("the program was closed during the copy"));
    }
    running_ = false;
    Q_EMIT logEntry(QStringLiteral("CopyOutPhoto:closed during the copy after %1 of %2 photos; %3 "
                                   "were copied into %4, %5 could not be copied")
                        .arg(reached_)
                        .arg(photos_.size())
                        .arg(summary_.totals.copied + summary_.totals.alreadyThere)
                        .arg(job_.folder)
                        .arg(summary_.totals.failed));
}

}  // namespace lumidrop
