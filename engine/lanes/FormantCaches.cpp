#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "lanes/FormantCaches.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "formant/SharedTables.h"
#include "formant/VoiceFormulas.h"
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

// The work arrays hold whole vectors of any width (capacity and its multiples of 5 are
// multiples of 8), and the entries past n hold finite leftovers, so calls take whole vectors.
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

// One bit per lane of the vector at i: the lanes where `mask` holds.
template <class DM, class M> uint32_t laneBits(DM dm, M mask, size_t i)
{
    uint8_t bits[8] = {};
    hn::StoreMaskBits(dm, mask, bits);
    uint32_t word = 0;
    for (size_t b = 0; b < (hn::Lanes(dm) + 7) / 8; ++b)
        word |= static_cast<uint32_t>(bits[b]) << (8 * b);
    return word << i;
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
             double formantRate, double depth)
{
    static_assert(VoiceLanes::capacity < 32, "one bit per lane, and a mask of the live ones");
    const D d;
    const DF df;
    const hn::RebindToUnsigned<D> du;
    const hn::RebindToUnsigned<DF> duf;
    const hn::Rebind<uint8_t, D> d8;
    const size_t n = static_cast<size_t>(count);
    const auto rateBits = hn::BitCast(du, hn::Set(d, formantRate));
    const auto depthBits = hn::BitCast(du, hn::Set(d, depth));
    uint32_t formants = 0, centres = 0, amplitudes = 0;
    for (size_t i = 0; i < n; i += hn::Lanes(d))
    {
        const auto vowel = hn::BitCast(duf, hn::LoadU(df, L.vowel + i));
        auto otherVowel = [&](const float* key)
        { return laneBits(duf, hn::Ne(hn::BitCast(duf, hn::LoadU(df, key + i)), vowel), i); };
        auto unknown = [&](const uint8_t* known)
        { return laneBits(d8, hn::Eq(hn::LoadU(d8, known + i), hn::Zero(d8)), i); };
        auto otherBits = [&](const double* key, decltype(rateBits) bits)
        { return laneBits(du, hn::Ne(hn::BitCast(du, hn::LoadU(d, key + i)), bits), i); };
        formants |= unknown(L.formantsKnown) | otherVowel(L.formantsVowel);
        centres |= unknown(L.centresKnown) | otherVowel(L.centresVowel) |
                   otherBits(L.centresRate, rateBits);
        amplitudes |= unknown(L.amplitudesKnown) | otherVowel(L.amplitudesVowel) |
                      otherBits(L.amplitudesDepth, depthBits);
    }
    // Padding lanes are never keyed: their vowel positions are not kept current.
    const uint32_t live = (1u << n) - 1u;
    w.numFormantLanes = listLanes(formants & live, w.formantLanes,
                                  [&](int lane)
                                  {
                                      L.formantsKnown[lane] = 1;
                                      L.formantsVowel[lane] = L.vowel[lane];
                                  });
    w.numCentreLanes = listLanes(centres & live, w.centreLanes,
                                 [&](int lane)
                                 {
                                     L.centresKnown[lane] = 1;
                                     L.centresVowel[lane] = L.vowel[lane];
                                     L.centresRate[lane] = formantRate;
                                 });
    w.numAmplitudeLanes = listLanes(amplitudes & live, w.amplitudeLanes,
                                    [&](int lane)
                                    {
                                        L.amplitudesKnown[lane] = 1;
                                        L.amplitudesVowel[lane] = L.vowel[lane];
                                        L.amplitudesDepth[lane] = depth;
                                    });
    if (w.numFormantLanes + w.numCentreLanes + w.numAmplitudeLanes > 0)
        refreshStale(L, w, s, formantRate, depth);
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

void FormantCaches::refresh(VoiceLanes& L, int count, double formantRate, double depth)
{
    using namespace formantcaches;
    SIMD_DISPATCH(Refresh)(L, work, stretches, count, formantRate, depth);
}
#endif
