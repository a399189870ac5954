#include "media/MediaStore.h"

#include "platform/ContainedPath.h"

#include <QDir>
#include <QFileInfo>

namespace lumidrop {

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
