#pragma once

// Shared pieces of the vector maths tests: running a check at every SIMD level that uses the
// vector version, spreading a large input range over all cores, and exact comparison.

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
inline void forEachVectorLevel(lanemath::Function fn,
                               const std::function<void(const simd::Level&)>& body)
{
    lanemath::verify();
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
    if (lanemath::cLibraryRunsFmaBuild())
        EXPECT_GT(used, 0) << lanemath::functionName(fn) << " never ran as vector code on "
                           << lanemath::cLibraryVariant();
    else
        GTEST_SKIP() << "no vector version for " << lanemath::cLibraryVariant();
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
// The MXCSR's flush-to-zero and denormals-are-zero bits, as the plug-in renders.
constexpr unsigned ftzDaz = 0x8040;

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
