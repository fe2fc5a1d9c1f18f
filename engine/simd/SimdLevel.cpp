/*
 * Picks the SIMD slot that dispatch uses. A slot is available when Highway compiled its code into
 * this build and this CPU, with the OS for the wider registers, can run it. chooseBestSlot scans
 * every slot and stores the highest available one in chosenSlot, which starts at -1 so that slot()
 * chooses on first use. forceLevel stores a slot only if it is available, and useBestLevel scans
 * again.
 */
#include "simd/SimdLevel.h"

#include <hwy/highway.h>

#if HWY_ARCH_X86
#include <cpuid.h>
#endif

namespace simd
{

namespace detail
{
// A negative value means no choice yet; slot() then calls chooseBestSlot.
std::atomic<int> chosenSlot{-1};
}

namespace
{
// Whether each slot's code was compiled into this build.
bool compiled(int s)
{
    switch (s)
    {
    case baseline:
        return true;
#if HWY_ARCH_X86
    case ssse3:
        return (HWY_TARGETS & HWY_SSSE3) != 0;
    case sse4:
        return (HWY_TARGETS & HWY_SSE4) != 0;
    case avx2:
        return (HWY_TARGETS & HWY_AVX2) != 0;
    case avx3:
        return (HWY_TARGETS & HWY_AVX3) != 0;
#endif
    default:
        return false;
    }
}

const char* slotName(int s)
{
    switch (s)
    {
    case ssse3:
        return "SSSE3";
    case sse4:
        return "SSE4";
    case avx2:
        return "AVX2";
    case avx3:
        return "AVX3";
    default:
        // Baseline, and any unknown slot, report the name of the build's static Highway target.
        return hwy::TargetName(HWY_STATIC_TARGET);
    }
}

#if HWY_ARCH_X86
// The instruction sets each slot's code is compiled for (Highway's target attributes), checked
// with CPUID, and for the wider registers with the operating system's saved-state mask.
bool cpuRuns(int s)
{
    unsigned a, b, c, d;
    // Without CPUID leaf 1 no feature can be confirmed, so only baseline runs.
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return s == baseline;
    const unsigned leaf1 = c;
    unsigned leaf7 = 0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d))
        leaf7 = b;
    auto has = [](unsigned word, int bit) { return ((word >> bit) & 1u) != 0; };

    unsigned long long xcr0 = 0;
    if (has(leaf1, 27)) // OSXSAVE
    {
        unsigned lo, hi;
        __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
        xcr0 = (static_cast<unsigned long long>(hi) << 32) | lo;
    }
    // xcr0 stays 0 without OSXSAVE, so neither mask holds then; 0xe6 covers bits 1, 2 and 5 to 7.
    const bool ymmSaved = (xcr0 & 0x6) == 0x6;
    const bool zmmSaved = (xcr0 & 0xe6) == 0xe6;

    const bool ssse3Ok = has(leaf1, 9);
    // Each level requires the one below, so a CPU passing avx3 passes every lower check too.
    const bool sse4Ok =
        ssse3Ok && has(leaf1, 19) && has(leaf1, 20) && has(leaf1, 1) && has(leaf1, 25);
    const bool avx2Ok = sse4Ok && ymmSaved && has(leaf1, 28) && has(leaf7, 5) && has(leaf7, 3) &&
                        has(leaf7, 8) && has(leaf1, 12) && has(leaf1, 29);
    const bool avx3Ok =
        avx2Ok && zmmSaved && has(leaf7, 16) && has(leaf7, 31) && has(leaf7, 17) && has(leaf7, 30);
    switch (s)
    {
    case baseline:
        return true;
    case ssse3:
        return ssse3Ok;
    case sse4:
        return sse4Ok;
    case avx2:
        return avx2Ok;
    case avx3:
        return avx3Ok;
    default:
        return false;
    }
}
#else
bool cpuRuns(int s)
{
    return s == baseline;
}
#endif

bool available(int s)
{
    return compiled(s) && cpuRuns(s);
}
} // namespace

namespace detail
{
int chooseBestSlot()
{
    int best = baseline;
    // An upward scan that overwrites keeps the highest available slot; baseline always passes, so
    // the result is never below it.
    for (int s = baseline; s < numSlots; ++s)
        if (available(s))
            best = s;
    chosenSlot.store(best, std::memory_order_relaxed);
    return best;
}
} // namespace detail

std::vector<Level> availableLevels()
{
    std::vector<Level> levels;
    // A downward scan lists the levels best first.
    for (int s = numSlots - 1; s >= baseline; --s)
        if (available(s))
            levels.push_back({static_cast<Slot>(s), slotName(s)});
    return levels;
}

Level currentLevel()
{
    const int s = slot();
    return {static_cast<Slot>(s), slotName(s)};
}

void forceLevel(Slot s)
{
    // An unavailable slot is ignored and the current choice stays.
    if (available(s))
        detail::chosenSlot.store(s, std::memory_order_relaxed);
}

void useBestLevel()
{
    detail::chooseBestSlot();
}

} // namespace simd
