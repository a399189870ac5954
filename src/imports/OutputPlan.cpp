#include "imports/OutputPlan.h"

#include "devicelink/PhotoItem.h"
#include "iPhonecomponent/OutputFile.h"
#include "platform/AtomicFileWriter.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace lumidrop {

namespace {

// Room left under NAME_MAX (255 bytes) for " (9999)" and the writer's temporary name.
constexpr qsizetype kMaxNameBytes = 200;

bool isHeif(const QString& extension) {
    return extension.compare(QLatin1String(".heic"), Qt::CaseInsensitive) == 0 ||
           extension.compare(QLatin1String(".heif"), Qt::CaseInsensitive) == 0 ||
           extension.compare(QLatin1String(".hif"), Qt::CaseInsensitive) == 0;
}

// The extension of a file name, dot included; empty when it has none (a leading dot starts none).
QString extensionOf(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot <= 0 ? QString() : fileName.mid(dot);
}

QString lastSegment(const QString& devicePath) {
    return devicePath.section(QLatin1Char('/'), -1);
}

// name with its stem cut so that the whole fits kMaxNameBytes of UTF-8.
QString fitLength(const QString& name) {
    if (name.toUtf8().size() <= kMaxNameBytes)
        return name;
    const QString extension = extensionOf(name);
    const bool keepExtension = extension.toUtf8().size() < kMaxNameBytes / 2;
    QString stem = keepExtension ? name.chopped(extension.size()) : name;
    const QString tail = keepExtension ? extension : QString();
    while (!stem.isEmpty() && (stem + tail).toUtf8().size() > kMaxNameBytes) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + tail;
}

struct Planned {
    QString folder;  // one plain name or empty
    QString stem;
    QString extension;

    QString path(int number) const {
        const QString name =
            number == 0 ? stem + extension : stem + QStringLiteral(" (%1)").arg(number) + extension;
        return folder.isEmpty() ? name : folder + QLatin1Char('/') + name;
    }
};

Planned plan(const PlanItem& item, const ImportOptions& options) {
    Planned p;
    const std::optional<QDateTime> local =
        item.captured && item.captured->isValid()
            ? std::optional<QDateTime>(photoLocalTime(*item.captured, item.captureOffsetSeconds))
            : std::nullopt;
    switch (options.folders) {
        case OutputFolders::None:
            break;
        case OutputFolders::Year:
            if (local)
                p.folder = local->toString(QStringLiteral("yyyy"));
            break;
        case OutputFolders::YearMonth:
            if (local)
                p.folder = local->toString(QStringLiteral("yyyy-MM"));
            break;
        case OutputFolders::Album:
            p.folder = safeFileName(item.album);
            break;
    }

    QString phoneName;
    if (item.origin == PlanItem::Origin::LibraryPicture)
        phoneName = QString::number(item.gridIndex) + item.extension;
    else if (item.origin == PlanItem::Origin::CameraFolder)
        phoneName = fitLength(cameraOutputName(item.devicePath));
    else
        phoneName = safeFileName(lastSegment(item.devicePath));
    if (phoneName.isEmpty())
        phoneName = QStringLiteral("photo");
    p.extension = extensionOf(phoneName);
    p.stem = options.names == OutputNames::DateTime && local
                 ? local->toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"))
                 : phoneName.chopped(p.extension.size());
    if (options.convertHeicToJpeg && isHeif(p.extension)) {
        const bool lower = p.extension == p.extension.toLower();
        p.extension = lower ? QStringLiteral(".jpg") : QStringLiteral(".JPG");
    }
    return p;
}

}  // namespace

QString dateTimeName(const QDateTime& captured, std::optional<int> offsetSeconds) {
    return photoLocalTime(captured, offsetSeconds).toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
}

QString safeFileName(const QString& name) {
    QString safe;
    safe.reserve(name.size());
    for (const QChar c : name) {
        const bool control =
            c.unicode() < 0x20 || c.unicode() == 0x7f || c.category() == QChar::Other_Control;
        safe += (control || c == QLatin1Char('/') || c == QLatin1Char('\\')) ? QLatin1Char('_') : c;
    }
    // Ends that some file systems refuse or that hide a name.
    while (!safe.isEmpty() && (safe.back() == QLatin1Char(' ') || safe.back() == QLatin1Char('.')))
        safe.chop(1);
    while (!safe.isEmpty() && safe.front() == QLatin1Char(' ')) safe.remove(0, 1);
    if (safe.startsWith(QLatin1Char('.')))
        safe[0] = QLatin1Char('_');
    return fitLength(safe);
}

QString OutputPlan::relativePath(const PlanItem& item) const {
    return plan(item, options_).path(0);
}

QStringList OutputPlan::relativePaths(const QList<PlanItem>& items) const {
    QList<Planned> planned;
    planned.reserve(items.size());
    for (const PlanItem& item : items) planned.append(plan(item, options_));

    // Names are handed out in capture order, then device path, then tile: an order that does not
    // depend on how the photos were chosen. Photos without a time come last.
    std::vector<qsizetype> order(size_t(items.size()));
    std::iota(order.begin(), order.end(), 0);
    const auto timeOf = [&](qsizetype i) {
        const auto& t = items[i].captured;
        return t && t->isValid() ? t->toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
    };
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const qint64 ta = timeOf(a);
        const qint64 tb = timeOf(b);
        if (ta != tb)
            return ta < tb;
        if (items[a].devicePath != items[b].devicePath)
            return items[a].devicePath < items[b].devicePath;
        return items[a].gridIndex < items[b].gridIndex;
    });

    // Each name remembers the next number to try: every number below it is taken already, so
    // thousands of photos of one second are numbered in one pass, not one try per earlier photo.
    QStringList paths(items.size());
    QSet<QString> taken;
    QHash<QString, int> nextNumber;
    for (const qsizetype i : order) {
        const QString base = planned[i].path(0).toCaseFolded();
        int& n = nextNumber[base];
        QString path = planned[i].path(n);
        while (taken.contains(path.toCaseFolded())) path = planned[i].path(++n);
        taken.insert(path.toCaseFolded());
        ++n;
        paths[i] = path;
    }
    return paths;
}

QString companionRelativePath(const QString& photoRelativePath,
                              const QString& companionDevicePath) {
    const qsizetype slash = photoRelativePath.lastIndexOf(QLatin1Char('/'));
    const QString name = photoRelativePath.mid(slash + 1);
    const QString extension = extensionOf(name);
    const QString stem = extension.isEmpty() ? name : name.chopped(extension.size());
    return photoRelativePath.left(slash + 1) + stem +
           extensionOf(safeFileName(lastSegment(companionDevicePath)));
}

QString outputPathInside(const QString& folder, const QString& relativePath) {
    if (relativePath.isEmpty() || relativePath.contains(QChar(u'\0')))
        return {};
    for (const QString& part : relativePath.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
    }
    return joinOutputPath(folder, relativePath);
}

QString cameraOutputName(const QString& devicePath) {
    QString name = devicePath;
    name.remove(QStringLiteral("DCIM"), Qt::CaseInsensitive);
    // Camera-folder tiles name the photo without its extension; the connector then copies the
    // ".JPG" of that name, and the copy keeps the extension so that it opens as the photo it is.
    const QString fileName = devicePath.section(QLatin1Char('/'), -1);
    if (!fileName.isEmpty() && !fileName.contains(QLatin1Char('.')))
        name += QStringLiteral(".JPG");
    return plainOutputName(name);  // removes every "/"
}

QString joinOutputPath(const QString& folder, const QString& name) {
    const QString joined = folder + QLatin1Char('/') + name;
    const bool network =
        folder.startsWith(QLatin1String("//")) && !folder.startsWith(QLatin1String("///"));
    QString target;
    target.reserve(joined.size());
    for (QChar c : joined) {
        const bool doubled = c == QLatin1Char('/') && target.endsWith(QLatin1Char('/'));
        if (doubled && !(network && target.size() == 1))
            continue;
        target += c;
    }
    return target;
}

}  // namespace lumidrop
