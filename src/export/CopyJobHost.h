#pragma once

#include "iPhonecomponent/PhotoLocator.h"
#include "shell/TextIds.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace lumidrop {

// What the job needs of one grid tile: the photo's device path (camera route) and its image ID
// in the Photo Database (library route).
struct CopyTile {
    QString PathIniPhone;
    qint64 ImageID = 0;
};

// The window's state that a job starts from. The job keeps it for its whole run (its own copy of
// the selection, route, resolution and format); only the save folder is read again at each step.
struct CopyStart {
    QStringList selection;     // PhotoImagesSelectList: grid indexes as decimal text
    bool cameraRoute = false;  // !FIsShowlibrary || FisLibraryThumbWithCamera
    int resolution = 1;        // FResolution, 1..4
    int fileFormat = 2;        // FFileFormat: 1 BMP, 2 JPEG
    QString dataFolder;        // FInstalledPath, ending in "/": where "Pdbb.ant" arrives
};

// One request for the connector: WM_COPYDATA with dwData = command and the text
// inputPath + "|" + outputPath, carried by one worker thread.
struct CopyRequest {
    std::uint64_t id = 0;  // hand it back to CopyJob::WorkerEnded
    int command = 0;       // 5 mcCopyRange, 6 mcCopyFile
    QString inputPath;
    QString outputPath;
};

// The copy and stop controls: ButtonCopy's caption; CopyOutPhoto and the grid menu's MenuItem1
// ("Copy") take copyEnabled, StopCopyPhoto and MenuItem2 ("Stop") take stopEnabled.
struct CopyControls {
    QString buttonCaption;
    bool copyEnabled = true;
    bool stopEnabled = false;
    friend bool operator==(const CopyControls&, const CopyControls&) = default;
};

// How a job ended, for the report window.
struct CopySummary {
    bool terminated = false;  // the user stopped it
    int total = 0;            // photos in the job's selection
    int attempted = 0;        // photos the job reached (all of them unless stopped)
    int copied = 0;           // photos whose file is in the folder (already there included)
    int failed = 0;           // photos that could not be copied; each is named in the log
    QString statusText;       // what the status line says at the end
    QString reportText;       // an extra line for the report; empty when nothing failed
};

// Everything the copy job asks of the main window. TFormMain implements it; the job calls it on
// the main thread only, and never keeps anything it returns beyond the call.
class CopyJobHost {
public:
    virtual ~CopyJobHost() = default;

    // iPodConnected.
    virtual bool deviceConnected() const = 0;
    // The state a job starts from (read once, at the start).
    virtual CopyStart copyStart() const = 0;
    // The tile with this index among ImagesBox's children; nothing when there is none.
    virtual std::optional<CopyTile> tile(int gridIndex) const = 0;
    // iPhone->ReadImageDetailByIDAndMode(imageId, mode).
    virtual LocateResult locate(qint64 imageId, int mode) = 0;

    // FSavePath: read at every step, so a folder chosen during a job takes the remaining photos.
    virtual QString savePath() const = 0;
    virtual void setSavePath(const QString& folder) = 0;
    // BrowseForFolder with FolderName := preselected; the chosen FolderName, or nothing on Cancel.
    // A chosen item without a file-system path gives an empty text.
    virtual std::optional<QString> browseForFolder(const QString& preselected) = 0;

    // Starts one TMessageThread for the request to GetConnectorWindow() and returns at once.
    // When that worker has ended, the window calls CopyJob::WorkerEnded(request.id, delivered)
    // on the main thread; delivered is false when the connector did not take the request
    // (no connector window, or the send failed or timed out).
    virtual void sendRequest(const CopyRequest& request) = 0;

    // SetStatusText (the 46-character cut included) and Notifier's current caption.
    virtual void setStatusText(const QString& text) = 0;
    virtual QString statusCaption() const = 0;
    // Notifier's Max, Position and ClearProgress.
    virtual void setProgressMax(qint64 max) = 0;
    virtual void setProgressPosition(qint64 position) = 0;
    virtual void clearProgress() = 0;
    // ButtonCopy and both menus' Copy and Stop items.
    virtual void setCopyControls(const CopyControls& controls) = 0;

    // The question CopyJob::kStopQuestion, information kind, Yes and No, centred on the screen;
    // true for Yes.
    virtual bool askStopCopy() = 0;
    // A message box with text.
    virtual void showMessage(const QString& text) = 0;
    // TFormReport with Directory := directory, shown modally; summary.reportText (when not empty)
    // goes under its caption.
    virtual void showReport(const QString& directory, const CopySummary& summary) = 0;

    // TLogClass::CreateErrorLog(FInstalledPath, entry).
    virtual void log(const QString& entry) = 0;
    // GetLangText of the language table.
    virtual QString text(TextId id) const = 0;
};

}  // namespace lumidrop
