#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

struct sqlite3;

namespace lumidrop {

// The keys that name one asset of a device in the memory, the best one the device gives: the
// asset's UUID (phones of today), else its device path with size and modification time (older
// layouts), else the Photo Database's image ID (the synchronised library). Each kind has its own
// prefix, so keys of different kinds never meet.
namespace assetkey {
QString uuid(const QString& uuid);
QString file(const QString& devicePath, qint64 size, qint64 modifiedMs);
QString libraryImage(qint64 imageId);
// A Live Photo's video, remembered beside its photo: the photo counts as copied with both only.
QString companion(const QString& photoKey);
// A photo's version edited on the phone, remembered apart from its original.
QString edited(const QString& photoKey);
}  // namespace assetkey

// One remembered copy.
struct RememberedCopy {
    QString outputPath;
    qint64 size = 0;
    QByteArray digest;
    qint64 copiedMs = 0;  // when it was recorded, ms since 1970 UTC
};

// Remembers, per device (its serial number, or the path of a device folder), which assets were
// copied where, in a small SQLite file of the user's (0600). An asset counts as copied while one of
// its remembered copies is still on disk with the size it had; a copy deleted or changed since no
// longer counts.
//
// The memory never makes an import fail: a file that cannot be opened, is locked by another
// program for too long or is damaged is logged, and the import goes on without it (a damaged file
// is set aside as "<file>.damaged" and a new one started). Writes are committed one by one in
// write-ahead-log mode, without a flush to disk each: after a power cut the last few may be
// forgotten, which costs a photo copied again, never a photo lost. One object is used from one
// thread at a time; several objects (and programs) may share the file.
class ImportMemory {
public:
    using Log = std::function<void(const QString& line)>;

    // The user's memory: XDG data folder + "/orvell-lumidrop/imports.sqlite".
    static QString defaultFile();

    // Opens (or creates) the memory in file. log receives one line per problem; without it they go
    // to the "lumidrop.imports" logging category.
    explicit ImportMemory(QString file = defaultFile(), Log log = {});
    ~ImportMemory();
    ImportMemory(const ImportMemory&) = delete;
    ImportMemory& operator=(const ImportMemory&) = delete;

    // Whether the file could be opened; when not, nothing counts as copied and records are lost.
    bool isOpen() const { return db_ != nullptr; }
    const QString& fileName() const { return file_; }

    // Remembers one copy; false (logged) when it could not be written.
    bool record(const QString& device, const QString& key, const QString& outputPath, qint64 size,
                const QByteArray& digest);
    // Whether one of the asset's remembered copies is still on disk with its size.
    bool isCopied(const QString& device, const QString& key) const;
    // The keys of the device's assets that count as copied.
    QSet<QString> copiedKeys(const QString& device) const;
    // Every remembered copy of an asset, on disk or not, the newest first.
    QList<RememberedCopy> copies(const QString& device, const QString& key) const;

private:
    bool open(QString* why);
    bool prepareSchema();
    void report(const QString& line) const;
    void reportSqlite(const QString& what) const;

    QString file_;
    Log log_;
    sqlite3* db_ = nullptr;
};

}  // namespace lumidrop
