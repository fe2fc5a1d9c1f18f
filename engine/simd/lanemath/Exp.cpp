#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/lanemath/Exp.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "simd/SimdDispatch.h"
#include "simd/lanemath/ExpCore-inl.h"
#include "simd/lanemath/LaneMathTarget-inl.h"

#include <cstring>
#include <limits>

HWY_BEFORE_NAMESPACE();
namespace lanemath
{
namespace HWY_NAMESPACE
{

#if QUILLOMERE_LANEMATH_FMA_TARGET
namespace expdetail
{

using D = hn::ScalableTag<double>;

// One vector of exp(in): the main path, 1 + x for tiny x, and the C library for the lanes
// left (|x| >= 512, infinities, NaN), which the synth only reaches at absurd settings.
HWY_INLINE void oneVector(const double* in, double* out)
{
    const D d;
    const auto x = hn::LoadU(d, in);
    const auto tiny = expcore::isTiny(d, x);
    const auto main = expcore::onMainPath(d, x);
    auto result = expcore::mainPath<false>(d, x, hn::Zero(d));
    result = hn::IfThenElse(tiny, hn::Add(x, hn::Set(d, 1.0)), result);
    hn::StoreU(result, d, out);

    const auto rest = hn::Not(hn::Or(tiny, main));
    if (HWY_UNLIKELY(!hn::AllFalse(d, rest)))
    {
        // From the loaded copy, since out may be in.
        HWY_ALIGN double xs[HWY_LANES(double)];
        hn::Store(x, d, xs);
        uint8_t bits[8] = {};
        hn::StoreMaskBits(d, rest, bits);
        for (size_t j = 0; j < hn::Lanes(d); ++j)
            if ((bits[j / 8] >> (j % 8)) & 1)
                out[j] = ::exp(xs[j]);
    }
}

} // namespace expdetail

void ExpVector(const double* in, double* out, size_t n)
{
    const size_t lanes = hn::Lanes(expdetail::D());
    size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        expdetail::oneVector(in + i, out + i);
    if (i == n)
        return;
    // The tail runs as one more vector; the zeros after it take the 1 + x path.
    HWY_ALIGN double xs[HWY_LANES(double)] = {};
    HWY_ALIGN double results[HWY_LANES(double)];
    std::memcpy(xs, in + i, (n - i) * sizeof(double));
    expdetail::oneVector(xs, results);
    std::memcpy(out + i, results, (n - i) * sizeof(double));
}

bool expVectorMatches()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    static constexpr double fixed[] = {
        // clang-format off
        0.0, -0.0, 0x1p-1074, -0x1p-1074, 0x0.fffffffffffffp-1022, -0x1p-1022,
        // the 1 + x threshold
        0x1.fffffffffffffp-55, 0x1p-54, -0x1.fffffffffffffp-55, -0x1p-54, 0x1.0000000000001p-54,
        1.0, -1.0, 0.5, -0.5, 0x1.62e42fefa39efp-1, -0x1.62e42fefa39efp-1,
        // the synth's range
        -10.0, -9.999, -7.25, -3.5, -0.75, -0.001, -1e-5, -0x1.921fb54442d18p-3, -2500.0,
        // where the slow paths start and end
        0x1.fffffffffffffp+8, 0x1p+9, -0x1.fffffffffffffp+8, -0x1p+9,
        0x1.fffffffffffffp+9, 0x1p+10, -0x1.fffffffffffffp+9, -0x1p+10,
        // overflow, the lowest normal result, the lowest subnormal result
        0x1.62e42fefa39eep+9, 0x1.62e42fefa39efp+9, 0x1.62e42fefa39f0p+9,
        -0x1.6232bdd7abcd2p+9, -0x1.6232bdd7abcd3p+9,
        -0x1.74910d52d3051p+9, -0x1.74910d52d3052p+9,
        0x1.fffffffffffffp+1023, -0x1.fffffffffffffp+1023, inf, -inf, nan, -nan,
        // clang-format on
    };
    // Where x 128/ln2 is halfway between integers k and k + 1 the reduction switches rows:
    // the doubles either side, across the table's first and last rows and both signs.
    static constexpr double halfways[] = {-1.0,   0.0,     126.0,   127.0,    128.0,    -129.0,
                                          -128.0, -1281.0, 65535.0, -65536.0, -90001.0, 90000.0};
    constexpr size_t fixedCount = sizeof(fixed) / sizeof(fixed[0]);
    constexpr size_t count = fixedCount + 3 * (sizeof(halfways) / sizeof(halfways[0]));
    double in[count];
    double out[count];
    std::memcpy(in, fixed, sizeof fixed);
    size_t n = fixedCount;
    for (const double k : halfways)
    {
        const double x = (k + 0.5) / detail::expInvLn2N;
        in[n++] = std::nextafter(x, -inf);
        in[n++] = x;
        in[n++] = std::nextafter(x, inf);
    }
    ExpVector(in, out, count);
    for (size_t i = 0; i < count; ++i)
    {
        const double expected = ::exp(in[i]);
        if (std::memcmp(&expected, &out[i], sizeof expected) != 0)
            return false;
    }
    return true;
}
#endif

void ExpLanes(const double* in, double* out, size_t n)
{
#if QUILLOMERE_LANEMATH_FMA_TARGET
    if (useVectors(Function::exp, n))
    {
        ExpVector(in, out, n);
        return;
    }
#endif
    for (size_t i = 0; i < n; ++i)
        out[i] = ::exp(in[i]);
}

void VerifyExp()
{
    verifyOnce(Function::exp, QUILLOMERE_LANEMATH_CHECK(expVectorMatches));
}

} // namespace HWY_NAMESPACE
} // namespace lanemath
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lanemath
{
SIMD_EXPORT(ExpLanes);
SIMD_EXPORT(VerifyExp);

void exp(const double* in, double* out, size_t n)
{
    SIMD_DISPATCH(ExpLanes)(in, out, n);
}
void verifyExp(int slot)
{
    VerifyExpForSlot[slot]();
}
} // namespace lanemath
#endif
