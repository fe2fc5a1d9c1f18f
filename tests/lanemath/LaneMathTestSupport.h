#pragma once

// Shared pieces of the vector maths tests: running a check at every SIMD level that uses the
// vector version, spreading a large input range over all cores, and exact comparison.

#include "SimdLevel.h"
#include "lanemath/LaneMath.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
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
