#pragma once

#include "devicelink/CopiedFlags.h"
#include "iPhonecomponent/TiPhone.h"
#include "shell/LanguageText.h"

#include <QString>

namespace lumidrop {

// The main window's state the photo browser reads. The references are the window's own fields,
// read at every use (the browser never keeps a copy); what the browser has to show it tells by its
// signals.
struct BrowserHost {
    // The library component: albums, album items and the Photo Database the album tiles come from.
    const TiPhone& iPhone;
    // The copied flags of the device files announced so far.
    const CopiedFlags& flags;
    // A device is connected and its file list has been handled.
    const bool& iPodConnected;
    // A copy-out job runs: the views and the mouse selection do nothing meanwhile, and a load that
    // is still running stops.
    const bool& Copying;
    // The language table every status text comes from.
    const LanguageTable& texts;
    // The data folder (FInstalledPath), ending in "/": "Pdsq.ant", "Pdst.ant" and the camera folder
    // "camera/" are in it. The same folder as the iPhone's ProcessInstalledPath (which reads
    // "Pdaq.ant" for the albums).
    QString dataFolder;
};

}  // namespace lumidrop
