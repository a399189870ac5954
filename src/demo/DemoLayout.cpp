/*
 * Answers look-ups on the layout the way a reader would. image maps an ID to its record, and
 * locate walks that record's containers in order to find the one a reader accepts.
 */
#include "demo/DemoLayout.h"

#include "iPhonecomponent/SizeTable.h"

#include <array>
#include <utility>

namespace lumidrop {

QString DemoCameraPhoto::thmPath() const {
    QString thm = path();
    // chop(4) strips a four-character extension such as ".JPG".
    thm.chop(4);
    return thm + QStringLiteral(".THM");
}

// A linear search. It returns null only for an empty layout; any ID that is not found falls back
// to the first image.
const DemoImage* DemoLayout::image(std::uint32_t id) const {
    if (images.isEmpty())
        return nullptr;
    for (const DemoImage& img : images) {
        if (img.id == id)
            return &img;
    }
    return &images.first();
}

std::optional<DemoPicture> DemoLayout::locate(std::uint32_t id, int wantedMode) const {
    const DemoImage* img = image(id);
    if (img == nullptr)
        return std::nullopt;
    for (const DemoPicture& picture : img->containers) {
        if (picture.containerType == 5)
            continue;
        const int mode = pictureGeometryForSize(picture.size).mode;
        const bool accepted = wantedMode == kDemoFullResolutionMode
                                  ? (picture.fullResolution || mode == 17)
                                  : mode == wantedMode;
        if (accepted)
            return picture;
    }
    return std::nullopt;
}

}  // namespace lumidrop
