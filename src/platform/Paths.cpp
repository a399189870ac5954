/*
 * Works out the folders the programs use: where the executable lies, where writable data goes,
 * where the shipped read-only files and guides are, and the private runtime folder of the message
 * transport. The folder functions pass their result through withTrailingSeparator, so callers can
 * append a file name directly. The writable folder and the shipped folder both decide on the same
 * clue: an en.lng file beside the executable marks a portable or build layout. runtimeFolder is
 * the only function that throws; the others fall back or return an empty string.
 */
#include "platform/Paths.h"

#include "platform/MessageTransport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace lumidrop {

QString withTrailingSeparator(const QString& folder) {
    // Appending first and collapsing afterwards keeps a folder that already ends in "/" from
    // getting a second one. The loop is needed because one replace pass can leave a new double:
    // "a///" becomes "a//" after one pass and "a/" after the next.
    QString path = folder + QLatin1Char('/');
    while (path.contains(QLatin1String("//")))
        path.replace(QLatin1String("//"), QLatin1String("/"));
    return path;
}

QString executableFolder() {
    // Without an application object, the path comes from the /proc/self/exe link, which names the
    // executable itself. The next step then cuts that path down to its folder.
    QString dir = QCoreApplication::instance()
                      ? QCoreApplication::applicationDirPath()
                      : QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!QCoreApplication::instance())
        dir = QFileInfo(dir).absolutePath();
    return withTrailingSeparator(dir);
}

QString installationFolder() {
    const QString overridden = qEnvironmentVariable("LUMIDROP_DATA_DIR");
    if (!overridden.isEmpty()) {
        // The override folder is created when it is missing. It is then made absolute, so a
        // relative value still gives a full path.
        QDir().mkpath(overridden);
        return withTrailingSeparator(QDir(overridden).absolutePath());
    }
    // A portable or build folder (the language file beside the programs) keeps its data there;
    // an installed program's folder is not the user's to write.
    const QString exe = executableFolder();
    if (QFileInfo::exists(exe + QStringLiteral("en.lng")) && QFileInfo(exe).isWritable())
        return exe;
    // Otherwise the data goes under the XDG generic data folder, which is created on the way.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                         QStringLiteral("/orvell-lumidrop");
    QDir().mkpath(data);
    return withTrailingSeparator(data);
}

QString resourceFolder() {
    const QString beside = executableFolder();
    // Unlike installationFolder, this does no writability test, because only reading is needed.
    // Failing the test, the share folder beside the executable's parent is used: /usr/bin/ gives
    // /usr/share/orvell-lumidrop/.
    if (QFileInfo::exists(beside + QStringLiteral("en.lng")))
        return beside;
    return withTrailingSeparator(
        QDir::cleanPath(beside + QStringLiteral("../share/orvell-lumidrop")));
}

QString realDeviceGuide() {
    // The guide in the resource folder is tried first, then the doc folder of the installation;
    // the first one that exists is returned.
    for (const QString& candidate :
         {resourceFolder() + QStringLiteral("docs/real-device.md"),
          QDir::cleanPath(executableFolder() +
                          QStringLiteral("../share/doc/orvell-lumidrop/real-device.md"))}) {
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

QString helpPage(const QString& language) {
    const QString docs = resourceFolder() + QStringLiteral("docs/");
    // Only a code of 1 to 32 letters, digits and hyphens is put into a file name, so a language
    // holding "/" or "." can never point outside docs/. An empty code fails the match and gets the
    // English page, as "en" does. Example: "de" gives docs/help.de.html when that file exists,
    // else docs/help.html.
    static const QRegularExpression plainCode(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9-]{1,32}")));
    if (plainCode.match(language).hasMatch() && language != QLatin1String("en")) {
        const QString translated =
            docs + QStringLiteral("help.") + language + QStringLiteral(".html");
        if (QFileInfo::exists(translated))
            return translated;
    }
    return docs + QStringLiteral("help.html");
}

QString runtimeFolder() {
    QString dir = qEnvironmentVariable("LUMIDROP_RUNTIME_DIR");
    if (dir.isEmpty()) {
        const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
        // Without either variable, a folder in the temp directory is used, named with the user id
        // so that each user gets their own.
        dir = !xdg.isEmpty() ? xdg + QStringLiteral("/orvell-lumidrop")
                             : QDir::tempPath() + QStringLiteral("/orvell-lumidrop-") +
                                   QString::number(::getuid());
    }
    const QByteArray native = QFile::encodeName(dir);
    // EEXIST is accepted because an existing folder goes through the same checks below as a new
    // one.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        throw TransportError("cannot create the runtime folder " + native.toStdString());
    struct stat st {};
    // lstat rather than stat, so a symbolic link in the folder's place is refused as not a folder
    // instead of being followed.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw TransportError("the runtime folder " + native.toStdString() + " is not a folder");
    if (st.st_uid != ::getuid())
        throw TransportError("the runtime folder " + native.toStdString() +
                             " belongs to another user");
    // Any group or other permission bit fails. Mode 0755 gives 0755 & 077 = 055, which is not
    // zero, so it throws; 0700 passes.
    if ((st.st_mode & 077) != 0)
        throw TransportError("the runtime folder " + native.toStdString() +
                             " is open to other users (mode must be 0700)");
    return dir;
}

}  // namespace lumidrop
