#pragma once

#include "media/FileParts.h"
#include "media/RangedSource.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lumidrop {

// One entry of a folder of the device's media folder.
struct MediaEntry {
    QString name;
    bool isFolder = false;
    std::int64_t size = -1;       // files only; -1 when not known
    std::int64_t modifiedMs = 0;  // milliseconds since 1970 UTC; 0 when not known
};

// The device's media folder as the media readers see it: folders to list and files to read by
// byte ranges. Paths use "/" and are relative to the media folder. The connector serves it from
// the device; the command-line tool and the tests from a local folder.
class MediaStore {
public:
    virtual ~MediaStore() = default;
    // Nothing when the folder is not there.
    virtual std::optional<std::vector<MediaEntry>> list(const QString& path) = 0;
    // Nothing when the file is not there or cannot be read.
    virtual std::unique_ptr<RangedSource> open(const QString& path) = 0;

    // The names in a folder alone, sorted: cheaper than list() where each entry's kind and size
    // cost a request to the phone.
    virtual std::optional<QStringList> listNames(const QString& path);
    // What one path is (its name, kind, size and time); nothing when it is neither a file nor a
    // folder.
    virtual std::optional<MediaEntry> entry(const QString& path);
    // A file a listing has shown as a regular file of that size: a store that must ask the phone
    // what a path is before opening it may skip that.
    virtual std::unique_ptr<RangedSource> openListed(const QString& path, std::int64_t size) {
        (void)size;
        return open(path);
    }
    // The parts asked of each file (FilePartsRequest); nothing for a file that cannot be read. A
    // store that asks a phone asks for all of them at once, so that the phone answers one
    // request after another without waiting for the next.
    virtual std::vector<std::optional<FileParts>> readFileParts(
        const std::vector<FilePartsRequest>& files);
};

// A local folder laid out like the media folder; paths never lead out of it.
class LocalMediaFolder : public MediaStore {
public:
    explicit LocalMediaFolder(QString root);
    std::optional<std::vector<MediaEntry>> list(const QString& path) override;
    std::unique_ptr<RangedSource> open(const QString& path) override;
    std::optional<MediaEntry> entry(const QString& path) override;

private:
    QString root_;
};

// A local media folder that counts the bytes every file opened through it gives: the share of the
// originals a listing or its tiles read.
class CountingMediaFolder : public MediaStore {
public:
    explicit CountingMediaFolder(QString root) : folder_(std::move(root)) {}
    std::optional<std::vector<MediaEntry>> list(const QString& path) override {
        return folder_.list(path);
    }
    std::unique_ptr<RangedSource> open(const QString& path) override;

    std::int64_t bytesRead() const { return bytesRead_; }

private:
    LocalMediaFolder folder_;
    std::int64_t bytesRead_ = 0;
};

}  // namespace lumidrop
