/*
 * Implements the list command. It opens the device through PhoneConnection and runUntilOpen, then
 * reads its Camera Roll items and albums. It checks the import memory for this device id to mark
 * which items were copied. It prints either a JSON document or a text table to stdout. Unknown
 * sizes and dates print as JSON null or as "-", never as a guessed value.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "cli/PhoneConnection.h"
#include "imports/ImportMemory.h"
#include "imports/PhotoAssets.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>

#include <cstdio>

namespace lumidrop::cli {

namespace {

constexpr char kListUsage[] = "list DEVICE [--json] [--device SERIAL|NAME]";

// 0 means unknown and becomes JSON null. Any other value is UTC ISO time with milliseconds: 1000
// gives "1970-01-01T00:00:01.000Z".
QJsonValue isoTime(qint64 ms) {
    if (ms == 0)
        return QJsonValue();
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// The oldest phones' camera tiles name their photo without its extension: the file is the JPEG.
QString shownPath(const PhotoItem& item) {
    // Only the last path segment is tested for a dot. "DCIM/100APPLE/IMG_0001" becomes
    // "DCIM/100APPLE/IMG_0001.JPG", while phone-named items are left as they are.
    if (!item.phoneNamed && !item.devicePath.section(QLatin1Char('/'), -1).contains(u'.'))
        return item.devicePath + QStringLiteral(".JPG");
    return item.devicePath;
}

// The video flag wins over a companion path; a photo with a companion is a Live Photo.
QString kindOf(const PhotoItem& item) {
    if (item.video)
        return QStringLiteral("video");
    return item.companionPath.isEmpty() ? QStringLiteral("photo") : QStringLiteral("livePhoto");
}

}  // namespace

// lumidrop list DEVICE [--json] [--device SERIAL|NAME]: the Camera Roll with dates, sizes and
// whether each photo was copied (and its copy is still there). Albums of phones of today come with
// their asset list.
int runList(const QStringList& args) {
    // "--device" takes a value and "--json" is a bare flag. Exactly one device must be given.
    const ParsedArguments a =
        parseArguments(args, {QStringLiteral("--device")}, {QStringLiteral("--json")});
    if (a.positionals.size() != 1)
        throw UsageError(QStringLiteral("usage: lumidrop %1").arg(QLatin1String(kListUsage)));
    PhoneConnection phone(a.positionals[0], a.value(QStringLiteral("--device")));
    // Runs the event loop until the Camera Roll is read. Throws UsageError or CliError if it
    // cannot be read.
    runUntilOpen(phone);
    const PhotoItems& items = phone.cameraRoll();
    const ImportMemory memory(ImportMemory::defaultFile(), [](const QString& line) {
        printLine(QStringLiteral("memory: ") + printable(line));
    });
    const QString deviceId = phone.memoryDevice();
    // The copied keys are looked up under the connection's memory device id, the same id that is
    // printed.
    const CopiedPhotos copied(memory.copiedKeys(deviceId));
    const QList<PhoneAlbum>& albums = phone.albums();

    if (a.has(QStringLiteral("--json"))) {
        QJsonArray roll;
        for (const PhotoItem& item : items) {
            // Unknown is null, never a made-up size or date.
            QJsonObject entry{
                {"path", shownPath(item)},
                {"size",
                 item.originalMissing || item.size < 0 ? QJsonValue() : QJsonValue(item.size)},
                {"modified", isoTime(item.modifiedMs)},
                {"captured", isoTime(item.capturedMs)},
                {"kind", kindOf(item)},
                {"copied", copied.isCopied(item)},
                {"icloudOnly", item.originalMissing}};
            if (!item.companionPath.isEmpty())
                entry.insert("video", item.companionPath);
            if (!item.uuid.isEmpty())
                entry.insert("uuid", item.uuid);
            if (!item.editedPath.isEmpty())
                entry.insert("edited", item.editedPath);
            // Reported as one more than the list holds, so a list of 3 gives 4.
            if (!item.burstFrames.isEmpty())
                entry.insert("burstFrames", int(item.burstFrames.size()) + 1);
            // Only the first remembered copy's output path is shown. It is looked up by the key
            // importAssetOf builds for the item.
            if (const QList<RememberedCopy> copies =
                    memory.copies(deviceId, importAssetOf(item).memoryKey());
                !copies.isEmpty())
                entry.insert("copy", copies.front().outputPath);
            roll.append(entry);
        }
        QJsonArray albumList;
        for (const PhoneAlbum& album : albums) {
            QJsonArray paths;
            // Album indexes outside the item list are skipped rather than failing.
            for (const int item : album.items)
                if (item >= 0 && item < items.size())
                    paths.append(items[item].devicePath);
            QJsonObject entry{{"title", album.title}, {"assets", paths}};
            // The Photos app's own collections say which they are.
            if (!album.collection.isEmpty())
                entry.insert("collection", album.collection);
            albumList.append(entry);
        }
        printJson({{"device", deviceId}, {"cameraRoll", roll}, {"albums", albumList}});
        return 0;
    }
    int copiedCount = 0;
    QString lines;
    const QLocale locale;
    for (const PhotoItem& item : items) {
        const bool isCopied = copied.isCopied(item);
        // Adds 1 for each copied item, since the bool converts to 0 or 1.
        copiedCount += isCopied;
        // Local time. An unknown date is a dash padded to 19 characters, the width of a printed
        // date, which keeps the columns aligned.
        const QString date = item.capturedMs != 0
                                 ? QDateTime::fromMSecsSinceEpoch(item.capturedMs)
                                       .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                 : QStringLiteral("-").leftJustified(19);
        // An original kept only in iCloud has no size on the phone and cannot be copied.
        const QString size =
            item.originalMissing || item.size < 0
                ? QStringLiteral("-")
                : locale.formattedDataSize(item.size, 1, QLocale::DataSizeSIFormat);
        // "new   " is padded to six characters, the length of "copied" and "iCloud".
        const QString state = isCopied               ? QStringLiteral("copied")
                              : item.originalMissing ? QStringLiteral("iCloud")
                                                     : QStringLiteral("new   ");
        lines += QStringLiteral("%1  %2  %3  %4\n")
                     .arg(date)
                     .arg(size, 9)
                     .arg(state)
                     .arg(printable(shownPath(item)));
    }
    QString albumText;
    for (const PhoneAlbum& album : albums)
        albumText += QStringLiteral("Album %1: %2 photos\n")
                         .arg(printable(album.title))
                         .arg(album.items.size());
    // The summary, the item lines and the album lines are joined as UTF-8 and written with one
    // fwrite.
    const QByteArray text = QStringLiteral("Camera Roll of %1: %2 photos, %3 copied\n")
                                .arg(printable(deviceId))
                                .arg(items.size())
                                .arg(copiedCount)
                                .toUtf8() +
                            lines.toUtf8() + albumText.toUtf8();
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    return 0;
}

}  // namespace lumidrop::cli
