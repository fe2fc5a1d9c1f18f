// The main path of glibc's double-precision exp, which its pow ends with too. Included once per
// SIMD target through Highway's foreach_target, so it has no ordinary include guard.

#if defined(QUILLOMERE_LANEMATH_EXP_CORE_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QUILLOMERE_LANEMATH_EXP_CORE_INL_H_
#undef QUILLOMERE_LANEMATH_EXP_CORE_INL_H_
#else
#define QUILLOMERE_LANEMATH_EXP_CORE_INL_H_
#endif

#include "simd/lanemath/ExpTable.h"
#include "simd/lanemath/LaneMathTarget-inl.h"

HWY_BEFORE_NAMESPACE();
namespace lanemath
{
namespace HWY_NAMESPACE
{

#if QUILLOMERE_LANEMATH_FMA_TARGET
namespace expcore
{

// The C library compares the top 12 bits of |x|: below 2^-54 it returns 1 + x, from 512 on it
// takes its slow paths (scaling around overflow and underflow, infinities, NaN).
constexpr int64_t tinyAbsBits = 0x3c90000000000000;
constexpr int64_t largeAbsBits = 0x4080000000000000;

template <class D> HWY_INLINE hn::Vec<hn::RebindToSigned<D>> absBits(D, hn::Vec<D> x)
{
    const hn::RebindToSigned<D> di;
    return hn::And(hn::BitCast(di, x), hn::Set(di, 0x7fffffffffffffff));
}

// Lanes whose x takes the ordinary path, where mainPath() is the C library's result.
template <class D> HWY_INLINE hn::Mask<D> onMainPath(D d, hn::Vec<D> x)
{
    const hn::RebindToSigned<D> di;
    const auto a = absBits(d, x);
    return hn::RebindMask(d, hn::And(hn::Not(hn::Lt(a, hn::Set(di, tinyAbsBits))),
                                     hn::Lt(a, hn::Set(di, largeAbsBits))));
}

// Lanes where the C library returns 1 + x (including 0, subnormals and -0).
template <class D> HWY_INLINE hn::Mask<D> isTiny(D d, hn::Vec<D> x)
{
    const hn::RebindToSigned<D> di;
    return hn::RebindMask(d, hn::Lt(absBits(d, x), hn::Set(di, tinyAbsBits)));
}

// The table's two words for each lane's row j (always in range, whatever the lane held), by
// one 16-byte load per lane, which runs faster than two gathers.
template <class DU>
HWY_INLINE void tableRows(DU du, hn::Vec<DU> j, hn::Vec<DU>* tailBits, hn::Vec<DU>* scaleBase)
{
    HWY_ALIGN uint64_t rows[HWY_LANES(uint64_t)];
    hn::Store(j, du, rows);
    const hn::Full128<uint64_t> d2;
    const hn::Full256<uint64_t> d4;
    const auto row = [&](size_t lane) { return hn::LoadU(d2, detail::expTable + 2 * rows[lane]); };
    // Rows of even lanes in one vector and of odd lanes in the other, so that interleaving
    // their 128-bit blocks gives the lanes in order.
#if HWY_TARGET == HWY_AVX2
    const auto even = hn::Combine(d4, row(2), row(0));
    const auto odd = hn::Combine(d4, row(3), row(1));
#else
    static_assert(HWY_LANES(uint64_t) == 8, "AVX3: eight lanes");
    const auto even =
        hn::Combine(du, hn::Combine(d4, row(6), row(4)), hn::Combine(d4, row(2), row(0)));
    const auto odd =
        hn::Combine(du, hn::Combine(d4, row(7), row(5)), hn::Combine(d4, row(3), row(1)));
#endif
    *tailBits = hn::InterleaveLower(du, even, odd);
    *scaleBase = hn::InterleaveUpper(du, even, odd);
}

// exp(x + xtail) for lanes on the main path: x = k ln2/128 + r, then
// 2^(k/128) (1 + tail + r + r^2 (c2 + r c3) + r^4 (c4 + r c5)) with the table's 2^(j/128)
// and its rounding error. The multiply-adds are where the C library's FMA build fuses them;
// exp passes no tail; pow adds the low bits of y log(x) to r.
template <bool kWithTail, class D>
HWY_INLINE hn::Vec<D> mainPath(D d, hn::Vec<D> x, hn::Vec<D> xtail)
{
    const hn::RebindToUnsigned<D> du;
    const auto shift = hn::Set(d, detail::expShift);

    const auto shifted = hn::MulAdd(x, hn::Set(d, detail::expInvLn2N), shift);
    const auto ki = hn::BitCast(du, shifted);
    const auto kd = hn::Sub(shifted, shift);
    auto r = hn::MulAdd(kd, hn::Set(d, detail::expNegLn2HiN), x);
    r = hn::MulAdd(kd, hn::Set(d, detail::expNegLn2LoN), r);
    if (kWithTail)
        r = hn::Add(xtail, r);

    hn::Vec<decltype(du)> tailBits, scaleBase;
    tableRows(du, hn::And(ki, hn::Set(du, 127)), &tailBits, &scaleBase);
    const auto tail = hn::BitCast(d, tailBits);
    const auto scale = hn::BitCast(d, hn::Add(scaleBase, hn::ShiftLeft<45>(ki)));

    const auto r2 = hn::Mul(r, r);
    const auto c23 = hn::MulAdd(r, hn::Set(d, detail::expC3), hn::Set(d, detail::expC2));
    const auto tailR = hn::Add(tail, r);
    const auto c45 = hn::MulAdd(r, hn::Set(d, detail::expC5), hn::Set(d, detail::expC4));
    auto tmp = hn::MulAdd(c23, r2, tailR);
    tmp = hn::MulAdd(hn::Mul(r2, r2), c45, tmp);
    return hn::MulAdd(scale, tmp, scale);
}

} // namespace expcore
#endif

} // namespace HWY_NAMESPACE
} // namespace lanemath
HWY_AFTER_NAMESPACE();

#endif
