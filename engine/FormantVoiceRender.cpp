/*
 * Renders one sample of one voice: a glottal pulse and pitch-tracking low-passed noise, mixed by
 * voicing and sent through a series of peaking filters. The filters are designed afresh each
 * sample from vowel-dependent formants and the current pitch. readSine, designFilter and runFilter
 * supply the oscillator, design and filter steps; render calls them in a fixed order. The casts
 * between float and double fix where each value is rounded, and the lane renderer must repeat them
 * to match.
 */
#include "FormantVoice.h"
#include "SharedTables.h"
#include "VoiceFormulas.h"

#include <algorithm>
#include <cmath>

// One sample of one voice, computed afresh from its inputs: the reference that the channel's
// lane renderer must match bit for bit.

using namespace voiceformulas;

namespace
{
double readSine(TableOscillator& osc, double rate)
{
    // The phase advances by increment * rate before the read, so even the first read is one step
    // in; the table value is taken without interpolation.
    osc.phase += osc.increment * rate;
    return static_cast<double>(WaveTables::sine[sineTableIndex(osc.phase)]);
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

void designFilter(FormantFilter& f, double frequency, double gainDb, double f0, double sharp,
                  double depth, double rate)
{
    // Amplitude is sqrt(10^exponent): an exponent of 0.3 gives 10^0.3 ≈ 1.995 and a root of about
    // 1.413.
    const double amplitude = std::sqrt(std::pow(10.0, amplitudeExponent(gainDb, depth)));
    double sinW, cosW;
    sineAndCosine(centreAngle(frequency, rate), &sinW, &cosW);
    f.setCoefficients(peakingCoefficients(frequency, f0, sharp, sinW, cosW, amplitude));
}

double runFilter(FormantFilter& f, double in)
{
    // Inputs too small to survive the two additions become 0.
    const double x = (in + 1e-15) + (-1e-15);
    // Direct form I: this input, the two previous inputs and the two previous outputs, divided by
    // a0; the histories then shift by one.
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
    // stageBefore is the stage this sample began in, so the pitch fall or rise below still applies
    // on the sample that ends its stage.
    envelopeOutput = stepEnvelope(stageBefore);

    bendFactor = bendFactorFor(channel.getParameterValue(EngineParameter::pitchBend).f);

    const double d = readSine(driftOscillator, driftRate);

    // Vowel position is three times intensity plus a tenth of the drift, clamped to 0..3;
    // intensity 0.5 with no drift gives 1.5.
    float x = static_cast<float>(static_cast<double>(intensity * 3.0f) + 0.1 * d);
    x = std::min(3.0f, std::max(0.0f, x));
    interpolateVowel(x, formantFrequencies, formantGains);

    const double v = readSine(vibratoOscillator, vibratoRate);

    double f0 = static_cast<double>(bendFactor * currentFrequency) +
                static_cast<double>(currentFrequency) * v * vibratoDepth;

    if (stageBefore == EnvelopeStage::release &&
        channel.getParameterValue(EngineParameter::releasePitchFall).i == 1)
    {
        // envelopeCounter has already stepped, so 250 of 1000 release samples gives a fall of
        // 0.75; on the release's last sample the counter is reset to 0 and the factor is 1.
        const float fall =
            1.0f - static_cast<float>(envelopeCounter) / static_cast<float>(releaseLength);
        f0 = f0 * static_cast<double>(fall);
    }
    else if (stageBefore == EnvelopeStage::attack &&
             channel.getParameterValue(EngineParameter::attackPitchRise).i == 1)
    {
        // Rise is the root of the attack's progress: 100 of 400 samples gives sqrt(0.25) = 0.5.
        const float rise =
            std::sqrt(static_cast<float>(envelopeCounter) / static_cast<float>(attackLength));
        f0 = f0 * static_cast<double>(rise);
    }

    const double exponent =
        static_cast<double>(intensitySquared * 7.0f + 2.0f) + d * driftOnExponent;

    const double jitter = (1.0 - static_cast<double>(intensitySquared) * 0.5) *
                          static_cast<double>(channel.getParameterValue(EngineParameter::jitter).f);
    const double u = static_cast<double>(random->next() % 10000) / 10000.0;
    // Per sample the phase moves by f0 * (1 + 2 * jitter * (u - 0.5)) * invSampleRate, so the
    // pitch wavers by up to ±jitter; jitter 0.1 and u = 0.75 give 1.05 * f0.
    glottalPhase = glottalPhase + ((u * jitter - jitter * 0.5) * f0 * 2.0 + f0) * invSampleRate;

    const float p = std::fmod(static_cast<float>(glottalPhase), 1.0f);
    // The pulse is cos(2π(1 - p)^exponent); a larger exponent, from higher intensity, drops the
    // shape toward 0 sooner and keeps the cosine near 1 for more of the cycle.
    const float shape = std::pow(1.0f - p, static_cast<float>(exponent));
    const auto angle = static_cast<float>(static_cast<double>(shape) * pi * 2.0);
    const auto pulse = static_cast<double>(std::cos(angle));

    const float b = channel.getParameterValue(EngineParameter::voicing).f;
    const float n = NoiseTable::noise[noiseIndex];
    noiseIndex = static_cast<uint16_t>(noiseIndex + 1);
    // A one-pole low-pass with coefficient exp(-2π * 4 * f0 / sampleRate), so the noise follows
    // the pitch: f0 = 110 at 44100 gives a ≈ 0.939.
    const double a = std::exp(4.0 * f0 / channel.sampleRate * -6.283185307179586);
    noiseState = a * noiseState + static_cast<double>(n) * (1.0 - a);

    const double amp =
        (1.0 - static_cast<double>(intensity) * 0.5) * static_cast<double>(envelopeOutput);
    const float noisePart =
        (1.0f - b) * static_cast<float>(static_cast<double>(static_cast<float>(noiseState)) * amp);
    // Voicing b mixes the parts: b = 1 gives only the negated pulse, b = 0 only the noise, which
    // alone carries amp at this point.
    double signal = static_cast<double>(noisePart) - static_cast<double>(b) * pulse;

    const auto sharp =
        static_cast<double>(channel.getParameterValue(EngineParameter::formantSharpness).f);
    const auto depth =
        static_cast<double>(channel.getParameterValue(EngineParameter::formantDepth).f);
    const double rate = getFormantSampleRate();
    // The filters run in series, each designed for this sample's f0 and formants before it
    // filters.
    for (int k = 0; k < numFormants; ++k)
    {
        designFilter(formantFilters[k], formantFrequencies[k], formantGains[k], f0, sharp, depth,
                     rate);
        signal = runFilter(formantFilters[k], signal);
    }

    const double shapingGain =
        outputShapingGain(channel.getParameterNormalised(EngineParameter::formantSharpness, true),
                          channel.getParameterNormalised(EngineParameter::formantDepth, true));

    if (numOutputs > 0)
    {
        const auto s = static_cast<float>(static_cast<double>(intensitySquared + 1.0f) *
                                          (signal * static_cast<double>(envelopeOutput)) *
                                          outputScale * shapingGain);
        // Every output is written, not added to: the first with firstOutputGain, the rest with
        // otherOutputsGain.
        frame[0] = firstOutputGain * s;
        for (int i = 1; i < numOutputs; ++i)
            frame[i] = otherOutputsGain * s;
    }

    parameterBank->advanceRamps();

    // A voice counts as finished once idle or silent, and from then on its key is no longer down.
    const bool finished = envelopeStage == EnvelopeStage::idle || envelopeOutput <= 0.0f;
    if (finished)
        keyDown = false;
    return finished;
}
