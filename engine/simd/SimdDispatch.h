#pragma once

// Runtime dispatch between the per-target versions that Highway's foreach_target compiles, by
// a CPU check of our own: only Highway's headers are used, so nothing links its library.
//
// In a file compiled through foreach_target, after the per-target code:
//     SIMD_EXPORT(Function);                          // once, under HWY_ONCE
//     SIMD_DISPATCH(Function)(arguments...);          // calls the version for this CPU

#include "simd/SimdLevel.h"

#include <hwy/highway.h>

static_assert((HWY_TARGETS & ~(HWY_STATIC_TARGET | HWY_SSSE3 | HWY_SSE4 | HWY_AVX2 | HWY_AVX3)) ==
                  0,
              "Highway compiles a target that no dispatch slot holds; disable it in "
              "engine/CMakeLists.txt");

#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_SSSE3)
#define SIMD_CHOOSE_SSSE3(FN) &N_SSSE3::FN
#else
#define SIMD_CHOOSE_SSSE3(FN) nullptr
#endif
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_SSE4)
#define SIMD_CHOOSE_SSE4(FN) &N_SSE4::FN
#else
#define SIMD_CHOOSE_SSE4(FN) nullptr
#endif
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_AVX2)
#define SIMD_CHOOSE_AVX2(FN) &N_AVX2::FN
#else
#define SIMD_CHOOSE_AVX2(FN) nullptr
#endif
#if HWY_ARCH_X86 && (HWY_TARGETS & HWY_AVX3)
#define SIMD_CHOOSE_AVX3(FN) &N_AVX3::FN
#else
#define SIMD_CHOOSE_AVX3(FN) nullptr
#endif

// One entry per simd::Slot; the baseline build of the function is always there.
#define SIMD_EXPORT(FN)                                                                            \
    static decltype(&HWY_STATIC_DISPATCH(FN)) const FN##ForSlot[simd::numSlots] = {                \
        &HWY_STATIC_DISPATCH(FN), SIMD_CHOOSE_SSSE3(FN), SIMD_CHOOSE_SSE4(FN),                     \
        SIMD_CHOOSE_AVX2(FN), SIMD_CHOOSE_AVX3(FN)}

#define SIMD_DISPATCH(FN) (*FN##ForSlot[simd::slot()])
