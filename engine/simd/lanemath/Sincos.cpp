#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/lanemath/Sincos.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "simd/SimdDispatch.h"
#include "simd/lanemath/LaneMathTarget-inl.h"
#include "simd/lanemath/SincosTable.h"

#include <cstring>

HWY_BEFORE_NAMESPACE();
namespace lanemath
{
namespace HWY_NAMESPACE
{

#if QUILLOMERE_LANEMATH_FMA_TARGET
// glibc's dbl-64 sincos (the IBM sine/cosine) as its FMA build runs it for |x| < 2.426265.
// Each branch's operations are the library's, in its order, with MulAdd and friends exactly
// where that build has vfmadd/vfnmadd/vfmsub. All branches run in every lane and a mask picks.
// Below 0.85546875 the library's branch is its near-pi/2 one with a = x and da = 0 (the ways it
// then applies da give the same bits), so one set of operations serves both.

// The high word of |x| decides the branch, so the limits are whole high words.
constexpr int64_t absMask = 0x7fffffffffffffff;
constexpr int64_t tinyEndBits = 0x3e40000000000000;    // 2^-27: sin x = x, cos x = 1
constexpr int64_t nearHalfPiBits = 0x3feb600000000000; // 0.85546875: work on pi/2 - |x|
constexpr int64_t reductionBits = 0x400368fd00000000;  // ~2.426265: reduce by n pi/2
constexpr double halfPiHigh = 0x1.921fb54442d18p+0;
constexpr double halfPiLow = 0x1.1a62633145c07p-54;
// Adding it rounds |x| to a multiple of 1/128, the table's step, in the low mantissa bits.
constexpr double stepShifter = 0x1.8p+45;
constexpr double taylorEnd = 0x1.020c49ba5e354p-3; // 0.126
// Sine and cosine of the small offset from the table step.
constexpr double sinOffset3 = -0x1.5555555555515p-3;
constexpr double sinOffset5 = 0x1.11110e829872fp-7;
constexpr double cosOffset2 = 0.5;
constexpr double cosOffset4 = -0x1.5555555555535p-5;
constexpr double cosOffset6 = 0x1.6c16bedd9e239p-10;
// Taylor series of the sine about 0, for arguments below taylorEnd.
constexpr double taylor3 = -0x1.5555555555555p-3;
constexpr double taylor5 = 0x1.1111111110ecep-7;
constexpr double taylor7 = -0x1.a01a019db08b8p-13;
constexpr double taylor9 = 0x1.71de27b9a7ed9p-19;
constexpr double taylor11 = -0x1.addffc2fcdf59p-26;

constexpr unsigned roundingBits = 0x6000; // MXCSR rounding control

// Turns four 32-byte table rows, one per lane, into the columns sin, sin low, cos, cos low.
template <class D4> HWY_INLINE void LoadTableRows(D4 d4, const int64_t* first, hn::Vec<D4>* columns)
{
    const double* table = detail::sincosTable;
    const auto row0 = hn::LoadU(d4, table + first[0]);
    const auto row1 = hn::LoadU(d4, table + first[1]);
    const auto row2 = hn::LoadU(d4, table + first[2]);
    const auto row3 = hn::LoadU(d4, table + first[3]);
    const auto sinCos01 = hn::InterleaveLower(d4, row0, row1);
    const auto lows01 = hn::InterleaveUpper(d4, row0, row1);
    const auto sinCos23 = hn::InterleaveLower(d4, row2, row3);
    const auto lows23 = hn::InterleaveUpper(d4, row2, row3);
    columns[0] = hn::ConcatLowerLower(d4, sinCos23, sinCos01);
    columns[1] = hn::ConcatLowerLower(d4, lows23, lows01);
    columns[2] = hn::ConcatUpperUpper(d4, sinCos23, sinCos01);
    columns[3] = hn::ConcatUpperUpper(d4, lows23, lows01);
}

inline bool beyondVectorRange(double x)
{
    int64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & absMask) >= reductionBits;
}

// sines, cosines = sincos(in) for one whole vector. Lanes the library reduces by multiples of
// pi/2 (and NaN, infinities) are zeroed, which keeps their table index in range, and then get
// the library's own answer.
template <class D>
HWY_INLINE void SincosVector(D d, const double* in, double* sines, double* cosines)
{
    using V = hn::Vec<D>;
    const hn::RebindToSigned<D> di;
    const V x = hn::LoadU(d, in);
    const auto absBits = hn::And(hn::BitCast(di, x), hn::Set(di, absMask));
    const auto inRange = hn::RebindMask(d, hn::Lt(absBits, hn::Set(di, reductionBits)));
    const auto tiny = hn::RebindMask(d, hn::Lt(absBits, hn::Set(di, tinyEndBits)));
    const auto belowHalfPi = hn::RebindMask(d, hn::Lt(absBits, hn::Set(di, nearHalfPiBits)));
    const auto nearHalfPi = hn::AndNot(belowHalfPi, inRange);

    // Near pi/2 both come from a + da = pi/2 - |x|, with the sine and cosine swapped;
    // elsewhere a = x, da = 0.
    const V zero = hn::Zero(d);
    const V piOver2Low = hn::Set(d, halfPiLow);
    const V y = hn::Sub(hn::Set(d, halfPiHigh), hn::Abs(x));
    const V aNear = hn::Add(y, piOver2Low);
    const V daNear = hn::Add(hn::Sub(y, aNear), piOver2Low);
    const V a = hn::IfThenElse(nearHalfPi, aNear, hn::IfThenElseZero(inRange, x));
    const V da = hn::IfThenElseZero(nearHalfPi, daNear);
    const V absA = hn::Abs(a);

    // Table step k = round(128 |a|), and the offset from it.
    const V shifter = hn::Set(d, stepShifter);
    const V shifted = hn::Add(absA, shifter);
    const V offset = hn::Sub(absA, hn::Sub(shifted, shifter));
    const auto step = hn::Sub(hn::BitCast(di, shifted), hn::BitCast(di, shifter));
    // Row loads and shuffles rather than gathers, which are several times slower here.
    HWY_ALIGN int64_t rows[HWY_MAX_BYTES / sizeof(double)];
    hn::Store(hn::ShiftLeft<2>(step), di, rows);
    const hn::FixedTag<double, 4> d4;
    hn::Vec<decltype(d4)> columns[4];
    LoadTableRows(d4, rows, columns);
    V sinK, sinKLow, cosK, cosKLow;
    if constexpr (hn::MaxLanes(d) == 4)
    {
        sinK = columns[0];
        sinKLow = columns[1];
        cosK = columns[2];
        cosKLow = columns[3];
    }
    else
    {
        static_assert(hn::MaxLanes(d) == 8, "one or two groups of four rows");
        hn::Vec<decltype(d4)> upper[4];
        LoadTableRows(d4, rows + 4, upper);
        sinK = hn::Combine(d, upper[0], columns[0]);
        sinKLow = hn::Combine(d, upper[1], columns[1]);
        cosK = hn::Combine(d, upper[2], columns[2]);
        cosKLow = hn::Combine(d, upper[3], columns[3]);
    }

    const V sin3 = hn::Set(d, sinOffset3);
    const V sin5 = hn::Set(d, sinOffset5);
    const V cos2 = hn::Set(d, cosOffset2);
    const V cos4 = hn::Set(d, cosOffset4);
    const V cos6 = hn::Set(d, cosOffset6);

    // cos(a + da): the low part joins the offset before the polynomials.
    const V cosDa = hn::IfThenElse(hn::Lt(a, zero), hn::Neg(da), da);
    const V cosX = hn::Add(offset, cosDa);
    const V cosXx = hn::Mul(cosX, cosX);
    const V cosS = hn::MulAdd(hn::Mul(cosX, cosXx), hn::MulAdd(cosXx, sin5, sin3), cosX);
    const V cosC = hn::Mul(cosXx, hn::MulAdd(hn::MulAdd(cosXx, cos6, cos4), cosXx, cos2));
    const V cosCor =
        hn::NegMulAdd(cosS, sinK, hn::NegMulAdd(cosK, cosC, hn::NegMulAdd(sinKLow, cosS, cosKLow)));
    const V cosine = hn::Add(cosK, cosCor);

    // sin(a + da) from the table: the low part is carried beside the offset instead.
    const V sinDa = hn::IfThenElse(hn::Le(a, zero), hn::Neg(da), da);
    const V xx = hn::Mul(offset, offset);
    const V sinS =
        hn::Add(hn::MulAdd(hn::Mul(xx, offset), hn::MulAdd(xx, sin5, sin3), sinDa), offset);
    const V sinC =
        hn::MulAdd(sinDa, offset, hn::Mul(xx, hn::MulAdd(hn::MulAdd(xx, cos6, cos4), xx, cos2)));
    const V sinCor =
        hn::MulAdd(sinS, cosK, hn::NegMulAdd(sinC, sinK, hn::MulAdd(sinS, cosKLow, sinKLow)));
    const V tableSine = hn::CopySign(hn::Add(sinCor, sinK), a);

    // sin(a + da) from the Taylor series, for |a| < 0.126.
    const V aa = hn::Mul(a, a);
    V poly = hn::MulAdd(hn::Set(d, taylor11), aa, hn::Set(d, taylor9));
    poly = hn::MulAdd(poly, aa, hn::Set(d, taylor7));
    poly = hn::MulAdd(poly, aa, hn::Set(d, taylor5));
    poly = hn::MulAdd(poly, aa, hn::Set(d, taylor3));
    const V taylorTail = hn::MulAdd(aa, hn::MulSub(poly, a, hn::Mul(da, hn::Set(d, 0.5))), da);
    const V taylorSine = hn::Add(a, taylorTail);
    const V sine = hn::IfThenElse(hn::Lt(absA, hn::Set(d, taylorEnd)), taylorSine, tableSine);

    const V sinOut = hn::IfThenElse(nearHalfPi, hn::CopySign(cosine, x), sine);
    const V cosOut = hn::IfThenElse(nearHalfPi, sine, cosine);
    hn::StoreU(hn::IfThenElse(tiny, x, sinOut), d, sines);
    hn::StoreU(hn::IfThenElse(tiny, hn::Set(d, 1.0), cosOut), d, cosines);

    if (HWY_UNLIKELY(!hn::AllTrue(d, inRange)))
    {
        // Read the inputs back from a copy: the outputs may overwrite them.
        HWY_ALIGN double lanes[HWY_MAX_BYTES / sizeof(double)];
        hn::Store(x, d, lanes);
        for (size_t i = 0; i < hn::Lanes(d); ++i)
            if (beyondVectorRange(lanes[i]))
                ::sincos(lanes[i], &sines[i], &cosines[i]);
    }
}

void SincosVectors(const double* in, double* sines, double* cosines, size_t n)
{
    const hn::ScalableTag<double> d;
    const size_t lanes = hn::Lanes(d);
    size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        SincosVector(d, in + i, sines + i, cosines + i);
    if (i == n)
        return;
    // The tail runs as one padded vector; zeros take the cheapest branch.
    constexpr size_t maxLanes = HWY_MAX_BYTES / sizeof(double);
    double padIn[maxLanes] = {};
    double padSin[maxLanes];
    double padCos[maxLanes];
    std::memcpy(padIn, in + i, (n - i) * sizeof(double));
    SincosVector(d, padIn, padSin, padCos);
    std::memcpy(sines + i, padSin, (n - i) * sizeof(double));
    std::memcpy(cosines + i, padCos, (n - i) * sizeof(double));
}

// The library computes in round-to-nearest whatever the caller's mode; the vector code runs
// in the caller's, so it stands aside under any other.
inline bool roundsToNearest()
{
    return (_mm_getcsr() & roundingBits) == 0;
}

bool sincosVectorMatches()
{
    // Branch limits and both sides of them, table steps, the synth's range, what the library
    // handles elsewhere, and inputs that show whether each multiply-add is fused as the
    // library's is. An odd count, so the padded tail runs too.
    static constexpr uint64_t hardBits[] = {
        0x0000000000000000, 0x8000000000000000, 0x0000000000000001, 0x800fffffffffffff,
        0x0010000000000000, 0x3e3fffffffffffff, 0x3e40000000000000, 0xbe40000000000001,
        0x3e4fffffffffffff, 0x3e50000000000000, 0x3f457254c2c98977, 0x3f70000000000000,
        0x3f70000000000001, 0x3f88000000000000, 0x3fc020c49ba5e353, 0x3fc020c49ba5e354,
        0xbfc020c49ba5e355, 0x3feb200000000000, 0x3feb5fffffffffff, 0xbfeb5fffffffffff,
        0x3feb600000000000, 0xbfeb600000000000, 0x3ff71de2c0cf70ad, 0x3ff71de2c0cf70ae,
        0x3ff921fb54442d17, 0x3ff921fb54442d18, 0xbff921fb54442d19, 0x3ffb2613e7b8e982,
        0xbffb2613e7b8e983, 0x400118dbbbefaf38, 0x400368fcffffffff, 0xc00368fcffffffff,
        0x400368fd00000000, 0xc00368fd00000000, 0x400921fb54442d18, 0x419921fafffffffe,
        0x419921fb00000000, 0x7fefffffffffffff, 0xffefffffffffffff, 0x7ff0000000000000,
        0xfff0000000000000, 0x7ff8000000000000, 0xfff8000000000001, 0x7ff0000000000001,
        0x3fe0000000000000, 0x3fd5c184b4bd3f28, 0x3ff690ac2cf43718, 0xbfba7990679213e0,
        0xbff589ce912c8129, 0xbfd0253634409de8, 0x40005c53488ee911, 0x3ff08c515afafb12,
        0xbfd14aabc72f2b48, 0x3ffc9815443f28ba, 0xbfd1311c08b6bd58, 0x3ff45492987f5d50,
        0xbfb87cf6b0794994, 0xbff72a2c6dce812e, 0xbffb135b27f07a75, 0x3ff724fefd7a805c,
        0xbf457254c2c98977,
    };
    constexpr size_t count = sizeof hardBits / sizeof hardBits[0];
    double in[count];
    double sines[count];
    double cosines[count];
    std::memcpy(in, hardBits, sizeof in);

    const unsigned csr = _mm_getcsr();
    _mm_setcsr(csr & ~roundingBits);
    SincosVectors(in, sines, cosines, count);
    bool agrees = true;
    for (size_t i = 0; i < count; ++i)
    {
        double sine;
        double cosine;
        ::sincos(in[i], &sine, &cosine);
        agrees = agrees && std::memcmp(&sine, &sines[i], sizeof sine) == 0 &&
                 std::memcmp(&cosine, &cosines[i], sizeof cosine) == 0;
    }
    _mm_setcsr(csr);
    return agrees;
}
#endif

void SincosLanes(const double* in, double* sines, double* cosines, size_t n)
{
#if QUILLOMERE_LANEMATH_FMA_TARGET
    if (useVectors(Function::sincos, n) && roundsToNearest())
    {
        SincosVectors(in, sines, cosines, n);
        return;
    }
#endif
    for (size_t i = 0; i < n; ++i)
    {
#if defined(__GLIBC__)
        ::sincos(in[i], &sines[i], &cosines[i]);
#else
        sines[i] = std::sin(in[i]);
        cosines[i] = std::cos(in[i]);
#endif
    }
}

void VerifySincos()
{
    verifyOnce(Function::sincos, QUILLOMERE_LANEMATH_CHECK(sincosVectorMatches));
}

} // namespace HWY_NAMESPACE
} // namespace lanemath
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lanemath
{
SIMD_EXPORT(SincosLanes);
SIMD_EXPORT(VerifySincos);

void sincos(const double* in, double* sines, double* cosines, size_t n)
{
    SIMD_DISPATCH(SincosLanes)(in, sines, cosines, n);
}
void verifySincos(int slot)
{
    VerifySincosForSlot[slot]();
}
} // namespace lanemath
#endif
