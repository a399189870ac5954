/*
 * CopyJob carries a copy from the window's commands to the final report. CopyOutPhotoClick asks
 * for a folder and checks it, the phone and the selection; start() then hands an ImportJob built
 * from the host's CopyStart to its ImportEngine. The engine's progress, log and finished signals
 * come back through showProgress and onFinished, which turn them into status lines, bar positions
 * and control states for the window. ConnectionLost, ConnectorEnded and abandon pass the end of
 * the phone or connector on to the engine, and copySummaryOf turns an ImportSummary into the texts
 * the user reads.
 */
#include "export/CopyJob.h"

#include "export/OutputNames.h"
#include "platform/AtomicFileWriter.h"
#include "shell/TextIds.h"

namespace lumidrop {

namespace {

// Without a language table each text falls back to its id's default wording.
QString languageText(const LanguageTable* texts, TextId id) {
    return texts ? texts->GetLangText(id) : id.def.toString();
}

// English only: 1 gives "1 photo", 3 gives "3 photos".
QString photos(int count) {
    return count == 1 ? QStringLiteral("1 photo") : QStringLiteral("%1 photos").arg(count);
}

}  // namespace

CopySummary copySummaryOf(const ImportSummary& s, const LanguageTable* texts) {
    CopySummary summary;
    summary.terminated = s.endedEarly();
    summary.total = s.photos;
    summary.attempted = s.reached;
    // Photos counted as already there are added to those copied: 7 copied and 3 already there give
    // 10.
    summary.copied = s.totals.copied + s.totals.alreadyThere;
    summary.failed = s.totals.failed;
    summary.folder = s.folder;
    summary.iCloudOnly = s.totals.iCloudOnly;
    summary.totals = s.totals;
    summary.statusText =
        languageText(texts, summary.terminated ? kTextCopyTerminated : kTextCopyFinished);
    QStringList report;
    // A job that ended early says why, how far it came and where the copies are, so the user
    // knows what to copy again.
    switch (s.end) {
        case ImportSummary::End::Finished:
            break;
        case ImportSummary::End::Stopped:
            // E.g. 4 of 10 copied reads "Copy stopped: 4 of 10 photos copied to" followed by the
            // folder.
            report << QStringLiteral("Copy stopped: %1 of %2 copied to %3.")
                          .arg(summary.copied)
                          .arg(photos(s.photos), s.folder);
            break;
        case ImportSummary::End::PhoneGone:
        case ImportSummary::End::ConnectorEnded:
            // The cause in detail is in the log.
            report << QStringLiteral("Copy stopped, %1: %2 of %3 copied to %4; %5 not copied.")
                          .arg(s.end == ImportSummary::End::PhoneGone
                                   ? QStringLiteral("the iPhone was disconnected")
                                   : QStringLiteral("the connection to the iPhone ended"))
                          .arg(summary.copied)
                          .arg(photos(s.photos), s.folder)
                          .arg(s.notCopied());
            break;
        case ImportSummary::End::FolderUnusable:
            report << QStringLiteral("Copy stopped, %1: %2 of %3 copied; %4 not copied.")
                          .arg(s.reason)
                          .arg(summary.copied)
                          .arg(photos(s.photos))
                          .arg(s.notCopied());
            break;
    }
    // Failures are named only when the job finished or the user stopped it; after a lost phone,
    // connector or folder the report gives the not-copied count instead.
    const int failedOnTheirOwn =
        s.end == ImportSummary::End::Finished || s.end == ImportSummary::End::Stopped
            ? summary.failed
            : 0;
    if (failedOnTheirOwn > 0) {
        // Short enough for the status line's 46 characters with numbers of four digits.
        summary.statusText += QStringLiteral(", %1 of %2 failed; see log")
                                  .arg(failedOnTheirOwn)
                                  .arg(summary.attempted);
        report << QStringLiteral("%1 of %2 photos could not be copied; see the log.")
                      .arg(failedOnTheirOwn)
                      .arg(summary.attempted);
    }
    if (summary.iCloudOnly > 0) {
        // Not failures: the phone keeps only a small copy, the original is in iCloud.
        const QString iCloud =
            summary.iCloudOnly == 1
                ? QStringLiteral("1 photo is only in iCloud")
                : QStringLiteral("%1 photos are only in iCloud").arg(summary.iCloudOnly);
        // The totals above the report's detail count them already.
        if (failedOnTheirOwn == 0)
            summary.statusText += QStringLiteral("; ") + iCloud;
    }
    // Photos written unchanged despite the choice get their own sentence: 2 gives "2 photos copied
    // as they are on the iPhone...".
    if (s.asIs > 0)
        report << QStringLiteral(
                      "%1 copied as %2 on the iPhone: the chosen size and format apply "
                      "to photos of today's iPhones only.")
                      .arg(photos(s.asIs),
                           s.asIs == 1 ? QStringLiteral("it is") : QStringLiteral("they are"));
    // The sentences are joined by single spaces into one line; it stays empty when the job
    // finished with no failure and no unchanged photo.
    summary.reportText = report.join(QLatin1Char(' '));
    summary.totalsText = ImportProgress::reportText(s.totals, texts);
    return summary;
}

CopyJob::CopyJob(CopyJobHost& host, CopyDialogs& dialogs, RequestGateway& gateway,
                 const LanguageTable* texts, QObject* parent)
    : QObject(parent), host_(host), dialogs_(dialogs), texts_(texts), engine_(gateway, texts) {
    connect(&engine_, &ImportEngine::progressChanged, this, &CopyJob::showProgress);
    connect(&engine_, &ImportEngine::logEntry, this, &CopyJob::logEntry);
    connect(&engine_, &ImportEngine::finished, this, &CopyJob::onFinished);
}

CopyJob::~CopyJob() = default;

QString CopyJob::text(TextId id) const {
    return languageText(texts_, id);
}

// FLastStatus keeps the last line sent, so showProgress emits only lines that differ.
void CopyJob::setStatus(const QString& status) {
    FLastStatus = status;
    Q_EMIT statusText(status);
}

CopyControls CopyJob::controls() const {
    const bool running = copying();
    // One button serves both: its caption is Stop while copying and Copy otherwise, with only the
    // matching action enabled.
    return {text(running ? kTextStop : kTextCopy), !running, running};
}

void CopyJob::applyControls() {
    Q_EMIT controlsChanged(controls());
}

void CopyJob::setShowCopySizeProgress(bool show) {
    FShowCopySizeProgress = show;
    // Hiding the size progress also clears it; showing it emits nothing until progress comes.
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
    // The folder is kept and announced even when the copy then does not start for a lost phone or
    // an empty selection.
    FSavePath = *chosen;
    Q_EMIT savePathChanged(FSavePath);
    if (!host_.deviceConnected()) {
        dialogs_.message(text(kTextConnectionLostBox));
        return;
    }
    // A click during a copy only stores the new folder for the next one.
    if (copying())
        return;
    const CopyStart start = host_.copyStart();
    if (start.items.isEmpty()) {
        dialogs_.message(text(kTextNoPhotoSelected));
        return;
    }
    this->start(start);
}

void CopyJob::StopCopyPhotoClick() {
    if (!copying() || !host_.deviceConnected())
        return;
    // The question is modal; the job may have ended while it was open.
    if (!dialogs_.askStopCopy() || !copying())
        return;
    engine_.stop();
}

void CopyJob::ButtonCopyClick() {
    // The controls are read before acting, so a click on a disabled action does nothing.
    const CopyControls now = controls();
    if (copying()) {
        if (now.stopEnabled)
            StopCopyPhotoClick();
    } else if (now.copyEnabled) {
        CopyOutPhotoClick();
    }
}

bool CopyJob::start(const CopyStart& start) {
    if (copying() || start.items.isEmpty())
        return false;
    ImportJob job;
    job.items = start.items;
    job.choice = start.choice;
    job.options = start.options;
    job.folder = FSavePath;
    job.memoryDevice = start.deviceId;
    job.phone = start.phone;
    job.dataFolder = start.dataFolder;
    // The first item's kind picks the wording of the progress line for the whole job.
    cameraFiles_ = start.items.front().kind == PhotoItem::Kind::CameraFile;
    FLastStatus.clear();
    setShowCopySizeProgress(true);
    // Controls first: the window stops loading the grid before the first request leaves.
    if (!engine_.start(job))
        return false;
    applyControls();
    // The bar's maximum is sent once per start; onFinished resets it to 0.
    if (const ImportProgress* progress = engine_.progress())
        Q_EMIT progressMax(progress->barMaximum());
    showProgress();
    return true;
}

// Builds the plain line: item 5 of 40 camera files gives the copying text, 5, the of text, 40 and
// the files-with-dot text, joined by spaces.
QString CopyJob::copyingText(int position) const {
    return text(kTextCopying) + QLatin1Char(' ') + QString::number(position) + QLatin1Char(' ') +
           text(kTextOf) + QLatin1Char(' ') +
           QString::number(engine_.progress() ? engine_.progress()->totalPhotos() : 0) +
           QLatin1Char(' ') + text(cameraFiles_ ? kTextFilesDot : kTextFiles);
}

void CopyJob::showProgress() {
    const ImportProgress* progress = engine_.progress();
    if (!progress || !copying())
        return;
    // Until a few seconds of rate are known the line reads as it always has.
    const QString line = progress->bytesPerSecond() || progress->timeLeft()
                             ? progress->statusText()
                             : copyingText(engine_.photoInProgress());
    if (line != FLastStatus)
        setStatus(line);
    Q_EMIT progressPosition(progress->barPosition());
}

// ---- The end -------------------------------------------------------------------------------

void CopyJob::ConnectionLost() {
    // Unlike ConnectorEnded, a lost phone hides the size progress before the engine is told.
    setShowCopySizeProgress(false);
    engine_.phoneLost(QStringLiteral("the iPhone was disconnected"));
}

void CopyJob::ConnectorEnded() {
    engine_.connectorLost(QStringLiteral("the connector has ended"));
}

// Gives up the job without a summary being built here: the size progress is hidden and the
// controls are emitted again.
void CopyJob::abandon() {
    if (!copying())
        return;
    engine_.abandon();
    setShowCopySizeProgress(false);
    applyControls();
}

void CopyJob::onFinished(const ImportSummary& summary) {
    FLastSummary = summary;
    FLastCopySummary = copySummaryOf(summary, texts_);
    const CopySummary& copy = FLastCopySummary;
    // A maximum of 0 resets the progress bar before the final status is shown.
    Q_EMIT progressMax(0);
    setStatus(copy.statusText);
    setShowCopySizeProgress(false);
    applyControls();
    if (!summary.failures.isEmpty()) {
        // One entry naming every failed photo: entries of the same second replace each other.
        QStringList names;
        for (const CopyFailure& f : summary.failures)
            names.append(
                QStringLiteral("photo %1 (%2): %3").arg(f.position).arg(f.photo, f.reason));
        Q_EMIT logEntry(QStringLiteral("CopyOutPhoto:%1 of %2 photos could not be copied: %3")
                            .arg(summary.failures.size())
                            .arg(summary.reached)
                            .arg(names.join(QStringLiteral("; "))));
    }
    // The job is idle before the report shows.
    Q_EMIT finished(copy);
}

}  // namespace lumidrop
