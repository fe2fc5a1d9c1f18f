/*
 * Checks lanemath::pow and lanemath::powOfTen bit for bit against the C library's pow at each SIMD
 * level that runs pow as vector code. expectAgrees is the shared driver: it maps sweep positions
 * to (x, y) pairs through a per-test lambda, splits them into chunks over all cores, and computes
 * both results under a per-thread denormal mode, reporting a count and one example. The sweeps
 * cover the synth's powers of ten, general and near-one bases, the points where reduction or
 * branching changes, special values, flushed subnormals, and the array handling: lengths, offsets,
 * writes past the end and results written over either argument.
 */
#include "LaneMathTestSupport.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>
#include <tuple>
#include <utility>

namespace
{
using namespace lanemathtest;

// Shared by the input lambdas and tables below as non-finite arguments.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

using Pair = std::pair<double, double>;

// Selects which lanemath entry point a sweep goes through; the reference is always std::pow(x, y).
enum class Entry
{
    pow,
    // powOfTen receives only y, so the comparison with std::pow(x, y) is meaningful only when
    // every pair's x is 10.
    powOfTen, // input's x must be 10
};

// Runs lanemath::pow (or powOfTen) over the sweep's inputs in chunks on every core and compares
// each result with the C library's, both computed under the same denormal mode.
template <class Input>
void expectAgrees(Sweep sweep, Input input, Denormals denormals = Denormals::kept,
                  Entry entry = Entry::pow)
{
    // The skip has already been issued from the test's own thread when a flushed sweep cannot run.
    if (cannotFlush(denormals))
        return;
    std::atomic<uint64_t> mismatches{0};
    std::atomic<uint64_t> exampleX{0}, exampleY{0};
    // Each worker handles at most chunk (4093) pairs per call, which leaves a partial vector at
    // the end of every chunk.
    parallelChunks(0, sweep.size(), chunk,
                   [&](uint64_t first, uint64_t last)
                   {
                       // The mode is set per chunk on the worker's thread, so the lanemath call
                       // and the std::pow calls that follow share it.
                       const FlushSubnormals mode(denormals == Denormals::flushed);
                       const size_t n = last - first;
                       std::vector<double> x(n), y(n), out(n);
                       // input returns a Pair; std::tie unpacks it straight into the two argument
                       // arrays.
                       for (size_t j = 0; j < n; ++j)
                           std::tie(x[j], y[j]) = input(sweep.index(first + j));
                       if (entry == Entry::powOfTen)
                           lanemath::powOfTen(y.data(), out.data(), n);
                       else
                           lanemath::pow(x.data(), y.data(), out.data(), n);
                       // Only the worker whose increment saw 0 writes the example, so exampleX and
                       // exampleY come from the same pair.
                       for (size_t j = 0; j < n; ++j)
                           if (!sameBits(out[j], std::pow(x[j], y[j])) && mismatches++ == 0)
                           {
                               exampleX = bitsOf(x[j]);
                               exampleY = bitsOf(y[j]);
                           }
                   });
    if (mismatches != 0)
    {
        // Read after every thread has joined, so the example is complete.
        const double x = doubleFromBits(exampleX), y = doubleFromBits(exampleY);
        ADD_FAILURE() << mismatches << " of " << sweep.size() << " differ, e.g. pow(" << describe(x)
                      << ", " << describe(y) << "): C library " << describe(std::pow(x, y));
    }
}

// A double of magnitude 2^lo .. 2^hi, log-uniform, with random sign when `sign`.
double spread(uint64_t i, uint64_t salt, double lo, double hi, bool sign)
{
    // unit gives a uniform exponent in [lo, hi), so magnitudes are log-uniform; e.g. lo -80, hi 10
    // and unit 0.5 give 2^-35.
    const double v = std::exp2(lo + (hi - lo) * unit(i, salt));
    // The sign comes from the low bit of an independent mix of i, so it does not correlate with
    // the magnitude.
    return sign && (mix(i ^ salt) & 1) ? -v : v;
}

TEST(LanePow, SynthPowersOfTen)
{
    forEachVectorLevel(
        lanemath::Function::pow,
        [](const simd::Level&)
        {
            // pow(10, gain dB * depth / 20) across the synth's range, evenly and at random,
            // through pow and through powOfTen.
            const uint64_t n = 50'000'000;
            // Exponents from 0.0125 to 2.4, i.e. results from 10^0.0125 to 10^2.4.
            const double lo = 0.0125, hi = 2.4;
            // The first inputs of a sweep below, kept whole where the rest is sampled.
            static constexpr double specials[] = {0.0,    -0.0,   0x1p-1074, 0x1p-66, 0x1p-65,
                                                  0x1p63, inf,    -inf,      nan,     308.25,
                                                  309.0,  -323.5, -330.0};
            // Every sweep runs twice, once through pow and once through powOfTen, with x fixed at
            // 10 in both.
            for (const Entry entry : {Entry::pow, Entry::powOfTen})
            {
                expectAgrees(
                    Sweep(n, doubleStride),
                    [=](uint64_t i) {
                        // Even steps: i = 0 gives 0.0125 and i = n - 1 gives exactly 2.4.
                        return Pair{10.0, lo + (hi - lo) * static_cast<double>(i) / (n - 1)};
                    },
                    Denormals::kept, entry);
                expectAgrees(
                    Sweep(10'000'000, doubleStride),
                    [](uint64_t i) {
                        return Pair{10.0, 3.0 * unit(i, 1)};
                    },
                    Denormals::kept, entry);
                // On to overflow and underflow, tiny and non-finite exponents, and flushed.
                expectAgrees(
                    Sweep(5'000'000, doubleStride),
                    [](uint64_t i) {
                        return Pair{10.0, -400.0 + 800.0 * unit(i, 2)};
                    },
                    Denormals::kept, entry);
                // The Sweep's head of std::size(specials) makes positions 0 to 12 map to
                // themselves even when sampled, so each special value is always visited; later
                // positions go through spread.
                expectAgrees(
                    Sweep(1'000'000, doubleStride, std::size(specials)),
                    [](uint64_t i)
                    {
                        if (i < std::size(specials))
                            return Pair{10.0, specials[i]};
                        return Pair{10.0, spread(i, 3, -80.0, 10.0, true)};
                    },
                    Denormals::kept, entry);
                // Same kind of range as above, computed with subnormals flushed.
                expectAgrees(
                    Sweep(1'000'000, doubleStride),
                    [](uint64_t i) {
                        return Pair{10.0, spread(i, 4, -40.0, 9.0, true)};
                    },
                    Denormals::flushed, entry);
            }
        });
}

TEST(LanePow, GeneralPairs)
{
    forEachVectorLevel(
        lanemath::Function::pow,
        [](const simd::Level&)
        {
            // Any positive normal x, y from tiny to huge.
            expectAgrees(Sweep(20'000'000, doubleStride),
                         [](uint64_t i)
                         {
                             // The modulus spans the bit patterns from the smallest positive
                             // normal up to, not including, infinity, so x is any positive normal
                             // double.
                             const double x = doubleFromBits(
                                 0x0010000000000000ull +
                                 mix(i ^ 0x10) % (0x7ff0000000000000ull - 0x0010000000000000ull));
                             return Pair{x, spread(i, 0x11, -70.0, 12.0, true)};
                         });
            expectAgrees(
                Sweep(10'000'000, doubleStride),
                [](uint64_t i) {
                    // x in [0.5, 2) with y up to ±2000, reaching results that overflow and
                    // underflow.
                    return Pair{0.5 + 1.5 * unit(i, 0x12), -2000.0 + 4000.0 * unit(i, 0x13)};
                });
            // x within 2^24 ulps of 1, where log(x) cancels and y log(x) may drop under 2^-54.
            expectAgrees(Sweep(10'000'000, doubleStride),
                         [](uint64_t i)
                         {
                             // An offset in [-2^24, 2^24) ulps from 1.0.
                             const int64_t ulps =
                                 static_cast<int64_t>(mix(i ^ 0x14) % (1 << 25)) - (1 << 24);
                             // Shifting right by 0 to 23 bits pulls many offsets much closer to 1;
                             // e.g. 2^20 shifted by 20 is a single ulp.
                             const int64_t scaled = ulps >> (mix(i ^ 0x15) % 24);
                             return Pair{doubleFromBits(bitsOf(1.0) + scaled),
                                         spread(i, 0x16, -70.0, 70.0, true)};
                         });
            // Subnormal x of both signs.
            expectAgrees(Sweep(3'000'000, doubleStride),
                         [](uint64_t i)
                         {
                             // The mask keeps only the sign and mantissa, so x is a subnormal or a
                             // signed zero.
                             const double x = doubleFromBits(mix(i ^ 0x17) & 0x800fffffffffffffull);
                             // Two inputs in three get a continuous y in [-2, 2); the third gets
                             // an integer y of magnitude 1 to 64, with either sign.
                             return Pair{x, i % 3 ? -2.0 + 4.0 * unit(i, 0x18)
                                                  : std::round(spread(i, 0x19, 0, 6, true))};
                         });
            // Negative x: integer y (odd and even, up to 2^60) and not.
            expectAgrees(Sweep(5'000'000, doubleStride),
                         [](uint64_t i)
                         {
                             // exp2 of exponents above 1024 gives infinity and of those far below
                             // -1074 gives zero, so x also reaches -inf and -0.
                             const double x = -spread(i, 0x1a, -1100.0, 1100.0, false);
                             // One pair in four gets a y that is mostly non-integer; the rest get
                             // integers of magnitude up to 2^60, both odd and even.
                             const double y = i % 4 == 0
                                                  ? spread(i, 0x1b, -10.0, 10.0, true)
                                                  : std::round(spread(i, 0x1c, 0.0, 60.0, true));
                             return Pair{x, y};
                         });
            // |y| around 2^-65 and 2^63, where the C library takes its short cuts.
            expectAgrees(Sweep(3'000'000, doubleStride),
                         [](uint64_t i)
                         {
                             const double edge = i % 2 ? 0x1p-65 : 0x1p63;
                             // y lies within 2048 ulps either side of the edge: odd i take 2^-65,
                             // even i take 2^63.
                             const double y =
                                 doubleFromBits(bitsOf(edge) + mix(i ^ 0x1d) % 4096 - 2048);
                             // One x in five lies within 32 ulps of 1; the others are spread
                             // widely.
                             const double x =
                                 i % 5 == 0 ? doubleFromBits(bitsOf(1.0) + mix(i ^ 0x1e) % 64 - 32)
                                            : spread(i, 0x1f, -1000.0, 1000.0, false);
                             // (i / 2) % 2 gives the sign of y, independent of which edge i % 2
                             // picked.
                             return Pair{x, (i / 2) % 2 ? -y : y};
                         });
            // Any bit patterns.
            expectAgrees(
                Sweep(5'000'000, doubleStride),
                [](uint64_t i) {
                    return Pair{doubleFromBits(mix(i ^ 0x20)), doubleFromBits(mix(i ^ 0x21))};
                });
        });
}

TEST(LanePow, ReductionAndBranchBoundaries)
{
    forEachVectorLevel(
        lanemath::Function::pow,
        [](const simd::Level&)
        {
            // The log table's row edges in every binade: x just below, at and above each edge.
            const uint64_t off = 0x3fe6955500000000ull;
            // 128 rows × 2046 binades × 3 sides.
            expectAgrees(128 * 2046 * 3,
                         [=](uint64_t i)
                         {
                             // row selects the top seven mantissa bits through the shift by 45,
                             // binade moves the exponent field through the shift by 52, and side
                             // gives -1, 0 or +1 in the last bit.
                             const uint64_t row = i % 128, binade = (i / 128) % 2046,
                                            side = i / (128 * 2046);
                             const uint64_t bits =
                                 off + (row << 45) + ((binade - 1022) << 52) + side - 1;
                             return Pair{doubleFromBits(bits), spread(i, 0x30, -4.0, 4.0, true)};
                         });
            // y log(x) at the exp step's thresholds: 2^-54, 512 and 1024, overflow, the lowest
            // normal and subnormal results, with y a few ulps either side.
            const double targets[] = {0x1p-54,
                                      -0x1p-54,
                                      512.0,
                                      -512.0,
                                      1024.0,
                                      -1024.0,
                                      0x1.62e42fefa39efp+9,
                                      -0x1.6232bdd7abcd2p+9,
                                      -0x1.74910d52d3051p+9};
            expectAgrees(Sweep(std::size(targets) * 300'000, doubleStride),
                         [&](uint64_t i)
                         {
                             const double x = 0.25 + 3.5 * unit(i, 0x31);
                             // Dividing by log(x) puts y·log(x) on the target; the next line then
                             // moves y by -8 to +8 ulps around it.
                             const double y = targets[i % std::size(targets)] / std::log(x);
                             return Pair{x, doubleFromBits(bitsOf(y) + mix(i ^ 0x32) % 17 - 8)};
                         });
            // Every pair of special values.
            const double special[] = {0.0,
                                      -0.0,
                                      1.0,
                                      -1.0,
                                      0.5,
                                      -0.5,
                                      2.0,
                                      -2.0,
                                      3.0,
                                      -3.0,
                                      10.0,
                                      0x1p-1074,
                                      -0x1p-1074,
                                      0x0.fffffffffffffp-1022,
                                      0x1p-1022,
                                      0x1.fffffffffffffp+1023,
                                      -0x1.fffffffffffffp+1023,
                                      0x1p-65,
                                      0x1p63,
                                      0x1p53,
                                      0x1p53 + 2,
                                      -0x1p53 - 1,
                                      0x1.0000000000001p+0,
                                      0x1.fffffffffffffp-1,
                                      inf,
                                      -inf,
                                      nan,
                                      -nan,
                                      doubleFromBits(0x7ff4000000000000ull)};
            // 29 values, giving 841 ordered pairs: position i takes x from i / n and y from i % n.
            const uint64_t n = std::size(special);
            expectAgrees(n * n, [&](uint64_t i) { return Pair{special[i / n], special[i % n]}; });
        });
}

TEST(LanePow, FlushToZeroAndDenormalsAreZero)
{
    forEachVectorLevel(
        lanemath::Function::pow,
        [](const simd::Level&)
        {
            expectAgrees(
                Sweep(5'000'000, doubleStride),
                [](uint64_t i) {
                    // The synth's exponent range again, now with subnormals flushed.
                    return Pair{10.0, 0.0125 + 2.3875 * unit(i, 0x40)};
                },
                Denormals::flushed);
            expectAgrees(
                Sweep(2'000'000, doubleStride),
                [](uint64_t i) {
                    // Subnormal or zero x, with y in [-2, 2).
                    return Pair{doubleFromBits(mix(i ^ 0x41) & 0x800fffffffffffffull),
                                -2.0 + 4.0 * unit(i, 0x42)};
                },
                Denormals::flushed);
            expectAgrees(
                Sweep(2'000'000, doubleStride),
                [](uint64_t i) {
                    return Pair{doubleFromBits(mix(i ^ 0x43)), doubleFromBits(mix(i ^ 0x44))};
                },
                Denormals::flushed);
            // Results in and below the subnormal range.
            expectAgrees(
                Sweep(1'000'000, doubleStride),
                [](uint64_t i) {
                    // 2^y for y in [-1080, -1010) gives results from below the smallest subnormal
                    // up to the lowest normals.
                    return Pair{2.0, -1080.0 + 70.0 * unit(i, 0x45)};
                },
                Denormals::flushed);
        });
}

TEST(LanePow, AnyLengthOffsetAndInPlace)
{
    // Slow-path pairs land at every lane position of the full and the partial vectors.
    const Pair mixed[] = {{10.0, 0.5},  {10.0, 2.4},   {0.0, 3.0},    {10.0, 1.25},   {-2.0, 3.0},
                          {10.0, 0.05}, {2.0, 2000.0}, {1.0, nan},    {10.0, 1.75},   {inf, 0.5},
                          {3.0, 1e-30}, {10.0, 0.8},   {1e-310, 2.0}, {10.0, 0.0125}, {-1.5, 0.5},
                          {7.5, -3.25}, {nan, 1.0}};
    // The 17 pairs put slow-path cases between ordinary base-10 ones.
    const size_t count = std::size(mixed);
    forEachVectorLevel(
        lanemath::Function::pow,
        [&](const simd::Level&)
        {
            for (size_t n = 0; n <= 67; ++n)
                for (size_t offset = 0; offset < 3; ++offset)
                {
                    // out holds one extra slot set to 42.0, after the n results, to catch a write
                    // past the end.
                    std::vector<double> x(n + offset), y(n + offset), out(n + offset + 1, 42.0);
                    for (size_t i = 0; i < n; ++i)
                        std::tie(x[offset + i], y[offset + i]) = mixed[(i * 5 + n) % count];
                    lanemath::pow(x.data() + offset, y.data() + offset, out.data() + offset, n);
                    for (size_t i = 0; i < n; ++i)
                        ASSERT_TRUE(
                            sameBits(out[offset + i], std::pow(x[offset + i], y[offset + i])))
                            << "n " << n << " offset " << offset << " at " << i;
                    // Any value written into the extra slot would fail this check.
                    ASSERT_EQ(out[offset + n], 42.0) << "wrote past the end, n " << n;

                    // The result over either argument.
                    std::vector<double> overX = x, overY = y;
                    // The output aliases x here and y in the call below; both must give the same
                    // bits as the separate output computed above.
                    lanemath::pow(overX.data() + offset, y.data() + offset, overX.data() + offset,
                                  n);
                    lanemath::pow(x.data() + offset, overY.data() + offset, overY.data() + offset,
                                  n);
                    for (size_t i = 0; i < n; ++i)
                    {
                        ASSERT_TRUE(sameBits(overX[offset + i], out[offset + i]))
                            << "over x, n " << n;
                        ASSERT_TRUE(sameBits(overY[offset + i], out[offset + i]))
                            << "over y, n " << n;
                    }
                }
        });
}

} // namespace
