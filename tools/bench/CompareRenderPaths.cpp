/*
 * Times the plain per-voice renderer against the lane renderer on the same steady scenario, and
 * checks that both give bit-identical stereo output. For each voice count and sample rate the two
 * paths render alternately three times; each keeps its fastest CPU time, and the captured samples
 * are compared byte for byte. The SIMD level is forced through useBenchLevel before anything
 * renders, and the header names the lanemath functions that use vector code.
 */
#include "CompareRenderPaths.h"

#include "BenchLevel.h"
#include "EngineScenario.h"
#include "lanes/LaneRenderer.h"
#include "simd/SimdLevel.h"
#include "simd/lanemath/LaneMath.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{
void noLock(int, void*) {}

struct PathResult
{
    double cpuSeconds;
    std::vector<float> output;
};

PathResult renderPath(RenderPath path, const EngineScenario& scenario, int blocks)
{
    PathResult result{0.0, {}};
    // Every frame's two samples are reserved up front so that push_back never reallocates inside
    // the timed region.
    result.output.reserve(static_cast<size_t>(blocks) * static_cast<size_t>(scenario.blockSize) *
                          2);
    {
        // The channel is built before the clock starts. The inner scope destroys it only after the
        // clock is read, so neither construction nor destruction counts.
        FormantChannel channel(&noLock, nullptr, rendererFor(path), 2024);
        channel.setParameter(EngineParameter::sustain, 1.0f);
        // std::clock counts the CPU time of the whole process, not wall time.
        const std::clock_t start = std::clock();
        renderScenario(channel, scenario, blocks,
                       [&](const float* f)
                       {
                           result.output.push_back(f[0]);
                           result.output.push_back(f[1]);
                       });
        result.cpuSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    }
    return result;
}

std::string vectorFunctions()
{
    std::string names;
    for (int f = 0; f < static_cast<int>(lanemath::Function::count); ++f)
        if (lanemath::usesVectorCode(static_cast<lanemath::Function>(f)))
            names += std::string(names.empty() ? "" : " ") +
                     lanemath::functionName(static_cast<lanemath::Function>(f));
    // Prints "none" when no function runs vector code at this level.
    return names.empty() ? "none" : names;
}
} // namespace

int compareRenderPaths(double seconds, const char* levelName)
{
    lanemath::verify();
    // Exit status 2 marks an unknown level, apart from 1 for differing output.
    if (!useBenchLevel(levelName))
        return 2;
    constexpr int runs = 3;
    std::printf("Plain per-voice render against the lanes, %.0f s of audio per run, CPU seconds\n"
                "(each the fastest of %d runs, the two paths taken in turn).\n",
                seconds, runs);
    std::printf("SIMD level: %s; vector maths: %s; C library: %s\n\n",
                simd::currentLevel().name.c_str(), vectorFunctions().c_str(),
                lanemath::cLibraryVariant().c_str());
    std::printf("%-8s %-9s %10s %10s %9s %10s\n", "voices", "rate", "plain", "fast", "speed-up",
                "identical");
    bool allIdentical = true;
    for (const int voices : {1, 8, 24})
        for (const double rate : {48000.0, 96000.0})
        {
            const EngineScenario scenario{voices, rate, 512, false};
            // Whole blocks only: 5 s at 48000 Hz is 468.75 blocks, so 468 render, a little under
            // the asked time.
            const int blocks = static_cast<int>(seconds * rate / 512.0);
            // Any real timing replaces this starting value on the first run.
            double plainSeconds = 1e30, fastSeconds = 1e30;
            bool identical = true;
            for (int run = 0; run < runs; ++run)
            {
                // The two paths take turns within each run, so a drift in machine speed affects
                // both alike.
                const PathResult plain = renderPath(RenderPath::plain, scenario, blocks);
                const PathResult fast = renderPath(RenderPath::lanes, scenario, blocks);
                plainSeconds = std::min(plainSeconds, plain.cpuSeconds);
                fastSeconds = std::min(fastSeconds, fast.cpuSeconds);
                // Sizes are checked before memcmp reads both buffers. Comparing raw bytes means
                // 0.0 and -0.0 count as different.
                identical = identical && plain.output.size() == fast.output.size() &&
                            std::memcmp(plain.output.data(), fast.output.data(),
                                        plain.output.size() * sizeof(float)) == 0;
            }
            allIdentical = allIdentical && identical;
            std::printf("%-8d %-9.0f %10.3f %10.3f %8.2fx %10s\n", voices, rate, plainSeconds,
                        fastSeconds, plainSeconds / fastSeconds, identical ? "yes" : "NO");
        }
    // The return depends only on identical output, never on speed.
    return allIdentical ? 0 : 1;
}
