/*
 * Maps demo picture byte sizes to mode numbers and picks a picture for an image id. locate goes
 * through image, which falls back to the first image for an unknown id. It then tests that image's
 * containers in order, taking the first whose size mode fits the wanted mode.
 */
#include "connector/demo/DemoLayout.h"

#include <array>
#include <utility>

namespace lumidrop {

// Exact sizes only: a size missing from the table, such as 1000, gives 0, so a wantedMode of 0
// accepts every unlisted size.
int demoSizeTableMode(std::uint32_t size) {
    static constexpr std::array<std::pair<std::uint32_t, int>, 17> kTable{{
        {691200, 1},
        {153600, 2},
        {80000, 3},
        {77440, 4},
        {46464, 5},
        {39200, 6},
        {22880, 7},
        {20000, 8},
        {6272, 9},
        {4100, 10},
        {3528, 11},
        {3108, 12},
        {2520, 13},
        {6160, 14},
        {12640, 15},
        {38400, 16},
        {614400, 17},
    }};
    for (const auto& [bytes, mode] : kTable) {
        if (bytes == size)
            return mode;
    }
    return 0;
}

QString DemoCameraPhoto::thmPath() const {
    QString thm = path();
    // Drops the last four characters, so "IMG_0001.JPG" becomes "IMG_0001.THM"; this assumes a dot
    // and three-letter extension.
    thm.chop(4);
    return thm + QStringLiteral(".THM");
}

const DemoImage* DemoLayout::image(std::uint32_t id) const {
    if (images.isEmpty())
        return nullptr;
    for (const DemoImage& img : images) {
        if (img.id == id)
            return &img;
    }
    // An unknown id still yields the first image, so only an empty layout makes locate return
    // nothing.
    return &images.first();
}

std::optional<DemoPicture> DemoLayout::locate(std::uint32_t id, int wantedMode) const {
    const DemoImage* img = image(id);
    if (img == nullptr)
        return std::nullopt;
    for (const DemoPicture& picture : img->containers) {
        if (picture.containerType == 5)
            continue;
        const int mode = demoSizeTableMode(picture.size);
        // The full-resolution request accepts a picture that is flagged as full resolution or
        // whose size maps to mode 17; any other request needs an exact mode match.
        const bool accepted = wantedMode == kDemoFullResolutionMode
                                  ? (picture.fullResolution || mode == 17)
                                  : mode == wantedMode;
        if (accepted)
            return picture;
    }
    return std::nullopt;
}

}  // namespace lumidrop
