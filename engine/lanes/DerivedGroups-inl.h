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

// A key's source for the vector at i: a lane column's entries, or the value every lane shares.
template <class DT, typename T>
HWY_INLINE hn::Vec<DT> sourceVector(DT dt, const T* column, size_t i)
{
    return hn::LoadU(dt, column + i);
}
template <class DT, typename T> HWY_INLINE hn::Vec<DT> sourceVector(DT dt, T shared, size_t)
{
    return hn::Set(dt, shared);
}

// Per lane of the vector at i, bit 0 for lane i: whether group G is stale, that is, not made or
// made from keys other than this sample's.
template <class D> struct StaleLanes
{
    D d;
    size_t i;
    uint32_t stale = 0;

    template <class... Ignored> void value(const Ignored&...) {}
    template <typename T, class Source> void key(const T* column, const Source& source)
    {
        const hn::Rebind<T, D> dt;
        const hn::RebindToUnsigned<decltype(dt)> du;
        stale |= maskBits(du, hn::Ne(hn::BitCast(du, hn::LoadU(dt, column + i)),
                                     hn::BitCast(du, sourceVector(dt, source, i))));
    }
    template <typename T> void known(const T* column, NoSource)
    {
        const hn::Rebind<T, D> dt;
        stale |= maskBits(dt, hn::Eq(hn::LoadU(dt, column + i), hn::Zero(dt)));
    }
};

template <DerivedGroup G, class D>
HWY_INLINE uint32_t staleLanes(D d, const VoiceLanes& L, const LaneInputs& in, size_t i)
{
    StaleLanes<D> visit{d, i};
    visitGroup<G>(L, in, visit);
    return visit.stale;
}

// Whether the first `live` lanes of the vector at i hold group G made from this sample's keys:
// staleLanes() asked of one vector at once, without listing the lanes, and stopping at the first
// key that does not hold.
template <class D> struct AllHold
{
    D d;
    size_t i;
    size_t live;
    bool hold = true;

    template <class... Ignored> void value(const Ignored&...) {}
    template <typename T, class Source> void key(const T* column, const Source& source)
    {
        const hn::Rebind<T, D> dt;
        const hn::RebindToUnsigned<decltype(dt)> du;
        hold = hold && hn::AllTrue(du, hn::Or(hn::Eq(hn::BitCast(du, hn::LoadU(dt, column + i)),
                                                     hn::BitCast(du, sourceVector(dt, source, i))),
                                              hn::Not(hn::FirstN(du, live))));
    }
    template <typename T> void known(const T* column, NoSource)
    {
        const hn::Rebind<T, D> dt;
        hold = hold && hn::AllTrue(dt, hn::Or(hn::Ne(hn::LoadU(dt, column + i), hn::Zero(dt)),
                                              hn::Not(hn::FirstN(dt, live))));
    }
};

template <DerivedGroup G, class D>
HWY_INLINE bool allHold(D d, const VoiceLanes& L, const LaneInputs& in, size_t i, size_t live)
{
    AllHold<D> visit{d, i, live};
    visitGroup<G>(L, in, visit);
    return visit.hold;
}

// Group G made for the vector at i from this sample's sources: its keys stored, its flag set for
// the first `live` lanes and cleared for the others.
template <class D> struct MarkMade
{
    D d;
    size_t i;
    size_t live;

    template <class... Ignored> void value(const Ignored&...) {}
    template <typename T, class Source> void key(T* column, const Source& source)
    {
        const hn::Rebind<T, D> dt;
        hn::StoreU(sourceVector(dt, source, i), dt, column + i);
    }
    template <typename T> void known(T* column, NoSource)
    {
        const hn::Rebind<T, D> dt;
        hn::StoreU(hn::IfThenElseZero(hn::FirstN(dt, live), hn::Set(dt, T{1})), dt, column + i);
    }
};

template <DerivedGroup G, class D>
HWY_INLINE void markMade(D d, VoiceLanes& L, const LaneInputs& in, size_t i, size_t live)
{
    MarkMade<D> visit{d, i, live};
    visitGroup<G>(L, in, visit);
    L.countMade(G, live < hn::Lanes(d) ? live : hn::Lanes(d));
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
