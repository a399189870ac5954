/*
 * Checks a chosen output folder in three steps, cheapest first, and returns the first problem it
 * finds as a message for the user, or an empty string when photos can be written there.
 */
#include "export/OutputNames.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace lumidrop {

QString outputFolderProblem(const QString& folder) {
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return QStringLiteral(
            "The chosen item is not a folder on this computer. Please choose another folder.");
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("The folder \"%1\" does not exist. Please choose another folder.")
            .arg(folder);
    // The XXXXXX becomes a unique suffix, so the probe never clashes with an existing file, and
    // QTemporaryFile removes the probe when it goes out of scope.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".lumidrop-probe-XXXXXX")));
    if (!probe.open())
        return QStringLiteral(
                   "Photos cannot be written into the folder \"%1\". Please choose another folder.")
            .arg(folder);
    return {};
}

}  // namespace lumidrop
