#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "simd/lanemath/LaneMath.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "simd/SimdDispatch.h"
#include "simd/lanemath/LaneMath.h"
#include "simd/lanemath/LaneMathVerdicts.h"

#include <cstdio>
#include <hwy/highway.h>
#if defined(__GLIBC__)
#include <gnu/libc-version.h>
#endif

HWY_BEFORE_NAMESPACE();
namespace lanemath
{
namespace HWY_NAMESPACE
{
int64_t ChosenTarget()
{
    return HWY_TARGET;
}
} // namespace HWY_NAMESPACE
} // namespace lanemath
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lanemath
{
namespace detail
{
std::atomic<uint8_t> verdicts[static_cast<int>(Function::count)][64];
}

// Each function's file checks its own vector version at the chosen target.
void verifyCosf(int slot);
void verifyPowf(int slot);
void verifyExp(int slot);
void verifyPow(int slot);
void verifySincos(int slot);

SIMD_EXPORT(ChosenTarget);

const char* functionName(Function fn)
{
    switch (fn)
    {
    case Function::cosf:
        return "cosf";
    case Function::powf:
        return "powf";
    case Function::exp:
        return "exp";
    case Function::pow:
        return "pow";
    case Function::sincos:
        return "sincos";
    case Function::count:
        break;
    }
    return "?";
}

void verify()
{
    // Every level at once, so that a level forced later finds its verdicts made.
    for (const simd::Level& level : simd::availableLevels())
    {
        verifyCosf(level.slot);
        verifyExp(level.slot);
        verifyPow(level.slot);
        verifySincos(level.slot);
        verifyPowf(level.slot);
    }
}

int64_t chosenTarget()
{
    return SIMD_DISPATCH(ChosenTarget)();
}

bool usesVectorCode(Function fn)
{
    return detail::vectorEnabled(fn, chosenTarget());
}

bool cLibraryRunsFmaBuild()
{
#if defined(__GLIBC__) && defined(__x86_64__)
    // glibc picks its FMA build of these functions when both features are usable.
    return __builtin_cpu_supports("fma") && __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

std::string cLibraryVariant()
{
#if defined(__GLIBC__)
    char text[96];
#if defined(__x86_64__)
    // Which build of its maths functions glibc picked is part of the platform.
    std::snprintf(text, sizeof text, "glibc %s x86-64 %s", gnu_get_libc_version(),
                  cLibraryRunsFmaBuild() ? "fma" : "without fma");
#elif defined(__aarch64__)
    std::snprintf(text, sizeof text, "glibc %s aarch64", gnu_get_libc_version());
#else
    std::snprintf(text, sizeof text, "glibc %s", gnu_get_libc_version());
#endif
    return text;
#elif defined(__APPLE__)
#if defined(__aarch64__)
    return "apple libm arm64";
#else
    return "apple libm x86-64";
#endif
#else
    return "unknown C library";
#endif
}

} // namespace lanemath
#endif
