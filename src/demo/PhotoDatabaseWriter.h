#pragma once

#include "demo/DemoLayout.h"

#include <QByteArray>

namespace lumidrop {

// Writes the device's binary Photo Database ("mhfd" file) for a layout: the
// image list, the album list and the file list, with the record sizes iTunes uses.
class PhotoDatabaseWriter {
public:
    static QByteArray build(const DemoLayout& layout);
};

}  // namespace lumidrop
