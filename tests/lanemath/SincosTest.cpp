#include "LaneMathTestSupport.h"

#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace
{

using lanemath::Function;
using lanemathtest::cannotFlush;
using lanemathtest::Denormals;
using lanemathtest::doubleFromBits;
using lanemathtest::doubleStride;
using lanemathtest::FlushSubnormals;
using lanemathtest::forEachVectorLevel;
using lanemathtest::parallelChunks;
using lanemathtest::sameBits;
using lanemathtest::Sweep;

constexpr uint64_t signBit = 0x8000000000000000;

void librarySincos(double x, double* sine, double* cosine)
{
#if defined(__GLIBC__)
    ::sincos(x, sine, cosine);
#else
    *sine = std::sin(x);
    *cosine = std::cos(x);
#endif
}

uint64_t bitsOf(double x)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits;
}

std::string describe(double x, double sine, double cosine, double wantSine, double wantCosine)
{
    char text[256];
    std::snprintf(text, sizeof text,
                  "sincos(%a = 0x%016" PRIx64 ") gave (%a, %a), the C library (%a, %a)", x,
                  bitsOf(x), sine, cosine, wantSine, wantCosine);
    return text;
}

// Counts the elements where the array results differ in any bit from the C library's, and
// describes the first.
uint64_t countMismatches(const double* in, const double* sines, const double* cosines, size_t n,
                         std::string* first)
{
    uint64_t mismatches = 0;
    for (size_t i = 0; i < n; ++i)
    {
        double sine;
        double cosine;
        librarySincos(in[i], &sine, &cosine);
        if (sameBits(sine, sines[i]) && sameBits(cosine, cosines[i]))
            continue;
        if (mismatches++ == 0 && first != nullptr)
            *first = describe(in[i], sines[i], cosines[i], sine, cosine);
    }
    return mismatches;
}

// Runs lanemath::sincos over inputAt(i) for the sweep's i in chunks on every core, each worker
// in the given denormal mode, and expects the C library's bits for every element.
template <class InputAt>
void expectLibraryBits(Sweep sweep, InputAt inputAt, Denormals denormals = Denormals::kept)
{
    if (cannotFlush(denormals))
        return;
    constexpr uint64_t chunk = 1 << 16;
    std::atomic<uint64_t> mismatches{0};
    std::mutex firstMutex;
    std::string first;
    parallelChunks(0, sweep.size(), chunk,
                   [&](uint64_t begin, uint64_t end)
                   {
                       const size_t n = static_cast<size_t>(end - begin);
                       thread_local std::vector<double> in, sines, cosines;
                       in.resize(n);
                       sines.resize(n);
                       cosines.resize(n);
                       for (size_t i = 0; i < n; ++i)
                           in[i] = inputAt(sweep.index(begin + i));
                       std::string description;
                       uint64_t found;
                       {
                           const FlushSubnormals mode(denormals == Denormals::flushed);
                           lanemath::sincos(in.data(), sines.data(), cosines.data(), n);
                           found = countMismatches(in.data(), sines.data(), cosines.data(), n,
                                                   &description);
                       }
                       if (found == 0)
                           return;
                       std::lock_guard<std::mutex> lock(firstMutex);
                       if (mismatches.fetch_add(found) == 0)
                           first = description;
                   });
    EXPECT_EQ(mismatches.load(), 0u) << "first: " << first;
}

// Where the C library changes branch or table step, with what lies either side: each is walked
// ulp by ulp, on both signs.
constexpr uint64_t landmarks[] = {
    0x0000000000000000, // zero, into the subnormals
    0x0010000000000000, // smallest normal
    0x3e40000000000000, // 2^-27: sin x = x, cos x = 1 below
    0x3e50000000000000, // 2^-26
    0x3f70000000000000, // 0.5/128, the first tie between table steps
    0x3fc020c49ba5e354, // 0.126: the Taylor sine below
    0x3feb600000000000, // 0.85546875: pi/2 - |x| above
    0x3ff71de2c0cf70ae, // pi/2 - |x| reaches 0.126
    0x3ff921fb54442d18, // pi/2
    0x3ffb2613e7b8e983, // |x| - pi/2 reaches 0.126
    0x400368fd00000000, // 2.426265: reduction by n pi/2 above
    0x419921fb00000000, // 105414350: the long reduction above
    0x7ff0000000000000, // largest finite, infinity, NaN
    0x7ff8000000000000, // quiet NaN
};
constexpr uint64_t landmarkCount = sizeof landmarks / sizeof landmarks[0];
// Sampled, the nearest ulps of each landmark are walked whole.
constexpr uint64_t walkHalfWidth = lanemathtest::sampled ? 1 << 18 : 1 << 20;
constexpr uint64_t perLandmark = 4 * walkHalfWidth; // both directions, both signs

double landmarkInput(uint64_t i)
{
    const uint64_t step = i % perLandmark;
    const int64_t offset = static_cast<int64_t>(step >> 1) - int64_t(walkHalfWidth);
    const int64_t bits = static_cast<int64_t>(landmarks[i / perLandmark]) + offset;
    // Walking down past zero carries on up the negative side.
    const double x = bits < 0 ? -doubleFromBits(uint64_t(-bits)) : doubleFromBits(bits);
    return (step & 1) ? -x : x;
}

// Fc * 2 pi / rate for Fc in [20, 15000] Hz and rate in [44100, 192000], with margin; every
// fourth value negated.
constexpr uint64_t synthCount = uint64_t(1) << 28;
constexpr double synthLow = 6e-4;
constexpr double synthHigh = 2.2;

double synthInput(uint64_t i)
{
    const double x = synthLow + (synthHigh - synthLow) / synthCount * static_cast<double>(i);
    return (i & 3) == 3 ? -x : x;
}

// Bit patterns spread evenly over |x| < 2.426265 (every binade down to the subnormals) with
// alternating signs, then random patterns over all doubles.
constexpr uint64_t spreadCount = uint64_t(1) << 27;
constexpr uint64_t randomCount = uint64_t(1) << 24;

double spreadOrRandomInput(uint64_t i)
{
    constexpr uint64_t stride = (0x400368fd00000000 / spreadCount) | 1;
    if (i < spreadCount)
        return doubleFromBits((i * stride) | ((i & 1) ? signBit : 0));
    uint64_t z = (i + 0x9e3779b97f4a7c15) * 0xbf58476d1ce4e5b9; // splitmix64
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return doubleFromBits(z ^ (z >> 31));
}

// For the FTZ/DAZ run: the subnormals and first normals, the tiny branch, the small-argument
// branches, and the synth's range.
constexpr uint64_t perPart = uint64_t(1) << 22;

double smallInput(uint64_t i)
{
    constexpr uint64_t tinyStride = (0x3e40000000000000 / perPart) | 1;
    constexpr uint64_t smallStride = ((0x3fc1000000000000 - 0x3e40000000000000) / perPart) | 1;
    const uint64_t k = i % perPart;
    const uint64_t sign = (k & 1) ? signBit : 0;
    switch (i / perPart)
    {
    case 0:
        return doubleFromBits((0x0010000000000000 - perPart / 2 + k) | sign);
    case 1:
        return doubleFromBits((k * tinyStride) | sign);
    case 2:
        return doubleFromBits((0x3e40000000000000 + k * smallStride) | sign);
    default:
        return synthLow + (synthHigh - synthLow) / perPart * static_cast<double>(k);
    }
}

TEST(Sincos, MatchesTheLibraryAroundEveryBranchLimit)
{
    forEachVectorLevel(Function::sincos, [](const simd::Level&)
                       { expectLibraryBits(perLandmark * landmarkCount, landmarkInput); });
}

TEST(Sincos, MatchesTheLibraryDenselyOverTheSynthsRange)
{
    forEachVectorLevel(Function::sincos, [](const simd::Level&)
                       { expectLibraryBits(Sweep(synthCount, doubleStride), synthInput); });
}

TEST(Sincos, MatchesTheLibraryAcrossTheWholeVectorRangeAndBeyond)
{
    forEachVectorLevel(Function::sincos,
                       [](const simd::Level&) {
                           expectLibraryBits(Sweep(spreadCount + randomCount, doubleStride),
                                             spreadOrRandomInput);
                       });
}

TEST(Sincos, MatchesTheLibraryWithFlushToZeroAndDenormalsAreZero)
{
    forEachVectorLevel(
        Function::sincos, [](const simd::Level&)
        { expectLibraryBits(Sweep(4 * perPart, doubleStride), smallInput, Denormals::flushed); });
}

// Inputs whose result changes if one particular multiply-add is fused where the library rounds
// the product, or the other way round; the sweeps meet such inputs only a few times in 10^9.
struct FusionWitness
{
    const char* where;
    uint64_t bits;
};

constexpr FusionWitness fusionWitnesses[] = {
    {"cosine: offset^3 * poly + offset, small x", 0x3fd5c184b4bd3f28},
    {"cosine: offset^3 * poly + offset, near pi/2", 0x3ff690ac2cf43718},
    {"cosine: minus table cosine * c, small x", 0xbfba7990679213e0},
    {"cosine: minus table cosine * c, near pi/2", 0xbff589ce912c8129},
    {"cosine: minus s * table sine, small x", 0xbfd0253634409de8},
    {"cosine: minus s * table sine, near pi/2", 0x40005c53488ee911},
    {"table sine: offset^3 * poly + da (da is 0 for small x)", 0x3ff08c515afafb12},
    {"table sine: minus c * table sine, small x", 0xbfd14aabc72f2b48},
    {"table sine: minus c * table sine, near pi/2", 0x3ffc9815443f28ba},
    {"table sine: s * table cosine + rest, small x", 0xbfd1311c08b6bd58},
    {"table sine: s * table cosine + rest, near pi/2", 0x3ff45492987f5d50},
    {"Taylor sine: last polynomial step, small x", 0xbfb87cf6b0794994},
    {"Taylor sine: last polynomial step, near pi/2", 0xbff72a2c6dce812e},
    {"Taylor sine: poly * a - da / 2", 0xbffb135b27f07a75},
    {"Taylor sine: a^2 * (...) + da", 0x3ff724fefd7a805c},
};

TEST(Sincos, MatchesTheLibraryWhereEachFusedMultiplyAddShows)
{
    forEachVectorLevel(Function::sincos,
                       [](const simd::Level&)
                       {
                           for (const FusionWitness& witness : fusionWitnesses)
                           {
                               const double x = doubleFromBits(witness.bits);
                               double sine;
                               double cosine;
                               lanemath::sincos(&x, &sine, &cosine, 1);
                               std::string first;
                               EXPECT_EQ(countMismatches(&x, &sine, &cosine, 1, &first), 0u)
                                   << witness.where << ": " << first;
                           }
                       });
}

// Each value in every lane position of a vector and of a padded tail.
TEST(Sincos, MatchesTheLibraryOnSpecialValues)
{
    const std::vector<double> specials = {
        0.0,
        -0.0,
        doubleFromBits(1),
        -doubleFromBits(0x000fffffffffffff),
        0x1p-27,
        -0x1p-26,
        1e22,
        -1e300,
        0x1p1023,
        HUGE_VAL,
        -HUGE_VAL,
        std::nan(""),
        -std::nan(""),
        doubleFromBits(0x7ff0000000000001),
        doubleFromBits(0xfff4000000000000),
        105414350.0,
        -3.0,
        6.5e-4,
        2.14,
    };
    forEachVectorLevel(Function::sincos,
                       [&](const simd::Level&)
                       {
                           for (size_t shift = 0; shift < specials.size(); ++shift)
                           {
                               std::vector<double> in(specials.size());
                               for (size_t i = 0; i < in.size(); ++i)
                                   in[i] = specials[(i + shift) % specials.size()];
                               std::vector<double> sines(in.size()), cosines(in.size());
                               lanemath::sincos(in.data(), sines.data(), cosines.data(), in.size());
                               std::string first;
                               EXPECT_EQ(countMismatches(in.data(), sines.data(), cosines.data(),
                                                         in.size(), &first),
                                         0u)
                                   << first;
                           }
                       });
}

void checkOneArray(size_t offset, size_t n)
{
    constexpr size_t guard = 8;
    constexpr double sentinel = -12345.0;
    // A mix of vector lanes and lanes the library handles.
    const double pattern[] = {0.3, -2.0, 7.0, 1e-9, 1.6, std::nan(""), 0.9, -1e-320, 2.14, 1e300};
    constexpr size_t patternSize = sizeof pattern / sizeof pattern[0];
    std::vector<double> in(offset + n + guard);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = pattern[(i * 7 + n) % patternSize];
    std::vector<double> sines(in.size(), sentinel), cosines(in.size(), sentinel);
    lanemath::sincos(in.data() + offset, sines.data() + offset, cosines.data() + offset, n);
    std::string first;
    EXPECT_EQ(countMismatches(in.data() + offset, sines.data() + offset, cosines.data() + offset, n,
                              &first),
              0u)
        << "n " << n << " offset " << offset << ": " << first;
    for (size_t i = 0; i < in.size(); ++i)
    {
        if (i >= offset && i < offset + n)
            continue;
        EXPECT_TRUE(sines[i] == sentinel && cosines[i] == sentinel)
            << "n " << n << " offset " << offset << " wrote element " << i;
    }
}

TEST(Sincos, ArraysOfAnyLengthAndOffsetTouchOnlyTheirElements)
{
    forEachVectorLevel(Function::sincos,
                       [](const simd::Level&)
                       {
                           for (size_t offset = 0; offset < 8; ++offset)
                               for (size_t n = 0; n <= 3 * 8 + 1; ++n)
                                   checkOneArray(offset, n);
                       });
}

TEST(Sincos, MatchesTheLibraryInEveryRoundingMode)
{
    // The library computes in round-to-nearest whatever the caller's mode.
    constexpr size_t count = size_t(1) << 20;
    std::vector<double> in(count), sines(count), cosines(count);
    for (size_t i = 0; i < count; ++i)
        in[i] = -2.5 + 5.0 * static_cast<double>(i) / count;
    forEachVectorLevel(Function::sincos,
                       [&](const simd::Level&)
                       {
                           for (const int mode : {FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO})
                           {
                               std::fesetround(mode);
                               lanemath::sincos(in.data(), sines.data(), cosines.data(), count);
                               std::string first;
                               const uint64_t mismatches = countMismatches(
                                   in.data(), sines.data(), cosines.data(), count, &first);
                               std::fesetround(FE_TONEAREST);
                               EXPECT_EQ(mismatches, 0u) << "mode " << mode << ": " << first;
                           }
                       });
}

} // namespace
