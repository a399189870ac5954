/*
 * Writes files so that a reader sees either no file or the complete file under its final name.
 * StreamedFileWriter::open creates a hidden temporary in the target folder with O_EXCL, and write
 * appends to it. commit optionally fsyncs the temporary, then renames it over the target (Replace)
 * or places it without replacing, trying numbered names and treating an identical existing file as
 * done. discard, also run by the destructor, closes and unlinks the temporary. The temporary's
 * name carries the writing process id, which isWriterTemporary parses back so that
 * removeStaleTemporaries can delete leftovers whose writer has ended. Calls go open, any number of
 * writes, then commit.
 */
#include "platform/AtomicFileWriter.h"

#include "platform/ProcessWatch.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRandomGenerator>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace lumidrop {

namespace {

Q_LOGGING_CATEGORY(lcWriter, "lumidrop.writer")

// Numbered names tried before giving up on a folder full of namesakes.
constexpr int kMaxNumberedName = 9999;
// Room left in NAME_MAX for the temporary's prefix and suffix.
constexpr qsizetype kMaxTempNameBytes = 200;
constexpr std::int64_t kCompareChunk = 64 * 1024;

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Reads errno at call time, so callers set errno before fail builds its message.
QString errnoText() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The folder part of a path ("." for a bare name) and its file name.
std::pair<QString, QString> splitPath(const QString& path) {
    // Examples: "a/b" gives ("a", "b"), "/b" gives ("/", "b"), "b" gives (".", "b"), and "a/"
    // gives ("a", ""), an empty name that open rejects.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return {QStringLiteral("."), path};
    return {slash == 0 ? QStringLiteral("/") : path.left(slash), path.mid(slash + 1)};
}

QString joined(const QString& folder, const QString& name) {
    // Avoids a double slash when the folder is "/".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Characters are chopped until the encoded name fits 200 bytes, counted in bytes because one
// character can encode to several. The result looks like ".x.jpg.4242.0000abcd.part": the 32-bit
// random value is always padded to 8 hex digits.
QString temporaryName(QString name) {
    while (native(name).size() > kMaxTempNameBytes) name.chop(1);
    return QStringLiteral(".%1.%2.%3.part")
        .arg(name)
        .arg(::getpid())
        .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// Flushes a folder's entries, so a rename in it survives a power cut. Some file systems cannot
// sync a folder; the file's own data is synced by then, so that is only worth a note.
void syncFolder(const QString& folder) {
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // EINVAL and EROFS from fsync are not logged, as those file systems cannot flush a folder.
    if (fd < 0 || (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS))
        qCDebug(lcWriter) << "cannot flush the folder" << folder << errnoText();
    if (fd >= 0)
        ::close(fd);
}

// Loops over short reads and retries EINTR; an early end of file (0 bytes) counts as failure.
bool readFully(int fd, char* buffer, std::int64_t size, std::int64_t offset) {
    while (size > 0) {
        const ssize_t n = ::pread(fd, buffer, size_t(size), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        buffer += n;
        size -= n;
        offset += n;
    }
    return true;
}

// Whether the regular file at path holds exactly the bytes of the open file fd.
bool sameContent(int fd, const QString& path) {
    struct stat mine {};
    struct stat theirs {};
    const int other = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (other < 0)
        return false;
    bool same = ::fstat(fd, &mine) == 0 && ::fstat(other, &theirs) == 0 &&
                S_ISREG(theirs.st_mode) && mine.st_size == theirs.st_size;
    const auto a = std::make_unique<char[]>(kCompareChunk);
    const auto b = std::make_unique<char[]>(kCompareChunk);
    for (std::int64_t at = 0; same && at < mine.st_size; at += kCompareChunk) {
        const std::int64_t n = std::min<std::int64_t>(kCompareChunk, mine.st_size - at);
        same = readFully(fd, a.get(), n, at) && readFully(other, b.get(), n, at) &&
               std::memcmp(a.get(), b.get(), size_t(n)) == 0;
    }
    ::close(other);
    return same;
}

enum class Placed { Done, Taken, Failed };

// Gives the complete file at from the name to, unless that name is taken; never replaces.
Placed placeWithoutReplacing(const QString& from, const QString& to) {
    const int error = renameWithoutReplacing(from, to);
    if (error == 0)
        return Placed::Done;
    // errno is set so the caller's fail() message reports this error.
    errno = error;
    if (error == EEXIST)
        return Placed::Taken;
    // Only these errors, which mean the file system supports neither the no-replace rename nor
    // hard links, lead to the claim below.
    if (error != EPERM && error != EOPNOTSUPP && error != ENOSYS)
        return Placed::Failed;
    const QByteArray source = native(from);
    const QByteArray target = native(to);
    // Nor hard links (some network and FUSE file systems): claim the name with an exclusive
    // create, then move the complete file over that claim of ours.
    const int claim = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (claim < 0)
        return errno == EEXIST ? Placed::Taken : Placed::Failed;
    ::close(claim);
    // The rename replaces only the empty claim just created. If it fails, the claim is unlinked
    // and errno restored so the failure reports the rename's error.
    if (::rename(source.constData(), target.constData()) == 0)
        return Placed::Done;
    const int saved = errno;
    ::unlink(target.constData());
    errno = saved;
    return Placed::Failed;
}

WrittenFile failure(const QString& error) {
    WrittenFile result;
    result.error = error;
    return result;
}

}  // namespace

StreamedFileWriter::StreamedFileWriter(QString path, Placement placement, FileMode mode,
                                       Durability durability)
    : path_(std::move(path)), placement_(placement), mode_(mode), durability_(durability) {}

StreamedFileWriter::~StreamedFileWriter() {
    discard();
}

// Only the first error is kept, so a later failure during cleanup does not hide the cause.
bool StreamedFileWriter::fail(const QString& what) {
    if (error_.isEmpty())
        error_ = what + QStringLiteral(": ") + errnoText();
    return false;
}

bool StreamedFileWriter::open() {
    // Any earlier temporary is removed first, so opening again starts afresh.
    discard();
    error_.clear();
    const auto [folder, name] = splitPath(path_);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        errno = EINVAL;
        return fail(QStringLiteral("no file name in ") + path_);
    }
    // O_EXCL with a random suffix rather than mkstemp, so that the mode comes out as asked.
    const unsigned createMode = mode_ ? *mode_ : 0666;
    // Up to 16 random names are tried, and only while the name is taken; any other error stops at
    // once.
    for (int attempt = 0; attempt < 16; ++attempt) {
        tempPath_ = joined(folder, temporaryName(name));
        fd_ = ::open(native(tempPath_).constData(),
                     O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode);
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        fail(QStringLiteral("cannot create a file in ") + folder);
        tempPath_.clear();
        return false;
    }
    // An exact mode holds whatever the umask; a replaced file otherwise keeps its own.
    struct stat old {};
    // open's mode is reduced by the umask, so an exact mode is set again with fchmod. Without one,
    // Replace copies the permission bits of an existing regular file (lstat does not follow a
    // symlink); otherwise 0666 less the umask stays.
    if (mode_) {
        if (::fchmod(fd_, *mode_) != 0) {
            fail(QStringLiteral("cannot set the permissions of ") + tempPath_);
            discard();
            return false;
        }
    } else if (placement_ == Placement::Replace && ::lstat(native(path_).constData(), &old) == 0 &&
               S_ISREG(old.st_mode)) {
        ::fchmod(fd_, old.st_mode & 07777);
    }
    return true;
}

bool StreamedFileWriter::write(const char* data, std::int64_t size) {
    if (fd_ < 0) {
        errno = EBADF;
        return fail(QStringLiteral("cannot write ") + path_);
    }
    // Partial writes are continued, EINTR is retried, and a write of 0 bytes counts as failure.
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail(QStringLiteral("cannot write ") + tempPath_);
        data += n;
        size -= n;
    }
    return true;
}

WrittenFile StreamedFileWriter::commit() {
    // Without an open temporary, commit fails with the earlier error or, if there was none, says
    // the file was not opened.
    if (fd_ < 0) {
        if (error_.isEmpty())
            error_ = QStringLiteral("%1 was not opened for writing").arg(path_);
        return failure(error_);
    }
    const bool flushed = durability_ == Durability::Flushed;
    // The data is flushed before the rename makes it visible, so the final name never points at
    // unflushed bytes.
    if (flushed && ::fsync(fd_) != 0) {
        fail(QStringLiteral("cannot write ") + tempPath_);
        discard();
        return failure(error_);
    }
    const QString folder = splitPath(path_).first;
    WrittenFile result;
    if (placement_ == Placement::Replace) {
        // rename replaces an existing target in one step, so readers see the old file or the new
        // one.
        if (std::rename(native(tempPath_).constData(), native(path_).constData()) != 0) {
            fail(QStringLiteral("cannot rename to ") + path_);
            discard();
            return failure(error_);
        }
        result = {true, path_, false, {}};
    } else {
        const QString name = splitPath(path_).second;
        // n = 0 tries the path itself, then "name (1)" onward up to kMaxNumberedName.
        for (int n = 0; n <= kMaxNumberedName && !result.ok; ++n) {
            const QString candidate = n == 0 ? path_ : joined(folder, numberedFileName(name, n));
            switch (placeWithoutReplacing(tempPath_, candidate)) {
                case Placed::Done:
                    result = {true, candidate, false, {}};
                    break;
                case Placed::Taken:
                    // A taken name holding the same bytes ends the commit: the temporary is
                    // dropped and that file is reported, with the third field set. Different bytes
                    // move on to the next number.
                    if (sameContent(fd_, candidate)) {
                        discard();
                        return {true, candidate, true, {}};
                    }
                    break;
                case Placed::Failed:
                    fail(QStringLiteral("cannot place the file as ") + candidate);
                    discard();
                    return failure(error_);
            }
        }
        if (!result.ok) {
            error_ = QStringLiteral("no free name for %1").arg(path_);
            discard();
            return failure(error_);
        }
    }
    // Cleared before closing, so a later discard does not unlink the name the temporary had.
    tempPath_.clear();
    ::close(fd_);
    fd_ = -1;
    // The folder is flushed after the rename, so the new name survives a power cut too.
    if (flushed)
        syncFolder(folder);
    return result;
}

// Safe to call twice: the descriptor and path are reset after use.
void StreamedFileWriter::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!tempPath_.isEmpty())
        ::unlink(native(tempPath_).constData());
    tempPath_.clear();
}

// One-shot form: on an open or write failure the writer's destructor removes the temporary.
WrittenFile AtomicFileWriter::write(const QString& path, QByteArrayView bytes, Placement placement,
                                    FileMode mode, Durability durability) {
    StreamedFileWriter out(path, placement, mode, durability);
    if (!out.open() || !out.write(bytes.data(), bytes.size()))
        return failure(out.errorText());
    return out.commit();
}

// Returns 0 or an errno value, not -1.
int renameWithoutReplacing(const QString& from, const QString& to) {
    const QByteArray source = native(from);
    const QByteArray target = native(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0)
        return 0;
    // Only a rename flag the file system does not support leads to the fallback; EEXIST and other
    // errors are returned as they are.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return errno;
    // A file system without that rename: a hard link is refused on a taken name just the same.
    if (::link(source.constData(), target.constData()) != 0)
        return errno;
    ::unlink(source.constData());
    return 0;
}

// For example, "a.jpg" with 2 gives "a (2).jpg", "a.tar.gz" gives "a.tar (2).gz", and ".bashrc"
// (dot at 0) gives ".bashrc (2)".
QString numberedFileName(const QString& fileName, int n) {
    const QString number = QStringLiteral(" (%1)").arg(n);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0)
        return fileName + number;
    return fileName.left(dot) + number + fileName.mid(dot);
}

bool isWriterTemporary(const QString& fileName, qint64* owner) {
    // "." NAME "." PID "." 8 hex digits ".part"
    QStringView rest(fileName);
    if (!rest.startsWith(QLatin1Char('.')) || !rest.endsWith(QLatin1String(".part")))
        return false;
    // Parsed from the end, because the name part may itself hold dots: ".x.jpg.4242.0000abcd.part"
    // gives owner 4242.
    rest = rest.sliced(1).chopped(5);
    const qsizetype hexDot = rest.lastIndexOf(QLatin1Char('.'));
    if (hexDot < 0 || rest.size() - hexDot - 1 != 8)
        return false;
    const QStringView hex = rest.sliced(hexDot + 1);
    const auto isHex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    if (!std::all_of(hex.begin(), hex.end(), isHex))
        return false;
    rest = rest.first(hexDot);
    const qsizetype pidDot = rest.lastIndexOf(QLatin1Char('.'));
    // pidDot of 0 would leave an empty name part, so it is refused.
    if (pidDot <= 0)
        return false;
    const QStringView pid = rest.sliced(pidDot + 1);
    // At most 18 digits, so the value fits a qint64 before toLongLong.
    if (pid.isEmpty() || pid.size() > 18 ||
        !std::all_of(pid.begin(), pid.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    bool ok = false;
    const qint64 id = pid.toLongLong(&ok);
    if (!ok)
        return false;
    if (owner)
        *owner = id;
    return true;
}

int removeStaleTemporaries(const QString& folder, QSet<qint64>* stillWriting) {
    int removed = 0;
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        qint64 owner = 0;
        if (!isWriterTemporary(name, &owner))
            continue;
        // A process killed but not yet reaped (a zombie) writes nothing more either.
        const bool ended = owner <= 0 || owner > std::numeric_limits<pid_t>::max() ||
                           !ProcessWatch::isRunning(owner);
        // Temporaries carrying this process's own id are removed as well; only those of other
        // running processes are kept and, if asked, their ids are collected.
        if (owner != ::getpid() && !ended) {
            if (stillWriting)
                stillWriting->insert(owner);
            continue;
        }
        if (::unlink(native(joined(folder, name)).constData()) == 0)
            ++removed;
    }
    return removed;
}

}  // namespace lumidrop
