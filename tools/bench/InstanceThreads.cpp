#include "InstanceThreads.h"

#include "BenchLevel.h"
#include "EngineScenario.h"
#include "SharedTables.h"
#include "SimdLevel.h"
#include "lanemath/LaneMath.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

namespace
{
void noLock(int, void*) {}

constexpr double sampleRate = 48000.0;
constexpr double allowedSlowdown = 1.3;

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct InstanceResult
{
    double cpuSeconds = 0.0;
    uint64_t outputHash = 0;
};

// FNV-1a over the left and right samples' bits.
void hashFrame(uint64_t& h, const float* frame)
{
    for (int c = 0; c < 2; ++c)
    {
        uint32_t bits;
        std::memcpy(&bits, &frame[c], sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
    }
}

// Every channel is built and prepared here, before any thread starts: a channel's construction
// writes the process-wide formant rate.
std::vector<InstanceResult> renderOnThreads(int instances, int blocks)
{
    const EngineScenario scenario{24, sampleRate, 512, false};
    std::vector<std::unique_ptr<FormantChannel>> channels;
    for (int i = 0; i < instances; ++i)
    {
        channels.push_back(std::make_unique<FormantChannel>(&noLock, nullptr));
        channels.back()->setParameter(EngineParameter::sustain, 1.0f);
        channels.back()->setSampleRate(sampleRate);
    }

    std::vector<InstanceResult> results(static_cast<size_t>(instances));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < instances; ++i)
        threads.emplace_back(
            [&, i]
            {
                // All start together, so that the instances really overlap.
                ready.fetch_add(1);
                while (ready.load() < instances)
                    std::this_thread::yield();
                InstanceResult& r = results[static_cast<size_t>(i)];
                r.outputHash = 14695981039346656037ull;
                const double start = threadCpuSeconds();
                renderScenario(*channels[static_cast<size_t>(i)], scenario, blocks,
                               [&r](const float* f) { hashFrame(r.outputHash, f); });
                r.cpuSeconds = threadCpuSeconds() - start;
            });
    for (auto& t : threads)
        t.join();
    return results;
}
} // namespace

int compareInstanceThreads(double seconds, const char* levelName)
{
    lanemath::verify();
    if (!useBenchLevel(levelName))
        return 2;
    WaveTables::acquire();
    NoiseTable::acquire();

    constexpr int runs = 3;
    const int blocks = static_cast<int>(seconds * sampleRate / 512.0);
    std::printf("\nInstances on threads of one process: each renders the 24-voice workload at "
                "%.0f Hz,\n%.0f s of audio, on a thread of its own; CPU seconds per instance "
                "(the thread's own\nclock, the mean over instances, the fastest of %d runs).\n",
                sampleRate, seconds, runs);
    std::printf("SIMD level: %s\n\n", simd::currentLevel().name.c_str());
    std::printf("%-10s %12s %12s %12s %10s %10s\n", "instances", "cpu/instance", "slowest",
                "% of a core", "vs one", "identical");

    bool allIdentical = true;
    double oneInstance = 0.0;
    double slowdownAtFour = 0.0;
    uint64_t loneHash = 0;
    for (const int instances : {1, 2, 4})
    {
        double bestMean = 1e30, bestSlowest = 1e30;
        bool identical = true;
        for (int run = 0; run < runs; ++run)
        {
            const auto results = renderOnThreads(instances, blocks);
            double sum = 0.0, slowest = 0.0;
            for (const auto& r : results)
            {
                sum += r.cpuSeconds;
                slowest = std::max(slowest, r.cpuSeconds);
                if (loneHash == 0)
                    loneHash = r.outputHash;
                identical = identical && r.outputHash == loneHash;
            }
            bestMean = std::min(bestMean, sum / instances);
            bestSlowest = std::min(bestSlowest, slowest);
        }
        if (instances == 1)
            oneInstance = bestMean;
        const double slowdown = bestMean / oneInstance;
        if (instances == 4)
            slowdownAtFour = slowdown;
        allIdentical = allIdentical && identical;
        std::printf("%-10d %12.3f %12.3f %11.1f%% %9.2fx %10s\n", instances, bestMean, bestSlowest,
                    100.0 * bestMean / seconds, slowdown, identical ? "yes" : "NO");
    }
    std::printf("\nFour instances at %.2fx the time of one: %s (at most %.1fx)\n", slowdownAtFour,
                slowdownAtFour <= allowedSlowdown ? "within" : "OVER", allowedSlowdown);

    WaveTables::release();
    NoiseTable::release();
    return allIdentical ? 0 : 1;
}
