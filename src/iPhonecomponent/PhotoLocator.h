#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

namespace lumidrop {

// Where the picture of a photo lies on the device, for one wanted resolution.
struct PhotoLocation {
    QString path;  // device path of the file holding the picture ("/Photos/...")
    qint64 offset = 0;
    qint64 size = 0;
    int verticalPadding = 0;
    int horizonPadding = 0;
    // The picture is the photo's own full-resolution file, with this extension (dot included).
    bool fullResolution = false;
    QString fullResolutionExtension;
};

// A look-up's answer: the location, or why there is none (for the caller's log).
struct LocateResult {
    std::optional<PhotoLocation> location;
    QString error;
};

// Finds the picture of one image record. `wantedMode` is the locator's mode argument + 13: 1000
// takes whichever comes first of a container marked full-resolution and the 640 x 480 picture;
// any other value the picture of exactly that mode.
LocateResult locatePicture(QByteArrayView db, std::uint64_t recordPosition, int wantedMode);

// Extension of a device file, dot included: from the last "." of its file name on; empty when the
// file name has no dot.
QString deviceFileExtension(const QString& devicePath);

}  // namespace lumidrop
