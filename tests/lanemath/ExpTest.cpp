#include "LaneMathTestSupport.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <string>

namespace
{
using namespace lanemathtest;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr Denormals flushed = Denormals::flushed;

// Runs lanemath::exp over the sweep's inputs in chunks on every core and compares each result
// with the C library's, both computed under the same denormal mode.
template <class Input>
void expectAgrees(Sweep sweep, Input input, Denormals denormals = Denormals::kept)
{
    if (cannotFlush(denormals))
        return;
    std::atomic<uint64_t> mismatches{0};
    std::atomic<uint64_t> example{0};
    parallelChunks(0, sweep.size(), chunk,
                   [&](uint64_t first, uint64_t last)
                   {
                       const FlushSubnormals mode(denormals == Denormals::flushed);
                       std::vector<double> in(last - first), out(last - first);
                       for (uint64_t i = first; i < last; ++i)
                           in[i - first] = input(sweep.index(i));
                       lanemath::exp(in.data(), out.data(), in.size());
                       for (size_t j = 0; j < in.size(); ++j)
                           if (!sameBits(out[j], std::exp(in[j])) && mismatches++ == 0)
                               example = bitsOf(in[j]);
                   });
    if (mismatches != 0)
    {
        const double x = doubleFromBits(example);
        ADD_FAILURE() << mismatches << " of " << sweep.size() << " differ, e.g. exp(" << describe(x)
                      << "): C library " << describe(std::exp(x));
    }
}

// Values where the C library changes path: 2^-54 (1 + x below), 512 (scaled slow path from
// there), 1024 (infinity or zero), the overflow point, the lowest normal and subnormal results.
const double thresholds[] = {
    0x1p-54, 0x1p+9, 0x1p+10, 0x1.62e42fefa39efp+9, -0x1.6232bdd7abcd2p+9, -0x1.74910d52d3051p+9};

TEST(LaneExp, SynthRangeDense)
{
    forEachVectorLevel(lanemath::Function::exp,
                       [](const simd::Level&)
                       {
                           // 4 f0 / rate * -2 pi for every f0 up to ~40 kHz at 44.1 kHz and above.
                           constexpr uint64_t n = 60'000'000;
                           expectAgrees(Sweep(n, doubleStride), [](uint64_t i)
                                        { return -10.0 * static_cast<double>(i) / (n - 1); });
                           // Random mantissas over the same range, and the absurd rates' range down
                           // to -2500.
                           expectAgrees(Sweep(10'000'000, doubleStride),
                                        [](uint64_t i) { return -10.0 * unit(i, 1); });
                           expectAgrees(Sweep(10'000'000, doubleStride),
                                        [](uint64_t i) { return -2500.0 * unit(i, 2); });
                       });
}

TEST(LaneExp, WholeDomain)
{
    forEachVectorLevel(lanemath::Function::exp,
                       [](const simd::Level&)
                       {
                           // Any bit pattern: NaNs, infinities, huge and subnormal arguments.
                           expectAgrees(Sweep(10'000'000, doubleStride),
                                        [](uint64_t i) { return doubleFromBits(mix(i ^ 0x51)); });
                           // Across the finite results, overflow and underflow.
                           expectAgrees(Sweep(15'000'000, doubleStride),
                                        [](uint64_t i) { return -760.0 + 1480.0 * unit(i, 3); });
                           // Magnitudes from 2^-64 to 2^11, both signs.
                           expectAgrees(Sweep(10'000'000, doubleStride),
                                        [](uint64_t i)
                                        {
                                            const double x = std::exp2(-64.0 + 75.0 * unit(i, 4));
                                            return (i & 1) ? -x : x;
                                        });
                       });
}

TEST(LaneExp, ReductionAndBranchBoundaries)
{
    forEachVectorLevel(
        lanemath::Function::exp,
        [](const simd::Level&)
        {
            // x 128/ln2 halfway between integers, where the table row and k change: every k
            // from the subnormal results to overflow, the nearest doubles either side.
            const int64_t lowest = -1076 * 128, highest = 1025 * 128;
            const uint64_t perK = 9;
            expectAgrees((highest - lowest) * perK,
                         [=](uint64_t i)
                         {
                             const double k =
                                 static_cast<double>(lowest + static_cast<int64_t>(i / perK));
                             const double x = (k + 0.5) / 0x1.71547652b82fep+7;
                             return doubleFromBits(bitsOf(x) + (i % perK) - perK / 2);
                         });
            // 2^17 neighbours either side of each threshold, both signs, and near 0 and infinity.
            const uint64_t span = 1 << 17;
            expectAgrees(2 * std::size(thresholds) * 2 * span,
                         [=](uint64_t i)
                         {
                             const double t = thresholds[i / (4 * span)];
                             const uint64_t offset = i % (2 * span);
                             const double x = doubleFromBits(bitsOf(t) + offset - span);
                             return (i / (2 * span)) % 2 ? -x : x;
                         });
            expectAgrees(4 * span,
                         [=](uint64_t i)
                         {
                             const uint64_t sign = (i & 1) << 63;
                             const uint64_t offset = i / 2;
                             // Subnormals from zero up, then the largest finite doubles, infinity
                             // and NaNs.
                             return doubleFromBits(
                                 sign |
                                 (offset < span ? offset : bitsOf(inf) + offset - span - span / 2));
                         });
        });
}

TEST(LaneExp, FlushToZeroAndDenormalsAreZero)
{
    forEachVectorLevel(lanemath::Function::exp,
                       [](const simd::Level&)
                       {
                           expectAgrees(
                               Sweep(5'000'000, doubleStride),
                               [](uint64_t i) { return -10.0 * unit(i, 5); }, flushed);
                           expectAgrees(
                               Sweep(2'000'000, doubleStride),
                               [](uint64_t i) { return doubleFromBits(mix(i ^ 0x52)); }, flushed);
                           // Subnormal arguments, and results in and below the subnormal range.
                           expectAgrees(
                               Sweep(1'000'000, doubleStride),
                               [](uint64_t i)
                               { return doubleFromBits(mix(i ^ 0x53) & 0x800fffffffffffffull); },
                               flushed);
                           expectAgrees(
                               Sweep(1'000'000, doubleStride),
                               [](uint64_t i) { return -700.0 - 50.0 * unit(i, 6); }, flushed);
                       });
}

TEST(LaneExp, AnyLengthOffsetAndInPlace)
{
    // Slow-path values land at every lane position of the full and the partial vectors.
    const double mixed[] = {
        -1.5,  -0.0,   -2500.0, 1e-300, -9.75, inf,    -0.25,
        600.0, -7.0,   0.0,     -inf,   -3.25, 710.0,  -1.0,
        -1e-5, -745.2, -6.5,    1e5,    -2.0,  -8.125, std::numeric_limits<double>::quiet_NaN()};
    const size_t count = std::size(mixed);
    forEachVectorLevel(
        lanemath::Function::exp,
        [&](const simd::Level&)
        {
            for (size_t n = 0; n <= 67; ++n)
                for (size_t offset = 0; offset < 3; ++offset)
                {
                    std::vector<double> in(n + offset), out(n + offset + 1, 42.0);
                    for (size_t i = 0; i < n; ++i)
                        in[offset + i] = mixed[(i * 7 + n) % count];
                    lanemath::exp(in.data() + offset, out.data() + offset, n);
                    for (size_t i = 0; i < n; ++i)
                        ASSERT_TRUE(sameBits(out[offset + i], std::exp(in[offset + i])))
                            << "n " << n << " offset " << offset << " at " << i;
                    ASSERT_EQ(out[offset + n], 42.0) << "wrote past the end, n " << n;

                    std::vector<double> inPlace = in;
                    lanemath::exp(inPlace.data() + offset, inPlace.data() + offset, n);
                    for (size_t i = 0; i < n; ++i)
                        ASSERT_TRUE(sameBits(inPlace[offset + i], out[offset + i]))
                            << "in place, n " << n << " at " << i;
                }
        });
}

} // namespace
