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
                // Hashed on this thread's stack: the results share cache lines.
                uint64_t hash = 14695981039346656037ull;
                const double start = threadCpuSeconds();
                renderScenario(*channels[static_cast<size_t>(i)], scenario, blocks,
                               [&hash](const float* f) { hashFrame(hash, f); });
                const double cpuSeconds = threadCpuSeconds() - start;
                results[static_cast<size_t>(i)] = InstanceResult{cpuSeconds, hash};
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

    constexpr int runs = 5;
    constexpr int counts[] = {1, 2, 4};
    const int blocks = static_cast<int>(seconds * sampleRate / 512.0);
    std::printf("\nInstances on threads of one process: each renders the 24-voice workload at "
                "%.0f Hz,\n%.0f s of audio, on a thread of its own; CPU seconds per instance "
                "(the thread's own\nclock, the mean over instances, the fastest of %d runs, the "
                "three counts taken in turn).\n",
                sampleRate, seconds, runs);
    std::printf("SIMD level: %s\n\n", simd::currentLevel().name.c_str());
    std::printf("%-10s %12s %12s %12s %10s %10s\n", "instances", "cpu/instance", "slowest",
                "% of a core", "vs one", "identical");

    // Each run takes every count once, so that a change in the machine's load meets them alike.
    double bestMean[3] = {1e30, 1e30, 1e30};
    double bestSlowest[3] = {1e30, 1e30, 1e30};
    bool identical[3] = {true, true, true};
    uint64_t loneHash = 0;
    for (int run = 0; run < runs; ++run)
        for (int c = 0; c < 3; ++c)
        {
            const auto results = renderOnThreads(counts[c], blocks);
            double sum = 0.0, slowest = 0.0;
            for (const auto& r : results)
            {
                sum += r.cpuSeconds;
                slowest = std::max(slowest, r.cpuSeconds);
                if (loneHash == 0)
                    loneHash = r.outputHash;
                identical[c] = identical[c] && r.outputHash == loneHash;
            }
            bestMean[c] = std::min(bestMean[c], sum / counts[c]);
            bestSlowest[c] = std::min(bestSlowest[c], slowest);
        }

    bool allIdentical = true;
    for (int c = 0; c < 3; ++c)
    {
        allIdentical = allIdentical && identical[c];
        std::printf("%-10d %12.3f %12.3f %11.1f%% %9.2fx %10s\n", counts[c], bestMean[c],
                    bestSlowest[c], 100.0 * bestMean[c] / seconds, bestMean[c] / bestMean[0],
                    identical[c] ? "yes" : "NO");
    }
    const double slowdownAtFour = bestMean[2] / bestMean[0];
    std::printf("\nFour instances at %.2fx the time of one: %s (at most %.1fx)\n", slowdownAtFour,
                slowdownAtFour <= allowedSlowdown ? "within" : "OVER", allowedSlowdown);

    WaveTables::release();
    NoiseTable::release();
    return allIdentical ? 0 : 1;
}
