#pragma once

#include <QtGlobal>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace lumidrop {

// Bounds the memory of the pictures decoded at the same time by the threads of one process: each
// decode reserves what it will hold before it starts and gives it back when it ends. A decode
// that does not fit waits for others to end; one larger than the whole budget is refused, so a
// picture made to decode to gigabytes costs nothing but its refusal.
class DecodeBudget {
public:
    // The tile makers' budget: a few large pictures at once beside the connector's own memory.
    static constexpr qint64 kTileBytes = qint64(256) << 20;
    // Full-size renders (a HEIC written as JPEG): the largest picture allowed (64 megapixels) at
    // a time, or a few of a phone's.
    static constexpr qint64 kRenderBytes = qint64(800) << 20;

    explicit DecodeBudget(qint64 bytes) : total_(bytes) {}
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    // Held while a decode runs; gives its bytes back when it ends.
    class Reservation {
    public:
        Reservation(Reservation&& other) noexcept
            : budget_(std::exchange(other.budget_, nullptr)), bytes_(other.bytes_) {}
        Reservation& operator=(Reservation&&) = delete;
        ~Reservation() {
            if (budget_)
                budget_->giveBack(bytes_);
        }

    private:
        friend class DecodeBudget;
        Reservation(DecodeBudget* budget, qint64 bytes) : budget_(budget), bytes_(bytes) {}
        DecodeBudget* budget_;
        qint64 bytes_;
    };

    qint64 total() const { return total_; }
    // Waits until bytes fit beside the other decodes; nothing when they never can.
    std::optional<Reservation> reserve(qint64 bytes);

private:
    void giveBack(qint64 bytes);

    const qint64 total_;
    std::mutex mutex_;
    std::condition_variable freed_;
    qint64 used_ = 0;
};

// Reserves bytes from budget when there is one; nothing (a refusal) only when there is one and
// they exceed it. Without a budget every decode goes ahead at once.
struct DecodeAdmission {
    bool admitted = false;
    std::optional<DecodeBudget::Reservation> reservation;
    explicit operator bool() const { return admitted; }
};
DecodeAdmission admitDecode(DecodeBudget* budget, qint64 bytes);

}  // namespace lumidrop
