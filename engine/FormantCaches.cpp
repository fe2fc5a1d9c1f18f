/*
 * Brings the vowel-derived values of stale lanes up to date: formant centres and gains, the
 * centres' sine and cosine, and formant amplitudes. The code inside HWY_NAMESPACE is compiled once
 * for each SIMD target by re-including the file through foreach_target; the HWY_ONCE part is built
 * once. refresh compares each lane's vowel, rate and depth bit for bit with the stored keys, lists
 * the stale lanes in work, updates their keys, then calls RefreshStale. RefreshStale gathers the
 * listed lanes' inputs into packed work arrays, computes them a vector at a time and scatters the
 * results back to their lanes.
 */
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "FormantCaches.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "FormantCaches.h"
#include "SharedTables.h"
#include "SimdDispatch.h"
#include "VoiceFormulas.h"
#include "lanemath/LaneMath.h"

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
    // Rounds up to a multiple of 8: n = 13 gives 16, n = 16 stays 16, so a loop stepping by a lane
    // count that divides 8 ends exactly on the last entry.
    return (n + 7) / 8 * 8;
}

// interpolateVowel's walk for the stale lanes' positions in work.vowel.
void interpolate(FormantCaches::Work& w, const FormantCaches::Stretches& s)
{
    const D d;
    const DF df;
    const size_t count = static_cast<size_t>(w.numFormantLanes);
    // Pads vowel with zeros up to the next whole vector, so the last load reads defined values;
    // the padding's results land in frequency and gain past count and are never scattered.
    for (size_t j = count; j % hn::Lanes(d) != 0; ++j)
        w.vowel[j] = 0.0f;
    for (size_t j = 0; j < count; j += hn::Lanes(d))
    {
        // DF is the float tag with as many lanes as D, so each float vowel promotes lane for lane
        // into a double.
        const auto x = hn::LoadU(df, w.vowel + j);
        const auto pastTwo = hn::Gt(x, hn::Set(df, 2.0f));
        const auto pastOne = hn::Gt(x, hn::Set(df, 1.0f));
        // t is the position within its stretch: x = 1.5 gives stretch 1 and t = 0.5, while x = 1.0
        // is not past one and gives stretch 0 with t = 1.0.
        const auto t = hn::IfThenElse(pastTwo, hn::Sub(x, hn::Set(df, 2.0f)),
                                      hn::IfThenElse(pastOne, hn::Sub(x, hn::Set(df, 1.0f)), x));
        const V td = hn::PromoteTo(d, t);
        const V xd = hn::PromoteTo(d, x);
        // The masks are formed again on the promoted values because a float mask cannot select
        // double lanes; promotion is exact, so xd > 2.0 agrees with x > 2.0f in every lane.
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
            // Each value is slope * t + start of the chosen stretch, centres from entries k and
            // gains from entries numFormants + k; x = 1.5 gives start[1][k] + 0.5 * slope[1][k].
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
        // The clamped centre becomes its angle per formant sample: 1000 Hz at a rate of 48000
        // gives 1000 * 2π / 48000 ≈ 0.1309.
        hn::StoreU(hn::Div(hn::Mul(centre, hn::Set(d, twoPi)), hn::Set(d, formantRate)), d,
                   angle + i);
    }
}

// amplitudeExponent over n entries in place.
void amplitudeExponents(double* gain, size_t n, double depth)
{
    const D d;
    // Stores gain * depth / 20; after powOfTen and squareRoots this yields 10^(gain * depth / 40),
    // so 6 dB at depth 1 gives about 1.41.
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

void RefreshStale(VoiceLanes& L, FormantCaches::Work& w, const FormantCaches::Stretches& s,
                  double formantRate, double depth)
{
    const int numFormantLanes = w.numFormantLanes;
    if (numFormantLanes > 0)
    {
        // Gather: stale lane j's vowel goes to packed position j, so the vector code sees only
        // stale lanes, side by side.
        for (int j = 0; j < numFormantLanes; ++j)
            w.vowel[j] = L.vowel[w.formantLanes[j]];
        interpolate(w, s);
        for (int k = 0; k < numFormants; ++k)
            for (int j = 0; j < numFormantLanes; ++j)
            {
                // Scatter back into each stale lane's columns; the centre and amplitude blocks
                // below read these, so this block must come first.
                L.formantFrequency[k][w.formantLanes[j]] = w.frequency[k][j];
                L.formantGain[k][w.formantLanes[j]] = w.gain[k][j];
            }
    }

    const int numCentreLanes = w.numCentreLanes;
    if (numCentreLanes > 0)
    {
        // Formant k of stale lane j sits at k * numCentreLanes + j; the entries from n up to
        // wholeVectors(n) hold finite leftovers whose results are never copied out.
        const size_t n = static_cast<size_t>(numFormants * numCentreLanes);
        for (int k = 0; k < numFormants; ++k)
            for (int j = 0; j < numCentreLanes; ++j)
                w.angle[k * numCentreLanes + j] = L.formantFrequency[k][w.centreLanes[j]];
        centreAngles(w.angle, wholeVectors(n), formantRate);
        // sincos and powOfTen also work in whole vectors, which is why each call gets
        // wholeVectors(n) rather than n.
        lanemath::sincos(w.angle, w.sine, w.cosine, wholeVectors(n));
        for (int k = 0; k < numFormants; ++k)
            for (int j = 0; j < numCentreLanes; ++j)
            {
                L.centreSine[k][w.centreLanes[j]] = w.sine[k * numCentreLanes + j];
                L.centreCosine[k][w.centreLanes[j]] = w.cosine[k * numCentreLanes + j];
            }
    }

    const int numAmplitudeLanes = w.numAmplitudeLanes;
    if (numAmplitudeLanes > 0)
    {
        const size_t n = static_cast<size_t>(numFormants * numAmplitudeLanes);
        for (int k = 0; k < numFormants; ++k)
            for (int j = 0; j < numAmplitudeLanes; ++j)
                w.exponent[k * numAmplitudeLanes + j] = L.formantGain[k][w.amplitudeLanes[j]];
        // The chain gives each amplitude as sqrt(10^(gain * depth / 20)), the same steps
        // designFilter takes for one voice.
        amplitudeExponents(w.exponent, wholeVectors(n), depth);
        lanemath::powOfTen(w.exponent, w.power, wholeVectors(n));
        squareRoots(w.power, wholeVectors(n));
        for (int k = 0; k < numFormants; ++k)
            for (int j = 0; j < numAmplitudeLanes; ++j)
                L.amplitude[k][w.amplitudeLanes[j]] = w.power[k * numAmplitudeLanes + j];
    }
}

} // namespace HWY_NAMESPACE
} // namespace formantcaches
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace formantcaches
{
SIMD_EXPORT(RefreshStale);
} // namespace formantcaches

namespace
{
template <typename T> bool sameBits(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
} // namespace

// work{} zeroes the work arrays, so even before the first computation the leftover entries past n
// that calls still process are finite.
FormantCaches::FormantCaches() : work{}
{
    // The same subtractions as interpolateVowel's, done once.
    for (int stretch = 0; stretch < 3; ++stretch)
    {
        // Three stretches join the four points of vowelPath: stretch s starts at point s, and its
        // slope is point s + 1 minus point s.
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

// Each of the three kinds of value has its own keys: formants depend on the vowel alone, centres
// also on the formant rate, amplitudes also on the depth. A change in depth therefore recomputes
// only amplitudes.
void FormantCaches::refresh(VoiceLanes& L, int count, double formantRate, double depth)
{
    work.numFormantLanes = 0;
    work.numCentreLanes = 0;
    work.numAmplitudeLanes = 0;

    for (int lane = 0; lane < count; ++lane)
    {
        const float vowel = L.vowel[lane];
        // Keys compare by bits, not by ==, so a NaN vowel matches its own key and is not
        // recomputed every sample, while -0 and +0 count as different.
        if (L.formantsKnown[lane] == 0 || !sameBits(L.formantsVowel[lane], vowel))
        {
            work.formantLanes[work.numFormantLanes++] = lane;
            // Keys are marked current before the values are computed; the dispatch below fills the
            // values in before refresh returns.
            L.formantsKnown[lane] = 1;
            L.formantsVowel[lane] = vowel;
        }
        if (L.centresKnown[lane] == 0 || !sameBits(L.centresVowel[lane], vowel) ||
            !sameBits(L.centresRate[lane], formantRate))
        {
            work.centreLanes[work.numCentreLanes++] = lane;
            L.centresKnown[lane] = 1;
            L.centresVowel[lane] = vowel;
            L.centresRate[lane] = formantRate;
        }
        if (L.amplitudesKnown[lane] == 0 || !sameBits(L.amplitudesVowel[lane], vowel) ||
            !sameBits(L.amplitudesDepth[lane], depth))
        {
            work.amplitudeLanes[work.numAmplitudeLanes++] = lane;
            L.amplitudesKnown[lane] = 1;
            L.amplitudesVowel[lane] = vowel;
            L.amplitudesDepth[lane] = depth;
        }
    }

    // When nothing is stale, which the slowly moving vowel makes common, no vector code runs.
    if (work.numFormantLanes + work.numCentreLanes + work.numAmplitudeLanes > 0)
    {
        using namespace formantcaches;
        SIMD_DISPATCH(RefreshStale)(L, work, stretches, formantRate, depth);
    }
}
#endif
