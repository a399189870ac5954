#pragma once

#include "connector/DeviceSource.h"
#include "media/MediaStore.h"

#include <QHash>

#include <vector>

namespace lumidrop {

// The device as the media readers see it: its folders, and its files read by byte ranges through
// the device source (a seek and a read per range). Files may be read from several threads at once
// while the source stays open.
class DeviceMediaStore : public MediaStore {
public:
    // Folders listed already (by their device path): answered from there, not asked again (a
    // listing costs a round trip to the phone per entry).
    using Listings = QHash<QString, std::vector<DeviceEntry>>;

    explicit DeviceMediaStore(DeviceSource& source, Listings listed = {})
        : source_(source), listed_(std::move(listed)) {}
    std::optional<std::vector<MediaEntry>> list(const QString& path) override;
    std::unique_ptr<RangedSource> open(const QString& path) override;
    std::optional<QStringList> listNames(const QString& path) override;
    std::optional<MediaEntry> entry(const QString& path) override;
    std::unique_ptr<RangedSource> openListed(const QString& path, std::int64_t size) override;
    std::vector<std::optional<FileParts>> readFileParts(
        const std::vector<FilePartsRequest>& files) override {
        return source_.readFileParts(files);
    }

private:
    DeviceSource& source_;
    const Listings listed_;
};

// One open device file as a ranged source.
class DeviceFileSource : public RangedSource {
public:
    explicit DeviceFileSource(std::unique_ptr<DeviceFile> file) : file_(std::move(file)) {}
    std::int64_t size() const override { return file_->size(); }

protected:
    std::optional<QByteArray> readChecked(std::int64_t offset, std::int64_t count) override;

private:
    std::unique_ptr<DeviceFile> file_;
};

struct ConnectorRequest;

// The device file a rendering request names, as a ranged source; null, with the reason, when the
// request is malformed or the file cannot be opened.
std::unique_ptr<DeviceFileSource> openRequestedFile(DeviceSource& source,
                                                    const ConnectorRequest& request,
                                                    QString* error);

}  // namespace lumidrop
