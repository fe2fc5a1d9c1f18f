/*
 * Measures how the CPU cost of each instance grows when several lane-rendering channels run at
 * once, both on threads of one process and, as a reference, in separate forked processes. Each
 * instance renders the fixed 24-voice workload, times itself with its own CPU clock and hashes its
 * output. compareInstanceThreads runs the rows in turn for several rounds, reports medians and
 * checks every hash against the first one seen. The process row uses one pipe to release all
 * children together and one pipe per child to return its result. The code relies on POSIX fork,
 * pipe, waitpid and clock_gettime.
 */
#include "InstanceThreads.h"

#include "BenchLevel.h"
#include "EngineScenario.h"
#include "lanes/LaneRenderer.h"
#include "simd/SimdLevel.h"
#include "simd/lanemath/LaneMath.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
void noLock(int, void*) {}

constexpr double sampleRate = 48000.0;
// The limit for the four-thread row relative to one instance. It only decides the within/OVER
// wording and never the exit status.
constexpr double allowedSlowdown = 1.3;

double threadCpuSeconds()
{
    timespec t{};
    // This clock counts only the calling thread's CPU time, so time spent waiting, and other
    // threads' work, are left out.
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
        // Each sample's 32 bits are folded in as one word rather than byte by byte.
        h = (h ^ bits) * 1099511628211ull;
    }
}

// 24 voices at 48 kHz in 512-sample blocks, with no pedal or note-offs.
const EngineScenario workload{24, sampleRate, 512, false};

std::unique_ptr<FormantChannel> preparedChannel()
{
    // Every instance uses the lane renderer; the plain path is not measured here.
    auto channel =
        std::make_unique<FormantChannel>(&noLock, nullptr, std::make_unique<LaneRenderer>());
    channel->setParameter(EngineParameter::sustain, 1.0f);
    channel->setSampleRate(sampleRate);
    return channel;
}

InstanceResult renderInstance(FormantChannel& channel, int blocks)
{
    // Hashed on this thread's stack: results side by side would share cache lines.
    uint64_t hash = 14695981039346656037ull;
    // The span timed is rendering only; building the channel happened earlier.
    const double start = threadCpuSeconds();
    renderScenario(channel, workload, blocks, [&hash](const float* f) { hashFrame(hash, f); });
    return InstanceResult{threadCpuSeconds() - start, hash};
}

// Every channel is built and prepared here, one after another, before any thread starts, as a
// host builds its instances.
std::vector<InstanceResult> renderOnThreads(int instances, int blocks)
{
    std::vector<std::unique_ptr<FormantChannel>> channels;
    for (int i = 0; i < instances; ++i)
        channels.push_back(preparedChannel());

    // Results are sized before the threads start, and each thread writes only its own slot, so no
    // lock is needed.
    std::vector<InstanceResult> results(static_cast<size_t>(instances));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < instances; ++i)
        threads.emplace_back(
            [&, i]
            {
                // All start together, so that the instances really overlap.
                ready.fetch_add(1);
                // A spin barrier: no thread renders until every thread has checked in. Yielding
                // lets the others get scheduled.
                while (ready.load() < instances)
                    std::this_thread::yield();
                results[static_cast<size_t>(i)] =
                    renderInstance(*channels[static_cast<size_t>(i)], blocks);
            });
    // Joining before returning keeps `channels` and `results` alive for as long as any thread uses
    // them.
    for (auto& t : threads)
        t.join();
    return results;
}

// The same instances each in a process of its own, which shares nothing with the others: what
// this machine gives when several cores work at once, whatever the code.
std::vector<InstanceResult> renderInProcesses(int instances, int blocks)
{
    int start[2];
    // If the start pipe fails, the result is empty, and the caller's size check marks the row as
    // not identical.
    if (pipe(start) != 0)
        return {};
    std::vector<int> resultPipes;
    std::vector<pid_t> children;
    for (int i = 0; i < instances; ++i)
    {
        int result[2];
        // On a pipe failure fewer children are started, and the row later shows as not identical.
        if (pipe(result) != 0)
            break;
        const pid_t child = fork();
        if (child == 0)
        {
            // The child must close its copy of the start pipe's write end. Otherwise its read
            // would never see end-of-file, and it would wait forever.
            close(start[1]);
            close(result[0]);
            // The channel is prepared before the wait, as in the threaded version, so preparation
            // stays out of the overlap.
            auto channel = preparedChannel();
            char go;
            (void)read(start[0], &go, 1); // returns when the parent closes its end
            const InstanceResult r = renderInstance(*channel, blocks);
            (void)write(result[1], &r, sizeof r);
            // _exit skips exit handlers and the flushing of stdio buffers copied from the parent,
            // so nothing the parent printed is written twice.
            _exit(0);
        }
        // Closing the parent's write end lets its later read see end-of-file if the child dies
        // without writing.
        close(result[1]);
        resultPipes.push_back(result[0]);
        children.push_back(child);
    }
    close(start[0]);
    // Closing the last write end makes every waiting child's read return at once, so all of them
    // start together.
    close(start[1]);
    std::vector<InstanceResult> results;
    for (const int fd : resultPipes)
    {
        InstanceResult r;
        // A short read, from a child that failed, drops that instance's result.
        if (read(fd, &r, sizeof r) == static_cast<ssize_t>(sizeof r))
            results.push_back(r);
        close(fd);
    }
    // Reaps every child so none is left as a zombie.
    for (const pid_t child : children)
        waitpid(child, nullptr, 0);
    return results;
}
} // namespace

int compareInstanceThreads(double seconds, const char* levelName)
{
    lanemath::verify();
    if (!useBenchLevel(levelName))
        return 2;

    constexpr int rounds = 7;
    struct Row
    {
        const char* name;
        int instances;
        bool processes;
    };
    constexpr Row rows[] = {
        {"1", 1, false}, {"2", 2, false}, {"4", 4, false}, {"4 in 4 processes", 4, true}};
    // Must equal the number of entries in `rows`.
    constexpr int numRows = 4;
    // Truncated to whole 512-sample blocks, as in the render comparison.
    const int blocks = static_cast<int>(seconds * sampleRate / 512.0);
    std::printf("\nInstances on threads of one process: each renders the 24-voice workload at "
                "%.0f Hz,\n%.0f s of audio, on a thread of its own; CPU seconds per instance "
                "(the thread's own\nclock): the median over %d rounds, each taking the rows in "
                "turn, of the mean over\ninstances and of the slowest instance. The last row, "
                "each instance in a process of its\nown, shows what this machine gives when "
                "four cores work at once.\n",
                sampleRate, seconds, rounds);
    std::printf("SIMD level: %s\n\n", simd::currentLevel().name.c_str());
    std::printf("%-18s %12s %12s %12s %10s %10s\n", "instances", "cpu/instance", "slowest",
                "% of a core", "vs one", "identical");

    // Medians, and the rows taken in turn: this machine's speed drifts while it runs, and a
    // fastest-of would compare one instance's luckiest moment with four instances' typical one.
    std::vector<double> means[numRows], slowests[numRows];
    bool identical[numRows] = {true, true, true, true};
    uint64_t loneHash = 0;
    for (int round = 0; round < rounds; ++round)
        for (int row = 0; row < numRows; ++row)
        {
            const Row& r = rows[row];
            const auto results = r.processes ? renderInProcesses(r.instances, blocks)
                                             : renderOnThreads(r.instances, blocks);
            double sum = 0.0, slowest = 0.0;
            for (const auto& result : results)
            {
                sum += result.cpuSeconds;
                slowest = std::max(slowest, result.cpuSeconds);
                // The first result of all, from the lone instance in round 0, becomes the
                // reference hash for every row.
                if (loneHash == 0)
                    loneHash = result.outputHash;
                identical[row] = identical[row] && result.outputHash == loneHash;
            }
            // A row with missing results counts as not identical, although its mean is still
            // divided by the full instance count.
            identical[row] = identical[row] && static_cast<int>(results.size()) == r.instances;
            means[row].push_back(sum / r.instances);
            slowests[row].push_back(slowest);
        }

    const auto median = [](std::vector<double> v)
    {
        std::sort(v.begin(), v.end());
        // `v` is taken by copy, so sorting leaves the stored series intact; with 7 rounds, index 3
        // is the middle value.
        return v[v.size() / 2];
    };
    bool allIdentical = true;
    // The lone instance's median mean is the base for the "vs one" column.
    const double one = median(means[0]);
    for (int row = 0; row < numRows; ++row)
    {
        allIdentical = allIdentical && identical[row];
        const double mean = median(means[row]);
        // The core share is CPU seconds over seconds of audio; for example, 0.5 s of CPU for 5 s
        // of audio prints 10.0%.
        std::printf("%-18s %12.3f %12.3f %11.1f%% %9.2fx %10s\n", rows[row].name, mean,
                    median(slowests[row]), 100.0 * mean / seconds, mean / one,
                    identical[row] ? "yes" : "NO");
    }
    // Row 2 is four instances on threads, and row 3 is four processes.
    const double slowdownAtFour = median(means[2]) / one;
    std::printf("\nFour instances on threads at %.2fx the time of one: %s (at most %.1fx); in four "
                "processes %.2fx.\n",
                slowdownAtFour, slowdownAtFour <= allowedSlowdown ? "within" : "OVER",
                allowedSlowdown, median(means[3]) / one);

    // Like the render comparison, the exit status reflects only output identity, not the slowdown.
    return allIdentical ? 0 : 1;
}
