/*
 * Reserving blocks on the condition variable until the bytes fit, and each giveBack wakes the
 * waiters to check again.
 */
#include "media/DecodeBudget.h"

namespace lumidrop {

std::optional<DecodeBudget::Reservation> DecodeBudget::reserve(qint64 bytes) {
    bytes = std::max<qint64>(bytes, 0);
    // Checked before locking: a request larger than the whole budget would otherwise wait forever.
    if (bytes > total_)
        return std::nullopt;
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return used_ + bytes <= total_; });
    used_ += bytes;
    return Reservation(this, bytes);
}

void DecodeBudget::giveBack(qint64 bytes) {
    {
        const std::lock_guard lock(mutex_);
        used_ -= bytes;
    }
    // Every waiter is woken, as each needs a different amount; with 256 MiB total and 200 in use,
    // a 100 MiB request waits until use falls to 156.
    freed_.notify_all();
}

DecodeAdmission admitDecode(DecodeBudget* budget, qint64 bytes) {
    if (!budget)
        return DecodeAdmission{true, std::nullopt};
    auto reservation = budget->reserve(bytes);
    const bool admitted = reservation.has_value();
    return DecodeAdmission{admitted, std::move(reservation)};
}

}  // namespace lumidrop
