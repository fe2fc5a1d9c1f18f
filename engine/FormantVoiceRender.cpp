#include "FormantVoice.h"
#include "SharedTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

// One sample of one voice. The body is shared by two paths that must give identical bits:
// the plain path recomputes everything every sample; the memoised path reuses every derived
// value (sines, gains, coefficients, exponentials) while the exact inputs it came from are
// unchanged, so both run the very same arithmetic on the very same inputs.

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;

const VowelFormants* const vowelOrder[4] = {&vowelB, &vowelA, &vowelC, &vowelB};

// Vowel position 0..3 runs B, A, C, B.
void interpolateVowel(float x, double* frequencies, double* gains)
{
    int segment;
    float t;
    if (x > 2.0f)
    {
        segment = 2;
        t = x - 2.0f;
    }
    else if (x > 1.0f)
    {
        segment = 1;
        t = x - 1.0f;
    }
    else
    {
        segment = 0;
        t = x;
    }
    const VowelFormants& from = *vowelOrder[segment];
    const VowelFormants& to = *vowelOrder[segment + 1];
    const auto td = static_cast<double>(t);
    for (int k = 0; k < FormantVoice::numFormants; ++k)
    {
        frequencies[k] = (to.frequency(k) - from.frequency(k)) * td + from.frequency(k);
        gains[k] = (to.gain(k) - from.gain(k)) * td + from.gain(k);
    }
}

double readSine(TableOscillator& osc, double rate)
{
    osc.phase += osc.increment * rate;
    const auto index = static_cast<int64_t>(osc.phase) & osc.mask;
    return static_cast<double>(WaveTables::sine[index]);
}

// One combined evaluation where the C library has it (glibc's agrees with sin and cos).
void sineAndCosine(double w, double* sinW, double* cosW)
{
#if defined(__GLIBC__)
    ::sincos(w, sinW, cosW);
#else
    *sinW = std::sin(w);
    *cosW = std::cos(w);
#endif
}

double formantCentre(double frequency) { return std::fmin(15000.0, std::fmax(20.0, frequency)); }

double formantAmplitude(double gainDb, double depth)
{
    return std::sqrt(std::pow(10.0, gainDb * depth / 20.0));
}

double runFilter(FormantFilter& f, double in)
{
    // Inputs too small to survive the two additions become 0.
    const double x = (in + 1e-15) + (-1e-15);
    const double y = (f.b1 * f.x1 + f.b0 * x + f.b2 * f.x2 - f.a1 * f.y1 - f.a2 * f.y2) / f.a0;
    f.x = x;
    f.y = y;
    f.x2 = f.x1;
    f.x1 = x;
    f.y2 = f.y1;
    f.y1 = y;
    return y;
}

bool sameBits(float a, float b)
{
    uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

bool sameBits(double a, double b)
{
    uint64_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}
} // namespace

bool FormantVoice::useReferenceRender = false;

bool FormantVoice::render(int numOutputs, float* frame)
{
    if (useReferenceRender)
        return renderSample<false>(numOutputs, frame);
    return renderSample<true>(numOutputs, frame);
}

template <bool memoised> bool FormantVoice::renderSample(int numOutputs, float* frame)
{
    beginSample<memoised>();
    shapeSource<memoised>();
    for (int k = 0; k < numFormants; ++k)
        filterStage(k);
    return finishSample<memoised>(numOutputs, frame);
}

template <bool memoised> ParameterValue FormantVoice::channelValue(int index)
{
    if constexpr (memoised)
        return owner->parameterBank->records[static_cast<size_t>(index)].value;
    else
        return owner->getParameterValue(index);
}

template <bool memoised> float FormantVoice::channelNormalised(int index, Memo<float, float>& memo)
{
    if constexpr (memoised)
    {
        const ParameterRecord& r = owner->parameterBank->records[static_cast<size_t>(index)];
        if (!memo.valid || !sameBits(memo.key, r.value.f))
            memo.set(r.value.f, normaliseValue(r, r.value));
        return memo.result;
    }
    else
    {
        (void)memo;
        return owner->getParameterNormalised(index, true);
    }
}

// Everything up to the pulse: envelope, pitch, the sample's random draw, the noise and the
// formant filter design.
template <bool memoised> void FormantVoice::beginSample()
{
    SynthBase::Channel& channel = *owner;

    currentFrequency = parameterBank->records[0].value.f;
    intensity = parameterBank->records[1].value.f;
    intensitySquared = intensity * intensity;

    EnvelopeStage stageBefore;
    envelopeOutput = stepEnvelope(stageBefore);

    const float p4 = channelValue<memoised>(EngineParameter::pitchBend).f;
    if (!memoised || !bendMemo.valid || !sameBits(bendMemo.key, p4))
        bendMemo.set(p4, std::exp2(p4 * 12.0f / 12.0f));
    bendFactor = bendMemo.result;

    const double d = readSine(driftOscillator, driftRate);

    float x = static_cast<float>(static_cast<double>(intensity * 3.0f) + 0.1 * d);
    x = std::min(3.0f, std::max(0.0f, x));
    if (!memoised || !filterMemo.valid || !sameBits(filterMemo.vowel, x))
        interpolateVowel(x, formantFrequencies, formantGains);

    const double v = readSine(vibratoOscillator, vibratoRate);

    double f0 = static_cast<double>(bendFactor * currentFrequency) +
                static_cast<double>(currentFrequency) * v * 0.012000000104308128;

    if (stageBefore == EnvelopeStage::release &&
        channelValue<memoised>(EngineParameter::releasePitchFall).i == 1)
    {
        const float fall =
            1.0f - static_cast<float>(envelopeCounter) / static_cast<float>(releaseLength);
        f0 = f0 * static_cast<double>(fall);
    }
    else if (stageBefore == EnvelopeStage::attack &&
             channelValue<memoised>(EngineParameter::attackPitchRise).i == 1)
    {
        const float rise =
            std::sqrt(static_cast<float>(envelopeCounter) / static_cast<float>(attackLength));
        f0 = f0 * static_cast<double>(rise);
    }

    sampleExponent =
        static_cast<double>(intensitySquared * 7.0f + 2.0f) + d * 0.20000000298023224;

    const double jitter =
        (1.0 - static_cast<double>(intensitySquared) * 0.5) *
        static_cast<double>(channelValue<memoised>(EngineParameter::jitter).f);
    const double u = static_cast<double>(std::rand() % 10000) / 10000.0;
    glottalPhase = glottalPhase + ((u * jitter - jitter * 0.5) * f0 * 2.0 + f0) * invSampleRate;

    sampleVoicing = channelValue<memoised>(EngineParameter::voicing).f;
    const float n = NoiseTable::noise[noiseIndex];
    noiseIndex = static_cast<uint16_t>(noiseIndex + 1);
    if (!memoised || !noiseMemo.valid || !sameBits(noiseMemo.key.f0, f0) ||
        !sameBits(noiseMemo.key.sampleRate, channel.sampleRate))
        noiseMemo.set({f0, channel.sampleRate},
                      std::exp(4.0 * f0 / channel.sampleRate * -6.283185307179586));
    const double a = noiseMemo.result;
    noiseState = a * noiseState + static_cast<double>(n) * (1.0 - a);

    designFilters<memoised>(x, f0);
}

// Centres and gains follow the vowel position alone, so they change far less often than f0.
template <bool memoised> void FormantVoice::designFilters(float x, double f0)
{
    const auto sharp =
        static_cast<double>(channelValue<memoised>(EngineParameter::formantSharpness).f);
    const auto depth = static_cast<double>(channelValue<memoised>(EngineParameter::formantDepth).f);
    const double rate = getFormantSampleRate();

    const bool vowelChanged = !memoised || !filterMemo.valid || !sameBits(filterMemo.vowel, x);
    const bool centresChanged = vowelChanged || !sameBits(filterMemo.rate, rate);
    const bool gainsChanged = vowelChanged || !sameBits(filterMemo.depth, depth);
    const bool coefficientsChanged = centresChanged || gainsChanged ||
                                     !sameBits(filterMemo.f0, f0) ||
                                     !sameBits(filterMemo.sharp, sharp);
    for (int k = 0; k < numFormants; ++k)
    {
        const double frequency = formantFrequencies[k];
        if (centresChanged)
            sineAndCosine(formantCentre(frequency) * twoPi / rate, &filterMemo.sinW[k],
                          &filterMemo.cosW[k]);
        if (gainsChanged)
            filterMemo.amplitude[k] = formantAmplitude(formantGains[k], depth);
    }
    if (coefficientsChanged)
    {
        // The peaking-equaliser coefficients, stage by stage in plain arrays so that the
        // divisions of several stages can share one vector instruction.
        double alpha[numFormants], alphaOverA[numFormants];
        for (int k = 0; k < numFormants; ++k)
        {
            const double q = ((formantFrequencies[k] - f0) * 0.5 + f0) / 2000.0 * 10.0 + sharp;
            alpha[k] = filterMemo.sinW[k] / (q + q);
        }
        for (int k = 0; k < numFormants; ++k)
            alphaOverA[k] = alpha[k] / filterMemo.amplitude[k];
        for (int k = 0; k < numFormants; ++k)
        {
            FormantFilter& f = formantFilters[k];
            const double a = filterMemo.amplitude[k];
            f.b0 = a * alpha[k] + 1.0;
            f.b1 = filterMemo.cosW[k] * -2.0;
            f.b2 = 1.0 - a * alpha[k];
            f.a0 = alphaOverA[k] + 1.0;
            f.a1 = f.b1;
            f.a2 = 1.0 - alphaOverA[k];
        }
    }
    filterMemo.vowel = x;
    filterMemo.rate = rate;
    filterMemo.depth = depth;
    filterMemo.f0 = f0;
    filterMemo.sharp = sharp;
    filterMemo.valid = memoised;
}

// The glottal pulse, mixed with the enveloped noise: the input of the formant cascade.
template <bool memoised> void FormantVoice::shapeSource()
{
    const float phase = static_cast<float>(glottalPhase);
    // Subtracting the truncated part is exact and equals fmodf's result up to the sign of a
    // zero, which 1 - p cannot tell apart; fmodf is kept for the plain path.
    const float p = memoised ? phase - std::trunc(phase) : std::fmod(phase, 1.0f);
    const float shape = std::pow(1.0f - p, static_cast<float>(sampleExponent));
    const auto angle = static_cast<float>(static_cast<double>(shape) * pi * 2.0);
    const auto pulse = static_cast<double>(std::cos(angle));

    const float b = sampleVoicing;
    const double amp =
        (1.0 - static_cast<double>(intensity) * 0.5) * static_cast<double>(envelopeOutput);
    const float noisePart =
        (1.0f - b) * static_cast<float>(static_cast<double>(static_cast<float>(noiseState)) * amp);
    sampleSignal = static_cast<double>(noisePart) - static_cast<double>(b) * pulse;
}

void FormantVoice::filterStage(int k) { sampleSignal = runFilter(formantFilters[k], sampleSignal); }

// Output shaping, placement, the voice's own ramps and the finished test.
template <bool memoised> bool FormantVoice::finishSample(int numOutputs, float* frame)
{
    const float a13 = channelNormalised<memoised>(EngineParameter::formantDepth, depthMemo);
    const float a12 = channelNormalised<memoised>(EngineParameter::formantSharpness, sharpnessMemo);
    if (!memoised || !outputMemo.valid || !sameBits(outputMemo.key.sharpness, a12) ||
        !sameBits(outputMemo.key.depth, a13))
    {
        const double shapingPower = std::pow(1.0 - static_cast<double>(a12), 3.0);
        const double gQ = (1.0 - shapingPower) * 10.0 + 1.0;
        const double gA =
            (1.0 - (1.0 - static_cast<double>(a12)) * static_cast<double>(a13)) + 0.2;
        outputMemo.set({a12, a13}, gA * gQ);
    }

    if (numOutputs > 0)
    {
        const auto s = static_cast<float>(static_cast<double>(intensitySquared + 1.0f) *
                                          (sampleSignal * static_cast<double>(envelopeOutput)) *
                                          0.003000000026077032 * outputMemo.result);
        frame[0] = firstOutputGain * s;
        for (int i = 1; i < numOutputs; ++i)
            frame[i] = otherOutputsGain * s;
    }

    parameterBank->advanceRamps();

    const bool finished = envelopeStage == EnvelopeStage::idle || envelopeOutput <= 0.0f;
    if (finished)
        keyDown = false;
    return finished;
}

void FormantVoice::beginBatchedSample() { beginSample<true>(); }

void FormantVoice::shapeBatchedSource() { shapeSource<true>(); }

bool FormantVoice::finishBatchedSample(int numOutputs, float* frame)
{
    return finishSample<true>(numOutputs, frame);
}
