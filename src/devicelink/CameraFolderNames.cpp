/*
 * Maps device paths below DCIM/ to flat camera-folder file names and back, and builds grid photo
 * items from the ".JPG" and ".THM" copies found in a local folder. cameraFolderName escapes each
 * "/"-separated segment and joins the segments with the separator word. pathBelowDcim splits on
 * that word in any letter case and unescapes each piece. cameraFolderItems lists the folder, turns
 * each base name back into a device path, and has addCameraFolderFacts stamp the copy's
 * modification time on the item.
 */
#include "devicelink/CameraFolderNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace lumidrop {

namespace {

const QString kSeparator = QStringLiteral("SLASH");

// The escapes of a name: a "%", and the first letter of a "slash" in either case.
constexpr struct {
    QLatin1StringView escape;
    QChar character;
} kEscapes[] = {{QLatin1StringView("%25"), u'%'},
                {QLatin1StringView("%73"), u's'},
                {QLatin1StringView("%53"), u'S'}};

QString escapedSegment(QString segment) {
    // The "%" is escaped first, so the "%73" and "%53" escapes written below are not escaped a
    // second time.
    segment.replace(QLatin1Char('%'), QLatin1String("%25"));
    // The search ignores case, so "Slash" and "sLaSh" are found too. For "Xslash", at is 1, the
    // "s" becomes "%73", giving "X%73lash", and at moves to 4, past the three inserted characters.
    for (qsizetype at = 0; (at = segment.indexOf(kSeparator, at, Qt::CaseInsensitive)) >= 0;) {
        const bool lower = segment[at] == u's';
        segment.replace(at, 1, lower ? QLatin1String("%73") : QLatin1String("%53"));
        at += 3;
    }
    return segment;
}

QString unescapedSegment(const QString& segment) {
    QString plain;
    plain.reserve(segment.size());
    for (qsizetype i = 0; i < segment.size(); ++i) {
        bool escaped = false;
        for (const auto& e : kEscapes) {
            // Near the end mid() returns fewer than three characters, which match no escape. On a
            // match, i += 2 and the loop's ++i skip all three characters, so "%2573" reads back as
            // "%73", the name escapedSegment makes of "%73".
            if (QStringView(segment).mid(i, 3) == e.escape) {
                plain += e.character;
                i += 2;
                escaped = true;
                break;
            }
        }
        if (!escaped)
            plain += segment[i];
    }
    return plain;
}

}  // namespace

QString cameraFolderName(const QString& pathBelowDcim) {
    QStringList segments = pathBelowDcim.split(QLatin1Char('/'));
    for (QString& segment : segments) segment = escapedSegment(segment);
    return segments.join(kSeparator);
}

QString pathBelowDcim(const QString& cameraFolderName) {
    // Any letter case: earlier readers took it so. An escaped name holds no other "slash".
    QStringList segments =
        cameraFolderName.split(kSeparator, Qt::KeepEmptyParts, Qt::CaseInsensitive);
    for (QString& segment : segments) segment = unescapedSegment(segment);
    return segments.join(QLatin1Char('/'));
}

void addCameraFolderFacts(PhotoItem& item, const QString& cameraFolder) {
    // Items of other kinds, phone-named items and paths outside DCIM/ are left unchanged.
    if (item.kind != PhotoItem::Kind::CameraFile || item.phoneNamed ||
        !item.devicePath.startsWith(QLatin1String("DCIM/")))
        return;
    // mid(5) drops the five characters of "DCIM/".
    const QString base = cameraFolderName(item.devicePath.mid(5));
    // The ".JPG" copy is tried before the ".THM" one, and the first that exists sets both times.
    // When neither exists, the item keeps its times.
    for (const char* extension : {".JPG", ".THM"}) {
        const QFileInfo copy(QDir(cameraFolder).filePath(base + QLatin1String(extension)));
        if (!copy.isFile())
            continue;
        item.modifiedMs = copy.lastModified().toMSecsSinceEpoch();
        item.capturedMs = item.modifiedMs;
        return;
    }
}

PhotoItems cameraFolderItems(const QString& cameraFolder) {
    QStringList names = QDir(cameraFolder).entryList(QDir::Files);
    // Because the sort ignores case, "X.JPG" comes before "X.THM", so the ".JPG" copy is the one
    // kept for a base.
    names.sort(Qt::CaseInsensitive);
    PhotoItems items;
    QSet<QString> seen;
    for (const QString& name : std::as_const(names)) {
        if (!name.endsWith(QLatin1String(".JPG")) && !name.endsWith(QLatin1String(".THM")))
            continue;
        const QString base = name.chopped(4);
        // A base seen before is skipped, so a ".JPG" and ".THM" pair gives one item, and gridIndex
        // counts only kept items.
        if (seen.contains(base))
            continue;
        seen.insert(base);
        PhotoItem item;
        item.gridIndex = int(items.size());
        item.kind = PhotoItem::Kind::CameraFile;
        // For example, the base "100APPLESLASHIMG_0001" gives "DCIM/100APPLE/IMG_0001".
        item.devicePath = QStringLiteral("DCIM/") + pathBelowDcim(base);
        addCameraFolderFacts(item, cameraFolder);
        items.append(item);
    }
    return items;
}

void removeCameraCopies(const QString& cameraFolder) {
    const QDir folder(cameraFolder);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.endsWith(QLatin1String(".JPG")) || name.endsWith(QLatin1String(".THM")))
            QFile::remove(folder.filePath(name));
}

}  // namespace lumidrop
