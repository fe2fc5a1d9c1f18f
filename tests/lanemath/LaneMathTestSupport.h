#pragma once

// Shared pieces of the vector maths tests: running a check at every SIMD level that uses the
// vector version, spreading a large input range over all cores, and exact comparison.

#include "../support/FlushSubnormals.h"
#include "simd/SimdLevel.h"
#include "simd/lanemath/LaneMath.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace lanemathtest
{

// Runs body at each SIMD level where fn runs as vector code, and restores the best level.
// On a machine whose C library runs the build the vector versions follow, at least one level
// must use them: a version that fails its start-up check is a failure here, not a fallback.
// Elsewhere no level may use them, and body runs once, on the C library fallback that the
// engine calls there: the array handling is still the engine's own.
inline void forEachVectorLevel(lanemath::Function fn,
                               const std::function<void(const simd::Level&)>& body)
{
    lanemath::verify();
    if (!lanemath::cLibraryRunsFmaBuild())
    {
        for (const simd::Level& level : simd::availableLevels())
        {
            simd::forceLevel(level.slot);
            EXPECT_FALSE(lanemath::usesVectorCode(fn))
                << lanemath::functionName(fn) << " runs as vector code at " << level.name << " on "
                << lanemath::cLibraryVariant() << ", which no vector version follows";
        }
        simd::useBestLevel();
        const simd::Level level = simd::currentLevel();
        SCOPED_TRACE("C library fallback at " + level.name + " on " + lanemath::cLibraryVariant());
        body(level);
        return;
    }
    int used = 0;
    for (const simd::Level& level : simd::availableLevels())
    {
        simd::forceLevel(level.slot);
        if (!lanemath::usesVectorCode(fn))
            continue;
        ++used;
        SCOPED_TRACE(level.name);
        body(level);
    }
    simd::useBestLevel();
    EXPECT_GT(used, 0) << lanemath::functionName(fn) << " never ran as vector code on "
                       << lanemath::cLibraryVariant();
}

// Calls body(first, last) for consecutive chunks of [begin, end) on every hardware thread.
inline void parallelChunks(uint64_t begin, uint64_t end, uint64_t chunk,
                           const std::function<void(uint64_t, uint64_t)>& body)
{
    std::atomic<uint64_t> next{begin};
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back(
            [&]
            {
                for (;;)
                {
                    const uint64_t first = next.fetch_add(chunk);
                    if (first >= end)
                        return;
                    body(first, std::min(end, first + chunk));
                }
            });
    for (auto& th : pool)
        th.join();
}

// Not a multiple of any vector width, so every chunk ends in a partial vector.
constexpr uint64_t chunk = 4093;

// Whether a sweep's results, the C library's and lanemath's alike, are taken as the thread
// starts or with subnormals flushed, as the plug-in renders.
enum class Denormals
{
    kept,
    flushed,
};

using testsupport::FlushSubnormals;

// Skips the calling test where a sweep that must run flushed cannot; call it from the test's
// own thread before the sweep, which then returns at once.
inline bool cannotFlush(Denormals denormals)
{
    if (denormals == Denormals::kept || FlushSubnormals::available)
        return false;
    []() { GTEST_SKIP() << "a sweep runs with subnormals flushed: " << FlushSubnormals::how; }();
    return true;
}

// Under an emulator (QUILLOMERE_SAMPLED_TESTS) the bulk sweeps take one input in a stride: the
// same checks over minutes rather than hours. The tables of chosen hard inputs run whole.
#if defined(QUILLOMERE_SAMPLED_TESTS) && QUILLOMERE_SAMPLED_TESTS
constexpr bool sampled = true;
#else
constexpr bool sampled = false;
#endif

// For the single-precision sweeps, billions of inputs, most of them floats' bit patterns: odd,
// so that the low mantissa bits take every value, and far below a binade's 2^23 floats, so that
// every exponent keeps tens of thousands of inputs.
constexpr uint64_t floatStride = sampled ? 127 : 1;
// For the sweeps of millions of doubles: prime to the small moduli (2, 3, 4, 5, 9) that inputs
// take of their index for a sign, a kind or a neighbour, so that each still turns up.
constexpr uint64_t doubleStride = sampled ? 7 : 1;

// The indices a sweep visits: the first `head` of [0, count) all, then one in `stride` of the
// rest. From a count alone, every index.
struct Sweep
{
    constexpr Sweep(uint64_t n) : count(n) {}
    constexpr Sweep(uint64_t n, uint64_t step, uint64_t wholeHead = 0)
        : count(n), stride(step), head(wholeHead)
    {
    }

    constexpr uint64_t size() const { return head + (count - head + stride - 1) / stride; }
    constexpr uint64_t index(uint64_t k) const { return k < head ? k : head + (k - head) * stride; }

    uint64_t count;
    uint64_t stride = 1;
    uint64_t head = 0;
};

// A 64-bit mix of v (splitmix64's finaliser): input streams that are cheap and repeatable.
inline uint64_t mix(uint64_t v)
{
    v += 0x9e3779b97f4a7c15ull;
    v = (v ^ (v >> 30)) * 0xbf58476d1ce4e5b9ull;
    v = (v ^ (v >> 27)) * 0x94d049bb133111ebull;
    return v ^ (v >> 31);
}

// A uniform double in [0, 1) from stream `salt` at position i.
inline double unit(uint64_t i, uint64_t salt)
{
    return (mix(i * 0x2545f4914f6cdd1dull ^ salt) >> 11) * 0x1p-53;
}

inline uint64_t bitsOf(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// x in hexadecimal and by its bits, for failure messages.
inline std::string describe(double x)
{
    char text[64];
    std::snprintf(text, sizeof text, "%a (0x%016llx)", x,
                  static_cast<unsigned long long>(bitsOf(x)));
    return text;
}

template <typename T> bool sameBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

inline float floatFromBits(uint32_t bits)
{
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline double doubleFromBits(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

} // namespace lanemathtest
