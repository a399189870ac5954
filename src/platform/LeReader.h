#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <limits>

namespace lumidrop {

// The order of a multi-byte value's bytes. The device's own formats are little-endian; EXIF may be
// either ("II" or "MM"), and ISO base media boxes (HEIF, QuickTime) are big-endian.
enum class ByteOrder { Little, Big };

// Bounds-checked reads at absolute positions of a byte buffer, little-endian unless told
// otherwise. A read that would leave the buffer returns 0 (or an empty view) and marks the
// reader failed for good, so a parser of a corrupt file can stop quietly by
// testing ok() once per record instead of after every field.
class LeReader {
public:
    explicit LeReader(QByteArrayView data, ByteOrder order = ByteOrder::Little)
        : data_(data), order_(order) {}

    ByteOrder byteOrder() const { return order_; }
    // For formats that say their byte order inside (a TIFF header).
    void setByteOrder(ByteOrder order) { order_ = order; }

    bool ok() const { return ok_; }
    void fail() { ok_ = false; }
    qsizetype size() const { return data_.size(); }

    // True when [pos, pos + count) lies inside the buffer; never overflows.
    bool has(std::uint64_t pos, std::uint64_t count) const {
        const auto n = static_cast<std::uint64_t>(data_.size());
        return pos <= n && count <= n - pos;
    }

    std::uint8_t u8(std::uint64_t pos) { return static_cast<std::uint8_t>(read(pos, 1)); }
    std::uint16_t u16(std::uint64_t pos) { return static_cast<std::uint16_t>(read(pos, 2)); }
    std::uint32_t u32(std::uint64_t pos) { return static_cast<std::uint32_t>(read(pos, 4)); }
    std::uint64_t u64(std::uint64_t pos) { return read(pos, 8); }
    std::int64_t i64(std::uint64_t pos) { return static_cast<std::int64_t>(read(pos, 8)); }

    QByteArrayView bytes(std::uint64_t pos, std::uint64_t count) {
        if (!has(pos, count)) {
            ok_ = false;
            return {};
        }
        return data_.sliced(static_cast<qsizetype>(pos), static_cast<qsizetype>(count));
    }

private:
    std::uint64_t read(std::uint64_t pos, unsigned width) {
        if (!has(pos, width)) {
            ok_ = false;
            return 0;
        }
        std::uint64_t value = 0;
        const auto* p = reinterpret_cast<const unsigned char*>(data_.data()) + pos;
        for (unsigned i = 0; i < width; ++i) {
            const unsigned shift = order_ == ByteOrder::Little ? i : width - 1 - i;
            value |= std::uint64_t(p[i]) << (8 * shift);
        }
        return value;
    }

    QByteArrayView data_;
    ByteOrder order_;
    bool ok_ = true;
};

// Appends in the same byte orders, for the writers of the same formats (frames, demo device).
class LeWriter {
public:
    explicit LeWriter(QByteArray& out, ByteOrder order = ByteOrder::Little)
        : out_(out), order_(order) {}
    void u8(std::uint8_t v) { out_.append(char(v)); }
    void u16(std::uint16_t v) { put(v, 2); }
    void u32(std::uint32_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    void bytes(QByteArrayView b) { out_.append(b); }
    // Overwrites a field already written, for lengths known only at the end (or a value changed
    // in place); the caller has checked that it lies inside.
    void patchU32(qsizetype pos, std::uint32_t v) {
        for (unsigned i = 0; i < 4; ++i) out_[pos + i] = char((v >> (8 * shift(i, 4))) & 0xFF);
    }
    void patchU16(qsizetype pos, std::uint16_t v) {
        for (unsigned i = 0; i < 2; ++i) out_[pos + i] = char((v >> (8 * shift(i, 2))) & 0xFF);
    }
    qsizetype pos() const { return out_.size(); }

private:
    unsigned shift(unsigned i, unsigned width) const {
        return order_ == ByteOrder::Little ? i : width - 1 - i;
    }
    void put(std::uint64_t v, unsigned width) {
        for (unsigned i = 0; i < width; ++i) out_.append(char((v >> (8 * shift(i, width))) & 0xFF));
    }
    QByteArray& out_;
    ByteOrder order_;
};

}  // namespace lumidrop
