#pragma once

// What the copy benchmarks share: the file system a figure was written to, a check that a copy
// holds what it should, and comparators that leave their copies on the disk as our writer does
// (the file, then its folder, flushed).

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <QString>
#include <QStringList>

#include <fcntl.h>
#include <unistd.h>

namespace lumidrop::bench {

// The type of the file system holding path, as the mount table names it ("ext4", "tmpfs").
inline QString fileSystemOf(const QString& path) {
    const QStorageInfo storage(path);
    return storage.isValid() ? QString::fromLatin1(storage.fileSystemType()) : QStringLiteral("?");
}

// Whether the file at path holds exactly `expected`.
inline bool holds(const QString& path, const QByteArray& expected) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != expected.size())
        return false;
    constexpr qint64 kChunk = 8 << 20;
    for (qint64 at = 0; at < expected.size(); at += kChunk)
        if (file.read(kChunk) != QByteArrayView(expected).sliced(at).first(
                                     std::min(kChunk, qint64(expected.size()) - at)))
            return false;
    return true;
}

// fsync of one file or folder.
inline bool flush(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    return ok;
}

// cp of the files into folder, then `sync` of each copy followed by the folder (fsync of each, in
// that order): the flushes our writer makes for every file. Seconds from cp's start to sync's
// end, or a negative value when either failed.
inline double timeCpThenSync(const QStringList& files, const QString& folder) {
    QStringList flushes;
    for (const QString& f : files)
        flushes << folder + QLatin1Char('/') + QFileInfo(f).fileName() << folder;
    QElapsedTimer clock;
    clock.start();
    QProcess cp;
    cp.start(QStringLiteral("cp"), QStringList(files) << folder);
    if (!cp.waitForFinished(600000) || cp.exitCode() != 0)
        return -1;
    QProcess sync;
    sync.start(QStringLiteral("sync"), flushes);
    if (!sync.waitForFinished(600000) || sync.exitCode() != 0)
        return -1;
    return double(clock.nsecsElapsed()) / 1e9;
}

}  // namespace lumidrop::bench
