#pragma once

#include "devicelink/ConnectorProtocol.h"
#include "devicelink/PhotoItem.h"
#include "iPhonecomponent/PhotoLocator.h"
#include "imports/ImportOptions.h"
#include "imports/ImportProgress.h"

#include <QString>

#include <optional>

namespace lumidrop {

// How the photos of a job are written.
struct CopyOptions {
    int resolution = 1;              // 1 full resolution, 2 120*160, 3 76*76, 4 55*55
    int fileFormat = 2;              // 1 BMP, 2 JPEG
    QString dataFolder;              // the data folder, ending in "/": where "Pdbb.ant" arrives
    bool convertHeicToJpeg = false;  // a phone of today's HEIC photos written as JPEG
    // The import's way: copies named and placed by the output plan from these choices, the bar
    // and the status over the whole job, each copy's check expected from the connector (a copy
    // without one, or one that read back different, fails) and every verified copy remembered.
    // Nothing: today's names, the bar over the photo in flight, no check expected.
    std::optional<ImportOptions> import;
};

// What a job starts from: the photos, taken as they are at the start (selection changes during the
// job change nothing in it), and how to write them.
struct CopyStart {
    PhotoItems items;
    CopyOptions options;
    // The device as the memory of copies knows it (serial number, or the device folder's path);
    // empty: the copies are not remembered.
    QString deviceId;
};

// One request for the connector.
using CopyRequest = protocol::Request;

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
    bool terminated = false;  // stopped before its last photo (by the user, or the connector)
    int total = 0;            // photos in the job's selection
    int attempted = 0;        // photos the job reached (all of them unless stopped)
    int copied = 0;           // photos whose file is in the folder (already there included)
    int failed = 0;           // photos that could not be copied; each is named in the log
    QString folder;           // where the photos went
    int iCloudOnly = 0;       // photos not copied because their original is only in iCloud
    QString statusText;       // what the status line says at the end
    QString reportText;       // the report's line under its caption; empty when all went well
    ImportTotals totals;      // photos, bytes, time, failures, iCloud-only
    QString totalsText;       // the totals as the report shows them
};

// What the copy job needs from outside: the device and the library.
class CopyJobHost {
public:
    virtual ~CopyJobHost() = default;

    // The selection and the output choices as they stand now (read when a job starts).
    virtual CopyStart copyStart() const = 0;
    // Whether a device is connected (its file list has come and it has not gone since).
    virtual bool deviceConnected() const = 0;
    // Where the library picture of this image is for the locator's mode (full size or a
    // thumbnail): the device file and byte range, or why there is none.
    virtual LocateResult locate(qint64 imageId, int mode) = 0;
    // Hands the request to the connector and returns at once; the job hears of it again through
    // WorkerEnded(request.number, delivered) and the connector's replies.
    virtual void sendRequest(const CopyRequest& request) = 0;
    // Whether a reply to a request already sent can still come: the connector still runs.
    virtual bool connectorRuns() const = 0;
    // The connector went silent in the middle of a request: it is ended, so it can serve nothing
    // more, and a fresh one is started.
    virtual void connectorNotAnswering() = 0;
};

// What starting and stopping a copy asks of the user.
class CopyDialogs {
public:
    virtual ~CopyDialogs() = default;
    // The folder picker with `preselected` chosen; the chosen folder, an empty text for an item
    // that is not a folder of this computer, nothing on Cancel.
    virtual std::optional<QString> chooseFolder(const QString& preselected) = 0;
    // A message box.
    virtual void message(const QString& text) = 0;
    // The question "Stop copy file?" with Yes and No; true for Yes.
    virtual bool askStopCopy() = 0;
};

}  // namespace lumidrop
