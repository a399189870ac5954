#pragma once

#include "devicelink/ConnectorReply.h"
#include "export/CopyJobHost.h"
#include "iPhonecomponent/OutputFile.h"
#include "iPhonecomponent/PhotoLocator.h"
#include "imports/ImportProgress.h"
#include "shell/LanguageText.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <cstdint>
#include <deque>
#include <future>
#include <optional>

class QTimer;

namespace lumidrop {

class ImportMemory;

// One photo that could not be copied, as the log names it.
struct CopyFailure {
    int position = 0;  // 1-based place in the job's selection
    QString photo;     // the device path (camera) or "image ID, tile N" (library)
    QString reason;
};

// The copy-out job: writes the selected photos into the save folder, one connector request at a
// time. It holds the job's state and rules and reports by signals; the window passes the user's
// commands, the connector's replies and the workers' ends in. Everything runs on the main thread.
//
// A photo travels one of two routes. Camera files: request 6 copies the device file straight to
// the folder. Library pictures: request 5 fetches the picture's bytes into "Pdbb.ant", and on the
// reply "2" GenerateOnePhoto renders it. The next request leaves only when both the reply "2"
// and the end of the previous request's worker have come, in either order (the rendezvous).
// Every request carries a number and its replies carry it back, so a late reply of an earlier
// request is never taken for the current one.
//
// A connector that stops answering in the middle of a photo (no reply for replySilenceLimit), or
// that ends, can copy nothing more: the photo in flight fails and the job ends there, with its
// report. A silent connector is ended, so it can never serve a request of an earlier job later.
//
// After each "2" the job checks the photo's file is really there; a photo that fails is logged
// and counted and the job goes on. The status line and the report say how many failed.
//
// A job started with the import's options (CopyOptions::import) names and places each copy by the
// output plan, takes the connector's check of each copy (a copy read back different from what
// came from the phone, or a copy whose check never came, fails), remembers every verified copy in
// the memory, and shows the whole job on the bar and the status line.
//
// A library photo's bytes are taken from "Pdbb.ant" on its reply, before the next fetch can
// replace them; rendering and the flushed write then run on a few writer threads while the next
// photo is fetched. The job's end waits for them, so the summary counts every photo.
class CopyJob : public QObject {
    Q_OBJECT
public:
    static constexpr QStringView kStopQuestion = u"Stop copy file?";
    static constexpr int kWriterThreads = 4;
    static constexpr int kMaxPendingWrites = 8;  // beyond this the job waits for the oldest
    static constexpr std::chrono::milliseconds kDefaultReplySilenceLimit{15000};

    CopyJob(CopyJobHost& host, CopyDialogs& dialogs, const LanguageTable* texts = nullptr,
            QObject* parent = nullptr);
    ~CopyJob() override;

    // How long the connector may stay silent while a photo is in flight.
    void setReplySilenceLimit(std::chrono::milliseconds limit) { FReplySilenceLimit = limit; }
    // The save folder (FSavePath): read at every step, so a folder chosen during a job takes the
    // remaining photos.
    void setSavePath(const QString& folder) { FSavePath = folder; }
    const QString& savePath() const { return FSavePath; }
    // Where verified copies of jobs with the import's options are remembered; none: nowhere.
    void setMemory(ImportMemory* memory) { FMemory = memory; }

    // The user's commands. CopyOutPhotoClick: the menus' "Copy" and ButtonCopy while idle: the
    // picker, the refusals, then the job. StopCopyPhotoClick: the menus' "Stop". ButtonCopyClick:
    // Stop while a job runs, else Copy, each only while its menu item is enabled.
    void CopyOutPhotoClick();
    void StopCopyPhotoClick();
    void ButtonCopyClick();
    // Starts a job on these photos into the save folder (no dialogs); false when none are given
    // or a job runs.
    bool start(const CopyStart& start);

    // The connector's replies, in the order they came: progress and "2" (request 0 is the one in
    // flight, as connectors that do not number replies send them).
    void onReply(const ConnectorReply& reply);
    void CopyCompletion(std::uint64_t request = 0);
    void ProgressTotal(qint64 total, std::uint64_t request = 0);
    void ProgressPosition(qint64 position, std::uint64_t request = 0);
    // "3": clears the progress; a running job ends without a report.
    void ConnectionLost();
    // The connector ended (crashed or killed): no reply can come any more; a running job ends
    // with the photo in flight failed, and its report.
    void ConnectorEnded();
    // The window closes: a running job ends here without a report; its outcome goes to the log.
    // The photo in flight is either placed whole by the connector or not at all.
    void abandon();

    // The end of the worker that carried request `requestId`. Ends of workers of earlier requests
    // or jobs change nothing.
    void WorkerEnded(std::uint64_t requestId, bool delivered = true);

    // Writing false also clears the status panel's progress.
    void setShowCopySizeProgress(bool show);
    bool ShowCopySizeProgress() const { return FShowCopySizeProgress; }

    bool copying() const { return Copying; }
    bool forceterminate() const { return FForceterminate; }
    int copiedPhotoCount() const { return FCopiedPhotoCount; }
    int threadAndMessageCounter() const { return ThreadAndMessageCounter; }
    // The controls as they stand.
    CopyControls controls() const;
    // The failures of the running or the last job, and how the last job ended.
    const QList<CopyFailure>& failures() const { return FFailures; }
    const CopySummary& lastSummary() const { return FLastSummary; }

    // Removes the writers' temporaries that a job of an ended process (or of a connector that was
    // ended) left in an output folder.
    static int removeLeftovers(const QString& folder);

Q_SIGNALS:
    // SetStatusText.
    void statusText(const QString& text);
    // The status panel's progress bar.
    void progressMax(qint64 max);
    void progressPosition(qint64 position);
    void progressCleared();
    // ButtonCopy and both menus' Copy and Stop items.
    void controlsChanged(const CopyControls& controls);
    // The user chose a folder that can take photos: the new save folder.
    void savePathChanged(const QString& folder);
    // The job has ended (not after a lost connection or a close): the report is due.
    void finished(const CopySummary& summary);
    // One line for the error log.
    void logEntry(const QString& entry);

private:
    struct Item {
        int position = 0;  // 1-based, among the photos (a Live Photo's video shares its photo's)
        PhotoItem photo;
        bool companion = false;  // a Live Photo's video, copied right after its photo
        QString relative;        // the output plan's place below the folder; empty: today's name
        QString memoryKey;       // how the memory knows the photo
    };
    // Where a copy went, as the memory and the totals take it.
    struct Placed {
        QString path;
        qint64 size = 0;
        QByteArray digest;
        bool found = false;  // identical content was already there
    };
    struct InFlight {
        std::uint64_t id = 0;
        Item item;
        QString target;          // camera route: the file the connector writes
        PhotoLocation location;  // library route: what was fetched
        bool workerEnded = false;
        bool replied = false;
        qint64 total = -1;  // last progress total and position of this request
        qint64 position = -1;
        bool rendered = false;                     // request 7: no check of the bytes comes
        std::optional<protocol::CopyCheck> check;  // the connector's last check of the copy
    };

    QString text(TextId id) const;
    void setStatus(const QString& text);
    void CopyOnePhoto();
    std::optional<CopyRequest> prepare(const Item& item, InFlight& flight, QString* error);
    void TryNextPhoto();
    void endOfPhoto();
    void checkCameraPhoto();
    void GenerateOnePhoto();
    // Records the results of finished writes in the order they were started; all of them
    // (waiting) when `all`.
    void collectWrites(bool all);
    void endJob(bool terminated, const QString& reason = {});
    // The photo in flight can get no reply any more: it fails and the job ends with its report.
    void endWithoutReply(const QString& reason);
    void onReplySilence();
    bool isCurrent(std::uint64_t request) const;
    void recordFailure(const QString& operation, const Item& item, const QString& reason);
    void applyControls();
    QString describe(const Item& item) const;
    // Photos reached so far (a Live Photo and its video count once).
    int photosReached() const;
    bool nextIsCompanion() const;
    QString copyingText(int position) const;
    bool importing() const { return FOptions.import.has_value(); }
    // The output plan's places of the job's photos and their videos.
    void planPlaces();
    // The file a camera file is written to, and the request that writes it.
    QString targetOf(const Item& item, const std::optional<protocol::RenderParameter>& render);
    // Why the copy in flight does not count; empty when it does. Records what it was.
    QString verify(const InFlight& flight);
    Placed placedOf(const InFlight& flight) const;
    // A photo is whole in the folder: counted, and remembered.
    void photoCopied(const Item& item, const Placed& placed);
    ImportProgress::Ms elapsed() const { return ImportProgress::Ms(FClock.elapsed()); }
    // The status line and the bar of a job with the import's options.
    void showProgress(int position);
    void endProgressPhoto();

    CopyJobHost& host_;
    CopyDialogs& dialogs_;
    const LanguageTable* texts_;
    QString FSavePath;
    std::chrono::milliseconds FReplySilenceLimit = kDefaultReplySilenceLimit;
    QTimer* FSilence = nullptr;

    // Job state.
    bool Copying = false;
    bool FForceterminate = false;
    int FCopiedPhotoCount = 0;  // selection entries taken so far (requested or failed)
    int ThreadAndMessageCounter = 0;
    bool FShowCopySizeProgress = false;
    QString FLastStatus;

    // What the running job started from.
    QList<Item> FItems;
    int FPhotoCount = 0;
    QStringList FICloudOnly;
    bool FMainCopied = false;  // the photo before a Live Photo's video was copied  // photos whose
                               // original is only in iCloud: not copied, not failed
    CopyOptions FOptions;

    std::optional<InFlight> FInFlight;
    std::uint64_t FLastRequestId = 0;
    int FCopied = 0;
    QList<CopyFailure> FFailures;
    CopySummary FLastSummary;

    struct PendingWrite {
        Item item;
        std::future<OutputFile> result;
    };
    std::deque<PendingWrite> FPendingWrites;

    // The import's way.
    ImportMemory* FMemory = nullptr;
    QString FDeviceId;
    std::optional<ImportProgress> FProgress;
    bool FPhotoOpen = false;  // the progress has a photo started and not ended
    QElapsedTimer FClock;
    ImportTotals FTotals;
    std::optional<Placed> FMainPlaced;  // a Live Photo's copy, until its video is there too
    QThreadPool FWriters;               // last: destroyed first, so no write outlives the job
};

}  // namespace lumidrop
