#pragma once

#include "export/CopyJobHost.h"
#include "imports/ImportEngine.h"
#include "shell/LanguageText.h"

#include <QList>
#include <QObject>
#include <QString>

namespace lumidrop {

class ImportMemory;

// One photo that could not be copied, as the log names it.
using CopyFailure = ImportFailure;

// The window's copy-out job: the folder picker and the refusals before a job, the Copy and Stop
// controls, the status line and the bar during it, and the report's texts after it. The copying
// itself is the import engine's, shared with the command line; this class only drives it for the
// window and reports by signals. Everything runs on the window's thread and nothing here waits.
class CopyJob : public QObject {
    Q_OBJECT
public:
    static constexpr QStringView kStopQuestion = u"Stop copy file?";

    CopyJob(CopyJobHost& host, CopyDialogs& dialogs, RequestGateway& gateway,
            const LanguageTable* texts = nullptr, QObject* parent = nullptr);
    ~CopyJob() override;

    // The save folder (FSavePath): a folder chosen during a job is kept for the next.
    void setSavePath(const QString& folder) { FSavePath = folder; }
    const QString& savePath() const { return FSavePath; }
    // Where verified copies are remembered; none: nowhere.
    void setMemory(ImportMemory* memory) { engine_.setMemory(memory); }
    // Where the Photo Database's library pictures lie.
    void setLocator(ImportEngine::Locator locator) { engine_.setLocator(std::move(locator)); }
    ImportEngine& engine() { return engine_; }

    // The user's commands. CopyOutPhotoClick: the menus' "Copy" and ButtonCopy while idle: the
    // picker, the refusals, then the job. StopCopyPhotoClick: the menus' "Stop". ButtonCopyClick:
    // Stop while a job runs, else Copy, each only while its menu item is enabled.
    void CopyOutPhotoClick();
    void StopCopyPhotoClick();
    void ButtonCopyClick();
    // Starts a job on these photos into the save folder (no dialogs); false when none are given
    // or a job runs.
    bool start(const CopyStart& start);

    // "3": the phone left. A running job ends at once, with its report.
    void ConnectionLost();
    // The connector ended (crashed or killed): a running job ends at once, with its report.
    void ConnectorEnded();
    // The window closes: a running job ends here without a report; its outcome goes to the log.
    void abandon();

    // Writing false also clears the status panel's progress.
    void setShowCopySizeProgress(bool show);
    bool ShowCopySizeProgress() const { return FShowCopySizeProgress; }

    bool copying() const { return engine_.isRunning(); }
    bool forceterminate() const { return engine_.isStopping(); }
    // The controls as they stand.
    CopyControls controls() const;
    // The failures of the running or the last job, and how the last job ended.
    const QList<CopyFailure>& failures() const { return FLastSummary.failures; }
    const CopySummary& lastSummary() const { return FLastCopySummary; }

    // Removes the temporaries that a job of an ended process (or of a connector that was ended)
    // left in an output folder.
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
    // The job has ended (not after a close): the report is due.
    void finished(const CopySummary& summary);
    // One line for the error log.
    void logEntry(const QString& entry);

private:
    QString text(TextId id) const;
    void setStatus(const QString& text);
    void applyControls();
    void showProgress();
    QString copyingText(int position) const;
    void onFinished(const ImportSummary& summary);

    CopyJobHost& host_;
    CopyDialogs& dialogs_;
    const LanguageTable* texts_;
    QString FSavePath;
    bool FShowCopySizeProgress = false;
    bool cameraFiles_ = true;
    QString FLastStatus;
    ImportSummary FLastSummary;
    CopySummary FLastCopySummary;
    ImportEngine engine_;
};

// The report's texts of a job that has ended: the status line, the line under the report's
// caption and its totals.
CopySummary copySummaryOf(const ImportSummary& summary, const LanguageTable* texts);

}  // namespace lumidrop
