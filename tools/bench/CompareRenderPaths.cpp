#include "CompareRenderPaths.h"

#include "EngineScenario.h"
#include "FormantVoice.h"
#include "SharedTables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace
{
void noLock(int, void*) {}

struct PathResult
{
    double cpuSeconds;
    std::vector<float> output;
};

PathResult renderPath(bool reference, const EngineScenario& scenario, int blocks)
{
    FormantVoice::useReferenceRender = reference;
    std::srand(2024);
    WaveTables::acquire();
    NoiseTable::acquire();
    PathResult result{0.0, {}};
    result.output.reserve(static_cast<size_t>(blocks) * static_cast<size_t>(scenario.blockSize) * 2);
    {
        FormantChannel channel(&noLock, nullptr);
        channel.setParameter(EngineParameter::sustain, 1.0f);
        const std::clock_t start = std::clock();
        renderScenario(channel, scenario, blocks, [&](const float* f) {
            result.output.push_back(f[0]);
            result.output.push_back(f[1]);
        });
        result.cpuSeconds = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    }
    WaveTables::release();
    NoiseTable::release();
    FormantVoice::useReferenceRender = false;
    return result;
}
} // namespace

int compareRenderPaths(double seconds)
{
    std::printf("Side by side, %.0f s of audio per run, CPU seconds:\n\n", seconds);
    std::printf("%-8s %-9s %12s %12s %9s %10s\n", "voices", "rate", "plain", "memoised", "speed-up",
                "identical");
    bool allIdentical = true;
    for (const int voices : {1, 8, 24})
        for (const double rate : {48000.0, 96000.0})
        {
            const EngineScenario scenario{voices, rate, 512, false};
            const int blocks = static_cast<int>(seconds * rate / 512.0);
            const PathResult plain = renderPath(true, scenario, blocks);
            const PathResult memoised = renderPath(false, scenario, blocks);
            const bool identical =
                plain.output.size() == memoised.output.size() &&
                std::memcmp(plain.output.data(), memoised.output.data(),
                            plain.output.size() * sizeof(float)) == 0;
            allIdentical = allIdentical && identical;
            std::printf("%-8d %-9.0f %12.3f %12.3f %8.2fx %10s\n", voices, rate, plain.cpuSeconds,
                        memoised.cpuSeconds, plain.cpuSeconds / memoised.cpuSeconds,
                        identical ? "yes" : "NO");
        }
    return allIdentical ? 0 : 1;
}
