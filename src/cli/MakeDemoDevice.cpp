/*
 * Implements make-demo-device. It reads one folder and the options, then writes either a modern
 * demo device or a classic DemoDevice into that folder. It prints a one-line summary. Exit status
 * is 0 on success or help, 1 when writing fails, and 2 for bad arguments.
 */
#include "cli/MakeDemoDevice.h"

#include "demo/DemoDevice.h"
#include "demo/ModernDemo.h"

#include <QDir>

#include <cstdio>

namespace lumidrop {

namespace {

constexpr char kMakeDemoUsage[] =
    "Usage: lumidrop make-demo-device DIR [--asset-table | --modern]\n"
    "Writes a demo device folder (Photo Database with albums, thumbnail files,\n"
    "full-resolution files, Photos.sqlite and a DCIM tree) into DIR.\n"
    "  --asset-table  use the newer camera table \"ZGENERICASSET\" instead of \"Photo\"\n"
    "  --modern       a phone of today instead: HEIC, JPEG, PNG, a Live Photo, a video,\n"
    "                 phone-made thumbnails and a \"ZASSET\" table with its write-ahead log\n";

// A bad argument: one line, status 2.
int usageError(const QString& message) {
    std::fprintf(stderr, "lumidrop make-demo-device: %s\n", qPrintable(message));
    return 2;
}

int writeModern(const QString& dir) {
    const ModernDemoDevice device;
    QString error;
    if (!device.write(dir, &error)) {
        std::fprintf(stderr, "make-demo-device: %s\n", qPrintable(error));
        return 1;
    }
    int visible = 0;
    // Each visible asset adds 1, so the summary can show visible against all assets.
    for (const ModernDemoAsset& asset : device.assets()) visible += asset.visible();
    std::printf("Modern demo device written to %s: %d assets (%d visible), table ZASSET\n",
                qPrintable(QDir::toNativeSeparators(dir)), int(device.assets().size()), visible);
    return 0;
}

}  // namespace

int runMakeDemoDevice(const QStringList& args) {
    DemoOptions options;
    bool modern = false;
    QString dir;
    for (const QString& arg : args) {
        // Help ends parsing where it appears. An unknown option or a second folder earlier in the
        // list has already returned 2.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            std::fputs(kMakeDemoUsage, stdout);
            return 0;
        }
        if (arg == QLatin1String("--asset-table")) {
            options.assetTable = true;
        } else if (arg == QLatin1String("--modern")) {
            modern = true;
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

    // Checked after the loop, so the conflict is caught in either order.
    if (modern && options.assetTable)
        return usageError(QStringLiteral("--modern and --asset-table do not go together"));
    if (modern)
        return writeModern(dir);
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
