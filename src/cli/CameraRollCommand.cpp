/*
 * Lists a device folder's Camera Roll as one JSON object per line on stdout and, with --tiles,
 * writes a JPEG tile for each asset. The Photos database is read from a private temporary copy, so
 * the device folder's files are only read. Files are read through a counting media folder, so the
 * closing line can set the bytes actually read against the originals' total size. Notes from the
 * listing go to stderr before any JSON line.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "media/CameraRoll.h"
#include "media/Thumbnailer.h"
#include "platform/AtomicFileWriter.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace lumidrop::cli {

namespace {

constexpr char kCameraRollUsage[] = "camera-roll DEVICE_DIR [--tiles OUT_DIR] [--size PIXELS]";

}  // namespace

// lumidrop camera-roll DEVICE_DIR [--tiles OUT_DIR] [--size PIXELS]: the Camera Roll of a phone
// of today (ZASSET, else DCIM/) as one JSON object per asset; with --tiles, each asset's tile as
// OUT_DIR/<index>.jpg. The device folder's files are only read: the database is listed from a
// private copy of it and its log.
int runCameraRoll(const QStringList& args) {
    // The device folder must come first; with no arguments at all there is nothing to list.
    if (args.isEmpty())
        throw UsageError(QStringLiteral("usage: lumidrop %1").arg(QLatin1String(kCameraRollUsage)));
    const QString root = args[0];
    QString tiles;
    // The default tile side is 160 pixels; --size accepts 16 to 4096.
    int side = 160;
    // Each option needs a following value: a trailing "--tiles" with nothing after it fails the
    // condition and falls into the usage error.
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--tiles") && i + 1 < args.size())
            tiles = args[++i];
        else if (args[i] == QLatin1String("--size") && i + 1 < args.size())
            side = int(parseNumber(args[++i], 16, 4096, QStringLiteral("PIXELS")));
        else
            throw UsageError(
                QStringLiteral("usage: lumidrop %1").arg(QLatin1String(kCameraRollUsage)));
    }
    if (!QFileInfo(root).isDir())
        throw CliError(QStringLiteral("no such folder: %1").arg(root));

    // The copy lives until this function returns, so the listing must finish before then.
    const PrivatePhotosDatabase database(root);
    CountingMediaFolder store(root);
    QStringList notes;
    const CameraAssets assets = CameraRoll::list(database.path(), store, &notes);
    for (const QString& line : std::as_const(notes)) printLine(line);
    CameraRollList list;
    list.assets = assets;
    // The JSON lines are cut from CameraRollList's own serialisation, one object per asset, so
    // their fields follow whatever toJson writes.
    const auto items =
        QJsonDocument::fromJson(list.toJson()).object().value(QStringLiteral("assets")).toArray();
    for (const QJsonValue& item : items) printJson(item.toObject());

    if (tiles.isEmpty())
        return 0;
    QDir().mkpath(tiles);
    const ThumbnailMaker maker(side);
    // The phone's thumbnails are indexed only over the folders the listed assets lie in; each
    // asset's match is looked up by its device path and handed to the maker.
    const PhoneThumbnails phone = PhoneThumbnails::index(store, CameraRoll::folders(assets));
    std::int64_t originals = 0;
    int made = 0;
    for (qsizetype i = 0; i < assets.size(); ++i) {
        const auto tile =
            maker.make(store, assets[i].devicePath, phone.find(store, assets[i].devicePath));
        // Each asset's size counts toward the total, whether or not it gets a tile; a negative
        // size counts as zero.
        originals += std::max<std::int64_t>(assets[i].size, 0);
        if (!tile)
            continue;
        // A tile is named by the asset's position in the listing, matching the order of the JSON
        // lines; an asset without a tile leaves a gap, for example 0.jpg and 2.jpg with no 1.jpg.
        const QString out = QDir(tiles).filePath(QStringLiteral("%1.jpg").arg(i));
        // One failed write stops the whole command rather than skipping that tile.
        if (!AtomicFileWriter::write(out, tile->jpeg, Placement::Replace))
            throw CliError(QStringLiteral("cannot write %1").arg(out));
        ++made;
    }
    printLine(QStringLiteral("%1 tiles from %2 assets; %3 bytes read of %4 in the originals")
                  .arg(made)
                  .arg(assets.size())
                  .arg(store.bytesRead())
                  .arg(originals));
    return 0;
}

}  // namespace lumidrop::cli
