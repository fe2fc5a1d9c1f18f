#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/lanemath/Cosf.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "simd/SimdDispatch.h"
#include "simd/lanemath/LaneMathTarget-inl.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace lanemath
{
namespace HWY_NAMESPACE
{

#if QUILLOMERE_LANEMATH_FMA_TARGET
namespace cosfvec
{
// glibc's cosf works in double. Below 120 it takes one multiply-add off the nearest multiple
// of pi/2; above, it multiplies the float's significand by 4/pi in 64-bit integers. Either way
// a sine or cosine polynomial of the remainder follows, by the quadrant's parity.
using DD = hn::ScalableTag<double>;
using DF = hn::Rebind<float, DD>;
using DI = hn::Rebind<int32_t, DD>;
using DL = hn::Rebind<int64_t, DD>;
using DU = hn::Rebind<uint64_t, DD>;

// Its branches test the top 12 bits of |x|'s float pattern: below 2^-12 the answer is 1; from
// 120 the integer reduction runs; NaN and infinities are errors, left to the C library. Below
// 0.75 it skips the reduction, which would leave the argument unchanged there.
constexpr int32_t kTinyTop = 0x398;
constexpr int32_t kLargeTop = 0x42f;
constexpr int32_t kNonFiniteTop = 0x7f8;

// 2/pi scaled by 2^24 so that the quadrant lands in the top byte of the truncated product.
constexpr double kTwoOverPiScaled = 0x1.45f306dc9c883p+23;
constexpr double kHalfPi = 0x1.921fb54442d18p0;
// pi/2 per 2^62 units of the integer reduction's remainder.
constexpr double kHalfPiPerUnit = 0x1.921fb54442d18p-62;

// 4/pi in 8-bit steps, so that 32 bits starting at any byte are one entry; widened to 64-bit
// lanes for gathering.
alignas(64) constexpr uint64_t kFourOverPi[24] = {
    0xa2,       0xa2f9,     0xa2f983,   0xa2f9836e, 0xf9836e4e, 0x836e4e44, 0x6e4e4415, 0x4e441529,
    0x441529fc, 0x1529fc27, 0x29fc2757, 0xfc2757d1, 0x2757d1f5, 0x57d1f534, 0xd1f534dd, 0xf534ddc0,
    0x34ddc0db, 0xddc0db62, 0xc0db6295, 0xdb629599, 0x6295993c, 0x95993c43, 0x993c4390, 0x3c439041,
};

constexpr double kCos0 = 0x1p0;
constexpr double kCos1 = -0x1.ffffffd0c621cp-2;
constexpr double kCos2 = 0x1.55553e1068f19p-5;
constexpr double kCos3 = -0x1.6c087e89a359dp-10;
constexpr double kCos4 = 0x1.99343027bf8c3p-16;
constexpr double kSin1 = -0x1.555545995a603p-3;
constexpr double kSin2 = 0x1.1107605230bc4p-7;
constexpr double kSin3 = -0x1.994eb3774cf24p-13;

constexpr size_t kMaxFloats = HWY_MAX_BYTES / sizeof(float);

inline bool isNonFinite(float y)
{
    uint32_t bits;
    std::memcpy(&bits, &y, sizeof bits);
    return static_cast<int32_t>((bits >> 20) & 0x7ff) >= kNonFiniteTop;
}

// Replaces r and the quadrant in lanes from 120 up with the library's integer reduction of |x|.
// The library also adds x's sign to the quadrant that picks the result's sign; for the cosine
// that never changes the pick, so it is left out.
HWY_INLINE void reduceLarge(hn::Vec<DF> y, hn::Vec<DD>& r, hn::Vec<DL>& quadrant)
{
    const DD dd;
    const DL dl;
    const DU du;
    const hn::Repartition<uint32_t, DU> du32;
    const auto product = [&](hn::Vec<DU> a, hn::Vec<DU> b)
    { return hn::MulEven(hn::BitCast(du32, a), hn::BitCast(du32, b)); };

    const auto xi = hn::PromoteTo(du, hn::BitCast(hn::Rebind<uint32_t, DD>(), y));
    const auto top = hn::BitCast(dl, hn::And(hn::ShiftRight<20>(xi), hn::Set(du, 0x7ff)));
    const auto large =
        hn::AndNot(hn::Lt(top, hn::Set(dl, kLargeTop)), hn::Lt(top, hn::Set(dl, kNonFiniteTop)));

    const auto word = hn::BitCast(dl, hn::And(hn::ShiftRight<26>(xi), hn::Set(du, 15)));
    const auto shift = hn::And(hn::ShiftRight<23>(xi), hn::Set(du, 7));
    const auto m =
        hn::Shl(hn::Or(hn::And(xi, hn::Set(du, 0x7fffff)), hn::Set(du, 0x800000)), shift);
    // Only the low 32 bits of the first product count: they become the top half.
    const auto p0 = product(m, hn::GatherIndex(du, kFourOverPi, word));
    const auto p1 = product(m, hn::GatherIndex(du, kFourOverPi + 4, word));
    const auto p2 = product(m, hn::GatherIndex(du, kFourOverPi + 8, word));
    auto fraction = hn::Add(hn::Or(hn::ShiftRight<32>(p2), hn::ShiftLeft<32>(p0)), p1);
    const auto n = hn::ShiftRight<62>(hn::Add(fraction, hn::Set(du, uint64_t{1} << 61)));
    fraction = hn::Sub(fraction, hn::ShiftLeft<62>(n));
    const auto rLarge =
        hn::Mul(hn::ConvertTo(dd, hn::BitCast(dl, fraction)), hn::Set(dd, kHalfPiPerUnit));

    r = hn::IfThenElse(hn::RebindMask(dd, large), rLarge, r);
    quadrant = hn::IfThenElse(large, hn::BitCast(dl, n), quadrant);
}

// The library's result in each lane below 120 and, with kLarge, in every finite lane too.
// `small` marks the lanes below 120; the input of the others is replaced by 0 for the quick
// reduction.
template <bool kLarge> HWY_INLINE hn::Vec<DF> finiteLanes(hn::Vec<DF> y, hn::Mask<DF>& small)
{
    const DD dd;
    const DF df;
    const DI di;
    const DL dl;

    const auto top = hn::And(hn::ShiftRight<20>(hn::BitCast(di, y)), hn::Set(di, 0x7ff));
    small = hn::RebindMask(df, hn::Lt(top, hn::Set(di, kLargeTop)));
    const auto tiny = hn::RebindMask(df, hn::Lt(top, hn::Set(di, kTinyTop)));
    const auto x = hn::PromoteTo(dd, hn::IfThenElseZero(small, y));

    // Truncate, then round to the nearest quadrant on bit 24.
    const auto scaled = hn::DemoteTo(di, hn::Mul(x, hn::Set(dd, kTwoOverPiScaled)));
    const auto n = hn::ShiftRight<24>(hn::Add(scaled, hn::Set(di, 0x800000)));
    auto r = hn::NegMulAdd(hn::PromoteTo(dd, n), hn::Set(dd, kHalfPi), x);
    auto quadrant = hn::PromoteTo(dl, n);
    if (kLarge)
        reduceLarge(y, r, quadrant);
    const auto r2 = hn::Mul(r, r);

    // Cosine in even quadrants, sine in odd ones: the same operations on per-lane operands,
    //   cos: (c0 + r2 c1) + r4 c2 + r6 (c3 + r2 c4), with r4 = r2 r2, r6 = r2 r4
    //   sin: (r + r3 s1) + r5 (s2 + r2 s3),          with r3 = r2 r,  r5 = r2 r3
    const auto odd = hn::RebindMask(dd, hn::TestBit(quadrant, hn::Set(dl, 1)));
    const auto pick = [&](double sine, double cosine)
    { return hn::IfThenElse(odd, hn::Set(dd, sine), hn::Set(dd, cosine)); };
    const auto q = hn::Mul(r2, hn::IfThenElse(odd, r, r2));
    const auto w = hn::Mul(r2, q);
    const auto high = hn::MulAdd(r2, pick(kSin3, kCos4), pick(kSin2, kCos3));
    const auto low = hn::IfThenElse(odd, r, hn::MulAdd(r2, hn::Set(dd, kCos1), hn::Set(dd, kCos0)));
    const auto poly = hn::MulAdd(high, w, hn::MulAdd(q, pick(kSin1, kCos2), low));

    // The library negates the sine by multiplying r by its sign table {1, -1, -1, 1}, and the
    // cosine by a second table of negated coefficients in quadrants 2 and 3. Rounding is
    // symmetric, so either gives exactly the negated result: one sign flip, when bit 1 of the
    // quadrant (plus one for a sine) is set, gives the same bits.
    const auto flip = hn::Add(quadrant, hn::And(quadrant, hn::Set(dl, 1)));
    const auto sign = hn::BitCast(dd, hn::ShiftLeft<62>(hn::And(flip, hn::Set(dl, 2))));
    const auto result = hn::DemoteTo(df, hn::Xor(poly, sign));
    return hn::IfThenElse(tiny, hn::Set(df, 1.0f), result);
}

// One vector holding an argument of 120 or more; in and out may be the same.
HWY_NOINLINE void largeBlock(const float* in, float* out)
{
    const DF df;
    const auto y = hn::LoadU(df, in);
    hn::Mask<DF> small;
    HWY_ALIGN float results[kMaxFloats];
    hn::Store(finiteLanes<true>(y, small), df, results);
    // NaN and infinities go to the C library, which also sets errno for them.
    for (size_t i = 0; i < hn::Lanes(df); ++i)
        if (isNonFinite(in[i]))
            results[i] = ::cosf(in[i]);
    hn::StoreU(hn::Load(df, results), df, out);
}

void cosfVector(const float* in, float* out, size_t n)
{
    const DF df;
    const size_t lanes = hn::Lanes(df);
    hn::Mask<DF> small0;
    hn::Mask<DF> small1;
    size_t i = 0;
    // Two vectors at a time: their dependency chains are long, so interleaving them helps.
    for (; i + 2 * lanes <= n; i += 2 * lanes)
    {
        const auto v0 = finiteLanes<false>(hn::LoadU(df, in + i), small0);
        const auto v1 = finiteLanes<false>(hn::LoadU(df, in + i + lanes), small1);
        if (HWY_LIKELY(hn::AllTrue(df, hn::And(small0, small1))))
        {
            hn::StoreU(v0, df, out + i);
            hn::StoreU(v1, df, out + i + lanes);
            continue;
        }
        largeBlock(in + i, out + i);
        largeBlock(in + i + lanes, out + i + lanes);
    }
    if (i + lanes <= n)
    {
        const auto v = finiteLanes<false>(hn::LoadU(df, in + i), small0);
        if (HWY_LIKELY(hn::AllTrue(df, small0)))
            hn::StoreU(v, df, out + i);
        else
            largeBlock(in + i, out + i);
        i += lanes;
    }
    if (i == n)
        return;
    // The unused lanes of the last vector read as zeros, which take the quick path.
    const auto used = hn::FirstN(df, n - i);
    const auto v = finiteLanes<false>(hn::MaskedLoad(used, df, in + i), small0);
    if (HWY_LIKELY(hn::AllTrue(df, small0)))
    {
        hn::BlendedStore(v, used, df, out + i);
        return;
    }
    HWY_ALIGN float part[kMaxFloats] = {};
    std::memcpy(part, in + i, (n - i) * sizeof(float));
    largeBlock(part, part);
    std::memcpy(out + i, part, (n - i) * sizeof(float));
}
} // namespace cosfvec

bool cosfVectorMatches()
{
    // Each side of every branch limit, signed zeros, subnormals, the ends of the float range,
    // infinities and NaNs (quiet, signalling, with payloads). 0x42eb9c26 and 0x42f1e713 are the
    // only floats within a step of 120 (in the top 12 bits) where the two reductions disagree.
    static constexpr uint32_t kEdges[] = {
        0x00000000, 0x00000001, 0x007fffff, 0x00800000, 0x397fffff, 0x39800000,
        0x398fffff, 0x3f3fffff, 0x3f400000, 0x3f490fdb, 0x40c90fdb, 0x40c90fdc,
        0x42eb9c26, 0x42efffff, 0x42f00000, 0x42f1e713, 0x4b800000, 0x7f7fffff,
        0x7f800000, 0x7fc00000, 0x7f800001, 0x7fffffff, 0x7fa5a5a5,
    };
    // For each path (below 0.75; cosine and sine after the quick reduction; cosine and sine
    // after the integer one), the positive floats whose result before the final rounding lies
    // closest to a rounding boundary of float, found by a search over all of them: an operation
    // rounded differently from the library's shows there first.
    static constexpr uint32_t kNearTies[] = {
        0x3a0f1bbd, 0x3b62d6da, 0x39800000, 0x3f1b5e19, 0x3cbbdda3, 0x3aac5346, 0x3c7e5746,
        0x3a544395, 0x3b11c458, 0x3ea00977, 0x3c1dd602, 0x3b06d184, 0x3f3375dc, 0x3edc428f,
        0x3c25a6a4, 0x3dfb4eb8, 0x3d02b714, 0x3c7d44e9, 0x3b3172da, 0x39ddb3d7, 0x3ddd7577,
        0x3ca88fc3, 0x3cb39d42, 0x3b918c20, 0x42009bee, 0x40c7d315, 0x41cd9500, 0x406c661d,
        0x41ac2fe0, 0x406f0317, 0x406ae767, 0x41722f9b, 0x41c8d5de, 0x4110b4a1, 0x3f47b2b7,
        0x41aab6bf, 0x4256f283, 0x403b94b0, 0x41fd1d0c, 0x4059d9be, 0x401f1a5b, 0x419a7e6e,
        0x41962e9e, 0x42ee40ad, 0x41970068, 0x422e9ff2, 0x42b6be10, 0x407a5470, 0x416231d6,
        0x3fc90fdb, 0x4202eb4b, 0x3fb3af96, 0x3f680617, 0x40fd4b68, 0x4167ad8c, 0x42c55faa,
        0x41b8db22, 0x3f5173db, 0x41ed2532, 0x40124de2, 0x412f35fa, 0x400ae707, 0x413037ed,
        0x40ee8208, 0x3f7b5f42, 0x3f704eed, 0x3ff31d0d, 0x3f7c90bd, 0x41055f94, 0x41e9b08f,
        0x4011f748, 0x42882667, 0x6bf43e08, 0x49a51665, 0x7d2bd160, 0x570b1a64, 0x5d10b6ac,
        0x4c887eb6, 0x5141265f, 0x6e0bbad7, 0x4eff8fd2, 0x67f155ab, 0x75852dd3, 0x47be547f,
        0x78fff49f, 0x478cb854, 0x4c436641, 0x6020b837, 0x6a91bdef, 0x4b3753e8, 0x74bdad16,
        0x53ec38ff, 0x4a40e88e, 0x64eeb394, 0x76eae395, 0x5d44508e, 0x6490e273, 0x5c3101dc,
        0x5c3cd28e, 0x65cf8940, 0x4e4dc501, 0x76268ccd, 0x5024ae08, 0x79991f08, 0x4ea66d6e,
        0x7eaf832f, 0x793f85e2, 0x47736d84, 0x4f0ddb60, 0x6fc480ef, 0x4cf4fa94, 0x543e9690,
        0x56249bb1, 0x63b7ca84, 0x60e27d4b, 0x7ada6e39, 0x78ee4078, 0x5876fc87, 0x4abef5fd,
        0x657b6fcb,
    };
    // Both sides of each change of quadrant below 120: within a float or two of (k + 1/2) pi/2.
    constexpr int kQuadrantEdges = 77;
    constexpr int kSpread = 2;
    // From 120 up, the exponent picks the table word and shift: both ends of every binade.
    constexpr uint32_t kFirstLargeExponent = 0x85;
    constexpr uint32_t kLargeExponents = 0xff - kFirstLargeExponent;
    // Ends with a short run mixing every path, which is also checked as a length of 7: a
    // partial vector at every width.
    const float kMixed[7] = {6.2831855f, 1000.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(),
                             3.0f,       -200.0f, 0.5f};
    constexpr size_t kCount = 2 * (std::size(kEdges) + std::size(kNearTies) +
                                   kQuadrantEdges * (2 * kSpread + 1) + 2 * kLargeExponents) +
                              std::size(kMixed);

    float in[kCount];
    size_t count = 0;
    const auto addBothSigns = [&](uint32_t bits)
    {
        for (const uint32_t sign : {0u, 0x80000000u})
        {
            const uint32_t signedBits = bits | sign;
            std::memcpy(&in[count++], &signedBits, sizeof(float));
        }
    };
    for (const uint32_t bits : kEdges)
        addBothSigns(bits);
    for (const uint32_t bits : kNearTies)
        addBothSigns(bits);
    for (int k = 0; k < kQuadrantEdges; ++k)
    {
        const float edge = static_cast<float>((k + 0.5) * cosfvec::kHalfPi);
        uint32_t bits;
        std::memcpy(&bits, &edge, sizeof bits);
        for (int d = -kSpread; d <= kSpread; ++d)
            addBothSigns(bits + static_cast<uint32_t>(d));
    }
    for (uint32_t e = kFirstLargeExponent; e < 0xff; ++e)
    {
        addBothSigns(e << 23);
        addBothSigns(e << 23 | 0x7fffff);
    }
    for (const float x : kMixed)
        in[count++] = x;

    const auto matches = [](const float* args, size_t n)
    {
        float out[kCount];
        cosfvec::cosfVector(args, out, n);
        for (size_t i = 0; i < n; ++i)
        {
            const float expected = ::cosf(args[i]);
            if (std::memcmp(&expected, &out[i], sizeof(float)) != 0)
                return false;
        }
        return true;
    };
    return matches(in, count) && matches(in + count - std::size(kMixed), std::size(kMixed));
}
#endif

void CosfLanes(const float* in, float* out, size_t n)
{
#if QUILLOMERE_LANEMATH_FMA_TARGET
    if (useVectors(Function::cosf, n))
    {
        cosfvec::cosfVector(in, out, n);
        return;
    }
#endif
    for (size_t i = 0; i < n; ++i)
        out[i] = ::cosf(in[i]);
}

void VerifyCosf()
{
    verifyOnce(Function::cosf, QUILLOMERE_LANEMATH_CHECK(cosfVectorMatches));
}

} // namespace HWY_NAMESPACE
} // namespace lanemath
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lanemath
{
SIMD_EXPORT(CosfLanes);
SIMD_EXPORT(VerifyCosf);

void cosf(const float* in, float* out, size_t n)
{
    SIMD_DISPATCH(CosfLanes)(in, out, n);
}
void verifyCosf(int slot)
{
    VerifyCosfForSlot[slot]();
}
} // namespace lanemath
#endif
