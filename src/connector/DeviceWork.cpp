/*
 * Carries out, on the worker thread, what DeviceSession decides. Each entry point (begin,
 * onDeviceEvent, control and the scheduled polls) gets a Step from the session. run() performs it
 * against the DeviceSource and feeds each outcome back to the session, recursively. When a Step
 * says the served device is reached, arrive copies its files, writes the Camera Roll list and
 * makes thumbnail tiles in batches; arrival_ counts connections so batches from an earlier one
 * stop. serve checks that a request is for the served phone and hands it to RenderedCopy,
 * PreviewRender or Fetcher, then connects again once if the connection broke.
 */
#include "connector/DeviceWork.h"

#include "connector/ArrivalCopier.h"
#include "connector/DeviceMediaStore.h"
#include "connector/Fetcher.h"
#include "connector/ListingMemory.h"
#include "connector/LocalCache.h"
#include "connector/PreviewRender.h"
#include "connector/RenderedCopy.h"
#include "connector/ThumbnailRun.h"
#include "connector/UsbDeviceSource.h"
#include "devicelink/LocalNames.h"
#include "media/CameraRoll.h"
#include "platform/AtomicFileWriter.h"

namespace lumidrop {

using protocol::Command;
using protocol::ConnectionState;

DeviceWork::DeviceWork(std::unique_ptr<DeviceSource> source, QString dataFolder,
                       std::shared_ptr<ConnectorLog> log, std::unique_ptr<ReplySink> replies,
                       ThumbnailSettings thumbnails)
    : log_(std::move(log)),
      replies_(std::move(replies)),
      source_(std::move(source)),
      dataFolder_(std::move(dataFolder)),
      thumbnails_(std::move(thumbnails)),

      afterPlacing_(Fetcher::afterPlacingFromEnvironment()) {
    // Each test-mode variable that is set is announced in the log, so a run with altered copying
    // or handshakes can be told apart from its log alone.
    if (!qEnvironmentVariableIsEmpty(Fetcher::kChangeAfterPlacingVariable))
        log_->write(
            QStringLiteral("test mode: every placed file is changed before it is read back"));
    if (!qEnvironmentVariableIsEmpty(Fetcher::kSlowFlushVariable))
        log_->write(
            QStringLiteral("test mode: every placed file waits %1 ms before it is read back")
                .arg(qEnvironmentVariable(Fetcher::kSlowFlushVariable)));
    if (!qEnvironmentVariableIsEmpty(UsbDeviceSource::kTestAnswerVariable))
        log_->write(QStringLiteral("test mode: a lockdown handshake that fails after %1 ms counts "
                                   "as a phone not ready")
                        .arg(qEnvironmentVariable(UsbDeviceSource::kTestAnswerVariable)));
    if (thumbnails_.testDelay.count() > 0)
        log_->write(QStringLiteral("test mode: every tile takes %1 ms longer")
                        .arg(thumbnails_.testDelay.count()));
}

DeviceWork::~DeviceWork() {
    // Runs before any member is destroyed, so a running tile thread is stopped while source_ is
    // still alive.
    stopTiles();
}

void DeviceWork::send(const QList<SessionReply>& replies) {
    for (const SessionReply& reply : replies)
        if (!reply.text.isEmpty())
            replies_->send(reply.kind, reply.text, 0);
}

// Without a scheduler the work is dropped, not run at once; callers that must not lose it check
// scheduler_ themselves.
void DeviceWork::schedule(std::chrono::milliseconds delay, Later work) {
    if (scheduler_)
        scheduler_(delay, std::move(work));
}

void DeviceWork::schedulePoll() {
    // pollScheduled_ keeps at most one poll pending: several retryLater steps within kPollInterval
    // (1000 ms) lead to a single onPoll.
    if (pollScheduled_ || !scheduler_)
        return;
    pollScheduled_ = true;
    schedule(kPollInterval, [](DeviceWork& work, const std::atomic_bool& stopping) {
        // Cleared before the poll's step runs, so that step may schedule the next poll.
        work.pollScheduled_ = false;
        work.run(work.session_.onPoll(), stopping);
    });
}

void DeviceWork::run(DeviceSession::Step step, const std::atomic_bool& stopping) {
    if (stopping)
        return;
    // Bumping arrival_ makes tile batches posted for the connection being closed return at their
    // next check; the tiles are stopped before close because their threads read over that
    // connection.
    if (step.closeSource) {
        ++arrival_;
        stopTiles();
        source_->close();
    }
    send(step.replies);
    if (step.watchAgain)
        source_->watchAgain();
    if (step.retryLater)
        schedulePoll();
    // With a scheduler the choice waits kSettle (3000 ms) for the application's preference;
    // without one it is made now, in this same call.
    if (step.chooseLater) {
        if (scheduler_)
            schedule(kSettle, [](DeviceWork& work, const std::atomic_bool& stop) {
                work.run(work.session_.onChoose(), stop);
            });
        else
            run(session_.onChoose(), stopping);
    }
    if (step.reached)
        arrive(session_.served(), stopping);
    if (step.checkService) {
        // A source with no service answers nothing and the step is skipped; when the service is
        // down the device list is not asked, and the session gets an empty one.
        if (const auto running = source_->serviceRunning()) {
            if (!*running)
                log_->write(QStringLiteral("usbmuxd does not answer"));
            run(session_.onService(*running, *running ? source_->listedDevices() : QStringList()),
                stopping);
        }
    }
    // Checked again because the steps above (an arrival above all) may have run long.
    if (step.open && !stopping) {
        const QString id = *step.open;
        stopTiles();
        const DeviceOpening opening = source_->open(id);
        // Logged only when the state differs from the one the session already holds for this id,
        // so a locked phone polled every second is logged once, not at every poll.
        if (opening.state != ConnectionState::Connected &&
            session_.stateOf(id) != std::optional(opening.state))
            log_->write(QStringLiteral("the device %1: %2").arg(id, opening.detail));
        run(session_.onOpened(id, opening), stopping);
    }
    // After the served device: a phone still starting would keep it waiting.
    for (const QString& id : std::as_const(step.nameWanted))
        if (!stopping)
            run(session_.onName(id, source_->nameOf(id)), stopping);
}

void DeviceWork::begin(const std::atomic_bool& stopping) {
    run(session_.onStart(), stopping);
}

void DeviceWork::onDeviceEvent(const DeviceEvent& event, const std::atomic_bool& stopping) {
    run(session_.onEvent(event), stopping);
}

std::optional<DeviceOpening> DeviceWork::reconnect() {
    const QString id = session_.served();
    // All four must hold: a served id, a session still serving it, a source reporting the
    // connection broken, and the device still listed; otherwise nothing, and a departure is left
    // to its event.
    if (id.isEmpty() || !session_.isServing() || !source_->connectionBroken() ||
        !source_->isListed(id))
        return std::nullopt;
    log_->write(QStringLiteral("the connection to %1 broke; connecting again").arg(id));
    // Tiles read over the broken connection, so they stop before it is replaced.
    stopTiles();
    return source_->open(id);
}

void DeviceWork::arrive(const QString& id, const std::atomic_bool& stopping) {
    // Taken before copying so that makeThumbnails can tell whether a later close or arrival has
    // overtaken this one.
    const int arrival = ++arrival_;
    // A phone whose database has not changed since its last connection is not listed again.
    const ListingMemory memory(ThumbnailCache(thumbnails_, id).folder());
    const auto stamp = ListingMemory::stampOf(*source_);
    // Without a stamp (a source that gives none) nothing is recalled and the device is listed in
    // full.
    const auto known = stamp ? memory.recall(*stamp) : std::nullopt;
    ArrivalCopier::Arrival copied =
        ArrivalCopier(*source_, dataFolder_, *log_, stopping).arrive(known);
    if (copied.stopped || stopping)
        return;
    // The media service's connection broke with the phone still plugged in: once more.
    if (const auto again = reconnect()) {
        run(session_.onOpened(id, *again), stopping);
        if (again->state != ConnectionState::Connected)
            return;
        // The second copy is made without the recalled listing, so the device is listed again over
        // the new connection.
        copied = ArrivalCopier(*source_, dataFolder_, *log_, stopping).arrive();
        if (copied.stopped || stopping)
            return;
    }
    // A device that left while its files were copied is reported gone by the event that follows.
    if (!source_->isPresent())
        return;
    std::shared_ptr<ThumbnailRun> run;
    if (copied.cameraRoll)
        run = publishCameraRoll(id, std::move(*copied.cameraRoll), std::move(copied.albums),
                                std::move(copied.notes), &copied.codes);
    // A listing is remembered only when it was freshly made (nothing recalled), a stamp exists and
    // tiles were set up; failing to remember is only logged.
    if (run && stamp && !known && !memory.remember(*stamp, run->list()))
        log_->write(QStringLiteral("cannot keep the listing of %1").arg(id));
    // Sent even when no Camera Roll was published, with whatever codes the copier gathered.
    replies_->text(protocol::fileListText(copied.codes));
    if (!run || !tilesWanted_)
        return;
    // Tiles already in the cache are announced before any new ones are made.
    const QList<int> cached = run->takeCached();
    if (!cached.isEmpty())
        replies_->thumbnailsReady(rangesOf(cached));
    makeThumbnails(run, arrival, stopping);
}

std::shared_ptr<ThumbnailRun> DeviceWork::publishCameraRoll(const QString& id, CameraAssets assets,
                                                            QList<PhoneAlbum> albums,
                                                            QStringList notes, QStringList* codes) {
    ThumbnailCache cache(thumbnails_, id);
    // A folder that cannot be made is only logged; the list is still written, naming that folder.
    if (!cache.prepare())
        log_->write(QStringLiteral("cannot make the thumbnail folder %1").arg(cache.folder()));
    CameraRollList list;
    list.thumbnailFolder = cache.folder();
    list.assets = std::move(assets);
    list.albums = std::move(albums);
    list.notes = std::move(notes);
    // One thumbnail name per asset, in the assets' order, so an index means the same asset in both
    // lists.
    for (const CameraAsset& asset : list.assets)
        list.thumbnailNames << ThumbnailCache::nameFor(asset);
    const QString path = LocalCache(dataFolder_).filePath(localnames::kCameraRollList);
    // Written again at every arrival, as the copies of the device's files: not flushed.
    if (!AtomicFileWriter::write(path, list.toJson(), Placement::Replace, LocalCache::kFileMode,
                                 Durability::Unflushed)) {
        log_->write(QStringLiteral("cannot write the Camera Roll list %1").arg(path));
        return nullptr;
    }
    *codes << QLatin1String(localnames::kCodeCameraRollList);
    if (!tilesWanted_)
        return nullptr;  // nobody shows them: the phone's thumbnail folders are not even listed
    auto store = std::make_unique<DeviceMediaStore>(*source_);
    // The phone's thumbnails are indexed through the store before it is moved into the run, which
    // then owns it.
    PhoneThumbnails phone = PhoneThumbnails::index(*store, CameraRoll::folders(list.assets));
    auto run = std::make_shared<ThumbnailRun>(std::move(list), cache, std::move(phone),
                                              thumbnails_.tileSide, std::move(store));
    // Tile making yields to the requests waiting in requests_, so copies asked for by the
    // application are not held up behind tiles.
    run->giveWayTo(requests_);
    run->setTestDelay(thumbnails_.testDelay);
    // Kept weak: the run lives only while a batch or a posted job holds it, and stopTiles reaches
    // it only while it does.
    tiles_ = run;
    return run;
}

void DeviceWork::makeThumbnails(const std::shared_ptr<ThumbnailRun>& run, int arrival,
                                const std::atomic_bool& stopping) {
    while (!run->done()) {
        // The device left, or another arrived: these tiles are no one's any more.
        if (stopping || arrival != arrival_ || !source_->isPresent())
            return;
        const QList<int> made = run->makeNext(stopping);
        if (!made.isEmpty())
            replies_->thumbnailsReady(rangesOf(made));
        // With a poster, each batch is followed by a job queued behind the waiting work; the job
        // holds the run, and the cache is trimmed by the job that sees the run finished.
        if (later_ && !run->done()) {
            later_([run, arrival](DeviceWork& work, const std::atomic_bool& stop) {
                work.makeThumbnails(run, arrival, stop);
            });
            return;
        }
    }
    // Reached only when every tile has been made, not when a check above returned early.
    if (run->cache().trim() > 0)
        log_->write(QStringLiteral("thumbnail cache over its size: the oldest tiles removed"));
}

bool DeviceWork::servesPhoneOf(const ConnectorRequest& request) {
    if (request.phone.isEmpty())
        return true;  // an older sender: whichever phone is served
    // A phone whose cable has just been pulled is served no more, though the session has not
    // heard it leave yet.
    const QString served =
        session_.isServing() && source_->isPresent() ? session_.served() : QString();
    if (served == request.phone)
        return true;
    // Never another phone's file under this one's name: the phone it was meant for has left, or
    // another one is served now.
    const QString why = protocol::refusalText(request.phone, served);
    // The refusal is followed by "2" for the request, so the application closes it as for any
    // finished request.
    log_->write(QStringLiteral("request %1 refused: %2").arg(request.number).arg(why));
    replies_->refused(why, request.number);
    replies_->requestDone(request.number);
    return false;
}

void DeviceWork::stopTiles() {
    // The tiles' threads read over the connection about to go.
    if (const auto run = tiles_.lock())
        run->stop();
}

void DeviceWork::serve(const ConnectorRequest& request, const std::atomic_bool& stopping) {
    if (!servesPhoneOf(request))
        return;
    std::optional<DeviceOpening> again;
    if (request.command == ConnectorRequest::Command::RenderFile) {
        RenderedCopy(*source_, *replies_, *log_, stopping, nullptr, afterPlacing_).serve(request);
        // Rendering and previews are not tried again; reconnecting only readies the connection for
        // the next request.
        again = reconnect();  // for the requests that follow
    } else if (request.command == ConnectorRequest::Command::Preview) {
        PreviewRender(*source_, *replies_, *log_, stopping).serve(request);
        again = reconnect();
    } else {
        // A request that met a broken connection is served once more over a new one.
        Fetcher fetcher(*source_, *replies_, *log_, stopping, afterPlacing_);
        const bool done = fetcher.attempt(request);
        // A fetch is tried a second time only when the first failed and the new connection is
        // Connected; finish then runs once either way, so the request gets one "2".
        again = done ? std::nullopt : reconnect();
        if (again && again->state == ConnectionState::Connected)
            fetcher.attempt(request);
        fetcher.finish(request);
    }
    // What the phone's state then is follows the request's "2".
    if (again)
        run(session_.onOpened(session_.served(), *again), stopping);
}

void DeviceWork::control(const ControlRequest& request, const std::atomic_bool& stopping) {
    switch (request.command) {
        case Command::WatchStates:
            run(session_.onWatch(request.serial), stopping);
            break;
        case Command::ServeDevice:
            run(session_.onServe(request.serial), stopping);
            break;
        case Command::TryAgain:
            run(session_.onTryAgain(request.serial), stopping);
            break;
        case Command::PairAgain:
            // Only a phone that is not reached, and only its own record.
            if (request.serial.isEmpty() || session_.served() != request.serial ||
                session_.isServing())
                break;
            log_->write(
                source_->forgetPairing(request.serial)
                    ? QStringLiteral("removed the pairing record of %1").arg(request.serial)
                    : QStringLiteral("no pairing record of %1 to remove").arg(request.serial));
            // After the record is gone, or was never there, the phone is tried again as for
            // TryAgain.
            run(session_.onTryAgain(request.serial), stopping);
            break;
        default:
            break;
    }
}

}  // namespace lumidrop
