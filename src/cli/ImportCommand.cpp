#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/ImportDevice.h"
#include "cli/ProgressDisplay.h"
#include "imports/ImportMemory.h"
#include "imports/ImportProgress.h"
#include "imports/OutputPlan.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>

#include <cstdio>

namespace lumidrop::cli {

namespace {

constexpr char kUsage[] =
    "import DEVICE --out DIR [--new-only] [--names phone|date] [--folders none|year|month|album] "
    "[--convert-jpeg]";

struct ImportRequest {
    QString device;
    QString out;
    bool newOnly = false;
    ImportOptions options;
};

ImportRequest parseImport(const QStringList& args) {
    const ParsedArguments a = parseArguments(
        args, {QStringLiteral("--out"), QStringLiteral("--names"), QStringLiteral("--folders")},
        {QStringLiteral("--new-only"), QStringLiteral("--convert-jpeg")});
    if (a.positionals.size() != 1 || a.value(QStringLiteral("--out")).isEmpty())
        throw UsageError(QStringLiteral("usage: lumidrop %1").arg(QLatin1String(kUsage)));
    ImportRequest r;
    r.device = a.positionals[0];
    r.out = a.value(QStringLiteral("--out"));
    r.newOnly = a.has(QStringLiteral("--new-only"));
    if (a.values.contains(QStringLiteral("--names")))
        r.options.names = OutputNames(parseChoice(a.value(QStringLiteral("--names")),
                                                  {QStringLiteral("phone"), QStringLiteral("date")},
                                                  QStringLiteral("--names")));
    if (a.values.contains(QStringLiteral("--folders")))
        r.options.folders =
            OutputFolders(parseChoice(a.value(QStringLiteral("--folders")),
                                      {QStringLiteral("none"), QStringLiteral("year"),
                                       QStringLiteral("month"), QStringLiteral("album")},
                                      QStringLiteral("--folders")));
    r.options.convertHeicToJpeg = a.has(QStringLiteral("--convert-jpeg"));
    return r;
}

bool isHeif(const QString& devicePath) {
    return devicePath.endsWith(QLatin1String(".HEIC"), Qt::CaseInsensitive) ||
           devicePath.endsWith(QLatin1String(".HEIF"), Qt::CaseInsensitive);
}

}  // namespace

// lumidrop import DEVICE --out DIR ...: the Camera Roll into DIR, verified and remembered.
int runImport(const QStringList& args) {
    const ImportRequest request = parseImport(args);
    ImportDevice device = openImportDevice(request.device);
    const std::optional<ImportAssets> listed = device.assets->assets();
    if (!listed)
        throw CliError(QStringLiteral("cannot read the Camera Roll of %1").arg(request.device));
    if (!QDir().mkpath(request.out) || !QFileInfo(request.out).isDir())
        throw CliError(QStringLiteral("cannot create the folder %1").arg(request.out));
    const QString out = QDir(request.out).absolutePath();

    ProgressDisplay display(ProgressDisplay::stderrIsTerminal());
    ImportMemory memory(ImportMemory::defaultFile(), [&](const QString& line) {
        display.note(QStringLiteral("memory: ") + line);
    });
    const QString deviceId = device.assets->deviceId();

    // What this import takes: not the photos only iCloud holds, and with --new-only not those
    // copied before whose copies are still there.
    ImportTotals totals;
    const QSet<QString> copiedBefore =
        request.newOnly ? memory.copiedKeys(deviceId) : QSet<QString>();
    ImportAssets chosen;
    for (const ImportAsset& asset : *listed) {
        if (asset.originalMissing)
            ++totals.iCloudOnly;
        else if (copiedBefore.contains(asset.memoryKey()))
            ++totals.leftOut;
        else
            chosen.append(asset);
    }
    QList<PlanItem> items;
    qint64 totalBytes = 0;
    for (const ImportAsset& asset : chosen) {
        items.append(asset.planItem());
        totalBytes = asset.size < 0 || totalBytes < 0 ? -1 : totalBytes + asset.size;
    }
    const QStringList relative = OutputPlan(request.options).relativePaths(items);

    const QString logFile =
        QFileInfo(ImportMemory::defaultFile()).absolutePath() + QStringLiteral("/lumidrop.log");
    AssetCopier copier(*device.source, logFile);
    ImportProgress progress(int(chosen.size()), totalBytes);
    QElapsedTimer clock;
    clock.start();
    const auto now = [&] { return ImportProgress::Ms(clock.elapsed()); };
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        const ImportAsset& asset = chosen[i];
        const QString head =
            QStringLiteral("[%1/%2] %3").arg(i + 1).arg(chosen.size()).arg(asset.devicePath);
        const QString target = outputPathInside(out, relative[i]);
        progress.photoStarted(asset.size, now());
        display.update(progress, true);
        AssetCopy copy;
        if (target.isEmpty())
            copy.error = QStringLiteral("no name inside %1").arg(out);
        else if (request.options.convertHeicToJpeg && isHeif(asset.devicePath))
            copy.error = QStringLiteral("converting HEIC to JPEG is not available here yet");
        else if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            copy.error = QStringLiteral("cannot create the folder of %1").arg(target);
        else
            copy = copier.copy(asset, target, [&](qint64 bytes) {
                progress.photoProgress(bytes, now());
                display.update(progress);
            });
        progress.photoEnded(now());
        if (!copy.verified) {
            ++totals.failed;
            display.note(head + QStringLiteral(": not copied: ") + copy.error);
            continue;
        }
        const bool found = copy.check.outcome == protocol::CopyOutcome::Found;
        if (found) {
            ++totals.alreadyThere;
        } else {
            ++totals.copied;
            totals.bytes += copy.check.size;
        }
        memory.record(deviceId, asset.memoryKey(), copy.check.path, copy.check.size,
                      copy.check.digest);
        if (!display.isTerminal())
            display.note(head + QStringLiteral(" -> ") + copy.check.path +
                         (found ? QStringLiteral(" (already there)") : QString()));
        display.update(progress);
    }
    display.finish();
    totals.elapsed = ImportProgress::Ms(clock.elapsed());
    const QByteArray report =
        ImportProgress::reportText(totals, nullptr, QLocale::c()).toUtf8() + '\n';
    std::fwrite(report.constData(), 1, size_t(report.size()), stdout);
    return totals.failed == 0 ? 0 : kExitFailed;
}

}  // namespace lumidrop::cli
