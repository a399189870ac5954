/*
 * Writes the 160 x 120 Photo Library thumbnail of one image in a device folder as a BMP. The photo
 * database and the thumbnail file inside the device folder must both exist. The database is read
 * to find the image. A read error, an image with no readable thumbnail, or a failed write each
 * becomes a CliError.
 */
#include "cli/CliSupport.h"
#include "cli/Commands.h"
#include "iPhonecomponent/PhotoEncoders.h"
#include "iPhonecomponent/TiPhone.h"

#include <QDir>
#include <QFileInfo>

namespace lumidrop::cli {

// lumidrop thumbnail DEVICE_DIR ID OUT.bmp: the 160 x 120 Photo Library thumbnail of an image.
int runThumbnail(const QStringList& args) {
    requireArgumentCount(args, 3, "thumbnail DEVICE_DIR ID OUT.bmp");
    const qint64 id = parseNumber(args[1], 0, 0xFFFFFFFFLL, QStringLiteral("ID"));
    const QString database = devicePhotoDatabase(args[0]);
    const QString thumbnails =
        QDir(args[0]).filePath(QStringLiteral("Photos/Thumbs/F3009_1.ithmb"));
    // Both files are checked before any reading, so the message names the first one missing.
    for (const QString& file : {database, thumbnails})
        if (!QFileInfo(file).isFile())
            throw CliError(QStringLiteral("no such file: %1").arg(file));
    TiPhone iphone;
    // Reads a photo database file and prints it as JSON: each album with its items' image IDs, and
    // each image ID with its record position. A missing file or a failed read becomes a CliError.
    QString readError;
    if (!iphone.readPhotoDatabaseFile(database, &readError))
        throw CliError(readError);

    const auto bitmap = iphone.libraryThumbnail(LibraryThumbnailFile(thumbnails, kF3009Thumbnail),
                                                id, kF3009Thumbnail.decodeMode);
    // An empty result ends the command, with the image's ID in the message.
    if (!bitmap)
        throw CliError(QStringLiteral("image %1 has no readable 160 x 120 thumbnail").arg(id));
    const WrittenFile written =
        AtomicFileWriter::write(args[2], BmpEncoder::encode(*bitmap), Placement::Replace);
    if (!written)
        throw CliError(written.error);
    return 0;
}

}  // namespace lumidrop::cli
