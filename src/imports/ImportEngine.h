#pragma once

#include "devicelink/OutputChoice.h"
#include "devicelink/PhotoItem.h"
#include "devicelink/RequestGateway.h"
#include "iPhonecomponent/OutputFile.h"
#include "iPhonecomponent/PhotoLocator.h"
#include "imports/ImportOptions.h"
#include "imports/ImportProgress.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <deque>
#include <functional>
#include <optional>

namespace lumidrop {

class ImportMemory;

// What one import is asked to do.
struct ImportJob {
    PhotoItems items;  // the photos, taken as they are now, in the order to copy them
    OutputChoice choice;
    ImportOptions options;  // names and folders (its HEIC choice is the output choice's)
    QString folder;         // where the copies go
    // The device as the memory of copies knows it (serial number, or the device folder's path);
    // empty: nothing is remembered.
    QString memoryDevice;
    // The phone every request is for, as the connector names it; the job ends when it leaves.
    QString phone;
    // Where a library picture's bytes arrive ("Pdbb.ant"), ending in "/".
    QString dataFolder;
};

// One photo that could not be copied.
struct ImportFailure {
    int position = 0;  // 1-based place among the job's photos
    QString photo;     // the device path, or "image ID, tile N" for a library picture
    QString reason;
};

// How one photo of the job ended, as it ends.
struct PhotoOutcome {
    enum class Kind {
        Copied,        // a new file (or, for an export, a new picture) is in the folder
        AlreadyThere,  // a file of identical content already had its name
        Failed,
        ICloudOnly,  // not on the phone: only iCloud holds the original
    };
    Kind kind = Kind::Copied;
    int position = 0;
    PhotoItem photo;
    QString path;  // where it went (the photo's file, not its video)
    QString reason;
    // Failed because the job ended at once (the phone left, the connector ended): the job's end
    // says why, for all of them.
    bool cutShort = false;
};

// How a job ended.
struct ImportSummary {
    enum class End {
        Finished,        // every photo was reached
        Stopped,         // the user stopped it: the photos in flight were completed
        PhoneGone,       // the phone it started on left (or another is served): ended at once
        ConnectorEnded,  // the connector ended or stopped answering: ended at once
        FolderUnusable,  // the folder was removed or cannot be written: ended at the first failure
    };
    End end = End::Finished;
    QString reason;  // why it ended early, in a few words
    int photos = 0;  // in the selection
    int reached = 0;
    ImportTotals totals;
    QString folder;
    QList<ImportFailure> failures;
    QStringList iCloudOnly;  // the photos left on iCloud
    int exports = 0;         // pictures written at a reduced size or as BMP (never remembered)
    // Photos copied as they are because the chosen size or format does not apply to them
    // (videos, the oldest phones' camera files).
    int asIs = 0;

    bool endedEarly() const { return end != End::Finished; }
    // Photos of the selection that are not in the folder (failed, or never reached).
    int notCopied() const {
        return photos - totals.copied - totals.alreadyThere - totals.iCloudOnly;
    }
};

// The import: takes a selection of photos, plans their names and folders, asks the connector for
// each photo of the phone the job started on, checks each copy the connector reports, remembers
// the photos copied whole, and reports progress, rate, time left and totals by signals. The window
// and the command line drive the same engine, so the same device and choices give the same files.
// It never waits: it works from the replies, and renders library pictures on a thread pool.
//
// Copies at full size as on the phone (or a HEIC's full-size JPEG, when chosen) are imports: the
// memory keeps them. Smaller sizes and BMP pictures are exports and are never remembered. A Live
// Photo is copied whole, its video beside its photo under the same stem, and counts only with both.
//
// When the phone leaves (or the connector ends), the job ends at once: what was in flight counts
// as not copied and nothing more is asked. So does a failure whose cause is the folder (removed,
// or made read-only): one reason for the job, not one failure per photo; a folder removed is never
// made again.
class ImportEngine : public QObject {
    Q_OBJECT
public:
    // Requests kept in flight, so the connector has the next one as soon as it is done with one.
    static constexpr int kDefaultInFlight = 2;
    // Library pictures fetched and not yet written, at most; the next fetch waits for the writes.
    static constexpr int kMaxPendingWrites = 8;
    static constexpr int kWriterThreads = 4;

    // Where a library picture of the Photo Database lies, for the locator's mode.
    using Locator = std::function<LocateResult(qint64 imageId, int mode)>;

    explicit ImportEngine(RequestGateway& gateway, const LanguageTable* texts = nullptr,
                          QObject* parent = nullptr);
    ~ImportEngine() override;

    void setMemory(ImportMemory* memory) { memory_ = memory; }
    void setLocator(Locator locator) { locator_ = std::move(locator); }
    void setMaxInFlight(int requests) { maxInFlight_ = std::max(requests, 1); }

    // Starts a job; false when one runs or nothing is given. The first requests leave at once;
    // the job's end comes from the event loop, once this has returned.
    bool start(const ImportJob& job);
    bool isRunning() const { return running_; }
    // The user stops: no further photo is asked for; the job ends once those in flight are done.
    void stop();
    bool isStopping() const { return stopping_; }
    // The phone left, or the connector ended: the job ends at once.
    void phoneLost(const QString& reason);
    void connectorLost(const QString& reason);
    // The program closes: the job ends here, without finished(); its outcome goes to the log.
    void abandon();

    const ImportProgress* progress() const { return progress_ ? &*progress_ : nullptr; }
    const ImportJob& job() const { return job_; }
    int photosReached() const { return reached_; }
    // The 1-based place of the first photo not ended yet (the one the status line names).
    int photoInProgress() const;

Q_SIGNALS:
    // The progress moved (progress() has the figures).
    void progressChanged();
    void photoEnded(const PhotoOutcome& outcome);
    // One line for the error log.
    void logEntry(const QString& entry);
    // The job has ended (not after abandon()).
    void finished(const ImportSummary& summary);

private:
    enum class Route { CopyFile, Render, Library };
    struct Task {
        int index = 0;  // in tasks_
        int photo = 0;  // index into photos_
        // A video copied beside a photo's file: the task of that file (anchor), whose place it
        // waits for.
        bool companion = false;
        int anchor = -1;
        QString devicePath;
        QString relative;  // the planned place below the folder
        QString memoryKey;
        Route route = Route::CopyFile;
        OutputFormat written = OutputFormat::AsOnPhone;
        int maxSide = 0;
    };
    struct Photo {
        PhotoItem item;
        int position = 0;
        bool ended = false;
        bool failed = false;
        qint64 bytes = 0;  // of its request in flight, for the bar
        // Its first file placed, until every file of the photo is there (a Live Photo's video,
        // the edited version beside the original).
        std::optional<PhotoOutcome> pending;
        int filesLeft = 0;
        bool wroteNew = false;
        QHash<int, QString> placed;  // where each of its tasks' files went
    };
    struct Flight {
        RequestHandle* handle = nullptr;
        int task = 0;
        std::optional<protocol::CopyCheck> check;
        qint64 total = -1;
        qint64 position = -1;
        PhotoLocation location;
    };

    QString describe(const PhotoItem& photo) const;
    Flight* flightOf(const RequestHandle* handle);
    // A photo file's task and the name it takes: its photo's in the plan (plan) or, for an edit,
    // that name with the edit's extension and editSuffix (null for the original's own file).
    struct PlannedFile {
        int task = 0;
        int plan = 0;
        QString editSuffix;
    };
    void planTasks();
    // The tasks of one photo: its original or its edited version or both, each with its video.
    void addPhotoTasks(int photo, const QString& memoryKey, int planIndex,
                       QList<PlannedFile>& planned);
    void addTask(Task task);
    void pump();
    bool canSubmit(const Task& task) const;
    // The request for a task; nothing (with the reason) when none can be made.
    std::optional<protocol::Request> requestFor(const Task& task, Flight& flight, QString* error);
    QString targetOf(const Task& task) const;
    // Why no photo can be written now: the job's folder (or the task's folder in it) was removed
    // or cannot be written. Nothing when the folders are fine.
    std::optional<QString> folderProblem(const Task& task) const;
    void onEnded(RequestHandle* handle, const RequestOutcome& outcome);
    void onFileServed(const Task& task, const Flight& flight);
    void onLibraryServed(const Task& task, const Flight& flight);
    void writeLibraryPicture(int taskIndex, const PhotoLocation& location, QByteArray bytes);
    // A file of a photo is in the folder: counted, remembered, and the photo ended when whole.
    void filePlaced(const Task& task, const QString& path, qint64 size, const QByteArray& digest,
                    bool found);
    // A photo that fails is logged under the operation that failed: fetching and copying
    // ("CopyOnePhoto:") or rendering a library picture ("GenerateOnePhoto:").
    void taskFailed(const Task& task, const QString& reason,
                    QLatin1StringView operation = QLatin1StringView("CopyOnePhoto:"));
    void renderFailed(const Task& task, const QString& reason) {
        taskFailed(task, reason, QLatin1StringView("GenerateOnePhoto:"));
    }
    void endPhoto(int photo, PhotoOutcome outcome,
                  QLatin1StringView operation = QLatin1StringView("CopyOnePhoto:"));
    void showProgress();
    void endJob(ImportSummary::End end, const QString& reason);
    void endNowBecause(ImportSummary::End end, const QString& reason);
    void finishIfIdle();
    // The writers' temporaries in the job's folders whose writers have ended, now, and those of
    // writers still ending once they have.
    void removeTemporaries();
    ImportProgress::Ms elapsed() const { return ImportProgress::Ms(clock_.elapsed()); }

    RequestGateway& gateway_;
    const LanguageTable* texts_;
    ImportMemory* memory_ = nullptr;
    Locator locator_;
    int maxInFlight_ = kDefaultInFlight;

    ImportJob job_;
    bool running_ = false;
    bool stopping_ = false;
    std::optional<ImportSummary::End> ending_;  // set when the job ends early, before its end
    bool cuttingShort_ = false;  // photos failing now fail because the job ends at once
    bool starting_ = false;
    QString endReason_;
    QList<Photo> photos_;
    QList<Task> tasks_;
    std::deque<int> queue_;  // tasks not asked for yet, in order
    QList<Flight> flights_;
    int pendingWrites_ = 0;
    int reached_ = 0;
    int ended_ = 0;
    qint64 endedBytes_ = 0;
    ImportSummary summary_;
    std::optional<ImportProgress> progress_;
    QElapsedTimer clock_;
    QThreadPool writers_;  // last: destroyed first, so no write outlives the engine
};

}  // namespace lumidrop
