#include "FormantVoice.h"
#include "SharedTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;

// Vowel position 0..3 runs B, A, C, B.
void interpolateVowel(float x, double* frequencies, double* gains)
{
    const VowelFormants* from;
    const VowelFormants* to;
    float t;
    if (x > 2.0f)
    {
        t = x - 2.0f;
        from = &vowelC;
        to = &vowelB;
    }
    else if (x > 1.0f)
    {
        t = x - 1.0f;
        from = &vowelA;
        to = &vowelC;
    }
    else
    {
        t = x;
        from = &vowelB;
        to = &vowelA;
    }
    const auto td = static_cast<double>(t);
    for (int k = 0; k < FormantVoice::numFormants; ++k)
    {
        frequencies[k] = (to->frequency(k) - from->frequency(k)) * td + from->frequency(k);
        gains[k] = (to->gain(k) - from->gain(k)) * td + from->gain(k);
    }
}

double readSine(TableOscillator& osc, double rate)
{
    osc.phase += osc.increment * rate;
    const auto index = static_cast<int64_t>(osc.phase) & osc.mask;
    return static_cast<double>(WaveTables::sine[index]);
}

double runFilter(FormantFilter& f, double in, double centre, double f0, double gainDb,
                 double sharp, double depth, double rate)
{
    const double fc = std::fmin(15000.0, std::fmax(20.0, centre));
    const double q = ((centre - f0) * 0.5 + f0) / 2000.0 * 10.0 + sharp;
    const double a = std::sqrt(std::pow(10.0, gainDb * depth / 20.0));
    const double w = fc * twoPi / rate;
    double sinW, cosW;
    ::sincos(w, &sinW, &cosW);
    const double alpha = sinW / (q + q);

    f.b0 = a * alpha + 1.0;
    f.b1 = cosW * -2.0;
    f.b2 = 1.0 - a * alpha;
    f.a0 = alpha / a + 1.0;
    f.a1 = f.b1;
    f.a2 = 1.0 - alpha / a;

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
} // namespace

bool FormantVoice::render(int numOutputs, float* frame)
{
    SynthBase::Channel& channel = *owner;

    currentFrequency = parameterBank->records[0].value.f;
    intensity = parameterBank->records[1].value.f;
    intensitySquared = intensity * intensity;

    EnvelopeStage stageBefore;
    envelopeOutput = stepEnvelope(stageBefore);

    const float p4 = channel.getParameterValue(EngineParameter::pitchBend).f;
    bendFactor = std::exp2(p4 * 12.0f / 12.0f);

    const double d = readSine(driftOscillator, driftRate);

    float x = static_cast<float>(static_cast<double>(intensity * 3.0f) + 0.1 * d);
    x = std::min(3.0f, std::max(0.0f, x));
    interpolateVowel(x, formantFrequencies, formantGains);

    const double v = readSine(vibratoOscillator, vibratoRate);

    double f0 = static_cast<double>(bendFactor * currentFrequency) +
                static_cast<double>(currentFrequency) * v * 0.012000000104308128;

    if (stageBefore == EnvelopeStage::release &&
        channel.getParameterValue(EngineParameter::releasePitchFall).i == 1)
    {
        const float fall =
            1.0f - static_cast<float>(envelopeCounter) / static_cast<float>(releaseLength);
        f0 = f0 * static_cast<double>(fall);
    }
    else if (stageBefore == EnvelopeStage::attack &&
             channel.getParameterValue(EngineParameter::attackPitchRise).i == 1)
    {
        const float rise =
            std::sqrt(static_cast<float>(envelopeCounter) / static_cast<float>(attackLength));
        f0 = f0 * static_cast<double>(rise);
    }

    const double e =
        static_cast<double>(intensitySquared * 7.0f + 2.0f) + d * 0.20000000298023224;

    const double jitter =
        (1.0 - static_cast<double>(intensitySquared) * 0.5) *
        static_cast<double>(channel.getParameterValue(EngineParameter::jitter).f);
    const double u = static_cast<double>(std::rand() % 10000) / 10000.0;
    glottalPhase = glottalPhase + ((u * jitter - jitter * 0.5) * f0 * 2.0 + f0) * invSampleRate;

    const float p = std::fmod(static_cast<float>(glottalPhase), 1.0f);
    const float shape = std::pow(1.0f - p, static_cast<float>(e));
    const auto angle = static_cast<float>(static_cast<double>(shape) * pi * 2.0);
    const auto pulse = static_cast<double>(std::cos(angle));

    const float b = channel.getParameterValue(EngineParameter::voicing).f;
    const float n = NoiseTable::noise[noiseIndex];
    noiseIndex = static_cast<uint16_t>(noiseIndex + 1);
    const double a = std::exp(4.0 * f0 / channel.sampleRate * -6.283185307179586);
    noiseState = a * noiseState + static_cast<double>(n) * (1.0 - a);

    const double amp = (1.0 - static_cast<double>(intensity) * 0.5) *
                       static_cast<double>(envelopeOutput);
    const float noisePart =
        (1.0f - b) *
        static_cast<float>(static_cast<double>(static_cast<float>(noiseState)) * amp);
    double y = static_cast<double>(noisePart) - static_cast<double>(b) * pulse;

    const auto sharp =
        static_cast<double>(channel.getParameterValue(EngineParameter::formantSharpness).f);
    const auto depth =
        static_cast<double>(channel.getParameterValue(EngineParameter::formantDepth).f);
    const double rate = getFormantSampleRate();
    for (int k = 0; k < numFormants; ++k)
        y = runFilter(formantFilters[k], y, formantFrequencies[k], f0, formantGains[k], sharp,
                      depth, rate);

    const auto a13 =
        static_cast<double>(channel.getParameterNormalised(EngineParameter::formantDepth, true));
    const auto a12 = static_cast<double>(
        channel.getParameterNormalised(EngineParameter::formantSharpness, true));
    const double shapingPower = std::pow(1.0 - a12, 3.0);

    if (numOutputs > 0)
    {
        const double gQ = (1.0 - shapingPower) * 10.0 + 1.0;
        const double gA = (1.0 - (1.0 - a12) * a13) + 0.2;
        const auto s = static_cast<float>(
            static_cast<double>(intensitySquared + 1.0f) * (y * static_cast<double>(envelopeOutput)) *
            0.003000000026077032 * (gA * gQ));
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
