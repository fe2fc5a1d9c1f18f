#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "lanemath/Sincos.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "LaneMathTarget-inl.h"

HWY_BEFORE_NAMESPACE();
namespace lanemath
{
namespace HWY_NAMESPACE
{

#if QUILLOMERE_LANEMATH_FMA_TARGET
// TODO: the vector version of the C library's FMA build. Until it exists, the check fails
// and the C library is called.
bool sincosVectorMatches() { return false; }
#endif

void SincosLanes(const double* in, double* sines, double* cosines, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
#if defined(__GLIBC__)
        ::sincos(in[i], &sines[i], &cosines[i]);
#else
        sines[i] = std::sin(in[i]);
        cosines[i] = std::cos(in[i]);
#endif
    }
}

void VerifySincos()
{
    if (verdictRecorded(Function::sincos))
        return;
#if QUILLOMERE_LANEMATH_FMA_TARGET
    recordVerdict(Function::sincos, sincosVectorMatches());
#else
    recordVerdict(Function::sincos, false);
#endif
}

} // namespace HWY_NAMESPACE
} // namespace lanemath
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lanemath
{
HWY_EXPORT(SincosLanes);
HWY_EXPORT(VerifySincos);

void sincos(const double* in, double* sines, double* cosines, size_t n)
{
    HWY_DYNAMIC_DISPATCH(SincosLanes)(in, sines, cosines, n);
}
void verifySincos() { HWY_DYNAMIC_DISPATCH(VerifySincos)(); }
} // namespace lanemath
#endif
