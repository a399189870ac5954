#pragma once

#include "browser/LoaderRules.h"
#include "devicelink/CopiedFlags.h"
#include "iPhonecomponent/TiPhone.h"
#include "shell/LanguageText.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace lumidrop {

// What the main window gives the photo browser. The references are the window's own fields, read
// at every call (the browser never keeps a copy); the callbacks are how the browser shows things
// in controls that belong to the window. An empty callback is simply not called.
struct BrowserHost {
    // The library component: albums, album items, thumbnails, and the selection list the copy-out
    // reads (`PhotoImagesSelectList`).
    TiPhone& iPhone;
    // The copied flags of the device files announced so far.
    const CopiedFlags& flags;
    // A device is connected and its file list has been handled.
    const bool& iPodConnected;
    // A copy-out job runs: the views and the mouse selection do nothing meanwhile.
    const bool& Copying;
    // The language table every status text comes from.
    const LanguageTable& texts;
    // The data folder (FInstalledPath), ending in "/": "Pdsq.ant", "Pdst.ant" and the camera folder
    // "camera/" are in it. The same folder as the iPhone's ProcessInstalledPath (which reads
    // "Pdaq.ant" for the albums).
    QString dataFolder;

    // The status line (SetStatusText of the status panel).
    std::function<void(const QString& text)> setStatusText;
    // Replaces the lines of `AlbumsListBox` and selects one line (-1: none).
    std::function<void(const QStringList& lines, int selectedRow)> showAlbumList;
    // The looks of `Buttonlibrary` and `Buttoncamera` and the enabling of the six radio boxes.
    std::function<void(const ViewLook& look)> applyViewLook;
    // Called once per tile while an album loads: hand at most one waiting message (a connector
    // reply) to the main window, so that the connector is not kept waiting by a long load. The
    // browser copes with that message reloading or clearing the grid: the load then stops.
    std::function<void()> deliverOneWaitingMessage;
    // Gives the input focus to `ButtonCopy` (after an album click).
    std::function<void()> focusCopyButton;
    // One line for the error log, "Operation: message": a damaged file ended a load, or an album
    // names a photo the Photo Database does not hold.
    std::function<void(const QString& line)> logError;
};

}  // namespace lumidrop
