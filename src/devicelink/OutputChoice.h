#pragma once

#include <QString>

namespace lumidrop {

// The size a copy is written at; the numbers are the resolution setting's ("RS").
enum class OutputSize {
    Full = 1,
    Side160 = 2,  // "120*160"
    Side76 = 3,   // "76*76"
    Side55 = 4,   // "55*55"
};

// The form a copy is written in.
enum class OutputFormat {
    AsOnPhone = 0,   // the phone's own file, byte for byte
    Jpeg = 1,        // decoded and written as JPEG at quality 90
    Bmp = 2,         // decoded and written as a 24-bit BMP
    HeicAsJpeg = 3,  // full size: a HEIC photo as a JPEG (EXIF date and camera kept), others as on
                     // the phone
};

// What the user chose for the copies, from the radio boxes (and File > Options' HEIC choice) to
// the connector's request. One type, so the window, the command line and the connector cannot
// read the choice differently.
struct OutputChoice {
    OutputSize size = OutputSize::Full;
    OutputFormat format = OutputFormat::AsOnPhone;

    // From the stored settings: resolution 1..4, file format 1 BMP or 2 JPEG, and whether HEIC
    // photos become JPEG. Full size in JPEG means the phone's own files.
    static OutputChoice fromSettings(int resolution, int fileFormat, bool heicAsJpeg);
    // Back to the settings' numbers.
    int resolution() const { return int(size); }
    int fileFormat() const { return format == OutputFormat::Bmp ? 1 : 2; }
    bool heicAsJpeg() const { return format == OutputFormat::HeicAsJpeg; }

    // The side of the square a reduced copy fits in; 0 for full size.
    int maxSide() const;
    bool reduced() const { return size != OutputSize::Full; }
    bool bmp() const { return format == OutputFormat::Bmp; }
    // The extension of a picture decoded and written in this choice (".bmp" or ".jpg").
    QString renderedExtension() const;

    friend bool operator==(const OutputChoice&, const OutputChoice&) = default;
};

// A copy counts as imported (the memory keeps it, Select New leaves it out) only when it is the
// photo itself: the phone's file, or the full-size JPEG of a HEIC the user asked for. Reduced
// sizes and BMP pictures are exports.
inline bool countsAsImport(int maxSide, OutputFormat written) {
    return maxSide == 0 && (written == OutputFormat::AsOnPhone ||
                            written == OutputFormat::HeicAsJpeg || written == OutputFormat::Jpeg);
}

}  // namespace lumidrop
