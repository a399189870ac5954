/*
 * Serves the AFC file protocol over one Channel for the simulated phone, resolving paths under the
 * Phone's media folder. serveAfc builds an AfcServer whose run loop reads a 40-byte header and its
 * body, waits the phone's request latency, then hands the operation to dispatch. Each handler
 * answers with send or status, which stamp the request's packet number into the reply header. Open
 * files live in files_ under increasing handles, and the Phone is told of each open and close
 * through countOpenFiles. A bad header, a closed channel or a false result from a handler ends the
 * loop, and the destructor closes what is still open.
 */
#include "Services.h"

#include <QFile>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace lumidrop::simulator {

namespace {

// The AFC packet header: magic, entire length, this part's length, packet number, operation;
// all little-endian 64-bit after the magic.
constexpr char kMagic[8] = {'C', 'F', 'A', '6', 'L', 'P', 'A', 'A'};
// A header is 8 bytes of magic plus four 64-bit fields, 40 bytes in all. A request whose entire
// length exceeds 1 << 20 (1 MiB) ends the connection.
constexpr std::uint64_t kHeaderBytes = 40;
constexpr std::uint64_t kMaxRequestBytes = 1 << 20;
// The most one read answers, as a phone caps what it sends per packet.
constexpr std::uint64_t kMaxReadBytes = 8 << 20;

enum Operation : std::uint64_t {
    kStatus = 0x01,
    kData = 0x02,
    kReadDirectory = 0x03,
    kGetFileInfo = 0x0A,
    kGetDeviceInfo = 0x0B,
    kFileOpen = 0x0D,
    kFileOpenResult = 0x0E,
    kFileRead = 0x0F,
    kFileSeek = 0x11,
    kFileTell = 0x12,
    kFileTellResult = 0x13,
    kFileClose = 0x14,
};

enum Status : std::uint64_t {
    kSuccess = 0,
    kUnknownError = 1,
    kHeaderInvalid = 2,
    kReadError = 4,
    kInvalidArgument = 7,
    kObjectNotFound = 8,
    kObjectIsDirectory = 9,
    kPermissionDenied = 10,
    kNotSupported = 15,
};

// This is the only open mode accepted; open answers any other mode with kPermissionDenied.
constexpr std::uint64_t kOpenReadOnly = 1;

// The loop runs from the last byte down, so the bytes 01 00 00 00 00 00 00 00 give 1.
std::uint64_t le64(const char* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

void putLe64(char* bytes, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) bytes[i] = char(value >> (8 * i));
}

QByteArray le64Bytes(std::uint64_t value) {
    QByteArray bytes(8, '\0');
    putLe64(bytes.data(), value);
    return bytes;
}

// AFC's dictionaries: key and value after each other, each ended by a NUL.
QByteArray keyValues(std::initializer_list<std::pair<const char*, QByteArray>> pairs) {
    // For {{"a", "1"}} the result is the four bytes a, NUL, 1, NUL.
    QByteArray bytes;
    for (const auto& [key, value] : pairs) {
        bytes += key;
        bytes += '\0';
        bytes += value;
        bytes += '\0';
    }
    return bytes;
}

// The position is the server's own, because reads use pread at this offset instead of moving the
// descriptor.
struct OpenFile {
    int fd = -1;
    std::int64_t position = 0;
};

// Holds per-connection state: the packet number of the request being answered, the open-file table
// and a read buffer reused across reads.
class AfcServer {
public:
    // cut_ is held by reference, so the function passed in must outlive the server, as it does
    // inside serveAfc.
    AfcServer(Channel& channel, Phone& phone, const std::function<void(Cut)>& cut)
        : channel_(channel), phone_(phone), cut_(cut) {}
    // Descriptors the client left open are closed, and their count comes off the phone's open-file
    // tally in one call.
    ~AfcServer() {
        for (auto& [handle, file] : files_) ::close(file.fd);
        phone_.countOpenFiles(-int(files_.size()));
    }

    void run() {
        for (;;) {
            char header[kHeaderBytes];
            if (!channel_.readExact(header, sizeof header))
                return;
            // packet_ is kept so every reply to this request echoes its number.
            const std::uint64_t entire = le64(header + 8);
            const std::uint64_t thisLength = le64(header + 16);
            packet_ = le64(header + 24);
            const std::uint64_t operation = le64(header + 32);
            // A wrong magic, a this-part length below 40, an entire length below this part, or one
            // above 1 MiB ends the connection without a reply.
            if (std::memcmp(header, kMagic, 8) != 0 || thisLength < kHeaderBytes ||
                entire < thisLength || entire > kMaxRequestBytes)
                return;
            // The body is everything after the header, both the request's own part and any
            // payload, and handlers parse it as one block.
            QByteArray body(qsizetype(entire - kHeaderBytes), Qt::Uninitialized);
            if (!channel_.readExact(body.data(), size_t(body.size())))
                return;
            // The simulated delay comes after the whole request has arrived and before it is
            // answered.
            if (const auto latency = phone_.requestLatency(); latency.count() > 0)
                std::this_thread::sleep_for(latency);
            if (!dispatch(operation, body))
                return;
        }
    }

private:
    // Returns false only when writing a reply fails or a read was cut; a refused request still
    // returns true once its status is sent.
    bool dispatch(std::uint64_t operation, const QByteArray& body) {
        switch (operation) {
            case kReadDirectory:
                return readDirectory(pathOf(body));
            case kGetFileInfo:
                return fileInfo(pathOf(body));
            case kGetDeviceInfo:
                // Device info is made of fixed values, not computed from the media folder.
                return send(kData, {},
                            keyValues({{"Model", "iPhone12,8"},
                                       {"FSTotalBytes", "68719476736"},
                                       {"FSFreeBytes", "34359738368"},
                                       {"FSBlockSize", "4096"}}));
            case kFileOpen:
                // FileOpen carries an 8-byte mode before the NUL-ended path, FileRead a handle and
                // a byte count, and FileSeek a handle, a whence and a signed offset.
                if (body.size() < 8)
                    return status(kInvalidArgument);
                return open(le64(body.constData()), pathOf(body.mid(8)));
            case kFileRead:
                if (body.size() < 16)
                    return status(kInvalidArgument);
                return read(le64(body.constData()), le64(body.constData() + 8));
            case kFileSeek:
                if (body.size() < 24)
                    return status(kInvalidArgument);
                return seek(le64(body.constData()), le64(body.constData() + 8),
                            std::int64_t(le64(body.constData() + 16)));
            case kFileTell: {
                // A body shorter than 8 bytes looks up handle 0. open never hands that out, since
                // nextHandle_ starts at 1, so such a request gets kInvalidArgument.
                const auto file = files_.find(body.size() >= 8 ? le64(body.constData()) : 0);
                if (file == files_.end())
                    return status(kInvalidArgument);
                return send(kFileTellResult, le64Bytes(std::uint64_t(file->second.position)), {});
            }
            case kFileClose: {
                const auto file = files_.find(body.size() >= 8 ? le64(body.constData()) : 0);
                if (file == files_.end())
                    return status(kInvalidArgument);
                ::close(file->second.fd);
                files_.erase(file);
                phone_.countOpenFiles(-1);
                return status(kSuccess);
            }
            default:
                trace(QStringLiteral("afc operation %1 not supported").arg(operation));
                return status(kNotSupported);
        }
    }

    // The local path of an AFC path; nothing for one that climbs above the media folder.
    std::optional<QByteArray> pathOf(const QByteArray& body) const {
        // Anything after the first NUL is ignored, and a body with no NUL is taken whole.
        const qsizetype end = body.indexOf('\0');
        const QString path = QString::fromUtf8(end >= 0 ? body.left(end) : body);
        QStringList kept;
        // Empty parts and "." are dropped, and ".." removes the last kept name. For a/../../b the
        // second ".." finds nothing kept, so the path is refused. /DCIM//100APPLE/./x becomes
        // DCIM/100APPLE/x under the media folder.
        for (const QString& name : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            if (name == QLatin1String("."))
                continue;
            if (name == QLatin1String("..")) {
                if (kept.isEmpty())
                    return std::nullopt;
                kept.removeLast();
                continue;
            }
            kept.append(name);
        }
        // An empty path yields the media folder plus a trailing slash, so the root can be listed.
        return QFile::encodeName(phone_.mediaFolder() + QLatin1Char('/') +
                                 kept.join(QLatin1Char('/')));
    }

    bool readDirectory(const std::optional<QByteArray>& path) {
        // A path that names a file makes opendir fail with ENOTDIR, which is answered
        // kInvalidArgument; other failures are answered kObjectNotFound.
        DIR* directory = path ? ::opendir(path->constData()) : nullptr;
        if (!directory)
            return status(errno == ENOTDIR ? kInvalidArgument : kObjectNotFound);
        QByteArray names;
        // Names come in readdir order, including . and .., each ended by a NUL, all in one data
        // packet.
        while (const dirent* entry = ::readdir(directory)) {
            names += entry->d_name;
            names += '\0';
        }
        ::closedir(directory);
        return send(kData, {}, names);
    }

    bool fileInfo(const std::optional<QByteArray>& path) {
        // lstat is used instead of stat, so a symbolic link is reported as S_IFLNK rather than as
        // its target.
        struct stat info {};
        if (!path || ::lstat(path->constData(), &info) != 0)
            return status(kObjectNotFound);
        // Anything that is not a directory, a link or a regular file is reported as S_IFIFO.
        const char* type = S_ISDIR(info.st_mode)   ? "S_IFDIR"
                           : S_ISLNK(info.st_mode) ? "S_IFLNK"
                           : S_ISREG(info.st_mode) ? "S_IFREG"
                                                   : "S_IFIFO";
        // The modification time is sent in nanoseconds since the epoch, and again as the birth
        // time. For example, 2 s and 5 ns give 2000000005.
        const QByteArray mtime =
            QByteArray::number(qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec);
        return send(kData, {},
                    keyValues({{"st_size", QByteArray::number(qint64(info.st_size))},
                               {"st_blocks", QByteArray::number(qint64(info.st_blocks))},
                               {"st_nlink", QByteArray::number(qint64(info.st_nlink))},
                               {"st_ifmt", type},
                               {"st_mtime", mtime},
                               {"st_birthtime", mtime}}));
    }

    bool open(std::uint64_t mode, const std::optional<QByteArray>& path) {
        if (mode != kOpenReadOnly)
            return status(kPermissionDenied);
        // stat follows links here, so a link to a directory is refused as a directory, while a
        // link to a file opens.
        struct stat info {};
        if (!path || ::stat(path->constData(), &info) != 0)
            return status(kObjectNotFound);
        if (S_ISDIR(info.st_mode))
            return status(kObjectIsDirectory);
        const int fd = ::open(path->constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return status(kPermissionDenied);
        // Handles count up from 1 and are not reused after a close.
        const std::uint64_t handle = nextHandle_++;
        files_[handle] = OpenFile{fd, 0};
        phone_.countOpenFiles(1);
        return send(kFileOpenResult, le64Bytes(handle), {});
    }

    bool read(std::uint64_t handle, std::uint64_t wanted) {
        const auto found = files_.find(handle);
        if (found == files_.end())
            return status(kInvalidArgument);
        OpenFile& file = found->second;
        // Data is read into the shared buffer after a 40-byte gap left for the reply header, so
        // the packet is sent without copying. The buffer only grows.
        const std::uint64_t count = std::min(wanted, kMaxReadBytes);
        if (buffer_.size() < kHeaderBytes + count)
            buffer_.resize(kHeaderBytes + count);
        ssize_t got = 0;
        // pread repeats until count bytes are read or the end of the file is reached, retrying on
        // EINTR. A read at or past the end yields zero bytes and an empty data packet.
        while (std::uint64_t(got) < count) {
            const ssize_t n = ::pread(file.fd, buffer_.data() + kHeaderBytes + got,
                                      count - std::uint64_t(got), file.position + got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return status(kReadError);
            if (n == 0)
                break;
            got += n;
        }
        // The position moves by everything read, even if fewer bytes are then sent.
        file.position += got;
        Cut cut = Cut::None;
        // allowFileBytes decides how many of the got bytes go out and may set a cut. The header
        // still announces 40 + got, and only sent data bytes follow it, so a smaller sent leaves
        // the packet short of its stated length.
        const std::int64_t sent = phone_.allowFileBytes(got, &cut);
        fillHeader(buffer_.data(), kData, kHeaderBytes, kHeaderBytes + std::uint64_t(got));
        phone_.paceLink(sent);
        const bool ok = channel_.writeAll(buffer_.data(), kHeaderBytes + std::uint64_t(sent));
        // After a cut the partial packet has already been written; the cut callback runs and the
        // connection loop ends.
        if (cut != Cut::None) {
            trace(QStringLiteral("afc: cut in the middle of a file"));
            cut_(cut);
            return false;
        }
        return ok;
    }

    bool seek(std::uint64_t handle, std::uint64_t whence, std::int64_t offset) {
        const auto found = files_.find(handle);
        if (found == files_.end())
            return status(kInvalidArgument);
        OpenFile& file = found->second;
        struct stat info {};
        ::fstat(file.fd, &info);
        const std::int64_t base = whence == SEEK_SET   ? 0
                                  : whence == SEEK_CUR ? file.position
                                  : whence == SEEK_END ? std::int64_t(info.st_size)
                                                       : -1;
        // Positions past the end are allowed, and a later read there returns no data. On a
        // 100-byte file, SEEK_END with -10 gives 90, while -200 is refused.
        if (base < 0 || base + offset < 0)
            return status(kInvalidArgument);
        file.position = base + offset;
        return status(kSuccess);
    }

    // thisLength covers the header plus the request's own part, and entire adds the payload on
    // top.
    void fillHeader(char* header, std::uint64_t operation, std::uint64_t thisLength,
                    std::uint64_t entire) const {
        std::memcpy(header, kMagic, 8);
        putLe64(header + 8, entire);
        putLe64(header + 16, thisLength);
        putLe64(header + 24, packet_);
        putLe64(header + 32, operation);
    }

    // headerData goes in the packet's own part (status codes, handles), payload after it.
    bool send(std::uint64_t operation, const QByteArray& headerData, const QByteArray& payload) {
        // A status reply gets 48 for both lengths. A data reply with a 10-byte payload gets 40 and
        // 50.
        QByteArray packet(qsizetype(kHeaderBytes), Qt::Uninitialized);
        fillHeader(packet.data(), operation, kHeaderBytes + std::uint64_t(headerData.size()),
                   kHeaderBytes + std::uint64_t(headerData.size() + payload.size()));
        packet += headerData;
        packet += payload;
        return channel_.writeAll(packet);
    }

    // The code travels as 8 little-endian bytes in the header part, with no payload.
    bool status(std::uint64_t code) { return send(kStatus, le64Bytes(code), {}); }

    Channel& channel_;
    Phone& phone_;
    const std::function<void(Cut)>& cut_;
    std::uint64_t packet_ = 0;
    std::map<std::uint64_t, OpenFile> files_;
    std::uint64_t nextHandle_ = 1;
    std::vector<char> buffer_;
};

}  // namespace

// Runs on the calling thread until the connection ends; the server and its open files go when it
// returns.
void serveAfc(Channel& channel, Phone& phone, const std::function<void(Cut)>& cut) {
    AfcServer(channel, phone, cut).run();
}

}  // namespace lumidrop::simulator
