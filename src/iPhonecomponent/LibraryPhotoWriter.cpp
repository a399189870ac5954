/*
 * Names and writes one Photo Library photo. The name is the tile name plus PhotoRenderer's
 * extension, cleaned by plainOutputName. write encodes the photo through PhotoRenderer and hands
 * the bytes to placeOutputFile, adding the output name to any error message.
 */
#include "iPhonecomponent/LibraryPhotoWriter.h"

#include <QDir>

namespace lumidrop {

QString LibraryPhotoWriter::outputName(const QString& tileName, const FetchedPhoto& photo,
                                       PhotoFileFormat format) {
    // Tile "11" saved as JPEG gives "11.jpg"; any "/" in the tile name is removed rather than
    // rejected.
    return plainOutputName(tileName + PhotoRenderer::extensionFor(photo, format));
}

OutputFile LibraryPhotoWriter::write(const FetchedPhoto& photo, PhotoFileFormat format,
                                     const QString& folder, const QString& tileName) {
    const QString name = outputName(tileName, photo, format);
    QString error;
    const QByteArray bytes = PhotoRenderer::encode(photo, format, &error);
    // An encoding failure returns a failed result carrying the message before anything touches the
    // folder.
    if (bytes.isEmpty())
        return {false, {}, false, QStringLiteral("%1: %2").arg(name, error)};
    OutputFile placed = placeOutputFile(QDir(folder).filePath(name), bytes);
    if (!placed)
        placed.error = QStringLiteral("%1: %2").arg(name, placed.error);
    return placed;
}

}  // namespace lumidrop
