#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "lanes/FormantCaches.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "formant/SharedTables.h"
#include "formant/VoiceFormulas.h"
#include "lanes/DerivedGroups-inl.h"
#include "lanes/FormantCaches.h"
#include "simd/SimdDispatch.h"
#include "simd/lanemath/LaneMath.h"

#include <cstring>
#include <hwy/highway.h>

// The stale lanes' values, worked out together: the same operations as the voice's own
// (voiceformulas), a vector of stale lanes at a time, then handed to the vector maths in one
// call per function.

HWY_BEFORE_NAMESPACE();
namespace formantcaches
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;
using namespace voiceformulas;

using D = hn::ScalableTag<double>;
using DF = hn::Rebind<float, D>;
using V = hn::Vec<D>;

// The work arrays hold whole vectors of any width that divides 8 (capacity and its multiples of 5
// are multiples of 8), and the entries past n hold finite leftovers, so calls take whole vectors.
static_assert(8 % HWY_LANES(double) == 0, "work arrays rounded to 8 hold whole vectors");
size_t wholeVectors(size_t n)
{
    return (n + 7) / 8 * 8;
}

// interpolateVowel's walk for the stale lanes' positions in work.vowel.
void interpolate(FormantCaches::Work& w, const FormantCaches::Stretches& s)
{
    const D d;
    const DF df;
    const size_t count = static_cast<size_t>(w.numFormantLanes);
    for (size_t j = count; j % hn::Lanes(d) != 0; ++j)
        w.vowel[j] = 0.0f;
    for (size_t j = 0; j < count; j += hn::Lanes(d))
    {
        const auto x = hn::LoadU(df, w.vowel + j);
        const auto pastTwo = hn::Gt(x, hn::Set(df, 2.0f));
        const auto pastOne = hn::Gt(x, hn::Set(df, 1.0f));
        const auto t = hn::IfThenElse(pastTwo, hn::Sub(x, hn::Set(df, 2.0f)),
                                      hn::IfThenElse(pastOne, hn::Sub(x, hn::Set(df, 1.0f)), x));
        const V td = hn::PromoteTo(d, t);
        const V xd = hn::PromoteTo(d, x);
        const auto third = hn::Gt(xd, hn::Set(d, 2.0));
        const auto second = hn::Gt(xd, hn::Set(d, 1.0));
        auto pick = [&](const double(*table)[2 * numFormants], int entry)
        {
            return hn::IfThenElse(
                third, hn::Set(d, table[2][entry]),
                hn::IfThenElse(second, hn::Set(d, table[1][entry]), hn::Set(d, table[0][entry])));
        };
        for (int k = 0; k < numFormants; ++k)
        {
            hn::StoreU(hn::Add(hn::Mul(pick(s.slope, k), td), pick(s.start, k)), d,
                       w.frequency[k] + j);
            hn::StoreU(hn::Add(hn::Mul(pick(s.slope, numFormants + k), td),
                               pick(s.start, numFormants + k)),
                       d, w.gain[k] + j);
        }
    }
}

// centreAngle over n entries in place.
void centreAngles(double* angle, size_t n, double formantRate)
{
    const D d;
    for (size_t i = 0; i < n; i += hn::Lanes(d))
    {
        const V f = hn::LoadU(d, angle + i);
        // formantCentre: at least 20 (NaN too), at most 15000.
        const V atLeast20 = hn::IfThenElse(hn::Gt(f, hn::Set(d, 20.0)), f, hn::Set(d, 20.0));
        const V centre =
            hn::IfThenElse(hn::Lt(atLeast20, hn::Set(d, 15000.0)), atLeast20, hn::Set(d, 15000.0));
        hn::StoreU(hn::Div(hn::Mul(centre, hn::Set(d, twoPi)), hn::Set(d, formantRate)), d,
                   angle + i);
    }
}

// amplitudeExponent over n entries in place.
void amplitudeExponents(double* gain, size_t n, double depth)
{
    const D d;
    for (size_t i = 0; i < n; i += hn::Lanes(d))
        hn::StoreU(hn::Div(hn::Mul(hn::LoadU(d, gain + i), hn::Set(d, depth)), hn::Set(d, 20.0)), d,
                   gain + i);
}

void squareRoots(double* values, size_t n)
{
    const D d;
    for (size_t i = 0; i < n; i += hn::Lanes(d))
        hn::StoreU(hn::Sqrt(hn::LoadU(d, values + i)), d, values + i);
}

// Each copy between the lanes and the work arrays walks the stale lanes once, their formants
// within: one loop of varying length a copy, whose end the branch predictor misses once.
void refreshStale(VoiceLanes& L, FormantCaches::Work& w, const FormantCaches::Stretches& s,
                  double formantRate, double depth)
{
    const int numFormantLanes = w.numFormantLanes;
    if (numFormantLanes > 0)
    {
        for (int j = 0; j < numFormantLanes; ++j)
            w.vowel[j] = L.vowel[w.formantLanes[j]];
        interpolate(w, s);
        for (int j = 0; j < numFormantLanes; ++j)
        {
            const int lane = w.formantLanes[j];
            for (int k = 0; k < numFormants; ++k)
            {
                L.formantFrequency[k][lane] = w.frequency[k][j];
                L.formantGain[k][lane] = w.gain[k][j];
            }
        }
    }

    const int numCentreLanes = w.numCentreLanes;
    if (numCentreLanes > 0)
    {
        const size_t n = static_cast<size_t>(numFormants * numCentreLanes);
        for (int j = 0; j < numCentreLanes; ++j)
        {
            const int lane = w.centreLanes[j];
            for (int k = 0; k < numFormants; ++k)
                w.angle[k * numCentreLanes + j] = L.formantFrequency[k][lane];
        }
        centreAngles(w.angle, wholeVectors(n), formantRate);
        lanemath::sincos(w.angle, w.sine, w.cosine, wholeVectors(n));
        for (int j = 0; j < numCentreLanes; ++j)
        {
            const int lane = w.centreLanes[j];
            for (int k = 0; k < numFormants; ++k)
            {
                L.centreSine[k][lane] = w.sine[k * numCentreLanes + j];
                L.centreCosine[k][lane] = w.cosine[k * numCentreLanes + j];
            }
        }
    }

    const int numAmplitudeLanes = w.numAmplitudeLanes;
    if (numAmplitudeLanes > 0)
    {
        const size_t n = static_cast<size_t>(numFormants * numAmplitudeLanes);
        for (int j = 0; j < numAmplitudeLanes; ++j)
        {
            const int lane = w.amplitudeLanes[j];
            for (int k = 0; k < numFormants; ++k)
                w.exponent[k * numAmplitudeLanes + j] = L.formantGain[k][lane];
        }
        amplitudeExponents(w.exponent, wholeVectors(n), depth);
        lanemath::powOfTen(w.exponent, w.power, wholeVectors(n));
        squareRoots(w.power, wholeVectors(n));
        for (int j = 0; j < numAmplitudeLanes; ++j)
        {
            const int lane = w.amplitudeLanes[j];
            for (int k = 0; k < numFormants; ++k)
                L.amplitude[k][lane] = w.power[k * numAmplitudeLanes + j];
        }
    }
}

// Lists the lanes of `stale` (one bit each) in order, and gives each its group's new key.
template <class SetKey> int listLanes(uint32_t stale, int* lanes, SetKey setKey)
{
    int n = 0;
    for (; stale != 0; stale &= stale - 1)
    {
        const int lane = static_cast<int>(hwy::Num0BitsBelowLS1Bit_Nonzero32(stale));
        lanes[n++] = lane;
        setKey(lane);
    }
    return n;
}

// Finds the live lanes whose keys differ from this sample's a vector at a time (a branch per
// lane would be missed as often as lanes go stale), keys them anew and computes their values.
void Refresh(VoiceLanes& L, FormantCaches::Work& w, const FormantCaches::Stretches& s, int count,
             const LaneInputs& in)
{
    using voicelanes::HWY_NAMESPACE::staleLanes;
    const D d;
    const size_t n = static_cast<size_t>(count);
    uint32_t formants = 0, centres = 0, amplitudes = 0;
    for (size_t i = 0; i < n; i += hn::Lanes(d))
    {
        formants |= staleLanes<DerivedGroup::formants>(d, L, in, i) << i;
        centres |= staleLanes<DerivedGroup::centres>(d, L, in, i) << i;
        amplitudes |= staleLanes<DerivedGroup::amplitudes>(d, L, in, i) << i;
    }
    // Padding lanes are never keyed: their vowel positions are not kept current.
    const uint32_t live = voicelanes::HWY_NAMESPACE::firstLanes(n);
    w.numFormantLanes = listLanes(formants & live, w.formantLanes,
                                  [&](int lane) { L.markMade<DerivedGroup::formants>(lane, in); });
    w.numCentreLanes = listLanes(centres & live, w.centreLanes,
                                 [&](int lane) { L.markMade<DerivedGroup::centres>(lane, in); });
    w.numAmplitudeLanes =
        listLanes(amplitudes & live, w.amplitudeLanes,
                  [&](int lane) { L.markMade<DerivedGroup::amplitudes>(lane, in); });
    if (w.numFormantLanes + w.numCentreLanes + w.numAmplitudeLanes > 0)
        refreshStale(L, w, s, in.formantRate, in.depth);
}

} // namespace HWY_NAMESPACE
} // namespace formantcaches
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace formantcaches
{
SIMD_EXPORT(Refresh);
} // namespace formantcaches

FormantCaches::FormantCaches() : work{}
{
    // The same subtractions as interpolateVowel's, done once.
    for (int stretch = 0; stretch < 3; ++stretch)
    {
        const VowelFormants& from = *voiceformulas::vowelPath[stretch];
        const VowelFormants& to = *voiceformulas::vowelPath[stretch + 1];
        for (int k = 0; k < numFormants; ++k)
        {
            stretches.start[stretch][k] = from.frequency(k);
            stretches.slope[stretch][k] = to.frequency(k) - from.frequency(k);
            stretches.start[stretch][numFormants + k] = from.gain(k);
            stretches.slope[stretch][numFormants + k] = to.gain(k) - from.gain(k);
        }
    }
}

void FormantCaches::refresh(VoiceLanes& L, int count, const LaneInputs& in)
{
    using namespace formantcaches;
    SIMD_DISPATCH(Refresh)(L, work, stretches, count, in);
}
#endif
