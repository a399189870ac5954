/*
 * Computes XXH3 128-bit digests, added piece by piece or over a whole buffer or file. The xxhash
 * state sits behind a pointer to a type defined only here. ofFile streams the file through one
 * reused buffer into the same add() path.
 */
#include "platform/ContentDigest.h"

#include "platform/UniqueFd.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>
#include <xxhash.h>
#include <cerrno>

namespace lumidrop {

namespace {

// Small enough to stay in the processor's cache between the read and the digest.
constexpr std::int64_t kReadChunk = 256 << 10;

}  // namespace

struct ContentDigest::State {
    XXH3_state_t* xxh = XXH3_createState();
    ~State() { XXH3_freeState(xxh); }
};

ContentDigest::ContentDigest() : state_(std::make_unique<State>()) {
    // A failed allocation throws, as new would, so every ContentDigest has a state.
    if (!state_->xxh)
        throw std::bad_alloc();
    XXH3_128bits_reset(state_->xxh);
}

ContentDigest::~ContentDigest() = default;

void ContentDigest::add(const char* data, std::int64_t size) {
    if (size > 0)
        XXH3_128bits_update(state_->xxh, data, size_t(size));
}

QByteArray ContentDigest::result() const {
    XXH128_canonical_t canonical;
    // The canonical form is big-endian, so the 16 bytes are the same on every machine and can be
    // stored or compared as they are.
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(state_->xxh));
    return QByteArray(reinterpret_cast<const char*>(canonical.digest), kSize);
}

QByteArray ContentDigest::of(QByteArrayView bytes) {
    ContentDigest digest;
    digest.add(bytes);
    return digest.result();
}

std::optional<ContentDigest::FileDigest> ContentDigest::ofFile(const QString& path) {
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    ContentDigest digest;
    const auto buffer = std::make_unique_for_overwrite<char[]>(size_t(kReadChunk));
    std::int64_t size = 0;
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.get(), size_t(kReadChunk));
        // A read cut short by a signal is retried; any other error means the file was not read to
        // its end.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        digest.add(buffer.get(), n);
        // The size counts the bytes actually read, so it matches what was digested.
        size += n;
    }
    return FileDigest{digest.result(), size};
}

}  // namespace lumidrop
