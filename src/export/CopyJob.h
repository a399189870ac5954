#pragma once

#include "export/CopyJobHost.h"
#include "iPhonecomponent/OutputFile.h"
#include "iPhonecomponent/PhotoLocator.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <cstdint>
#include <deque>
#include <future>
#include <optional>

namespace lumidrop {

// One photo that could not be copied, as the log names it.
struct CopyFailure {
    int position = 0;  // 1-based place in the job's selection
    QString photo;     // the device path (camera) or "image ID, tile N" (library)
    QString reason;
};

// The copy-out job: writes the selected photos into the save folder, one connector request at a
// time. It holds the job's state and rules; the window reaches the user and the connector
// through CopyJobHost and passes the user's commands, the connector's replies and the workers'
// ends in. Everything runs on the main thread.
//
// A photo travels one of two routes. Camera route: request 6 copies the device file straight to
// the folder. Library route: request 5 fetches the picture's bytes into "Pdbb.ant", and on the
// reply "2" GenerateOnePhoto renders it. The next request leaves only when both the reply "2"
// and the end of the previous request's worker have come, in either order (the rendezvous).
//
// After each "2" the job checks the photo's file is really there; a photo that fails is logged
// and counted and the job goes on. The status line and the report say how many failed.
//
// A library photo's bytes are taken from "Pdbb.ant" on its reply, before the next fetch can
// replace them; rendering and the flushed write then run on a few writer threads while the next
// photo is fetched (each flush to disk costs milliseconds, and flushes made together share the
// disk's work). The job's end waits for them, so the summary counts every photo.
class CopyJob {
public:
    static constexpr QStringView kStopQuestion = u"Stop copy file?";
    static constexpr int kWriterThreads = 4;
    static constexpr int kMaxPendingWrites = 8;  // beyond this the job waits for the oldest

    explicit CopyJob(CopyJobHost& host);
    ~CopyJob();
    CopyJob(const CopyJob&) = delete;
    CopyJob& operator=(const CopyJob&) = delete;

    // The user's commands. CopyOutPhotoClick: the menus' "Copy" and ButtonCopy while idle.
    // StopCopyPhotoClick: the menus' "Stop". ButtonCopyClick: Stop while a job runs, else Copy,
    // each only while its menu item is enabled.
    void CopyOutPhotoClick();
    void StopCopyPhotoClick();
    void ButtonCopyClick();

    // The connector's replies, passed in by the window's reply handler in the order they came.
    // "2": end of the photo in flight; ignored while the device is not connected, outside a job
    // and when no request waits for it.
    void CopyCompletion();
    // "3": clears the progress; a running job ends without a report.
    void ConnectionLost();
    // Progress kinds 1 (total) and 2 (amount done): drive the status bar while
    // ShowCopySizeProgress is set; the job also keeps them to check the photo in flight.
    void ProgressTotal(qint64 total);
    void ProgressPosition(qint64 position);

    // The end of the worker that carried request `requestId` (see CopyJobHost::sendRequest).
    // Ends of workers of earlier requests or jobs change nothing.
    void WorkerEnded(std::uint64_t requestId, bool delivered = true);

    // Writing false also clears the status panel's progress (without repainting it).
    void setShowCopySizeProgress(bool show);
    bool ShowCopySizeProgress() const { return FShowCopySizeProgress; }

    bool copying() const { return Copying; }
    bool forceterminate() const { return FForceterminate; }
    int copiedPhotoCount() const { return FCopiedPhotoCount; }
    int threadAndMessageCounter() const { return ThreadAndMessageCounter; }
    // The controls as they stand; the window applies them at creation.
    CopyControls controls() const;
    // The failures of the running or the last job, and how the last job ended.
    const QList<CopyFailure>& failures() const { return FFailures; }
    const CopySummary& lastSummary() const { return FLastSummary; }

private:
    struct Item {
        int position = 0;  // 1-based
        QString entry;     // the selection entry as it was
        std::optional<int> gridIndex;
        std::optional<CopyTile> tile;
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
    };

    void startJob(const CopyStart& start);
    void CopyOnePhoto();
    std::optional<CopyRequest> prepare(const Item& item, InFlight& flight, QString* error);
    void TryNextPhoto();
    void endOfPhoto();
    void checkCameraPhoto();
    void GenerateOnePhoto();
    // Records the results of finished writes in the order they were started; all of them
    // (waiting) when `all`.
    void collectWrites(bool all);
    void endJob(bool terminated);
    void recordFailure(const QString& operation, const Item& item, const QString& reason);
    void applyControls();
    QString describe(const Item& item) const;
    QString copyingText(int position) const;

    CopyJobHost& host_;

    // Job state.
    bool Copying = false;
    bool FForceterminate = false;
    int FCopiedPhotoCount = 0;  // selection entries taken so far (requested or failed)
    int ThreadAndMessageCounter = 0;
    bool FShowCopySizeProgress = false;

    // What the running job started from.
    QList<Item> FItems;
    bool FCameraRoute = false;
    int FResolution = 1;
    int FFileFormat = 2;
    QString FDataFolder;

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
    QThreadPool FWriters;  // last: destroyed first, so no write outlives the job
};

}  // namespace lumidrop
