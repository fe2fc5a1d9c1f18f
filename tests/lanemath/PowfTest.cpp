#include "LaneMathTestSupport.h"

#include <cmath>
#include <cstdio>
#include <mutex>
#include <string>

namespace
{

using lanemath::Function;
using lanemathtest::cannotFlush;
using lanemathtest::Denormals;
using lanemathtest::floatFromBits;
using lanemathtest::floatStride;
using lanemathtest::FlushSubnormals;
using lanemathtest::mix;
using lanemathtest::sameBits;
using lanemathtest::Sweep;

struct Pair
{
    float x;
    float y;
};

uint32_t bitsOf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// How many results differed from the C library, and the first few of them.
class Mismatches
{
public:
    void add(const std::string& level, Pair in, float got, float want)
    {
        if (count_.fetch_add(1) >= kKept)
            return;
        char line[160];
        std::snprintf(line, sizeof line,
                      "%s powf(%a [%08x], %a [%08x]) = %a [%08x], C library %a [%08x]\n",
                      level.c_str(), in.x, bitsOf(in.x), in.y, bitsOf(in.y), got, bitsOf(got), want,
                      bitsOf(want));
        std::lock_guard<std::mutex> lock(mutex_);
        text_ += line;
    }
    uint64_t count() const { return count_.load(); }
    const std::string& text() const { return text_; }

private:
    static constexpr uint64_t kKept = 8;
    std::atomic<uint64_t> count_{0};
    std::mutex mutex_;
    std::string text_;
};

// Compares lanemath::powf with the C library on inputs(i) for every i of the sweep, at every
// vector level. A block of inputs and the C library's results, which cost the most, are made
// once and shared by the levels. Arrays go in at an odd length, so every call has a ragged tail.
template <class Inputs>
void expectLibraryResults(Sweep sweep, Inputs inputs, Denormals denormals = Denormals::kept)
{
    if (cannotFlush(denormals))
        return;
    const bool flushed = denormals == Denormals::flushed;
    constexpr uint64_t kBlock = uint64_t(1) << 23;
    constexpr uint64_t kChunk = 4093;
    const uint64_t count = sweep.size();
    const size_t size = std::min(count, kBlock);
    std::vector<float> x(size), y(size), want(size);
    Mismatches mismatches;
    for (uint64_t begin = 0; begin < count; begin += kBlock)
    {
        const uint64_t n = std::min(count - begin, kBlock);
        lanemathtest::parallelChunks(0, n, kChunk,
                                     [&](uint64_t first, uint64_t last)
                                     {
                                         const FlushSubnormals mode(flushed);
                                         for (uint64_t i = first; i < last; ++i)
                                         {
                                             const Pair in = inputs(sweep.index(begin + i));
                                             x[i] = in.x;
                                             y[i] = in.y;
                                             want[i] = ::powf(in.x, in.y);
                                         }
                                     });
        lanemathtest::forEachVectorLevel(
            Function::powf,
            [&](const simd::Level& level)
            {
                lanemathtest::parallelChunks(
                    0, n, kChunk,
                    [&](uint64_t first, uint64_t last)
                    {
                        const FlushSubnormals mode(flushed);
                        float got[kChunk];
                        lanemath::powf(&x[first], &y[first], got, last - first);
                        for (uint64_t i = first; i < last; ++i)
                            if (!sameBits(got[i - first], want[i]))
                                mismatches.add(level.name, {x[i], y[i]}, got[i - first], want[i]);
                    });
            });
    }
    EXPECT_EQ(mismatches.count(), 0u) << mismatches.text();
}

constexpr Sweep kEveryFloat(uint64_t(1) << 32, floatStride);

// One test per sweep of 2^32 inputs, so that each stays well inside a test's time limit.
class LaneMathPowfEveryX : public testing::TestWithParam<float>
{
};
class LaneMathPowfEveryY : public testing::TestWithParam<float>
{
};
class LaneMathPowfSynthRange : public testing::TestWithParam<float>
{
};

TEST_P(LaneMathPowfEveryX, MatchesTheCLibrary)
{
    const float y = GetParam();
    expectLibraryResults(kEveryFloat,
                         [y](uint64_t i) {
                             return Pair{floatFromBits(uint32_t(i)), y};
                         });
}

// An exponent of the synth's, then integers (negative, odd), for which a negative x has a
// result. Each sweep costs seconds of every core, so there are few.
INSTANTIATE_TEST_SUITE_P(ChosenExponents, LaneMathPowfEveryX, testing::Values(5.5f, -1.0f, 3.0f));

TEST_P(LaneMathPowfEveryY, MatchesTheCLibrary)
{
    const float x = GetParam();
    expectLibraryResults(kEveryFloat,
                         [x](uint64_t i) {
                             return Pair{x, floatFromBits(uint32_t(i))};
                         });
}

INSTANTIATE_TEST_SUITE_P(ChosenBases, LaneMathPowfEveryY, testing::Values(0.999f, -2.0f));

// The synth's own call: powf(1 - p, e) for a phase p, so every float x in (0, 1], with
// exponents from its range besides the one swept over every x above. Some of these x are so
// near a rounding boundary that an operation fused differently from the C library shows.
TEST_P(LaneMathPowfSynthRange, EveryXInZeroToOne)
{
    const float e = GetParam();
    expectLibraryResults(Sweep(bitsOf(1.0f), floatStride),
                         [e](uint64_t i) {
                             return Pair{floatFromBits(uint32_t(i + 1)), e};
                         });
}

INSTANTIATE_TEST_SUITE_P(Exponents, LaneMathPowfSynthRange, testing::Values(1.8f, 9.2f));

// A pair from one of several kinds, chosen by the low bits of a hash of i, so that every path
// of the C library gets its share: any bits at all, the synth's range, results near overflow
// and underflow, negative x, zero and subnormal x, and y that is zero, infinite or NaN.
Pair randomPair(uint64_t i)
{
    const uint64_t h = mix(i);
    const uint32_t a = uint32_t(h >> 32);
    const uint32_t b = uint32_t(mix(h));
    switch (h & 7)
    {
    case 0:
        return {floatFromBits(a), floatFromBits(b)};
    case 1:
    {
        const float p = float(a >> 8) * 0x1p-24f;
        const float e = 1.8f + float(b >> 8) * 0x1p-24f * 7.4f;
        return {1.0f - p, e};
    }
    case 2:
    {
        // y log2 x over [-160, 140]: both ends of the 2^t range and the limits past them.
        const float x = floatFromBits(0x00800000u + a % 0x7f000000u);
        const float target = -160.0f + float(b >> 8) * 0x1p-24f * 300.0f;
        return {x, target / std::log2(x)};
    }
    case 3:
    {
        // x within a few thousand ulps of 1 and y large: the same limits, reached slowly.
        const float x = floatFromBits(0x3f800000u + (a & 0xfff) - 0x800u);
        return {x, floatFromBits((b & 0x807fffffu) | ((0x93u + (b >> 23) % 16u) << 23))};
    }
    case 4:
    {
        // Negative x: an integer y keeps a result, odd ones its sign.
        const float x = floatFromBits(a | 0x80000000u);
        const float y = (b & 1) ? float(int32_t(b) >> 20) : floatFromBits(b);
        return {x, y};
    }
    case 5:
        // Zero and subnormal x, either sign.
        return {floatFromBits(a & 0x807fffffu), floatFromBits(b)};
    case 6:
    {
        static constexpr uint32_t kSpecialY[] = {0x00000000, 0x80000000, 0x7f800000, 0xff800000,
                                                 0x7fc00000, 0xffc00000, 0x7f800001, 0x00000001,
                                                 0x80000001, 0x007fffff};
        return {floatFromBits(a), floatFromBits(kSpecialY[b % std::size(kSpecialY)])};
    }
    default:
        // Any positive normal x and a y of moderate size.
        return {floatFromBits(0x00800000u + a % 0x7f000000u),
                floatFromBits((b & 0x807fffffu) | ((0x78u + (b >> 23) % 16u) << 23))};
    }
}

TEST(LaneMathPowf, RandomPairsOnEveryPath)
{
    expectLibraryResults(Sweep(uint64_t(1) << 28, floatStride), randomPair);
}

// With subnormals flushed, the results that would be subnormal and the subnormal y that the
// main path takes must follow the C library under the same setting.
TEST(LaneMathPowf, FlushToZeroAndDenormalsAreZero)
{
    constexpr Denormals kFlush = Denormals::flushed;
    // Every x in (0, 1] at the synth's largest exponent: subnormal x, and results running
    // down through the subnormals.
    expectLibraryResults(
        Sweep(bitsOf(1.0f), floatStride),
        [](uint64_t i) {
            return Pair{floatFromBits(uint32_t(i + 1)), 9.2f};
        },
        kFlush);
    // Every subnormal y of either sign, then every y from 32 to 160, where 0.5^y does the same.
    constexpr uint32_t kSubnormals = 0x00800000;
    expectLibraryResults(
        Sweep(2 * kSubnormals, floatStride),
        [](uint64_t i)
        {
            const uint32_t sign = i < kSubnormals ? 0 : 0x80000000u;
            return Pair{0.5f, floatFromBits(sign | uint32_t(i % kSubnormals))};
        },
        kFlush);
    expectLibraryResults(
        Sweep(bitsOf(160.0f) - bitsOf(32.0f), floatStride),
        [](uint64_t i) {
            return Pair{0.5f, floatFromBits(bitsOf(32.0f) + uint32_t(i))};
        },
        kFlush);
    expectLibraryResults(Sweep(uint64_t(1) << 26, floatStride), randomPair, kFlush);
}

// Every length from 0 to past several vectors, at every alignment, with guards around the
// output: the ragged tail must match and nothing past n may be written.
TEST(LaneMathPowf, ArraysOfAnyLengthAndAlignment)
{
    constexpr size_t kMax = 70;
    constexpr size_t kPad = 16;
    std::vector<float> x(kMax + kPad), y(kMax + kPad), out(kMax + 2 * kPad);
    for (size_t i = 0; i < x.size(); ++i)
    {
        const Pair in = randomPair(i * 7919);
        x[i] = in.x;
        y[i] = in.y;
    }
    const float guard = floatFromBits(0x7fa5a5a5);
    lanemathtest::forEachVectorLevel(
        Function::powf,
        [&](const simd::Level&)
        {
            for (size_t offset = 0; offset < 8; ++offset)
                for (size_t n = 0; n <= kMax; ++n)
                {
                    std::fill(out.begin(), out.end(), guard);
                    float* dst = out.data() + kPad + offset;
                    lanemath::powf(x.data() + offset, y.data() + offset, dst, n);
                    for (size_t i = 0; i < n; ++i)
                        ASSERT_TRUE(sameBits(dst[i], ::powf(x[offset + i], y[offset + i])))
                            << "n " << n << " offset " << offset << " i " << i;
                    for (float* p = out.data(); p < dst; ++p)
                        ASSERT_TRUE(sameBits(*p, guard)) << "written before the array, n " << n;
                    for (float* p = dst + n; p < out.data() + out.size(); ++p)
                        ASSERT_TRUE(sameBits(*p, guard)) << "written past the array, n " << n;
                }
        });
}

// The result may replace either input, also in the lanes that the C library computes.
TEST(LaneMathPowf, ResultsInPlaceOfEitherInput)
{
    constexpr size_t kCount = 203;
    std::vector<float> x(kCount), y(kCount), want(kCount);
    for (size_t i = 0; i < kCount; ++i)
    {
        const Pair in = randomPair(i);
        x[i] = in.x;
        y[i] = in.y;
        want[i] = ::powf(in.x, in.y);
    }
    lanemathtest::forEachVectorLevel(
        Function::powf,
        [&](const simd::Level&)
        {
            std::vector<float> overX = x;
            lanemath::powf(overX.data(), y.data(), overX.data(), kCount);
            std::vector<float> overY = y;
            lanemath::powf(x.data(), overY.data(), overY.data(), kCount);
            for (size_t i = 0; i < kCount; ++i)
            {
                EXPECT_TRUE(sameBits(overX[i], want[i])) << "over x, " << i;
                EXPECT_TRUE(sameBits(overY[i], want[i])) << "over y, " << i;
            }
        });
}

} // namespace
