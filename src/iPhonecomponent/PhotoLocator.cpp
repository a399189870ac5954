/*
 * Picks one picture of an image record and turns its locator into a device location. locatePicture
 * walks the record with ImageRecord::walk, accepts the first container that matches the wanted
 * mode or carries the full-resolution marker, then reads that container's file name to build a
 * "/Photos" path. The walk's result decides whether a miss is reported as no match or as damage.
 */
#include "iPhonecomponent/PhotoLocator.h"

#include "iPhonecomponent/ImageRecord.h"
#include "iPhonecomponent/SizeTable.h"

namespace lumidrop {

namespace {
// This is the wantedMode value that asks for full resolution instead of one exact mode.
constexpr int kFullResolutionWanted = 1000;
}

LocateResult locatePicture(QByteArrayView db, std::uint64_t recordPosition, int wantedMode) {
    std::optional<PictureContainer> accepted;
    bool fullResolution = false;
    const bool walked = ImageRecord::walk(
        db, recordPosition,
        [](const PictureContainer& c) { return c.type16 == ImageRecord::kFullResolutionContainer; },
        [&](const PictureContainer& c) {
            // The mode comes from the container's byte size through the size table; an unknown
            // size gives the default geometry's mode.
            const int mode = pictureGeometryForSize(c.size).mode;
            // For 1000, a marker of 1 wins whatever the size and sets fullResolution. Otherwise
            // only a 640 x 480 size is taken: a container of 614400 bytes with marker 0 is
            // accepted and fullResolution stays false.
            if (wantedMode == kFullResolutionWanted && c.fullResolutionMarker == 1)
                fullResolution = true;
            else if (wantedMode == kFullResolutionWanted ? mode != kMode640x480
                                                         : mode != wantedMode)
                return false;
            accepted = c;
            return true;
        });
    if (!accepted) {
        return {std::nullopt, walked ? QStringLiteral("no picture of the wanted size")
                                     : QStringLiteral("the image record is damaged")};
    }
    const auto name = ImageRecord::fileName(db, accepted->locatorPosition);
    if (!name)
        return {std::nullopt, QStringLiteral("the picture's file name is damaged")};

    PhotoLocation location;
    // Colons in the stored name become path separators: ":A:B.JPG" gives "/Photos/A/B.JPG".
    location.path =
        QStringLiteral("/Photos") + QString(*name).replace(QLatin1Char(':'), QLatin1Char('/'));
    location.offset = accepted->offset;
    location.size = accepted->size;
    location.verticalPadding = accepted->verticalPadding;
    location.horizonPadding = accepted->horizonPadding;
    location.fullResolution = fullResolution;
    if (fullResolution)
        location.fullResolutionExtension = deviceFileExtension(location.path);
    return {location, {}};
}

QString deviceFileExtension(const QString& devicePath) {
    // Only the file name part counts, so a dot in a folder name never makes a name with a "/".
    const QString fileName = devicePath.mid(devicePath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot);
}

}  // namespace lumidrop
