// lumidrop: the command-line tool over the core library. One file per command; this table
// dispatches by the first argument. Every command answers --help; a bad argument ends with status
// 2 and one line saying what is wrong, an input that cannot be used with status 1.

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/MakeDemoDevice.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>
#include <cstdio>

namespace {

// One row of the dispatch table. run gets the arguments after the command name and returns the
// exit status. usage is printed in the general list and after "usage: lumidrop"; summary is
// printed only for the command's own --help.
struct Command {
    const char* name;
    int (*run)(const QStringList& args);
    const char* usage;
    const char* summary;
};

using namespace lumidrop::cli;
using lumidrop::runMakeDemoDevice;

// printUsage lists the rows in this order. The lookup in main takes the first row whose name
// matches exactly.
constexpr Command kCommands[] = {
    {"list", runList, "list DEVICE [--json] [--device SERIAL|NAME]",
     "Lists the device's Camera Roll with dates and sizes, and whether each photo was copied,\n"
     "and the phone's own albums. DEVICE is a folder laid out like the phone's media folder, or\n"
     "\"usb\": the iPhone on the cable, through the connector orvellpx. With two iPhones or more\n"
     "plugged in, --device chooses one by its serial number or its name."},
    {"import", runImport,
     "import DEVICE --out DIR [--device SERIAL|NAME] [--new-only] [--album NAME] "
     "[--names phone|date] [--folders none|year|month|album] [--convert-jpeg [--keep-location]] "
     "[--resolution full|120x160|76x76|55x55] [--format jpg|bmp] "
     "[--versions original|edited|both] [--all-frames]",
     "Copies the device's Camera Roll into DIR, each copy read back and verified, and remembers\n"
     "what was copied; a Live Photo's video goes beside its photo. It is the window's own import:\n"
     "the same choices give the same files. --new-only leaves out what was copied before (and is\n"
     "still there); --album takes only that album of the phone's; --names date names copies by\n"
     "their capture time (\"2026-07-04 12.30.05.JPG\"); --folders puts them in year (\"2026\"),\n"
     "year-month (\"2026-07\") or album folders (with --album); --convert-jpeg writes HEIC photos\n"
     "as full-size JPEG files instead, keeping their EXIF date and camera fields, and with\n"
     "--keep-location their location (GPS), author and notes as well; --resolution and --format\n"
     "write the photos of today's iPhones smaller or as BMP: such copies are exports, never\n"
     "counted as imported. --versions chooses, for a photo edited on the phone, the original\n"
     "(default), the edit as the phone shows it (named as the original, with the edit's\n"
     "extension) or both (the edit as \"IMG_0001 (edited).JPG\"); --all-frames copies every\n"
     "frame of a burst, not only those kept. The Photos app's collections (Favorites, Videos,\n"
     "Live Photos, Screenshots, Selfies, Panoramas, Bursts, Recently Added) are albums for\n"
     "--album. A taken name is never replaced. DEVICE is a folder laid out like the\n"
     "phone's media folder, or \"usb\": the iPhone on the cable, through the connector orvellpx;\n"
     "with two iPhones or more plugged in, --device chooses one by its serial number or name."},
    {"photodb", runPhotodb, "photodb FILE",
     "Prints the albums of a Photo Database with their image IDs, and the images' record "
     "positions,\nas JSON."},
    {"locate", runLocate, "locate FILE ID full|120x160|76x76|55x55",
     "Prints where an image's picture lies at a resolution, as JSON (the resolution may also be\n"
     "given as 1 to 4)."},
    {"thumbnail", runThumbnail, "thumbnail DEVICE_DIR ID OUT.bmp",
     "Writes an image's 160 x 120 Photo Library thumbnail as a BMP file."},
    {"slot", runSlot, "slot ITHMB INDEX 120|158 OUT.bmp",
     "Writes one Camera Roll thumbnail slot of a thumbnail file as a BMP file."},
    {"export", runExport,
     "export DEVICE_DIR --album INDEX --resolution full|120x160|76x76|55x55 --format jpg|bmp --out "
     "DIR",
     "Writes every photo of one Photo Library album into DIR, each under its place in the album."},
    {"camera-roll", runCameraRoll, "camera-roll DEVICE_DIR [--tiles OUT_DIR] [--size PIXELS]",
     "Prints the Camera Roll of a phone of today (its asset table, else its DCIM folders) as one\n"
     "JSON object per asset; with --tiles, writes each asset's tile as OUT_DIR/<index>.jpg."},
    {"make-demo-device", runMakeDemoDevice, "make-demo-device DIR [--asset-table | --modern]",
     "Writes a demo device folder (Photo Database with albums, thumbnail files, full-resolution\n"
     "files, Photos.sqlite and a DCIM tree) into DIR; --modern writes a phone of today instead."},
};

// Prints only the usage lines; the summaries appear only with a command's --help.
void printUsage(std::FILE* to) {
    std::fputs("usage: lumidrop COMMAND [ARGUMENTS] (lumidrop COMMAND --help for more)\n", to);
    for (const Command& c : kCommands) std::fprintf(to, "  lumidrop %s\n", c.usage);
    std::fputs("  lumidrop --version\n", to);
}

// Also used as the predicate for std::any_of over a command's arguments, so it takes a single
// QString.
bool isHelp(const QString& arg) {
    return arg == QLatin1String("--help") || arg == QLatin1String("-h");
}

}  // namespace

int main(int argc, char** argv) {
    // QCoreApplication must exist before arguments() is read.
    QCoreApplication app(argc, argv);
    // The commands say in their own words what became of the connector they started
    // (QT_LOGGING_RULES still turns the link's own warnings on).
    QLoggingCategory::setFilterRules(QStringLiteral("lumidrop.connector.warning=false"));
    // Drops the program's own name.
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        std::fputs("lumidrop: no command given (lumidrop --help lists them)\n", stderr);
        return kExitUsage;
    }
    // Removed so that run sees only the command's own arguments.
    const QString name = args.takeFirst();
    // Checked only in first position. "lumidrop list --help" falls through to the per-command help
    // below.
    if (isHelp(name)) {
        printUsage(stdout);
        return 0;
    }
    if (name == QLatin1String("--version")) {
        std::printf("lumidrop %s\n", LUMIDROP_VERSION);
        return 0;
    }
    for (const Command& c : kCommands) {
        if (name != QLatin1String(c.name))
            continue;
        // --help anywhere among the arguments takes precedence and the command never runs:
        // "lumidrop import --out x --help" prints import's usage and returns 0, even with other
        // arguments invalid.
        if (std::any_of(args.begin(), args.end(), isHelp)) {
            std::printf("usage: lumidrop %s\n%s\n", c.usage, c.summary);
            return 0;
        }
        // The first handler that matches takes the exception, so UsageError must stay ahead of
        // std::exception to give kExitUsage rather than kExitFailed.
        try {
            return c.run(args);
        } catch (const UsageError& e) {
            // For example "lumidrop import: <message>", with the message decoded as UTF-8.
            printLine(QStringLiteral("lumidrop %1: %2")
                          .arg(QLatin1String(c.name), QString::fromUtf8(e.what())));
            return kExitUsage;
        } catch (const std::exception& e) {
            // The message may quote the phone's names (a device path, an album's title).
            printLine(QStringLiteral("lumidrop %1: %2")
                          .arg(QLatin1String(c.name), QString::fromUtf8(e.what())));
            return kExitFailed;
        }
    }
    // Reached only when no row matched the name.
    printLine(
        QStringLiteral("lumidrop: unknown command \"%1\" (lumidrop --help lists them)").arg(name));
    return kExitUsage;
}
