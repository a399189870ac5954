#include "cli/MakeDemoDevice.h"

#include "demo/DemoDevice.h"

#include <QDir>

#include <cstdio>

namespace lumidrop {

namespace {

constexpr char kUsage[] =
    "Usage: lumidrop make-demo-device DIR [--asset-table]\n"
    "Writes a demo device folder (Photo Database with albums, thumbnail files,\n"
    "full-resolution files, Photos.sqlite and a DCIM tree) into DIR.\n"
    "  --asset-table  use the newer camera table \"ZGENERICASSET\" instead of \"Photo\"\n";

int usageError(const QString& message) {
    std::fprintf(stderr, "make-demo-device: %s\n%s", qPrintable(message), kUsage);
    return 1;
}

}  // namespace

int runMakeDemoDevice(const QStringList& args) {
    DemoOptions options;
    QString dir;
    for (const QString& arg : args) {
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == QLatin1String("--asset-table")) {
            options.assetTable = true;
        } else if (arg.startsWith(QLatin1Char('-'))) {
            return usageError(QStringLiteral("unknown option %1").arg(arg));
        } else if (dir.isEmpty()) {
            dir = arg;
        } else {
            return usageError(QStringLiteral("only one folder may be given"));
        }
    }
    if (dir.isEmpty())
        return usageError(QStringLiteral("no folder given"));

    const DemoDevice device(options);
    QString error;
    if (!device.write(dir, &error)) {
        std::fprintf(stderr, "make-demo-device: %s\n", qPrintable(error));
        return 1;
    }
    const DemoLayout& layout = device.layout();
    std::printf(
        "Demo device written to %s: %d library photos in %d albums, %d camera photos, table %s\n",
        qPrintable(QDir::toNativeSeparators(dir)), int(layout.images.size()),
        int(layout.albums.size()), int(layout.cameraPhotos.size()),
        options.assetTable ? "ZGENERICASSET" : "Photo");
    return 0;
}

}  // namespace lumidrop
