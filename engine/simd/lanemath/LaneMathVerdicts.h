/*
 * Keeps what the start-up check found for each function at each SIMD target, in one array of
 * atomic bytes indexed by function and by the position of the target's bit. verifyOnce writes each
 * slot once; the dispatched code reads it on every call. A slot still unchecked never enables
 * vector code.
 */
#pragma once

#include "simd/lanemath/LaneMath.h"

#include <atomic>
#include <cstdint>

namespace lanemath::detail
{

// What the start-up check found for one function at one SIMD target (a Highway target bit).
enum Verdict : uint8_t
{
    unchecked = 0,
    agrees = 1,
    differs = 2,
};

extern std::atomic<uint8_t> verdicts[static_cast<int>(Function::count)][64];

inline int targetSlot(int64_t target)
{
    // Zero is undefined for this builtin; a Highway target is a single bit, so its slot falls in
    // 0..63.
    return __builtin_ctzll(static_cast<uint64_t>(target));
}

inline bool vectorEnabled(Function fn, int64_t target)
{
    return verdicts[static_cast<int>(fn)][targetSlot(target)].load(std::memory_order_relaxed) ==
           agrees;
}

inline bool verdictRecorded(Function fn, int64_t target)
{
    return verdicts[static_cast<int>(fn)][targetSlot(target)].load(std::memory_order_relaxed) !=
           unchecked;
}

inline void recordVerdict(Function fn, int64_t target, bool agreesWithLibrary)
{
    verdicts[static_cast<int>(fn)][targetSlot(target)].store(agreesWithLibrary ? agrees : differs,
                                                             std::memory_order_relaxed);
}

} // namespace lanemath::detail
