#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/ImportDevice.h"
#include "cli/ProgressDisplay.h"
#include "imports/ImportMemory.h"
#include "imports/ImportProgress.h"
#include "imports/OutputPlan.h"
#include "platform/AtomicFileWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocale>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <future>
#include <memory>

namespace lumidrop::cli {

namespace {

constexpr char kUsage[] =
    "import DEVICE --out DIR [--new-only] [--album NAME] [--names phone|date] "
    "[--folders none|year|month|album] [--convert-jpeg]";

struct ImportRequest {
    QString device;
    QString out;
    bool newOnly = false;
    std::optional<QString> album;
    ImportOptions options;
};

ImportRequest parseImport(const QStringList& args) {
    const ParsedArguments a =
        parseArguments(args,
                       {QStringLiteral("--out"), QStringLiteral("--album"),
                        QStringLiteral("--names"), QStringLiteral("--folders")},
                       {QStringLiteral("--new-only"), QStringLiteral("--convert-jpeg")});
    if (a.positionals.size() != 1 || a.value(QStringLiteral("--out")).isEmpty())
        throw UsageError(QStringLiteral("usage: lumidrop %1").arg(QLatin1String(kUsage)));
    ImportRequest r;
    r.device = a.positionals[0];
    r.out = a.value(QStringLiteral("--out"));
    r.newOnly = a.has(QStringLiteral("--new-only"));
    if (a.values.contains(QStringLiteral("--album")))
        r.album = a.value(QStringLiteral("--album"));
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

// The assets of the album titled `title`, in the album's order, each naming it (for the album
// folders).
ImportAssets albumAssets(const ImportAssets& all, const QList<ImportAlbum>& albums,
                         const QString& title) {
    for (const ImportAlbum& album : albums) {
        if (album.title != title)
            continue;
        ImportAssets chosen;
        for (const int item : album.items) {
            if (item < 0 || item >= all.size())
                continue;
            ImportAsset asset = all[item];
            asset.album = title;
            chosen.append(asset);
        }
        return chosen;
    }
    QStringList titles;
    for (const ImportAlbum& album : albums) titles << album.title;
    throw CliError(
        titles.isEmpty()
            ? QStringLiteral("the device has no album named \"%1\" (it has none)").arg(title)
            : QStringLiteral("the device has no album named \"%1\" (it has: %2)")
                  .arg(title, titles.join(QLatin1String(", "))));
}

// One asset: its file, then a Live Photo's video beside its copy under the same stem (never
// converted). The asset counts as copied once both are.
AssetCopy copyAsset(AssetCopying& copier, const ImportAsset& asset, const QString& target,
                    bool toJpeg, const AssetCopying::Progress& progress) {
    AssetCopy photo = copier.copy({asset.devicePath, target, asset.capturedMs, toJpeg}, progress);
    if (!photo.verified || asset.companionPath.isEmpty())
        return photo;
    const QString video =
        QFileInfo(photo.check.path).absolutePath() + QLatin1Char('/') +
        companionRelativePath(QFileInfo(photo.check.path).fileName(), asset.companionPath);
    const qint64 photoBytes = photo.check.size;
    const AssetCopy companion =
        copier.copy({asset.companionPath, video, asset.capturedMs, false}, [&](qint64 done) {
            if (progress)
                progress(photoBytes + done);
        });
    if (!companion.verified) {
        photo.verified = false;
        photo.error = QStringLiteral("its video %1: %2").arg(asset.companionPath, companion.error);
    }
    return photo;
}

}  // namespace

// lumidrop import DEVICE --out DIR ...: the Camera Roll into DIR, verified and remembered.
int runImport(const QStringList& args) {
    const ImportRequest request = parseImport(args);
    const QString logFile =
        QFileInfo(ImportMemory::defaultFile()).absolutePath() + QStringLiteral("/lumidrop.log");
    ImportDevice device = openImportDevice(request.device, logFile);
    std::optional<ImportAssets> listed = device.assets->assets();
    if (!listed)
        throw CliError(QStringLiteral("cannot read the Camera Roll of %1").arg(request.device));
    if (request.album)
        listed = albumAssets(*listed, device.assets->albums(), *request.album);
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

    // What an import that was killed left half-written in these folders goes first.
    QSet<QString> folders{out};
    for (const QString& path : relative) {
        const QString target = outputPathInside(out, path);
        if (!target.isEmpty())
            folders.insert(QFileInfo(target).absolutePath());
    }
    for (const QString& folder : folders) removeStaleTemporaries(folder);

    AssetCopying& copier = *device.copier;
    ImportProgress progress(int(chosen.size()), totalBytes);
    QElapsedTimer clock;
    clock.start();
    const auto now = [&] { return ImportProgress::Ms(clock.elapsed()); };

    // Copies run a few at a time; their results are taken in the order of the photos, so the
    // lines, the memory and the numbering read the same whatever finishes first.
    struct Pending {
        qsizetype index = 0;
        std::shared_ptr<std::atomic<qint64>> bytes;
        std::future<AssetCopy> result;
    };
    QThreadPool pool;
    pool.setMaxThreadCount(std::max(device.parallelCopies, 1));
    std::deque<Pending> pending;
    qsizetype next = 0;
    int ended = 0;
    qint64 endedBytes = 0;
    const auto inFlightBytes = [&] {
        qint64 sum = 0;
        for (const Pending& p : pending) sum += p.bytes->load();
        return sum;
    };
    const auto showProgress = [&] {
        progress.report(ended, endedBytes + inFlightBytes(), now());
        display.update(progress);
    };
    const auto start = [&](qsizetype i) {
        const ImportAsset& asset = chosen[i];
        const QString target = outputPathInside(out, relative[i]);
        Pending p{i, std::make_shared<std::atomic<qint64>>(0), {}};
        QString refused;
        if (target.isEmpty())
            refused = QStringLiteral("no name inside %1").arg(out);
        else if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            refused = QStringLiteral("cannot create the folder of %1").arg(target);
        if (!refused.isEmpty()) {
            std::promise<AssetCopy> done;
            AssetCopy copy;
            copy.error = refused;
            done.set_value(copy);
            p.result = done.get_future();
        } else {
            const bool toJpeg = request.options.convertHeicToJpeg && isHeif(asset.devicePath);
            const bool inline_ = device.parallelCopies <= 0;
            auto task = std::make_shared<std::packaged_task<AssetCopy()>>(
                [&copier, asset, target, toJpeg, bytes = p.bytes, inline_, &showProgress] {
                    return copyAsset(copier, asset, target, toJpeg, [&](qint64 done) {
                        bytes->store(done);
                        // A copy on this thread (the phone's) is the only chance to move the
                        // bar while its bytes come.
                        if (inline_)
                            showProgress();
                    });
                });
            p.result = task->get_future();
            if (!inline_)
                pool.start([task] { (*task)(); });
            else
                (*task)();
        }
        pending.push_back(std::move(p));
    };
    // Set when the device can copy nothing more: no new copy starts, those in flight end, and the
    // import ends with that one reason instead of a line for every photo left.
    QString deviceGone;
    while ((deviceGone.isEmpty() && next < chosen.size()) || !pending.empty()) {
        while (deviceGone.isEmpty() && next < chosen.size() &&
               qsizetype(pending.size()) < 2 * pool.maxThreadCount())
            start(next++);
        Pending& oldest = pending.front();
        if (oldest.result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            showProgress();
            continue;
        }
        const AssetCopy copy = oldest.result.get();
        const ImportAsset& asset = chosen[oldest.index];
        const QString head = QStringLiteral("[%1/%2] %3")
                                 .arg(oldest.index + 1)
                                 .arg(chosen.size())
                                 .arg(asset.devicePath);
        pending.pop_front();
        ++ended;
        endedBytes += std::max<qint64>(asset.size, 0);
        progress.report(ended, endedBytes + inFlightBytes(), now());
        if (!copy.verified) {
            ++totals.failed;
            if (copy.deviceGone) {
                if (deviceGone.isEmpty())
                    deviceGone = copy.error;
                continue;
            }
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
    if (!deviceGone.isEmpty())
        throw CliError(QStringLiteral("%1; %2 of %3 photos not copied, the next import copies them")
                           .arg(deviceGone)
                           .arg(chosen.size() - totals.copied - totals.alreadyThere)
                           .arg(chosen.size()));
    return totals.failed == 0 ? 0 : kExitFailed;
}

}  // namespace lumidrop::cli
