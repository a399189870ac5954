#pragma once

#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>

namespace lumidrop {

// How a finished file takes its name.
enum class Placement {
    // The new file replaces whatever had the name: the program's own files (settings, log, the
    // connector's cached device files).
    Replace,
    // A file that has the name is never touched: one with identical content counts as already
    // written and the new one is dropped; one with other content makes the new file take the next
    // free name "NAME (1).EXT", "NAME (2).EXT"... For files in the user's folders.
    KeepExisting,
};

// Where a written file ended up.
struct WrittenFile {
    bool ok = false;
    // The file that now holds the content: the path asked for, a numbered name beside it, or the
    // file found with identical content. Empty on failure.
    QString path;
    // The content was already there under path; nothing new was written.
    bool alreadyThere = false;
    // Why it failed; empty on success.
    QString error;

    explicit operator bool() const { return ok; }
};

// Permissions of a new file: std::nullopt for the usual 0666 less the umask, or exactly these
// bits whatever the umask (for example 0600 for private copies).
using FileMode = std::optional<unsigned>;

// Whether a committed file must survive a power cut. Files made again at will (a cache) skip the
// flushes, which cost milliseconds each: after a power cut such a name may show an empty file,
// never part of another one's content.
enum class Durability { Flushed, Unflushed };

// Writes a file in pieces under a temporary name in the destination folder; commit() flushes it
// to disk, gives it its name as placement says and flushes the folder, so the name never shows
// half a file, not even after a power cut. A file not committed is removed with its writer.
//
// The temporary name is "." + the file name + "." + process id + "." + 8 hex digits + ".part";
// removeStaleTemporaries() recognises it.
class StreamedFileWriter {
public:
    StreamedFileWriter(QString path, Placement placement, FileMode mode = std::nullopt,
                       Durability durability = Durability::Flushed);
    ~StreamedFileWriter();
    StreamedFileWriter(const StreamedFileWriter&) = delete;
    StreamedFileWriter& operator=(const StreamedFileWriter&) = delete;

    bool open();
    bool write(const char* data, std::int64_t size);
    // The temporary file's descriptor, for copies the kernel makes into it; -1 when not open.
    int handle() const { return fd_; }
    WrittenFile commit();
    void discard();
    // Why open() or write() failed.
    const QString& errorText() const { return error_; }

private:
    bool fail(const QString& what);

    QString path_;
    Placement placement_;
    FileMode mode_;
    Durability durability_;
    QString tempPath_;
    int fd_ = -1;
    QString error_;
};

// The same for content already in memory.
class AtomicFileWriter {
public:
    static WrittenFile write(const QString& path, QByteArrayView bytes, Placement placement,
                             FileMode mode = std::nullopt,
                             Durability durability = Durability::Flushed);
};

// Gives the file at from the name to unless that name is taken, never replacing anything:
// renameat2(RENAME_NOREPLACE), or a hard link and unlink where the file system lacks it. 0, or the
// errno (EEXIST when the name is taken).
int renameWithoutReplacing(const QString& from, const QString& to);

// "NAME (n).EXT" for a file name, EXT taken from the last dot; "NAME (n)" without a dot. A dot
// that starts the name (".profile") does not start an extension.
QString numberedFileName(const QString& fileName, int n);

// True when fileName is a temporary of the writers above; owner receives the id of the process
// that made it.
bool isWriterTemporary(const QString& fileName, qint64* owner = nullptr);

// Removes the writers' temporaries in folder that belong to this process or to a process that
// has ended; those of running processes are still being written (their ids go to stillWriting,
// when given). Returns how many went.
int removeStaleTemporaries(const QString& folder, QSet<qint64>* stillWriting = nullptr);

}  // namespace lumidrop
