#pragma once

// The SIMD instruction sets this build can run on this CPU, chosen once at start-up by a CPU
// check; tests and benchmarks may force a lower one.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace simd
{

// Where a per-target version of a function sits in a dispatch table (SimdDispatch.h).
enum Slot : int
{
    baseline = 0, // the build's own target: one lane without SSSE3 on x86-64, NEON on Arm
    ssse3,
    sse4,
    avx2,
    avx3,
    numSlots
};

struct Level
{
    Slot slot;
    std::string name;
};

// Every level this CPU runs and this build compiled, best first.
std::vector<Level> availableLevels();
Level currentLevel();
// Forces a level for the whole process (tests, benchmarks); the best one again with `best`.
void forceLevel(Slot slot);
void useBestLevel();

namespace detail
{
extern std::atomic<int> chosenSlot;
int chooseBestSlot();
} // namespace detail

// The slot dispatch uses now: a relaxed load, the CPU checked on first use.
inline int slot()
{
    const int s = detail::chosenSlot.load(std::memory_order_relaxed);
    return s >= 0 ? s : detail::chooseBestSlot();
}

} // namespace simd
