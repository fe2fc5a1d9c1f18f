#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "lanemath/Pow.cpp"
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
bool powVectorMatches() { return false; }
#endif

void PowLanes(const double* x, const double* y, double* out, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        out[i] = ::pow(x[i], y[i]);
}

void VerifyPow()
{
    if (verdictRecorded(Function::pow))
        return;
#if QUILLOMERE_LANEMATH_FMA_TARGET
    recordVerdict(Function::pow, powVectorMatches());
#else
    recordVerdict(Function::pow, false);
#endif
}

} // namespace HWY_NAMESPACE
} // namespace lanemath
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lanemath
{
HWY_EXPORT(PowLanes);
HWY_EXPORT(VerifyPow);

void pow(const double* x, const double* y, double* out, size_t n)
{
    HWY_DYNAMIC_DISPATCH(PowLanes)(x, y, out, n);
}
void verifyPow() { HWY_DYNAMIC_DISPATCH(VerifyPow)(); }
} // namespace lanemath
#endif
