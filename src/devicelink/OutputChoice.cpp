/*
 * Turns the stored resolution, file-format and HEIC settings into an OutputChoice, and derives the
 * fitting side and file extension from it.
 */
#include "devicelink/OutputChoice.h"

namespace lumidrop {

OutputChoice OutputChoice::fromSettings(int resolution, int fileFormat, bool heicAsJpeg) {
    OutputChoice choice;
    // A resolution outside 1..4, e.g. 0 or 7, becomes full size instead of an unnamed enum value.
    choice.size = resolution >= 1 && resolution <= 4 ? OutputSize(resolution) : OutputSize::Full;
    if (fileFormat == 1)
        choice.format = OutputFormat::Bmp;
    else if (choice.reduced())
        choice.format = OutputFormat::Jpeg;
    else
        choice.format = heicAsJpeg ? OutputFormat::HeicAsJpeg : OutputFormat::AsOnPhone;
    return choice;
}

int OutputChoice::maxSide() const {
    switch (size) {
        case OutputSize::Side160:
            return 160;
        case OutputSize::Side76:
            return 76;
        case OutputSize::Side55:
            return 55;
        case OutputSize::Full:
            break;
    }
    return 0;
}

QString OutputChoice::renderedExtension() const {
    return bmp() ? QStringLiteral(".bmp") : QStringLiteral(".jpg");
}

}  // namespace lumidrop
