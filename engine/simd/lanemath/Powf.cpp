#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/lanemath/Powf.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "simd/SimdDispatch.h"
#include "simd/lanemath/LaneMathTarget-inl.h"

#include <cstring>
#include <iterator>

HWY_BEFORE_NAMESPACE();
namespace lanemath
{
namespace HWY_NAMESPACE
{

#if QUILLOMERE_LANEMATH_FMA_TARGET
namespace powfdetail
{

// glibc's powf: log2(x) in double from a 16-entry table and a degree-5 polynomial, times y,
// then 2^(y log2 x) from a 32-entry table and a cubic; one rounding to float at the end.
// The tables and coefficients are the C library's, to the bit.

// 1/c and log2(c) for the 16 subintervals of [0x1.66p-1, 0x1.66p0) that x's mantissa picks.
alignas(64) constexpr double kInvC[16] = {
    0x1.661ec79f8f3bep+0, 0x1.571ed4aaf883dp+0,
    0x1.49539f0f010bp+0,  0x1.3c995b0b80385p+0,
    0x1.30d190c8864a5p+0, 0x1.25e227b0b8eap+0,
    0x1.1bb4a4a1a343fp+0, 0x1.12358f08ae5bap+0,
    0x1.0953f419900a7p+0, 0x1p+0,
    0x1.e608cfd9a47acp-1, 0x1.ca4b31f026aap-1,
    0x1.b2036576afce6p-1, 0x1.9c2d163a1aa2dp-1,
    0x1.886e6037841edp-1, 0x1.767dcf5534862p-1,
};
alignas(64) constexpr double kLogC[16] = {
    -0x1.efec65b963019p-2, -0x1.b0b6832d4fca4p-2,
    -0x1.7418b0a1fb77bp-2, -0x1.39de91a6dcf7bp-2,
    -0x1.01d9bf3f2b631p-2, -0x1.97c1d1b3b7afp-3,
    -0x1.2f9e393af3c9fp-3, -0x1.960cbbf788d5cp-4,
    -0x1.a6f9db6475fcep-5, 0x0p+0,
    0x1.338ca9f24f53dp-4,  0x1.476a9543891bap-3,
    0x1.e840b4ac4e4d2p-3,  0x1.40645f0c6651cp-2,
    0x1.88e9c2c1b9ff8p-2,  0x1.ce0a44eb17bccp-2,
};
constexpr double kLogPoly[5] = {
    0x1.27616c9496e0bp-2,  -0x1.71969a075c67ap-2, 0x1.ec70a6ca7baddp-2,
    -0x1.7154748bef6c8p-1, 0x1.71547652ab82bp+0,
};

// The bits of 2^(j/32) less j << 47, so that adding (32m + j) << 47 gives those of 2^(m + j/32).
alignas(64) constexpr uint64_t kExp2Bits[32] = {
    0x3ff0000000000000ull, 0x3fefd9b0d3158574ull, 0x3fefb5586cf9890full, 0x3fef9301d0125b51ull,
    0x3fef72b83c7d517bull, 0x3fef54873168b9aaull, 0x3fef387a6e756238ull, 0x3fef1e9df51fdee1ull,
    0x3fef06fe0a31b715ull, 0x3feef1a7373aa9cbull, 0x3feedea64c123422ull, 0x3feece086061892dull,
    0x3feebfdad5362a27ull, 0x3feeb42b569d4f82ull, 0x3feeab07dd485429ull, 0x3feea47eb03a5585ull,
    0x3feea09e667f3bcdull, 0x3fee9f75e8ec5f74ull, 0x3feea11473eb0187ull, 0x3feea589994cce13ull,
    0x3feeace5422aa0dbull, 0x3feeb737b0cdc5e5ull, 0x3feec49182a3f090ull, 0x3feed503b23e255dull,
    0x3feee89f995ad3adull, 0x3feeff76f2fb5e47ull, 0x3fef199bdd85529cull, 0x3fef3720dcef9069ull,
    0x3fef5818dcfba487ull, 0x3fef7c97337b9b5full, 0x3fefa4afa2a490daull, 0x3fefd0765b6e4540ull,
};
// Adding it rounds y log2 x to a multiple of 1/32, leaving the multiple in the low bits.
constexpr double kRoundShift = 0x1.8p+47;
constexpr double kExp2Poly[3] = {0x1.c6af84b912394p-5, 0x1.ebfce50fac4f3p-3, 0x1.62e42ff0c52d6p-1};

// Where the C library always takes its ordinary 2^t path, whatever the rounding mode: below
// it the result underflows past the smallest subnormal, above it may overflow.
constexpr double kLowestExponent = -149.0;
constexpr double kHighestExponent = 0x1.fffffffa3aae2p+6;

// The reduction point: x = 2^k z with z in [0x1.66p-1, 0x1.66p0).
constexpr uint32_t kOff = 0x3f330000;

using D = hn::ScalableTag<double>;

// table[index] for a power-of-two table of whole vectors: each vector of it is permuted by the
// low bits of the index, then the higher bits pick among those, one bit at a time, as a tree.
template <size_t kSize, typename T, class Lane>
HWY_INLINE hn::Vec<hn::Rebind<T, D>> permuteLookup(const T* HWY_RESTRICT table,
                                                   hn::Vec<hn::RebindToSigned<D>> index, Lane lane)
{
    const hn::Rebind<T, D> d;
    const hn::RebindToSigned<D> di;
    if constexpr (kSize == hn::MaxLanes(D()))
    {
        return hn::TableLookupLanes(hn::LoadU(d, table), lane);
    }
    else
    {
        constexpr size_t kHalf = kSize / 2;
        const auto lower = hn::BitCast(di, permuteLookup<kHalf>(table, index, lane));
        const auto upper = hn::BitCast(di, permuteLookup<kHalf>(table + kHalf, index, lane));
        // The index bit that picks the half, moved to the sign.
        const auto inUpper = hn::ShiftLeft<63 - hwy::CeilLog2(kHalf)>(index);
        return hn::BitCast(d, hn::IfNegativeThenElse(inUpper, upper, lower));
    }
}

// table[index] for a power-of-two table. Permutes beat a gather up to four vectors of table,
// a gather wins beyond (measured on AVX2 with the 32-entry table).
template <size_t kSize, typename T>
HWY_INLINE hn::Vec<hn::Rebind<T, D>> lookup(const T* HWY_RESTRICT table,
                                            hn::Vec<hn::RebindToSigned<D>> index)
{
    const hn::Rebind<T, D> d;
    const hn::RebindToSigned<D> di;
    constexpr size_t kLanes = hn::MaxLanes(D());
    static_assert(kSize % kLanes == 0, "whole vectors of table");
    if constexpr (kSize > 4 * kLanes)
        return hn::GatherIndex(d, table, index);
    else
        return permuteLookup<kSize>(
            table, index, hn::IndicesFromVec(d, hn::And(index, hn::Set(di, int64_t(kLanes - 1)))));
}

// One vector of powf(x, y) by the C library's main path; lanes where that path does not apply
// (x not positive normal, y zero or not finite, the result out of range) are cleared in *main.
HWY_INLINE hn::Vec<hn::Rebind<float, D>> mainPath(const float* x, const float* y, hn::Mask<D>* main)
{
    const D d;
    const hn::Rebind<float, D> df;
    const hn::Rebind<uint32_t, D> du32;
    const hn::Rebind<int32_t, D> di32;
    const hn::RebindToSigned<D> di64;
    const hn::RebindToUnsigned<D> du64;

    const auto ix = hn::BitCast(du32, hn::LoadU(df, x));
    const auto yf = hn::LoadU(df, y);
    const auto iy = hn::BitCast(du32, yf);

    // The C library's own unsigned range tests for a special x and a zero or non-finite y.
    const auto xNormal =
        hn::Lt(hn::Sub(ix, hn::Set(du32, 0x00800000u)), hn::Set(du32, 0x7f000000u));
    const auto yFinite =
        hn::Lt(hn::Sub(hn::Add(iy, iy), hn::Set(du32, 1u)), hn::Set(du32, 0xfeffffffu));
    const auto inputsOk = hn::RebindMask(di32, hn::And(xNormal, yFinite));

    // log2(x) = k + log2(c) + log2(z / c), the last by a polynomial in r = z / c - 1.
    const auto tmp = hn::Sub(ix, hn::Set(du32, kOff));
    const auto index = hn::And(hn::ShiftRight<19>(tmp), hn::Set(du32, 15u));
    const auto top = hn::And(tmp, hn::Set(du32, 0xff800000u));
    const auto z = hn::PromoteTo(d, hn::BitCast(df, hn::Sub(ix, top)));
    const auto k = hn::PromoteTo(d, hn::ShiftRight<23>(hn::BitCast(di32, top)));
    const auto index64 = hn::PromoteTo(di64, hn::BitCast(di32, index));
    const auto invc = lookup<16>(kInvC, index64);
    const auto logc = lookup<16>(kLogC, index64);

    const auto r = hn::MulAdd(z, invc, hn::Set(d, -1.0));
    const auto y0 = hn::Add(k, logc);
    const auto r2 = hn::Mul(r, r);
    const auto a01 = hn::MulAdd(r, hn::Set(d, kLogPoly[0]), hn::Set(d, kLogPoly[1]));
    const auto a23 = hn::MulAdd(r, hn::Set(d, kLogPoly[2]), hn::Set(d, kLogPoly[3]));
    const auto r4 = hn::Mul(r2, r2);
    auto q = hn::MulAdd(r, hn::Set(d, kLogPoly[4]), y0);
    q = hn::MulAdd(r2, a23, q);
    const auto log2x = hn::MulAdd(a01, r4, q);
    const auto ylogx = hn::Mul(hn::PromoteTo(d, yf), log2x);

    // 2^ylogx = 2^(m/32) 2^t with |t| <= 1/64.
    const auto shifted = hn::Add(ylogx, hn::Set(d, kRoundShift));
    const auto ki = hn::BitCast(du64, shifted);
    const auto kd = hn::Sub(shifted, hn::Set(d, kRoundShift));
    const auto t = hn::Sub(ylogx, kd);
    const auto tableBits =
        lookup<32>(kExp2Bits, hn::BitCast(di64, hn::And(ki, hn::Set(du64, 31u))));
    const auto scale = hn::BitCast(d, hn::Add(tableBits, hn::ShiftLeft<47>(ki)));
    const auto c = hn::MulAdd(t, hn::Set(d, kExp2Poly[0]), hn::Set(d, kExp2Poly[1]));
    const auto t2 = hn::Mul(t, t);
    auto e = hn::MulAdd(t, hn::Set(d, kExp2Poly[2]), hn::Set(d, 1.0));
    e = hn::MulAdd(c, t2, e);
    e = hn::Mul(e, scale);

    const auto inRange = hn::And(hn::Ge(ylogx, hn::Set(d, kLowestExponent)),
                                 hn::Le(ylogx, hn::Set(d, kHighestExponent)));
    const auto inputsOk64 =
        hn::MaskFromVec(hn::BitCast(d, hn::PromoteTo(di64, hn::VecFromMask(di32, inputsOk))));
    *main = hn::And(inRange, inputsOk64);
    return hn::DemoteTo(df, e);
}

// Stores one vector of results, with the lanes off the main path from the C library. out may be
// x or y: those lanes are read before anything is stored.
HWY_INLINE void store(hn::Vec<hn::Rebind<float, D>> result, hn::Mask<D> main, const float* x,
                      const float* y, float* out)
{
    const D d;
    const hn::Rebind<float, D> df;
    if (HWY_LIKELY(hn::AllTrue(d, main)))
    {
        hn::StoreU(result, df, out);
        return;
    }
    static_assert(hn::MaxLanes(D()) <= 8, "a vector's mask bits in one byte");
    float results[HWY_LANES(double)];
    hn::StoreU(result, df, results);
    uint8_t others = 0;
    hn::StoreMaskBits(d, hn::Not(main), &others);
    for (size_t j = 0; j < hn::Lanes(d); ++j)
        if (others & (1u << j))
            results[j] = ::powf(x[j], y[j]);
    std::memcpy(out, results, hn::Lanes(d) * sizeof(float));
}

// The whole vectors of [0, n).
HWY_INLINE void wholeVectors(const float* x, const float* y, float* out, size_t n)
{
    const size_t lanes = hn::Lanes(D());
    size_t i = 0;
    // Two vectors at a time: the second's work overlaps the first's table lookups.
    for (; i + 2 * lanes <= n; i += 2 * lanes)
    {
        hn::Mask<D> main0, main1;
        const auto result0 = mainPath(x + i, y + i, &main0);
        const auto result1 = mainPath(x + i + lanes, y + i + lanes, &main1);
        store(result0, main0, x + i, y + i, out + i);
        store(result1, main1, x + i + lanes, y + i + lanes, out + i + lanes);
    }
    for (; i < n; i += lanes)
    {
        hn::Mask<D> main;
        const auto result = mainPath(x + i, y + i, &main);
        store(result, main, x + i, y + i, out + i);
    }
}

} // namespace powfdetail

void PowfVector(const float* x, const float* y, float* out, size_t n)
{
    const size_t lanes = hn::Lanes(powfdetail::D());
    const size_t whole = n - n % lanes;
    powfdetail::wholeVectors(x, y, out, whole);
    if (whole == n)
        return;
    // The tail runs as one more vector, padded with a pair on the main path.
    float xs[HWY_LANES(double)];
    float ys[HWY_LANES(double)];
    float results[HWY_LANES(double)];
    for (size_t j = 0; j < lanes; ++j)
    {
        xs[j] = 1.0f;
        ys[j] = 1.0f;
    }
    std::memcpy(xs, x + whole, (n - whole) * sizeof(float));
    std::memcpy(ys, y + whole, (n - whole) * sizeof(float));
    powfdetail::wholeVectors(xs, ys, results, lanes);
    std::memcpy(out + whole, results, (n - whole) * sizeof(float));
}

// Hard inputs for the start-up check, as bits. Every x is paired with every y, then a few pairs
// that land just either side of the C library's range limits.
constexpr uint32_t kCheckX[] = {
    0x00000000, 0x80000000, 0x00000001, 0x007fffff, 0x00800000, 0x00800001, 0x7f7fffff,
    0x7f800000, 0xff800000, 0x7fc00000, 0xffc00001, 0x7f800001, 0xbf800000, 0xc0000000,
    0xbf000000, 0x3f32ffff, 0x3f330000, 0x3f3affff, 0x3f3b0000, 0x3f7fffff, 0x3f800000,
    0x3f800001, 0x3fb2ffff, 0x3fb30000, 0x3f000000, 0x40000000, 0x33800000, 0x38d1b717,
};
constexpr uint32_t kCheckY[] = {
    0x3fe66666, 0x40000000, 0x40b00000, 0x41133333, 0x3f000000, 0xbf800000, 0x40400000, 0xc0400000,
    0x00000000, 0x80000000, 0x7f800000, 0xff800000, 0x7fc00000, 0x00000001, 0x80000001, 0x4f000000,
    0x7f7fffff, 0x42fc0000, 0x42fbffff, 0x43150000, 0xc3150000, 0x42ffffff, 0x43000000,
};
constexpr uint32_t kCheckPairs[][2] = {
    // x = 0.5: y log2 x at -149 exactly, just above and below it, and around -150 and -126.
    {0x3f000000, 0x43150001},
    {0x3f000000, 0x4314ffff},
    {0x3f000000, 0x43160000},
    {0x3f000000, 0x4315ffff},
    {0x3f000000, 0x43158000},
    // x = 2: y log2 x just under 128, and at -149 from above and below.
    {0x40000000, 0xc3150001},
    {0x40000000, 0xc314ffff},
    {0x40000000, 0x42fffffe},
    // Between the two overflow limits, where only the rounding mode decides.
    {0x3f800269, 0x499340f2},
    {0x3f80039a, 0x49451650},
    {0x3f8003e2, 0x4936cfe0},
    // Between -150 and -149.
    {0x3f7fffff, 0x4ecf3042},
    {0x3f7ffffe, 0x4e4f3041},
    {0x3f7ffffd, 0x4e0a1ad6},
    // Results so near a rounding boundary that r = z / c - 1 must be fused as the C library
    // fuses it, or the last bit differs.
    {0x316a9dce, 0x40533333},
    {0x32214bc5, 0x408ccccd},
    {0x34204da6, 0x408ccccd},
    {0x36c8a3d2, 0x40c33333},
    {0x3a986df4, 0xbfa66666},
    // Negative x with integer and non-integer y, the sign on or off.
    {0xc0000000, 0x40400000},
    {0xc0000000, 0x40000000},
    {0xbf400000, 0x4b000001},
    {0xbf400000, 0x3fc00000},
    {0x80000001, 0xbf800000},
    {0x80000000, 0xc0400000},
};

bool powfVectorMatches()
{
    constexpr size_t kCross = std::size(kCheckX) * std::size(kCheckY);
    constexpr size_t kCount = kCross + std::size(kCheckPairs);
    float x[kCount];
    float y[kCount];
    float got[kCount];
    size_t n = 0;
    for (uint32_t xb : kCheckX)
        for (uint32_t yb : kCheckY)
        {
            std::memcpy(&x[n], &xb, sizeof(float));
            std::memcpy(&y[n++], &yb, sizeof(float));
        }
    for (const auto& pair : kCheckPairs)
    {
        std::memcpy(&x[n], &pair[0], sizeof(float));
        std::memcpy(&y[n++], &pair[1], sizeof(float));
    }
    PowfVector(x, y, got, kCount);
    for (size_t i = 0; i < kCount; ++i)
    {
        const float want = ::powf(x[i], y[i]);
        if (std::memcmp(&want, &got[i], sizeof(float)) != 0)
            return false;
    }
    return true;
}
#endif

void PowfLanes(const float* x, const float* y, float* out, size_t n)
{
#if QUILLOMERE_LANEMATH_FMA_TARGET
    if (useVectors(Function::powf, n))
    {
        PowfVector(x, y, out, n);
        return;
    }
#endif
    for (size_t i = 0; i < n; ++i)
        out[i] = ::powf(x[i], y[i]);
}

void VerifyPowf()
{
    verifyOnce(Function::powf, QUILLOMERE_LANEMATH_CHECK(powfVectorMatches));
}

} // namespace HWY_NAMESPACE
} // namespace lanemath
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lanemath
{
SIMD_EXPORT(PowfLanes);
SIMD_EXPORT(VerifyPowf);

void powf(const float* x, const float* y, float* out, size_t n)
{
    SIMD_DISPATCH(PowfLanes)(x, y, out, n);
}
void verifyPowf(int slot)
{
    VerifyPowfForSlot[slot]();
}
} // namespace lanemath
#endif
