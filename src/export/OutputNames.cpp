#include "export/OutputNames.h"

#include "iPhonecomponent/OutputFile.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace lumidrop {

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

QString outputFolderProblem(const QString& folder) {
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return QStringLiteral(
            "The chosen item is not a folder on this computer. Please choose another folder.");
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("The folder \"%1\" does not exist. Please choose another folder.")
            .arg(folder);
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".lumidrop-probe-XXXXXX")));
    if (!probe.open())
        return QStringLiteral(
                   "Photos cannot be written into the folder \"%1\". Please choose another folder.")
            .arg(folder);
    return {};
}

}  // namespace lumidrop
