// lumidrop: the command-line tool over the core library. One file per command; this table
// dispatches by the first argument.

#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/MakeDemoDevice.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

struct Command {
    const char* name;
    int (*run)(const QStringList& args);
    const char* usage;
};

using namespace lumidrop::cli;
using lumidrop::runMakeDemoDevice;

constexpr Command kCommands[] = {
    {"photodb", runPhotodb, "photodb FILE"},
    {"locate", runLocate, "locate FILE ID RESOLUTION"},
    {"thumbnail", runThumbnail, "thumbnail DEVICE_DIR ID OUT.bmp"},
    {"slot", runSlot, "slot ITHMB INDEX 120|158 OUT.bmp"},
    {"export", runExport,
     "export DEVICE_DIR --album INDEX --resolution 1..4 --format jpg|bmp --out DIR"},
    {"camera-roll", runCameraRoll, "camera-roll DEVICE_DIR [--tiles OUT_DIR] [--size PIXELS]"},
    {"make-demo-device", runMakeDemoDevice, "make-demo-device DIR [--asset-table | --modern]"},
};

void printUsage(std::FILE* to) {
    std::fputs("usage:\n", to);
    for (const Command& c : kCommands) std::fprintf(to, "  lumidrop %s\n", c.usage);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        printUsage(stderr);
        return 1;
    }
    const QString name = args.takeFirst();
    if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
        printUsage(stdout);
        return 0;
    }
    for (const Command& c : kCommands) {
        if (name != QLatin1String(c.name))
            continue;
        try {
            return c.run(args);
        } catch (const CliError& e) {
            std::fprintf(stderr, "lumidrop %s: %s\n", c.name, e.what());
            return 1;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "lumidrop %s: %s\n", c.name, e.what());
            return 1;
        }
    }
    std::fprintf(stderr, "lumidrop: unknown command \"%s\"\n", qPrintable(name));
    printUsage(stderr);
    return 1;
}
