#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "lanes/LaneStages.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "formant/SharedTables.h"
#include "formant/VoiceFormulas.h"
#include "lanes/DerivedGroups-inl.h"
#include "lanes/LaneStages.h"
#include "simd/SimdDispatch.h"
#include "simd/lanemath/LaneMath.h"

#include <cmath>
#include <cstring>
#include <hwy/highway.h>

// Each step repeats the voice's own arithmetic operation for operation, in the same order and
// precision, on whole vectors of lanes: single-precision steps on float vectors, double steps
// on double vectors, each operation rounded on its own (the build never fuses multiply-adds).

HWY_BEFORE_NAMESPACE();
namespace lanestages
{
namespace HWY_NAMESPACE
{
namespace hn = hwy::HWY_NAMESPACE;
using namespace voiceformulas;

// Every stage takes the vector width as its tag D: whole registers for many voices, narrower
// ones for a few, so that one voice does not pay for eight.

// Double to float as static_cast does it. Highway's emulated targets (one lane, or 128 bits
// in plain C++) clamp infinities to the largest float instead, so they convert lane by lane.
template <class DF, class V> HWY_INLINE hn::Vec<DF> narrow(DF df, V v)
{
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
    const hn::Rebind<double, DF> d;
    HWY_ALIGN double wide[HWY_MAX_BYTES / sizeof(double)];
    HWY_ALIGN float single[HWY_MAX_BYTES / sizeof(double)];
    hn::Store(v, d, wide);
    for (size_t i = 0; i < hn::Lanes(d); ++i)
        single[i] = static_cast<float>(wide[i]);
    return hn::LoadU(df, single);
#else
    return hn::DemoteTo(df, v);
#endif
}

// Advances an oscillator's phase and reads the sine table. Inside +-2^31 the 32-bit truncation
// equals the voice's 64-bit one; lanes outside are reported for the scalar read.
template <class D>
HWY_INLINE hn::Vec<D> readSine(D, double* phase, const double* step, size_t i, bool& outside)
{
    using DF = hn::Rebind<float, D>;
    using DI = hn::Rebind<int32_t, D>;
    using V = hn::Vec<D>;
    const D d;
    const DF df;
    const DI di;
    const V p = hn::Add(hn::LoadU(d, phase + i), hn::LoadU(d, step + i));
    hn::StoreU(p, d, phase + i);
    const auto inside =
        hn::And(hn::Gt(p, hn::Set(d, -2147483648.0)), hn::Lt(p, hn::Set(d, 2147483648.0)));
    if (!hn::AllTrue(d, inside))
        outside = true;
    const auto index = hn::And(hn::DemoteTo(di, p), hn::Set(di, WaveTables::mask));
    return hn::PromoteTo(d, hn::GatherIndex(df, WaveTables::sine, index));
}

template <class D> void readOscillators(D, VoiceLanes& L, size_t padded)
{
    const D d;
    bool outside = false;
    for (size_t i = 0; i < padded; i += hn::Lanes(d))
    {
        hn::StoreU(readSine(d, L.driftPhase, L.driftStep, i, outside), d, L.drift + i);
        hn::StoreU(readSine(d, L.vibratoPhase, L.vibratoStep, i, outside), d, L.vibrato + i);
    }
    if (!outside)
        return;
    for (size_t lane = 0; lane < padded; ++lane)
    {
        L.drift[lane] = static_cast<double>(WaveTables::sine[sineTableIndex(L.driftPhase[lane])]);
        L.vibrato[lane] =
            static_cast<double>(WaveTables::sine[sineTableIndex(L.vibratoPhase[lane])]);
    }
}

// Vowel position, pitch, pulse exponent, the jittered glottal phase and the noise pole's
// exponent.
template <class D> void stepPitchAndPhase(D, VoiceLanes& L, const LaneInputs& in, size_t padded)
{
    using DF = hn::Rebind<float, D>;
    using V = hn::Vec<D>;
    using VF = hn::Vec<DF>;
    const D d;
    const DF df;
    bool nonFinitePhase = false;
    for (size_t i = 0; i < padded; i += hn::Lanes(d))
    {
        const VF intensity = hn::LoadU(df, L.intensity + i);
        const VF intensitySquared = hn::Mul(intensity, intensity);
        const V drift = hn::LoadU(d, L.drift + i);

        VF x =
            narrow(df, hn::Add(hn::PromoteTo(d, hn::Mul(intensity, hn::Set(df, vowelPerIntensity))),
                               hn::Mul(hn::Set(d, driftOnVowel), drift)));
        // std::max(0, x) then std::min(last, x), NaN becoming 0, as the voice clamps.
        x = hn::IfThenElse(hn::Lt(hn::Zero(df), x), x, hn::Zero(df));
        x = hn::IfThenElse(hn::Lt(x, hn::Set(df, lastVowelPosition)), x,
                           hn::Set(df, lastVowelPosition));
        hn::StoreU(x, df, L.vowel + i);

        const VF frequency = hn::LoadU(df, L.frequency + i);
        V f0 = hn::Add(hn::PromoteTo(d, hn::Mul(hn::Set(df, in.bendFactor), frequency)),
                       hn::Mul(hn::Mul(hn::PromoteTo(d, frequency), hn::LoadU(d, L.vibrato + i)),
                               hn::Set(d, vibratoDepth)));
        f0 = hn::Mul(f0, hn::PromoteTo(d, hn::LoadU(df, L.pitchScale + i)));
        hn::StoreU(f0, d, L.f0 + i);

        const V exponent =
            hn::Add(hn::PromoteTo(d, hn::Add(hn::Mul(intensitySquared,
                                                     hn::Set(df, exponentPerIntensitySquared)),
                                             hn::Set(df, exponentBase))),
                    hn::Mul(drift, hn::Set(d, driftOnExponent)));
        hn::StoreU(narrow(df, exponent), df, L.pulseExponent + i);

        const V jitter = hn::Mul(
            hn::Sub(hn::Set(d, 1.0), hn::Mul(hn::PromoteTo(d, intensitySquared), hn::Set(d, 0.5))),
            hn::Set(d, in.jitter));
        const V u = hn::Div(hn::LoadU(d, L.randomDraw + i), hn::Set(d, 10000.0));
        const V step = hn::Mul(
            hn::Add(
                hn::Mul(hn::Mul(hn::Sub(hn::Mul(u, jitter), hn::Mul(jitter, hn::Set(d, 0.5))), f0),
                        hn::Set(d, 2.0)),
                f0),
            hn::LoadU(d, L.invSampleRate + i));
        const V phase = hn::Add(hn::LoadU(d, L.glottalPhase + i), step);
        hn::StoreU(phase, d, L.glottalPhase + i);

        // For finite phases, subtracting the truncated part is fmodf's exact result up to
        // the sign of a zero, which 1 - p cannot tell apart.
        const VF single = narrow(df, phase);
        if (!hn::AllTrue(df, hn::IsFinite(single)))
            nonFinitePhase = true;
        const VF fraction = hn::Sub(single, hn::Trunc(single));
        hn::StoreU(hn::Sub(hn::Set(df, 1.0f), fraction), df, L.pulseBase + i);

        hn::StoreU(
            hn::Mul(hn::Div(hn::Mul(hn::Set(d, noiseCornerPerF0), f0), hn::Set(d, in.sampleRate)),
                    hn::Set(d, noisePoleAngle)),
            d, L.noisePoleArgument + i);
    }
    if (!nonFinitePhase)
        return;
    for (size_t lane = 0; lane < padded; ++lane)
        if (!std::isfinite(static_cast<float>(L.glottalPhase[lane])))
            L.pulseBase[lane] = 1.0f - std::fmod(static_cast<float>(L.glottalPhase[lane]), 1.0f);
}

template <class D> void pulseAngles(D, VoiceLanes& L, size_t padded)
{
    using DF = hn::Rebind<float, D>;
    using V = hn::Vec<D>;
    const D d;
    const DF df;
    for (size_t i = 0; i < padded; i += hn::Lanes(d))
    {
        const V shape = hn::PromoteTo(d, hn::LoadU(df, L.pulseShape + i));
        hn::StoreU(narrow(df, hn::Mul(hn::Mul(shape, hn::Set(d, pi)), hn::Set(d, 2.0))), df,
                   L.pulseAngle + i);
    }
}

// The low-passed noise and the pulse mixed by the voicing: the cascade's input.
template <class D> void mixSource(D, VoiceLanes& L, const LaneInputs& in, size_t padded)
{
    using DF = hn::Rebind<float, D>;
    using V = hn::Vec<D>;
    using VF = hn::Vec<DF>;
    const D d;
    const DF df;
    for (size_t i = 0; i < padded; i += hn::Lanes(d))
    {
        const V a = hn::LoadU(d, L.noisePole + i);
        const V noise = hn::Add(hn::Mul(a, hn::LoadU(d, L.noiseState + i)),
                                hn::Mul(hn::PromoteTo(d, hn::LoadU(df, L.noiseSample + i)),
                                        hn::Sub(hn::Set(d, 1.0), a)));
        hn::StoreU(noise, d, L.noiseState + i);

        const V envelope = hn::PromoteTo(d, hn::LoadU(df, L.envelope + i));
        const V intensity = hn::PromoteTo(d, hn::LoadU(df, L.intensity + i));
        const V amp =
            hn::Mul(hn::Sub(hn::Set(d, 1.0), hn::Mul(intensity, hn::Set(d, 0.5))), envelope);
        const VF noisePart = hn::Mul(hn::Set(df, 1.0f - in.voicing),
                                     narrow(df, hn::Mul(hn::PromoteTo(d, narrow(df, noise)), amp)));
        const V pulse = hn::PromoteTo(d, hn::LoadU(df, L.pulseCosine + i));
        hn::StoreU(hn::Sub(hn::PromoteTo(d, noisePart),
                           hn::Mul(hn::Set(d, static_cast<double>(in.voicing)), pulse)),
                   d, L.source + i);
    }
}

// The peaking-equaliser coefficients of every stage for the vector at i, kept with their inputs;
// known for its live lanes alone.
template <class D>
HWY_INLINE void design(D d, VoiceLanes& L, const LaneInputs& in, size_t i, size_t live)
{
    using V = hn::Vec<D>;
    const V one = hn::Set(d, 1.0);
    const V f0 = hn::LoadU(d, L.f0 + i);
    for (int k = 0; k < VoiceLanes::numFormants; ++k)
    {
        const V frequency = hn::LoadU(d, L.formantFrequency[k] + i);
        const V q =
            hn::Add(hn::Mul(hn::Div(hn::Add(hn::Mul(hn::Sub(frequency, f0), hn::Set(d, 0.5)), f0),
                                    hn::Set(d, qSpanHz)),
                            hn::Set(d, qPerSpan)),
                    hn::Set(d, in.sharpness));
        const V amplitude = hn::LoadU(d, L.amplitude[k] + i);
        const V alpha = hn::Div(hn::LoadU(d, L.centreSine[k] + i), hn::Add(q, q));
        const V alphaOverA = hn::Div(alpha, amplitude);
        hn::StoreU(hn::Add(hn::Mul(amplitude, alpha), one), d, L.b0[k] + i);
        hn::StoreU(hn::Mul(hn::LoadU(d, L.centreCosine[k] + i), hn::Set(d, -2.0)), d, L.b1[k] + i);
        hn::StoreU(hn::Sub(one, hn::Mul(amplitude, alpha)), d, L.b2[k] + i);
        hn::StoreU(hn::Add(alphaOverA, one), d, L.a0[k] + i);
        hn::StoreU(hn::Sub(one, alphaOverA), d, L.a2[k] + i);
    }
    voicelanes::HWY_NAMESPACE::markMade<DerivedGroup::design>(d, L, in, i, live);
}

// The five peaking filters in cascade and the output level. Voices whose pitch and vowel hold
// still keep their filter design; the others are designed afresh.
template <class D>
void filterAndLevel(D, VoiceLanes& L, const LaneInputs& in, size_t count, size_t padded)
{
    using DF = hn::Rebind<float, D>;
    using V = hn::Vec<D>;
    using VF = hn::Vec<DF>;
    const D d;
    const DF df;
    for (size_t i = 0; i < padded; i += hn::Lanes(d))
    {
        // Voices whose f0 and vowel hold still, at the same settings, keep their design; the
        // padding lanes are not asked, as their formants are not kept current.
        const size_t live = count - i;
        if (!voicelanes::HWY_NAMESPACE::allHold<DerivedGroup::design>(d, L, in, i, live))
            design(d, L, in, i, live);

        V signal = hn::LoadU(d, L.source + i);
        for (int k = 0; k < VoiceLanes::numFormants; ++k)
        {
            const V b0 = hn::LoadU(d, L.b0[k] + i);
            const V b1 = hn::LoadU(d, L.b1[k] + i);
            const V b2 = hn::LoadU(d, L.b2[k] + i);
            const V a0 = hn::LoadU(d, L.a0[k] + i);
            const V a2 = hn::LoadU(d, L.a2[k] + i);
            const V x = hn::Add(hn::Add(signal, hn::Set(d, flushBias)), hn::Set(d, -flushBias));
            const V x1 = hn::LoadU(d, L.x1[k] + i);
            const V x2 = hn::LoadU(d, L.x2[k] + i);
            const V y1 = hn::LoadU(d, L.y1[k] + i);
            const V y2 = hn::LoadU(d, L.y2[k] + i);
            const V y = hn::Div(
                hn::Sub(hn::Sub(hn::Add(hn::Add(hn::Mul(b1, x1), hn::Mul(b0, x)), hn::Mul(b2, x2)),
                                hn::Mul(b1, y1)),
                        hn::Mul(a2, y2)),
                a0);
            hn::StoreU(x1, d, L.x2[k] + i);
            hn::StoreU(x, d, L.x1[k] + i);
            hn::StoreU(y1, d, L.y2[k] + i);
            hn::StoreU(y, d, L.y1[k] + i);
            signal = y;
        }

        const VF intensity = hn::LoadU(df, L.intensity + i);
        const V louder =
            hn::PromoteTo(d, hn::Add(hn::Mul(intensity, intensity), hn::Set(df, 1.0f)));
        const V envelope = hn::PromoteTo(d, hn::LoadU(df, L.envelope + i));
        const V level =
            hn::Mul(hn::Mul(hn::Mul(louder, hn::Mul(signal, envelope)), hn::Set(d, outputScale)),
                    hn::Set(d, in.shapingGain));
        hn::StoreU(narrow(df, level), df, L.output + i);
    }
}

// exp of the noise-pole argument of lanes 0..count-1, unless none has changed since it was taken.
template <class D> void noisePoles(D d, VoiceLanes& L, const LaneInputs& in, size_t count)
{
    bool hold = true;
    for (size_t i = 0; i < count && hold; i += hn::Lanes(d))
        hold = voicelanes::HWY_NAMESPACE::allHold<DerivedGroup::noisePole>(d, L, in, i, count - i);
    if (hold)
        return;
    lanemath::exp(L.noisePoleArgument, L.noisePole, count);
    for (size_t i = 0; i < count; i += hn::Lanes(d))
        voicelanes::HWY_NAMESPACE::markMade<DerivedGroup::noisePole>(d, L, in, i, count - i);
}

template <class D>
void renderStages(D d, VoiceLanes& L, FormantCaches& caches, const LaneInputs& in, int count)
{
    const size_t n = static_cast<size_t>(count);
    const size_t padded = (n + hn::Lanes(d) - 1) / hn::Lanes(d) * hn::Lanes(d);

    readOscillators(d, L, padded);
    stepPitchAndPhase(d, L, in, padded);
    // The maths takes the padding lanes too when it runs vectors, which cost less than a tail;
    // the voices alone when it calls the C library per element.
    const size_t mathCount = n < lanemath::fewestForVectors ? n : padded;
    lanemath::powf(L.pulseBase, L.pulseExponent, L.pulseShape, mathCount);
    pulseAngles(d, L, padded);
    lanemath::cosf(L.pulseAngle, L.pulseCosine, mathCount);
    noisePoles(d, L, in, mathCount);
    mixSource(d, L, in, padded);
    caches.refresh(L, count, in);
    filterAndLevel(d, L, in, n, padded);
}

void RenderLaneStages(VoiceLanes& L, FormantCaches& caches, const LaneInputs& in, int count)
{
    if (count <= 2)
        renderStages(hn::CappedTag<double, 2>(), L, caches, in, count);
    else if (count <= 4)
        renderStages(hn::CappedTag<double, 4>(), L, caches, in, count);
    else
        renderStages(hn::ScalableTag<double>(), L, caches, in, count);
}

} // namespace HWY_NAMESPACE
} // namespace lanestages
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lanestages
{
SIMD_EXPORT(RenderLaneStages);
}

void renderLaneStages(VoiceLanes& lanes, FormantCaches& caches, const LaneInputs& in, int count)
{
    using namespace lanestages;
    SIMD_DISPATCH(RenderLaneStages)(lanes, caches, in, count);
}
#endif
