#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "lanemath/Powf.cpp"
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
bool powfVectorMatches() { return false; }
#endif

void PowfLanes(const float* x, const float* y, float* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = ::powf(x[i], y[i]);
}

void VerifyPowf()
{
    if (verdictRecorded(Function::powf))
        return;
#if QUILLOMERE_LANEMATH_FMA_TARGET
    recordVerdict(Function::powf, powfVectorMatches());
#else
    recordVerdict(Function::powf, false);
#endif
}

} // namespace HWY_NAMESPACE
} // namespace lanemath
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lanemath
{
HWY_EXPORT(PowfLanes);
HWY_EXPORT(VerifyPowf);

void powf(const float* x, const float* y, float* out, size_t n)
{
    HWY_DYNAMIC_DISPATCH(PowfLanes)(x, y, out, n);
}
void verifyPowf() { HWY_DYNAMIC_DISPATCH(VerifyPowf)(); }
} // namespace lanemath
#endif
