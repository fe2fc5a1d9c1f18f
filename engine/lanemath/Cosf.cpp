#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "lanemath/Cosf.cpp"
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
bool cosfVectorMatches() { return false; }
#endif

void CosfLanes(const float* in, float* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = ::cosf(in[i]);
}

void VerifyCosf()
{
    if (verdictRecorded(Function::cosf))
        return;
#if QUILLOMERE_LANEMATH_FMA_TARGET
    recordVerdict(Function::cosf, cosfVectorMatches());
#else
    recordVerdict(Function::cosf, false);
#endif
}

} // namespace HWY_NAMESPACE
} // namespace lanemath
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lanemath
{
HWY_EXPORT(CosfLanes);
HWY_EXPORT(VerifyCosf);

void cosf(const float* in, float* out, size_t n) { HWY_DYNAMIC_DISPATCH(CosfLanes)(in, out, n); }
void verifyCosf() { HWY_DYNAMIC_DISPATCH(VerifyCosf)(); }
} // namespace lanemath
#endif
