/*
 * Copies a device file, or a byte range of it, to a local path for one ConnectorRequest. fetch
 * opens the device file and streams its bytes into a StreamedFileWriter while hashing them and
 * reporting throttled progress. It then commits the copy and checks the placed file against the
 * digest. attempt logs a failure and reports success, and finish sends the request's "2", so a
 * caller may connect again and attempt once more before finishing once.
 * afterPlacingFromEnvironment builds an optional test hook that runs between commit and check.
 */
#include "connector/Fetcher.h"

#include "connector/CopyEngine.h"
#include "connector/LocalCache.h"
#include "platform/AtomicFileWriter.h"
#include "platform/ContentDigest.h"
#include "platform/ReadOnlyFile.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace lumidrop {

namespace {

QString errnoText() {
    // Reads errno when called, so it must follow the failing call before anything else sets errno.
    return QString::fromLocal8Bit(std::strerror(errno));
}

}  // namespace

Fetcher::AfterPlacing Fetcher::afterPlacingFromEnvironment() {
    const bool change = !qEnvironmentVariableIsEmpty(kChangeAfterPlacingVariable);
    const auto slow = std::chrono::milliseconds(
        std::clamp(qEnvironmentVariable(kSlowFlushVariable).toLongLong(), 0LL, 600'000LL));
    if (!change && slow.count() == 0)
        return {};
    return [change, slow](const QString& path) {
        std::this_thread::sleep_for(slow);
        if (!change)
            return;
        QFile file(path);
        if (!file.open(QIODevice::ReadWrite) || file.size() == 0)
            return;
        file.seek(file.size() - 1);
        char last = 0;
        file.getChar(&last);
        file.seek(file.size() - 1);
        // The last byte's bits are all inverted, so the read-back check meets content that differs
        // from what was copied; an empty file or one that cannot be opened is left as it is.
        file.putChar(char(~last));
    };
}

void Fetcher::serve(const ConnectorRequest& request) {
    attempt(request);
    finish(request);
}

bool Fetcher::attempt(const ConnectorRequest& request) {
    QString error;
    if (fetch(request, &error))
        return true;
    log_.write(QStringLiteral("request %1 \"%2\" -> \"%3\" failed: %4")
                   .arg(quint64(request.command))
                   .arg(request.devicePath, request.outputPath, error));
    return false;
}

void Fetcher::finish(const ConnectorRequest& request) {
    // A connector asked to end says nothing more: its window is gone already.
    if (!stopping_.load())
        replies_.requestDone(request.number);
}

std::unique_ptr<DeviceFile> Fetcher::openDeviceFile(const ConnectorRequest& request) {
    auto file = source_.openFile(request.devicePath);
    // The extension is tried only for CopyFile, and only after the exact path failed.
    if (file || request.command != ConnectorRequest::Command::CopyFile)
        return file;
    // Camera Roll tiles name the photo without its extension; the photo itself is the JPEG.
    const QString name = request.devicePath.section(QLatin1Char('/'), -1);
    // For example "DCIM/100APPLE/IMG_0001" is tried again as "DCIM/100APPLE/IMG_0001.JPG"; a last
    // segment that already has a dot is not.
    if (!name.isEmpty() && !name.contains(QLatin1Char('.')))
        file = source_.openFile(request.devicePath + QStringLiteral(".JPG"));
    return file;
}

bool Fetcher::fetch(const ConnectorRequest& request, QString* error) {
    const bool range = request.command == ConnectorRequest::Command::CopyRange;
    // The previous picture at the output path is removed before anything else, even an invalid
    // request, so a failed range copy never leaves an old picture in its place; ENOENT means there
    // was none.
    if (range && !request.outputPath.isEmpty() &&
        ::unlink(QFile::encodeName(request.outputPath).constData()) != 0 && errno != ENOENT) {
        *error = QStringLiteral("cannot remove the previous picture");
        return false;
    }
    if (!request.isValid()) {
        *error = request.error;
        return false;
    }
    const auto file = openDeviceFile(request);
    if (!file) {
        *error = QStringLiteral("no such device file");
        return false;
    }
    const std::int64_t offset = request.offset;
    // A negative count asks for as many bytes as the file holds, counted from offset.
    const std::int64_t count = request.count < 0 ? file->size() : request.count;
    if (!isRangeInside(offset, count, file->size())) {
        *error =
            QStringLiteral("the range lies outside the device file of %1 bytes").arg(file->size());
        return false;
    }
    // Range copies replace an existing output with the cache's file mode; whole-file copies keep
    // an existing file and pass no mode.
    StreamedFileWriter out(request.outputPath, range ? Placement::Replace : Placement::KeepExisting,
                           range ? FileMode(LocalCache::kFileMode) : std::nullopt);
    if (!out.open()) {
        *error = out.errorText();
        return false;
    }
    replies_.progressTotal(count, request.number);
    ProgressThrottle throttle(count);
    ContentDigest digest;
    const bool copied = copyDeviceBytes(
        *file, offset, count, out,
        [&](std::int64_t done) {
            // Returning false makes copyDeviceBytes give up, so a connector asked to stop ends the
            // copy within one chunk.
            if (stopping_.load())
                return false;
            if (throttle.shouldReport(done))
                replies_.progressPosition(done, request.number);
            return true;
        },
        error, &digest);
    if (!copied)
        return false;
    // The time is set on the open handle before commit; failing to set it is logged and does not
    // fail the copy.
    if (request.capturedMs && !setModificationTime(out.handle(), *request.capturedMs))
        log_.write(QStringLiteral("cannot set the time of \"%1\": %2")
                       .arg(request.outputPath, errnoText()));
    WrittenFile placed;
    protocol::CopyCheck check;
    {
        // Committing and checking may take long, so the application keeps hearing the last
        // reported position meanwhile.
        const KeepAlive alive(replies_, request.number, throttle.lastReported());
        placed = out.commit();
        if (placed) {
            if (afterPlacing_)
                afterPlacing_(placed.path);
            check = checkPlacedCopy(placed, count, digest.result(), QStringLiteral("the device's"),
                                    error);
        }
    }
    if (!placed) {
        *error = placed.error;
        return false;
    }
    // The check's result is reported even when it failed; the full position is reported only after
    // a verified copy.
    replies_.copyChecked(check, request.number);
    if (!check.verified())
        return false;
    replies_.progressPosition(count, request.number);
    return true;
}

}  // namespace lumidrop
