#include "platform/ContainedPath.h"

#include <QFileInfo>

namespace lumidrop {

std::optional<QStringList> deviceSegments(const QString& path) {
    if (path.contains(QChar(u'\0')))
        return std::nullopt;
    QStringList names;
    for (const QString& part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String(".."))
            return std::nullopt;
        names.append(part);
    }
    return names;
}

bool isInsideFolder(const QString& canonical, const QString& canonicalRoot) {
    return canonical == canonicalRoot || canonical.startsWith(canonicalRoot + QLatin1Char('/'));
}

std::optional<QString> resolveInsideFolder(const QString& root, const QString& devicePath) {
    const auto names = deviceSegments(devicePath);
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (!names || canonicalRoot.isEmpty())
        return std::nullopt;
    const QString local = names->isEmpty()
                              ? canonicalRoot
                              : canonicalRoot + QLatin1Char('/') + names->join(QLatin1Char('/'));
    const QString canonical = QFileInfo(local).canonicalFilePath();
    if (canonical.isEmpty() || !isInsideFolder(canonical, canonicalRoot))
        return std::nullopt;
    return canonical;
}

}  // namespace lumidrop
