/*
 * Exports every photo of one album from a device folder. The options are parsed, and the folder's
 * Photo Database is read into a TiPhone. Then each album entry is located at the chosen
 * resolution, its byte range is read from the device file, and LibraryPhotoWriter writes it. A
 * photo that fails is reported on stderr and counted while the rest go on, and any failure makes
 * the exit status 1.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "iPhonecomponent/LibraryPhotoWriter.h"
#include "iPhonecomponent/TiPhone.h"

#include <QDir>
#include <QFileInfo>

namespace lumidrop::cli {
namespace {

constexpr const char* kExportUsage =
    "export DEVICE_DIR --album INDEX --resolution full|120x160|76x76|55x55 --format jpg|bmp --out "
    "DIR";

// album -1 and resolution 0 mean "not given" and are checked once parsing ends. The format needs a
// separate haveFormat because its default is itself a valid value.
struct ExportOptions {
    QString deviceDir;
    qint64 album = -1;
    int resolution = 0;
    PhotoFileFormat format = PhotoFileFormat::Jpeg;
    QString out;
};

ExportOptions parseOptions(const QStringList& args) {
    ExportOptions o;
    bool haveFormat = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Only one positional argument is allowed: a second one is a usage error.
        if (!arg.startsWith(QLatin1String("--"))) {
            if (!o.deviceDir.isEmpty())
                throw UsageError(QStringLiteral("usage: lumidrop %1").arg(kExportUsage));
            o.deviceDir = arg;
            continue;
        }
        // Every option takes the next argument as its value. This parser has no "--option=VALUE"
        // form: "--out=DIR" consumes the next argument and then fails as an unknown option.
        if (i + 1 >= args.size())
            throw UsageError(QStringLiteral("%1 needs a value").arg(arg));
        const QString& value = args[++i];
        if (arg == QLatin1String("--album")) {
            o.album = parseNumber(value, 0, 0x7FFFFFFF, QStringLiteral("--album"));
        } else if (arg == QLatin1String("--resolution")) {
            o.resolution = parseResolution(value, QStringLiteral("--resolution"));
        } else if (arg == QLatin1String("--format")) {
            if (value == QLatin1String("jpg"))
                o.format = PhotoFileFormat::Jpeg;
            else if (value == QLatin1String("bmp"))
                o.format = PhotoFileFormat::Bmp;
            else
                throw UsageError(
                    QStringLiteral("--format must be jpg or bmp, not \"%1\"").arg(value));
            haveFormat = true;
        } else if (arg == QLatin1String("--out")) {
            o.out = value;
        } else {
            throw UsageError(QStringLiteral("unknown option %1").arg(arg));
        }
    }
    if (o.deviceDir.isEmpty() || o.album < 0 || o.resolution == 0 || !haveFormat || o.out.isEmpty())
        throw UsageError(QStringLiteral("usage: lumidrop %1").arg(kExportUsage));
    return o;
}

// One photo the way the copy job's library route takes it: locate, fetch the byte range, write.
QString exportOne(TiPhone& iphone, const ExportOptions& o, qint64 id, qsizetype tile) {
    // The resolution 1 to 4 selects the locator mode used to find the photo's byte range.
    const LocateResult found =
        iphone.ReadImageDetailByIDAndMode(id, locatorModeForResolution(o.resolution));
    if (!found.location)
        throw CliError(found.error);
    const PhotoLocation& at = *found.location;
    // deviceFile and readRange throw CliError; runExport catches it for this photo alone.
    const QByteArray bytes = readRange(deviceFile(o.deviceDir, at.path), at.offset, at.size);
    // The output is named by the photo's position in the album, so the third photo is written
    // under "2".
    const OutputFile written = LibraryPhotoWriter::write(FetchedPhoto::of(at, bytes), o.format,
                                                         o.out, QString::number(tile));
    if (!written)
        throw CliError(written.error);
    return written.alreadyThere ? written.path + QStringLiteral(" (already there)") : written.path;
}

}  // namespace

// lumidrop export ...: every photo of one album, each under its place in the album.
int runExport(const QStringList& args) {
    const ExportOptions o = parseOptions(args);
    const QString database = devicePhotoDatabase(o.deviceDir);
    if (!QFileInfo(database).isFile())
        throw CliError(QStringLiteral("no such file: %1").arg(database));
    TiPhone iphone;
    QString readError;
    if (!iphone.readPhotoDatabaseFile(database, &readError))
        throw CliError(readError);
    // An album index runs from 0 to one less than the number of albums; with 3 albums, 0 to 2.
    if (o.album >= iphone.PhotoAlbums.size())
        throw CliError(QStringLiteral("album %1 does not exist; the database has %2")
                           .arg(o.album)
                           .arg(iphone.PhotoAlbums.size()));
    if (!QDir().mkpath(o.out))
        throw CliError(QStringLiteral("cannot create %1").arg(o.out));

    // After mid(1), ids[0] is the album's first photo, so tile numbers start at 0.
    const QStringList ids = iphone.PhotoAlbumsItems[o.album].mid(1);  // entry 0 is the album's own
    int failures = 0;
    for (qsizetype tile = 0; tile < ids.size(); ++tile) {
        const QString progress =
            QStringLiteral("[%1/%2] image %3").arg(tile + 1).arg(ids.size()).arg(ids[tile]);
        try {
            printLine(progress + QStringLiteral(" -> ") +
                      exportOne(iphone, o, ids[tile].toLongLong(), tile));
        } catch (const CliError& e) {
            ++failures;
            printLine(progress + QStringLiteral(": ") + QString::fromStdString(e.what()));
        }
    }
    if (failures > 0)
        printLine(QStringLiteral("%1 of %2 photos were not written").arg(failures).arg(ids.size()));
    // The exit status is 1 as soon as one photo failed, even when the others were written.
    return failures == 0 ? 0 : 1;
}

}  // namespace lumidrop::cli
