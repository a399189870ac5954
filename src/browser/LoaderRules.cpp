/*
 * Holds the loaders' decisions, each computed from its arguments alone. They choose the source and
 * the thumbnail cache, turn a thumbnail index, a camera folder name or a database row into a
 * TileSpec, decide which asset rows a view shows, and set the view buttons' looks.
 */
#include "browser/LoaderRules.h"

#include "devicelink/CameraFolderNames.h"

namespace lumidrop {

CameraRollSource chooseCameraRollSource(const CopiedFlags& flags) {
    // Either camera-folder flag wins even when the SQLite copy is present.
    if (!flags.F_PhotossqliteCopied || flags.F_BTH_7Copied || flags.F_BTH_5Copied)
        return CameraRollSource::CameraFolder;
    return CameraRollSource::PhotosDatabase;
}

std::optional<CameraRollSlotKind> chooseSlotCache(const CopiedFlags& flags) {
    if (flags.F_158x158ithmbCopied)
        return kSlot158;
    if (flags.F_120x120ithmbCopied)
        return kSlot120;
    return std::nullopt;
}

std::optional<qint64> parseThumbnailIndex(const QString& text) {
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    // At most 10 digits may follow the sign, checked before conversion so toLongLong cannot
    // overflow. An empty text or a lone sign fails here.
    if (i == text.size() || text.size() - i > 10)
        return std::nullopt;
    for (qsizetype k = i; k < text.size(); ++k)
        if (text[k] < u'0' || text[k] > u'9')
            return std::nullopt;
    const qint64 value = text.mid(i).toLongLong();
    // The negative side reaches one further: "-2147483648" passes, "2147483648" does not.
    if (value > 2147483647LL + (text[0] == u'-'))
        return std::nullopt;
    return text[0] == u'-' ? -value : value;
}

std::optional<CameraFolderEntry> cameraFolderEntry(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return std::nullopt;
    const QString extension = fileName.mid(dot);
    const bool thm = extension == QLatin1String(".THM");
    if (!thm && extension != QLatin1String(".JPG"))
        return std::nullopt;

    CameraFolderEntry entry;
    QString base = fileName;
    base.remove(extension, Qt::CaseInsensitive);
    if (thm) {
        // For example, "IMG_0001.THM" gives moveTo and file "IMG_0001.JPG" and the wanted name
        // "ImageDCIMSLASHIMG_0001".
        entry.moveTo = fileName;
        entry.moveTo.replace(QLatin1String(".THM"), QLatin1String(".JPG"), Qt::CaseInsensitive);
        entry.file = entry.moveTo;
    } else {
        entry.file = fileName;
    }
    QString name = QStringLiteral("ImageDCIM/") + base;
    name.replace(QLatin1Char('/'), QLatin1String("SLASH"));
    entry.tile = {name, QStringLiteral("DCIM/") + pathBelowDcim(base), -1};
    return entry;
}

std::optional<TileSpec> photoTableTile(const QString& title, const QString& directory,
                                       const QString& thumbnailIndex) {
    const auto slot = parseThumbnailIndex(thumbnailIndex);
    if (!slot)
        return std::nullopt;
    const QString path = directory + QLatin1Char('/') + title;
    QString name = path;
    name.replace(QLatin1Char('/'), QLatin1String("SLASH"));
    return TileSpec{QStringLiteral("Image") + name, path, *slot};
}

bool assetShown(qint64 savedAssetType, bool libraryMode) {
    // In the library view only type 256 shows; in the Camera Roll every other type except 0 shows,
    // so a type 1 row appears there.
    return libraryMode ? savedAssetType == 256 : savedAssetType != 256 && savedAssetType != 0;
}

std::optional<TileSpec> assetTableTile(const QString& pk, const QString& directory,
                                       const QString& fileName, qint64 savedAssetType,
                                       const QString& thumbnailIndex, bool libraryMode) {
    const auto slot = parseThumbnailIndex(thumbnailIndex);
    if (!slot || !assetShown(savedAssetType, libraryMode))
        return std::nullopt;
    return TileSpec{QStringLiteral("Image") + pk, directory + QLatin1Char('/') + fileName, *slot};
}

// The match is exact and case-sensitive.
bool sendsPhotoLibrary(const QString& senderName) {
    return senderName == QLatin1String("Buttonlibrary");
}

ViewLook viewLook(bool libraryCurrent, bool libraryRendered, bool cameraRendered) {
    // The current view's button has top 19, height 20 and bold text; the other has top 20, height
    // 19 and the dark shadow colour. libraryRendered matters only when the library view is
    // current, and cameraRendered only otherwise. With the defaults, the camera view leaves the
    // radios disabled.
    const ViewButtonLook current{19, 20, true, false};
    const ViewButtonLook other{20, 19, false, true};
    return libraryCurrent ? ViewLook{true, current, other, libraryRendered}
                          : ViewLook{false, other, current, cameraRendered};
}

}  // namespace lumidrop
