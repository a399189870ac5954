/*
 * Serves device reads from a local folder and reports when that folder appears, disappears or is
 * replaced. FolderPresenceWatcher compares the folder's device and inode on each change of its
 * parent and every 500 ms, sending Removed and then Added when they differ. FolderDeviceSource
 * creates the watcher in startWatching and drops it in stopWatching. openFile resolves a device
 * path inside the root, opens it as a regular file, then checks the descriptor's real path against
 * the canonical root before handing it out as a LocalDeviceFile.
 */
#include "connector/FolderDeviceSource.h"

#include "platform/ReadOnlyFile.h"
#include "platform/UniqueFd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumidrop {

namespace {

// Reads through a descriptor already opened and checked by openFile; the size is the one taken at
// opening, so later growth or shrinking of the file is not reflected.
class LocalDeviceFile : public DeviceFile {
public:
    LocalDeviceFile(UniqueFd fd, std::int64_t size) : fd_(std::move(fd)), size_(size) {}
    std::int64_t size() const override { return size_; }
    bool seek(std::int64_t offset) override {
        // Negative offsets are refused without calling lseek, and a seek counts only when it lands
        // exactly on the asked offset.
        return offset >= 0 && ::lseek(fd_.get(), off_t(offset), SEEK_SET) == off_t(offset);
    }
    std::int64_t read(char* buffer, std::int64_t maxBytes) override {
        for (;;) {
            // A read interrupted by a signal is retried; 0 means end of file, and any other
            // failure returns -1 with errno set.
            const ssize_t n = ::read(fd_.get(), buffer, size_t(maxBytes));
            if (n >= 0 || errno != EINTR)
                return n;
        }
    }
    int nativeHandle() const override { return fd_.get(); }

private:
    UniqueFd fd_;
    std::int64_t size_;
};

}  // namespace

FolderPresenceWatcher::FolderPresenceWatcher(QString folder, DeviceEventSink sink, QObject* parent)
    : QObject(parent),
      folder_(std::move(folder)),
      sink_(std::move(sink)),
      watcher_(new QFileSystemWatcher(this)),
      timer_(new QTimer(this)) {
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &FolderPresenceWatcher::check);
    connect(timer_, &QTimer::timeout, this, &FolderPresenceWatcher::check);
    timer_->start(500);
    // identity_ starts empty, so a folder that already exists is reported as Added at once.
    check();
}

void FolderPresenceWatcher::check() {
    // The parent may itself come and go; watch it whenever it is there.
    const QString parentFolder = QFileInfo(folder_).absolutePath();
    // Adding only while the watcher holds no directory keeps the parent from being added twice; if
    // the parent is missing now, a later timer check adds it.
    if (watcher_->directories().isEmpty() && QFileInfo(parentFolder).isDir())
        watcher_->addPath(parentFolder);

    // Only a successful stat of a directory gives an identity; a missing folder or a plain file at
    // that path counts as absent.
    std::optional<std::pair<quint64, quint64>> now;
    struct stat st {};
    if (::stat(QFile::encodeName(folder_).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        now = std::make_pair(quint64(st.st_dev), quint64(st.st_ino));
    // An unchanged identity, absent twice included, sends nothing.
    if (now == identity_)
        return;
    // Example: the folder is swapped between checks, its inode going from 100 to 205 on the same
    // device, which sends Removed then Added; a first appearance sends only Added, a disappearance
    // only Removed.
    const bool wasThere = identity_.has_value();
    identity_ = now;
    if (wasThere)
        sink_({DeviceEvent::Kind::Removed, folder_});
    if (now)
        sink_({DeviceEvent::Kind::Added, folder_});
}

// Relative roots are made absolute and cleaned, so "media/./x" under "/home/u" becomes
// "/home/u/media/x".
FolderDeviceSource::FolderDeviceSource(QString root)
    : root_(QDir::cleanPath(QDir(root).absolutePath())) {}

FolderDeviceSource::~FolderDeviceSource() = default;

void FolderDeviceSource::startWatching(DeviceEventSink sink) {
    watcher_ = std::make_unique<FolderPresenceWatcher>(root_, std::move(sink));
}

// The id is ignored: the device is ready exactly when the root is a directory.
DeviceOpening FolderDeviceSource::open(const QString&) {
    return isPresent() ? DeviceAccess::Ready : DeviceAccess::Unavailable;
}

bool FolderDeviceSource::isPresent() const {
    return QFileInfo(root_).isDir();
}

std::optional<QString> FolderDeviceSource::resolve(const QString& path) const {
    return resolveInsideFolder(root_, path);
}

std::optional<std::vector<DeviceEntry>> FolderDeviceSource::list(const QString& path) {
    const auto listed = listFolderInside(root_, path);
    if (!listed)
        return std::nullopt;
    std::vector<DeviceEntry> entries;
    entries.reserve(listed->size());
    for (const ContainedEntry& e : *listed)
        entries.push_back({e.name, e.isFolder, e.size, e.modifiedMs});
    return entries;
}

// Goes through openFile so the same containment checks apply to a size query.
std::optional<std::int64_t> FolderDeviceSource::fileSize(const QString& path) {
    const auto file = openFile(path);
    if (!file)
        return std::nullopt;
    return file->size();
}

std::unique_ptr<DeviceFile> FolderDeviceSource::openFile(const QString& path) {
    const auto local = resolve(path);
    if (!local)
        return nullptr;
    OpenedFile file = openRegularFile(*local, LastLink::Refuse);
    if (!file)
        return nullptr;
    // Checked again on the open descriptor: a folder swapped for a link meanwhile is caught here.
    const QString opened =
        QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(file.fd.get())).symLinkTarget();
    const QString canonicalRoot = QFileInfo(root_).canonicalFilePath();
    if (opened.isEmpty() || canonicalRoot.isEmpty() || !isInsideFolder(opened, canonicalRoot))
        return nullptr;
    return std::make_unique<LocalDeviceFile>(std::move(file.fd), std::int64_t(file.size));
}

}  // namespace lumidrop
