#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/ImportDevice.h"
#include "imports/ImportMemory.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>

#include <cstdio>

namespace lumidrop::cli {

namespace {

constexpr char kUsage[] = "list DEVICE [--json]";

QString isoTime(std::optional<qint64> ms) {
    return ms ? QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC).toString(Qt::ISODateWithMs)
              : QString();
}

// "Album NAME: N photos", a line each.
QString albumLines(const QList<ImportAlbum>& albums) {
    QString lines;
    for (const ImportAlbum& album : albums)
        lines += QStringLiteral("Album %1: %2 photos\n").arg(album.title).arg(album.items.size());
    return lines;
}

}  // namespace

// lumidrop list DEVICE [--json]: the Camera Roll with dates, sizes and whether each photo was
// copied (and its copy is still there). Albums of phones of today come with their asset list.
int runList(const QStringList& args) {
    const ParsedArguments a = parseArguments(args, {}, {QStringLiteral("--json")});
    if (a.positionals.size() != 1)
        throw UsageError(QStringLiteral("usage: lumidrop %1").arg(QLatin1String(kUsage)));
    ImportDevice device =
        openImportDevice(a.positionals[0], QFileInfo(ImportMemory::defaultFile()).absolutePath() +
                                               QStringLiteral("/lumidrop.log"));
    const std::optional<ImportAssets> assets = device.assets->assets();
    if (!assets)
        throw CliError(QStringLiteral("cannot read the Camera Roll of %1").arg(a.positionals[0]));
    const ImportMemory memory(ImportMemory::defaultFile(), [](const QString& line) {
        printLine(QStringLiteral("memory: ") + line);
    });
    const QString deviceId = device.assets->deviceId();
    const QSet<QString> copied = memory.copiedKeys(deviceId);
    const QList<ImportAlbum> albums = device.assets->albums();

    if (a.has(QStringLiteral("--json"))) {
        QJsonArray roll;
        for (const ImportAsset& asset : *assets) {
            QJsonObject entry{{"path", asset.devicePath},
                              {"size", asset.size},
                              {"modified", isoTime(asset.modifiedMs)},
                              {"copied", copied.contains(asset.memoryKey())},
                              {"icloudOnly", asset.originalMissing}};
            if (asset.capturedMs)
                entry.insert("captured", isoTime(asset.capturedMs));
            if (!asset.uuid.isEmpty())
                entry.insert("uuid", asset.uuid);
            roll.append(entry);
        }
        QJsonArray albumList;
        for (const ImportAlbum& album : albums) {
            QJsonArray paths;
            for (const int item : album.items) paths.append(assets->value(item).devicePath);
            albumList.append(QJsonObject{{"title", album.title}, {"assets", paths}});
        }
        printJson({{"device", deviceId}, {"cameraRoll", roll}, {"albums", albumList}});
        return 0;
    }
    int copiedCount = 0;
    QString lines;
    const QLocale locale;
    for (const ImportAsset& asset : *assets) {
        const bool isCopied = copied.contains(asset.memoryKey());
        copiedCount += isCopied;
        const QString date = asset.capturedMs ? QDateTime::fromMSecsSinceEpoch(*asset.capturedMs)
                                                    .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                              : QStringLiteral("-").leftJustified(19);
        // An original kept only in iCloud has no size on the phone and cannot be copied.
        const QString size =
            asset.originalMissing || asset.size < 0
                ? QStringLiteral("-")
                : locale.formattedDataSize(asset.size, 1, QLocale::DataSizeSIFormat);
        const QString state = isCopied                ? QStringLiteral("copied")
                              : asset.originalMissing ? QStringLiteral("iCloud")
                                                      : QStringLiteral("new   ");
        lines += QStringLiteral("%1  %2  %3  %4\n")
                     .arg(date)
                     .arg(size, 9)
                     .arg(state)
                     .arg(asset.devicePath);
    }
    const QByteArray text = QStringLiteral("Camera Roll of %1: %2 photos, %3 copied\n")
                                .arg(deviceId)
                                .arg(assets->size())
                                .arg(copiedCount)
                                .toUtf8() +
                            lines.toUtf8() + albumLines(albums).toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}

}  // namespace lumidrop::cli
