// Per-target helpers for the vector maths functions; included once per SIMD target through
// Highway's foreach_target, so it has no ordinary include guard.

#if defined(QUILLOMERE_LANEMATH_TARGET_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef QUILLOMERE_LANEMATH_TARGET_INL_H_
#undef QUILLOMERE_LANEMATH_TARGET_INL_H_
#else
#define QUILLOMERE_LANEMATH_TARGET_INL_H_
#endif

#include "simd/lanemath/LaneMath.h"
#include "simd/lanemath/LaneMathVerdicts.h"

#include <cmath>
#include <hwy/highway.h>

// The C library's FMA build is matched only by targets that fuse multiply-add in hardware.
#undef QUILLOMERE_LANEMATH_FMA_TARGET
#if HWY_ARCH_X86_64 && defined(__GLIBC__) &&                                                       \
    (HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL)
#define QUILLOMERE_LANEMATH_FMA_TARGET 1
#else
#define QUILLOMERE_LANEMATH_FMA_TARGET 0
#endif

// A vector version's check where this target has vector versions, else null.
#undef QUILLOMERE_LANEMATH_CHECK
#if QUILLOMERE_LANEMATH_FMA_TARGET
#define QUILLOMERE_LANEMATH_CHECK(matches) (&matches)
#else
#define QUILLOMERE_LANEMATH_CHECK(matches) nullptr
#endif

HWY_BEFORE_NAMESPACE();
namespace lanemath
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;

inline bool vectorEnabled(Function fn)
{
    return detail::vectorEnabled(fn, HWY_TARGET);
}

// Whether an array of n elements goes to the vector version.
inline bool useVectors(Function fn, size_t n)
{
    return n >= fewestForVectors && vectorEnabled(fn);
}

inline void recordVerdict(Function fn, bool agrees)
{
    detail::recordVerdict(fn, HWY_TARGET, agrees);
}

inline bool verdictRecorded(Function fn)
{
    return detail::verdictRecorded(fn, HWY_TARGET);
}

// Records, once per target, whether fn's vector version agrees with the C library on its hard
// inputs; a target without a vector version passes null and records that it does not.
inline void verifyOnce(Function fn, bool (*vectorMatches)())
{
    if (!verdictRecorded(fn))
        recordVerdict(fn, vectorMatches != nullptr && vectorMatches());
}

} // namespace HWY_NAMESPACE
} // namespace lanemath
HWY_AFTER_NAMESPACE();

#endif
