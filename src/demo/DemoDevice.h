#pragma once

#include "demo/DemoLayout.h"

#include <QByteArray>
#include <QMap>
#include <QString>

namespace lumidrop {

// The demo device: a complete device media folder made from pictures drawn here
// (Photo Database with albums, Photo Library thumbnail files, full-resolution
// files, the camera database with its thumbnail cache, and a DCIM tree).
// The same options always give the same bytes.
class DemoDevice {
public:
    explicit DemoDevice(DemoOptions options = {});

    const DemoLayout& layout() const { return layout_; }
    // Every file but Photos.sqlite, keyed by its path below the device folder.
    const QMap<QString, QByteArray>& files() const { return files_; }

    // Writes the device folder `dir`. A folder that does not exist yet appears
    // whole (built beside it and renamed); in an existing folder each file is
    // written under a temporary name and renamed.
    bool write(const QString& dir, QString* error = nullptr) const;

private:
    void buildLibrary();
    void buildCameraRoll();
    bool writeInto(const QString& root, QString* error) const;

    DemoLayout layout_;
    QMap<QString, QByteArray> files_;
};

}  // namespace lumidrop
