/*
 * The default MediaStore helpers are built on list() and open(): listNames and entry come from a
 * folder listing, and readFileParts finds each requested file's size (from the request or from
 * entry()), checks its plan, opens it through openListed and reads the asked parts from that
 * source. LocalMediaFolder serves a local directory and resolves every path through the
 * containment helpers against root_. CountingMediaFolder wraps each source its local folder opens,
 * so that every read count is added to its bytesRead_ total.
 */
#include "media/MediaStore.h"

#include "platform/ContainedPath.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace lumidrop {

std::optional<QStringList> MediaStore::listNames(const QString& path) {
    const auto entries = list(path);
    if (!entries)
        return std::nullopt;
    QStringList names;
    for (const MediaEntry& e : *entries) names << e.name;
    names.sort();
    return names;
}

std::optional<MediaEntry> MediaStore::entry(const QString& path) {
    // For "a/b.jpg", slash is 1, the name is "b.jpg" and folder "a" is listed. A path with no
    // slash lists the root (an empty path). A trailing slash leaves the name empty, which gives
    // nothing.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    const auto entries = list(slash < 0 ? QString() : path.left(slash));
    if (!entries || name.isEmpty())
        return std::nullopt;
    for (const MediaEntry& e : *entries)
        if (e.name == name)
            return e;
    return std::nullopt;
}

std::vector<std::optional<FileParts>> MediaStore::readFileParts(
    const std::vector<FilePartsRequest>& files) {
    // There is one slot per request, in the same order. A slot stays empty when the size is
    // unknown, the path is a folder, the plan is refused, or the file fails to open or no longer
    // has that size.
    std::vector<std::optional<FileParts>> found(files.size());
    for (std::size_t k = 0; k < files.size(); ++k) {
        const FilePartsRequest& asked = files[k];
        std::int64_t size = asked.listedSize;
        // A negative listedSize means the request brought no size, so entry() is asked for one.
        if (size < 0) {
            const auto e = entry(asked.path);
            if (!e || e->isFolder || e->size < 0)
                continue;
            size = e->size;
        }
        if (!FilePartsPlan::of(asked, size))
            continue;
        const auto file = openListed(asked.path, size);
        // The opened file must still have the size the plan was made for.
        if (file && file->size() == size)
            found[k] = lumidrop::readFileParts(asked, size,
                                               [&file](std::int64_t offset, std::int64_t count) {
                                                   return file->read(offset, count);
                                               });
    }
    return found;
}

// root_ is made absolute and cleaned once; every list, entry and open resolves against it.
LocalMediaFolder::LocalMediaFolder(QString root)
    : root_(QDir::cleanPath(QDir(root).absolutePath())) {}

std::optional<std::vector<MediaEntry>> LocalMediaFolder::list(const QString& path) {
    const auto listed = listFolderInside(root_, path);
    if (!listed)
        return std::nullopt;
    std::vector<MediaEntry> entries;
    entries.reserve(listed->size());
    for (const ContainedEntry& e : *listed)
        entries.push_back({e.name, e.isFolder, e.size, e.modifiedMs});
    return entries;
}

std::optional<MediaEntry> LocalMediaFolder::entry(const QString& path) {
    const auto local = resolveInsideFolder(root_, path);
    if (!local)
        return std::nullopt;
    const QFileInfo info(*local);
    // Symlinks, and anything QFileInfo sees as neither a directory nor a regular file, are
    // refused. Folders get size -1, MediaEntry's "not known".
    if (info.isSymLink() || !(info.isDir() || info.isFile()))
        return std::nullopt;
    return MediaEntry{info.fileName(), info.isDir(), info.isDir() ? -1 : info.size(),
                      info.lastModified().toMSecsSinceEpoch()};
}

std::unique_ptr<RangedSource> LocalMediaFolder::open(const QString& path) {
    const auto local = resolveInsideFolder(root_, path);
    if (!local)
        return nullptr;
    return LocalFileSource::open(*local);
}

namespace {

class CountedSource : public RangedSource {
public:
    CountedSource(std::unique_ptr<RangedSource> inner, std::int64_t* total)
        : inner_(std::move(inner)), total_(total) {}
    std::int64_t size() const override { return inner_->size(); }

protected:
    // The count is added before the inner read, so a failed read is counted too. total_ points
    // into the CountingMediaFolder that opened this source, so that folder must outlive the
    // source.
    std::optional<QByteArray> readChecked(std::int64_t offset, std::int64_t count) override {
        *total_ += count;
        return inner_->read(offset, count);
    }

private:
    std::unique_ptr<RangedSource> inner_;
    std::int64_t* total_;
};

}  // namespace

std::unique_ptr<RangedSource> CountingMediaFolder::open(const QString& path) {
    auto inner = folder_.open(path);
    return inner ? std::make_unique<CountedSource>(std::move(inner), &bytesRead_) : nullptr;
}

}  // namespace lumidrop
