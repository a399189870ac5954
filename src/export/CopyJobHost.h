#pragma once

#include "devicelink/OutputChoice.h"
#include "devicelink/PhotoItem.h"
#include "imports/ImportOptions.h"
#include "imports/ImportProgress.h"

#include <QString>

#include <optional>

namespace lumidrop {

// What a job starts from: the photos, taken as they are at the start (selection changes during the
// job change nothing in it), and how to write them.
struct CopyStart {
    PhotoItems items;
    OutputChoice choice;    // the radio boxes and File > Options' HEIC choice
    ImportOptions options;  // names and folders, as File > Options keeps them
    QString dataFolder;     // the data folder, ending in "/": where "Pdbb.ant" arrives
    // The device as the memory of copies knows it (serial number, or the device folder's path);
    // empty: the copies are not remembered.
    QString deviceId;
    // The phone the grid shows, as the connector names it: every request is for it alone.
    QString phone;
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
    bool terminated =
        false;            // ended before its last photo (stopped, the phone left, the connector)
    int total = 0;        // photos in the job's selection
    int attempted = 0;    // photos the job reached (all of them unless stopped)
    int copied = 0;       // photos whose file is in the folder (already there included)
    int failed = 0;       // photos that could not be copied; each is named in the log
    QString folder;       // where the photos went
    int iCloudOnly = 0;   // photos not copied because their original is only in iCloud
    QString statusText;   // what the status line says at the end
    QString reportText;   // the report's line under its caption; empty when all went well
    ImportTotals totals;  // photos, bytes, time, failures, iCloud-only
    QString totalsText;   // the totals as the report shows them
};

// What the copy job needs from the window: the selection and choices, and the device.
class CopyJobHost {
public:
    virtual ~CopyJobHost() = default;

    // The selection and the output choices as they stand now (read when a job starts).
    virtual CopyStart copyStart() const = 0;
    // Whether a device is connected (its file list has come and it has not gone since).
    virtual bool deviceConnected() const = 0;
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
