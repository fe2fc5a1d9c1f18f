#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "lanemath/Exp.cpp"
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
bool expVectorMatches() { return false; }
#endif

void ExpLanes(const double* in, double* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = ::exp(in[i]);
}

void VerifyExp()
{
    if (verdictRecorded(Function::exp))
        return;
#if QUILLOMERE_LANEMATH_FMA_TARGET
    recordVerdict(Function::exp, expVectorMatches());
#else
    recordVerdict(Function::exp, false);
#endif
}

} // namespace HWY_NAMESPACE
} // namespace lanemath
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lanemath
{
HWY_EXPORT(ExpLanes);
HWY_EXPORT(VerifyExp);

void exp(const double* in, double* out, size_t n)
{
    HWY_DYNAMIC_DISPATCH(ExpLanes)(in, out, n);
}
void verifyExp() { HWY_DYNAMIC_DISPATCH(VerifyExp)(); }
} // namespace lanemath
#endif
