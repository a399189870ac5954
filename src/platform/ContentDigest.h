#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace lumidrop {

// The digest that tells whether a copy holds exactly the bytes that came from the device:
// XXH3 128-bit (libxxhash). It guards against damage on the way (a short or changed write, a file
// changed under us), not against someone forging a file: for that job it runs near memory speed,
// where SHA-256 would cost an import more time than writing the files (see bench/README.md).
class ContentDigest {
public:
    static constexpr qsizetype kSize = 16;

    ContentDigest();
    ~ContentDigest();
    ContentDigest(const ContentDigest&) = delete;
    ContentDigest& operator=(const ContentDigest&) = delete;

    void add(const char* data, std::int64_t size);
    void add(QByteArrayView bytes) { add(bytes.data(), bytes.size()); }
    // The 16 bytes of the digest of everything added so far (adding may go on).
    QByteArray result() const;

    // The digest of bytes at once.
    static QByteArray of(QByteArrayView bytes);
    // The digest of the file at path read from its start, and its size; nothing when it cannot be
    // read to its end.
    struct FileDigest {
        QByteArray digest;
        std::int64_t size = 0;
    };
    static std::optional<FileDigest> ofFile(const QString& path);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace lumidrop
