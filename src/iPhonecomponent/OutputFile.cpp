#include "iPhonecomponent/OutputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace lumidrop {

namespace {

// Placement gives up after this many numbered names; a folder that full is not a usable target.
constexpr int kMaxNumberedNames = 10000;

QString systemError(const QString& what, const QString& path) {
    return QStringLiteral("%1 %2: %3")
        .arg(what, path, QString::fromLocal8Bit(std::strerror(errno)));
}

bool writeAll(int fd, QByteArrayView bytes) {
    const char* data = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}

bool sameContent(const QString& path, QByteArrayView bytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    constexpr qint64 kChunk = 1 << 20;
    qint64 at = 0;
    while (at < bytes.size()) {
        const QByteArray chunk = file.read(kChunk);
        if (chunk.isEmpty() || QByteArrayView(chunk) != bytes.sliced(at, chunk.size()))
            return false;
        at += chunk.size();
    }
    return true;
}

void syncFolder(const QString& folder) {
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Gives the complete temporary file its name without ever replacing a taken one. link() fails
// on a taken name, so two writers cannot both claim it.
OutputFile claimName(const QString& temporary, const QString& path, QByteArrayView bytes) {
    const QByteArray from = QFile::encodeName(temporary);
    for (int n = 0; n <= kMaxNumberedNames; ++n) {
        const QString candidate =
            n == 0
                ? path
                : QFileInfo(path).dir().filePath(numberedOutputName(QFileInfo(path).fileName(), n));
        const QByteArray to = QFile::encodeName(candidate);
        if (::link(from.constData(), to.constData()) == 0)
            return {true, candidate, false, {}};
        if (errno == EEXIST) {
            if (sameContent(candidate, bytes))
                return {true, candidate, true, {}};
            continue;
        }
        // File systems without hard links (FAT, some network mounts): look, then rename.
        if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS || errno == EXDEV) {
            if (QFileInfo::exists(candidate)) {
                if (sameContent(candidate, bytes))
                    return {true, candidate, true, {}};
                continue;
            }
            if (::rename(from.constData(), to.constData()) == 0)
                return {true, candidate, false, {}};
        }
        return {false, {}, false, systemError(QStringLiteral("cannot create"), candidate)};
    }
    return {false, {}, false, QStringLiteral("no free name for %1").arg(path)};
}

}  // namespace

QString plainOutputName(const QString& name) {
    QString plain = name;
    plain.remove(QLatin1Char('/'));
    plain.remove(QChar(u'\0'));
    if (plain.isEmpty() || plain == QLatin1String(".") || plain == QLatin1String(".."))
        plain.prepend(QLatin1Char('_'));
    return plain;
}

QString numberedOutputName(const QString& fileName, int n) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString number = QStringLiteral(" (%1)").arg(n);
    if (dot <= 0)
        return fileName + number;
    return fileName.left(dot) + number + fileName.mid(dot);
}

// Until the platform's whole-file writer can keep existing files, the rule is kept here.
OutputFile placeOutputFile(const QString& path, QByteArrayView bytes) {
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QString temporary =
        folder + QStringLiteral("/.%1.%2.%3.part")
                     .arg(target.fileName())
                     .arg(::getpid())
                     .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const int fd = ::open(QFile::encodeName(temporary).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return {false, {}, false, systemError(QStringLiteral("cannot create"), path)};
    const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    const QString writeError =
        written ? QString() : systemError(QStringLiteral("cannot write"), path);
    ::close(fd);
    OutputFile result =
        written ? claimName(temporary, path, bytes) : OutputFile{false, {}, false, writeError};
    ::unlink(QFile::encodeName(temporary).constData());
    if (result.ok && !result.alreadyThere)
        syncFolder(folder);
    return result;
}

bool outputFilePresent(const QString& path) {
    // A numbered name is taken only when the name itself is; its first one stands for the rest.
    const QFileInfo target(path);
    return target.exists() ||
           QFileInfo::exists(target.dir().filePath(numberedOutputName(target.fileName(), 1)));
}

}  // namespace lumidrop
