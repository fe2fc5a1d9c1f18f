/*
 * Checks lanemath::cosf bit for bit against the C library's cosf at each SIMD level that runs it
 * as vector code. Two sweeps feed every float bit pattern (or one in floatStride when sampled)
 * through chunks spread over all cores: one in the mode the thread starts with, one with
 * subnormals flushed. Each worker sets its mode itself before computing both results, and reports
 * mismatches into a shared counter that keeps a few as text. A third test varies array length and
 * start offset, and surrounds the output with guard slots to catch stray writes.
 */
#include "LaneMathTestSupport.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>
#include <mutex>
#include <string>

namespace
{
using lanemath::Function;
using lanemathtest::cannotFlush;
using lanemathtest::Denormals;
using lanemathtest::floatFromBits;
using lanemathtest::sameBits;
using lanemathtest::Sweep;

// Inputs whose result differs from the C library's, counted, with the first few kept to show.
class Mismatches
{
public:
    // Called from every worker at once: fetch_add returns the count before this call, so only the
    // callers that see 0 to 7 build a line, and the lock serialises just their appends to text_.
    void add(uint32_t bits, float got, float expected)
    {
        if (count_.fetch_add(1) >= 8)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        // 96 bytes hold the fixed text, eight hex digits and two %a values; snprintf truncates
        // rather than overrunning if a line were longer.
        char line[96];
        std::snprintf(line, sizeof line, "\n  cosf(0x%08x) gave %a, C library %a", bits,
                      static_cast<double>(got), static_cast<double>(expected));
        text_ += line;
    }
    // Read only after parallelChunks has joined its threads, so both the count and the kept text
    // are final.
    uint64_t count() const { return count_.load(); }
    const std::string& examples() const { return text_; }

private:
    std::atomic<uint64_t> count_{0};
    std::mutex mutex_;
    std::string text_;
};

// With floatStride 1, size() is 2^32 and index(k) is k, so every uint32 pattern is visited once;
// with 127, size() is (2^32 + 126) / 127 and index(k) is 127 k.
constexpr Sweep everyFloat(uint64_t{1} << 32, lanemathtest::floatStride);

// Every float bit pattern (a sample under an emulator) through lanemath::cosf, against the C
// library on the same thread under the same denormal mode.
void expectEveryFloatMatches(Denormals denormals)
{
    if (cannotFlush(denormals))
        return;
    // parallelChunks hands out at most kChunk indices per call, so the two stack arrays below
    // always fit a chunk.
    constexpr uint32_t kChunk = 4096;
    lanemathtest::forEachVectorLevel(
        Function::cosf,
        [&](const simd::Level&)
        {
            Mismatches found;
            // Set by any worker whose flush mode did not take effect; atomic because every thread
            // may write it.
            std::atomic<bool> modeMissing{false};
            const auto chunk = [&](uint64_t first, uint64_t last)
            {
                // Built inside each chunk, on the worker's own thread, so the mode covers both the
                // vector call and the C library calls that follow.
                const lanemathtest::FlushSubnormals mode(denormals == Denormals::flushed);
                // Bit pattern 1 is the smallest positive subnormal; volatile keeps the multiply at
                // run time, where a flushed mode must give zero.
                volatile float smallest = floatFromBits(1);
                if (denormals == Denormals::flushed && smallest * 1.0f != 0.0f)
                    modeMissing = true;
                float in[kChunk];
                float out[kChunk];
                // last - first never exceeds kChunk, so the narrowing is exact.
                const uint32_t count = static_cast<uint32_t>(last - first);
                for (uint32_t i = 0; i < count; ++i)
                    in[i] = floatFromBits(static_cast<uint32_t>(everyFloat.index(first + i)));
                lanemath::cosf(in, out, count);
                for (uint32_t i = 0; i < count; ++i)
                {
                    const float expected = ::cosf(in[i]);
                    // sameBits compares raw bytes, so the sign of zero and NaN payloads must match
                    // as well, and identical NaNs count as equal.
                    if (!sameBits(out[i], expected))
                        found.add(static_cast<uint32_t>(everyFloat.index(first + i)), out[i],
                                  expected);
                }
            };
            // Work units are sweep positions 0 .. size(); index() inside the chunk applies the
            // sampling stride.
            lanemathtest::parallelChunks(0, everyFloat.size(), kChunk, chunk);
            EXPECT_FALSE(modeMissing) << "subnormal operands were not flushed";
            // examples() holds at most eight lines, however many mismatches were counted.
            EXPECT_EQ(found.count(), 0u) << found.examples();
        });
}

TEST(LaneMathCosf, EveryFloatMatchesTheCLibrary)
{
    expectEveryFloatMatches(Denormals::kept);
}

// The plug-in renders with subnormals flushed.
TEST(LaneMathCosf, EveryFloatMatchesWithDenormalsFlushed)
{
    expectEveryFloatMatches(Denormals::flushed);
}

// Lengths around every vector width and unaligned starts, with arguments from 120 up, NaN and
// infinities (each a path of its own) placed among synth angles, so that they land in whole
// vectors and in the partial last one alike. Nothing outside the output range may be written.
TEST(LaneMathCosf, ArraysOfAnyLengthMatch)
{
    // Values that take cosf off its ordinary path.
    const float otherPaths[] = {120.0f,
                                -1.0e30f,
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::max()};
    std::vector<float> pool;
    // 4200 leaves room for the longest length, 4097, at offset 3, whose last input is index 4099.
    for (int i = 0; i < 4200; ++i)
    {
        const float shape = static_cast<float>(i % 97) / 96.0f;
        // One slot in eleven (i % 11 == 5) takes the next special value in turn, e.g. i = 5 gives
        // 120 and i = 16 gives -1e30; the rest step through 97 angles from 0 to 2π.
        pool.push_back(i % 11 == 5 ? otherPaths[(i / 11) % std::size(otherPaths)]
                                   : static_cast<float>(shape * 2.0 * M_PI));
    }
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 41; ++n)
        lengths.push_back(n);
    for (const size_t n : {63, 64, 65, 4095, 4096, 4097})
        lengths.push_back(n);

    constexpr size_t kGuard = 16;
    // Compared by bits, so any value written over a guard slot shows up as a change.
    const float sentinel = floatFromBits(0x7fbadbad);
    lanemathtest::forEachVectorLevel(
        Function::cosf,
        [&](const simd::Level&)
        {
            for (const size_t offset : {0, 1, 3})
                for (const size_t n : lengths)
                {
                    // 16 sentinel slots before and 16 after the n outputs; every slot is checked,
                    // so writes before the start or past the end are caught.
                    std::vector<float> out(n + 2 * kGuard, sentinel);
                    lanemath::cosf(pool.data() + offset, out.data() + kGuard, n);
                    int wrong = 0;
                    for (size_t i = 0; i < out.size(); ++i)
                    {
                        const bool inside = i >= kGuard && i < kGuard + n;
                        const float expected =
                            inside ? ::cosf(pool[offset + i - kGuard]) : sentinel;
                        // The ++wrong == 1 test reports only the first bad slot for each length
                        // and offset, which keeps the output bounded while still failing the test.
                        if (!sameBits(out[i], expected) && ++wrong == 1)
                            ADD_FAILURE()
                                << "length " << n << ", offset " << offset << ", element "
                                << static_cast<long>(i) - static_cast<long>(kGuard)
                                << (inside ? " differs from the C library" : " overwritten");
                    }
                }
        });
}

} // namespace
