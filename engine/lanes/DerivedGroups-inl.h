// Per-target checks and stores of the derived groups' keys, made from their declaration in
// VOICE_LANE_COLUMNS; included once per SIMD target through Highway's foreach_target, so it has
// no ordinary include guard.

#if defined(QUILLOMERE_DERIVED_GROUPS_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QUILLOMERE_DERIVED_GROUPS_INL_H_
#undef QUILLOMERE_DERIVED_GROUPS_INL_H_
#else
#define QUILLOMERE_DERIVED_GROUPS_INL_H_
#endif

#include "lanes/VoiceLanes.h"

#include <cstdint>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace voicelanes
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

// Loops over the lanes take whole vectors up to the padded count, never past the capacity.
static_assert(capacity % HWY_LANES(double) == 0, "the lanes fill whole vectors of every target");

// One bit per lane where `mask` holds, bit 0 for the vector's first lane.
template <class DM, class M> HWY_INLINE uint32_t maskBits(DM dm, M mask)
{
    uint8_t bits[8] = {};
    hn::StoreMaskBits(dm, mask, bits);
    uint32_t word = 0;
    for (size_t b = 0; b < (hn::Lanes(dm) + 7) / 8; ++b)
        word |= static_cast<uint32_t>(bits[b]) << (8 * b);
    return word;
}

// The lanes of the vector at i whose key's bits differ from its source's: a lane column, or a
// value every lane shares.
template <class D, typename T>
HWY_INLINE uint32_t keyDiffers(D, const T* key, const T* laneSource, size_t i)
{
    const hn::Rebind<T, D> dt;
    const hn::RebindToUnsigned<decltype(dt)> du;
    return maskBits(du, hn::Ne(hn::BitCast(du, hn::LoadU(dt, key + i)),
                               hn::BitCast(du, hn::LoadU(dt, laneSource + i))));
}
template <class D, typename T> HWY_INLINE uint32_t keyDiffers(D, const T* key, T shared, size_t i)
{
    const hn::Rebind<T, D> dt;
    const hn::RebindToUnsigned<decltype(dt)> du;
    return maskBits(
        du, hn::Ne(hn::BitCast(du, hn::LoadU(dt, key + i)), hn::BitCast(du, hn::Set(dt, shared))));
}

// The lanes of the vector at i whose flag says their group was never made.
template <class D, typename T> HWY_INLINE uint32_t notMade(D, const T* known, size_t i)
{
    const hn::Rebind<T, D> dt;
    return maskBits(dt, hn::Eq(hn::LoadU(dt, known + i), hn::Zero(dt)));
}

template <class D, typename T> HWY_INLINE void storeKey(D, T* key, const T* laneSource, size_t i)
{
    const hn::Rebind<T, D> dt;
    hn::StoreU(hn::LoadU(dt, laneSource + i), dt, key + i);
}
template <class D, typename T> HWY_INLINE void storeKey(D, T* key, T shared, size_t i)
{
    const hn::Rebind<T, D> dt;
    hn::StoreU(hn::Set(dt, shared), dt, key + i);
}
template <class D, typename T> HWY_INLINE void storeMade(D, T* known, size_t i, size_t live)
{
    const hn::Rebind<T, D> dt;
    hn::StoreU(hn::IfThenElseZero(hn::FirstN(dt, live), hn::Set(dt, T{1})), dt, known + i);
}

// The lanes of the vector at i whose group G is stale, bit 0 for lane i: not made, or made from
// keys other than this sample's.
template <DerivedGroup G, class D>
HWY_INLINE uint32_t staleLanes(D d, const VoiceLanes& L, const LaneInputs& in, size_t i)
{
    uint32_t stale = 0;
#define DERIVED_GROUPS_STALE_value(name, source)
#define DERIVED_GROUPS_STALE_key(name, source) stale |= keyDiffers(d, L.name, source, i);
#define DERIVED_GROUPS_STALE_known(name, source) stale |= notMade(d, L.name, i);
#define DERIVED_GROUPS_STALE(T, name, rows, group, part, source)                                   \
    if constexpr (G == DerivedGroup::group)                                                        \
    {                                                                                              \
        DERIVED_GROUPS_STALE_##part(name, source)                                                  \
    }
    VOICE_LANE_COLUMNS(VOICE_LANES_IGNORE, VOICE_LANES_IGNORE, DERIVED_GROUPS_STALE)
#undef DERIVED_GROUPS_STALE
    (void)in;
    return stale;
}

// Group G made for the vector at i from this sample's sources: its keys stored, its flag set for
// the first `live` lanes and cleared for the others.
template <DerivedGroup G, class D>
HWY_INLINE void markMade(D d, VoiceLanes& L, const LaneInputs& in, size_t i, size_t live)
{
#define DERIVED_GROUPS_MARK_value(name, source)
#define DERIVED_GROUPS_MARK_key(name, source) storeKey(d, L.name, source, i);
#define DERIVED_GROUPS_MARK_known(name, source) storeMade(d, L.name, i, live);
#define DERIVED_GROUPS_MARK(T, name, rows, group, part, source)                                    \
    if constexpr (G == DerivedGroup::group)                                                        \
    {                                                                                              \
        DERIVED_GROUPS_MARK_##part(name, source)                                                   \
    }
    VOICE_LANE_COLUMNS(VOICE_LANES_IGNORE, VOICE_LANES_IGNORE, DERIVED_GROUPS_MARK)
#undef DERIVED_GROUPS_MARK
    (void)in;
}

// Whether the first `live` lanes of the vector at i hold group G made from this sample's keys:
// staleLanes() asked of one vector at once, without listing the lanes.
template <class D, typename T>
HWY_INLINE bool keyHolds(D, const T* key, const T* laneSource, size_t i, size_t live)
{
    const hn::Rebind<T, D> dt;
    const hn::RebindToUnsigned<decltype(dt)> du;
    return hn::AllTrue(du, hn::Or(hn::Eq(hn::BitCast(du, hn::LoadU(dt, key + i)),
                                         hn::BitCast(du, hn::LoadU(dt, laneSource + i))),
                                  hn::Not(hn::FirstN(du, live))));
}
template <class D, typename T>
HWY_INLINE bool keyHolds(D, const T* key, T shared, size_t i, size_t live)
{
    const hn::Rebind<T, D> dt;
    const hn::RebindToUnsigned<decltype(dt)> du;
    return hn::AllTrue(du, hn::Or(hn::Eq(hn::BitCast(du, hn::LoadU(dt, key + i)),
                                         hn::BitCast(du, hn::Set(dt, shared))),
                                  hn::Not(hn::FirstN(du, live))));
}
template <class D, typename T> HWY_INLINE bool allMade(D, const T* known, size_t i, size_t live)
{
    const hn::Rebind<T, D> dt;
    return hn::AllTrue(
        dt, hn::Or(hn::Ne(hn::LoadU(dt, known + i), hn::Zero(dt)), hn::Not(hn::FirstN(dt, live))));
}

template <DerivedGroup G, class D>
HWY_INLINE bool allHold(D d, const VoiceLanes& L, const LaneInputs& in, size_t i, size_t live)
{
    bool hold = true;
#define DERIVED_GROUPS_HOLD_value(name, source)
#define DERIVED_GROUPS_HOLD_key(name, source) hold = hold && keyHolds(d, L.name, source, i, live);
#define DERIVED_GROUPS_HOLD_known(name, source) hold = hold && allMade(d, L.name, i, live);
#define DERIVED_GROUPS_HOLD(T, name, rows, group, part, source)                                    \
    if constexpr (G == DerivedGroup::group)                                                        \
    {                                                                                              \
        DERIVED_GROUPS_HOLD_##part(name, source)                                                   \
    }
    VOICE_LANE_COLUMNS(VOICE_LANES_IGNORE, VOICE_LANES_IGNORE, DERIVED_GROUPS_HOLD)
#undef DERIVED_GROUPS_HOLD
    (void)in;
    return hold;
}

// The first n lanes, one bit each.
HWY_INLINE uint32_t firstLanes(size_t n)
{
    static_assert(capacity < 32, "one bit per lane");
    return (1u << n) - 1u;
}

} // namespace HWY_NAMESPACE
} // namespace voicelanes
HWY_AFTER_NAMESPACE();

#endif
