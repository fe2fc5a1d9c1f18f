/*
 * Renders one sample of one voice. Smoothed frequency and intensity, the envelope step, drift and
 * vibrato sines and pitch bend set the vowel position and the fundamental f0, and the pitch can
 * rise during attack or fall during release. A jittered glottal phase shapes a pulse, which is
 * mixed by voicing with low-passed table noise. The signal then runs through numFormants peaking
 * stages in series and is scaled and panned onto the outputs. Ramps advance only after the sample
 * is computed, and the voice reports finished once its envelope is idle or no longer positive.
 */
#include "formant/FormantVoice.h"
#include "formant/SharedTables.h"
#include "formant/VoiceFormulas.h"

#include <algorithm>
#include <cmath>

// One sample of one voice, computed afresh from its inputs: the reference that the channel's
// lane renderer must match bit for bit.

using namespace voiceformulas;

namespace
{
// The phase advances before the lookup, so the first sample reads one step past the start.
double readSine(double& phase, double step)
{
    phase += step;
    return static_cast<double>(WaveTables::sine[sineTableIndex(phase)]);
}

double runStage(const PeakingCoefficients& c, VoiceRenderState& s, int k, double in)
{
    const double x = (in + flushBias) + (-flushBias);
    // a1 equals b1.
    const double y =
        (c.b1 * s.x1[k] + c.b0 * x + c.b2 * s.x2[k] - c.b1 * s.y1[k] - c.a2 * s.y2[k]) / c.a0;
    // The history shifts only after y is computed, because the formula needs the previous samples.
    s.x2[k] = s.x1[k];
    s.x1[k] = x;
    s.y2[k] = s.y1[k];
    s.y1[k] = y;
    return y;
}
} // namespace

bool FormantVoice::render(int numOutputs, float* frame)
{
    SynthBase::Channel& channel = *owner;

    currentFrequency = parameterBank->records[0].value.f;
    intensity = parameterBank->records[1].value.f;
    const float intensitySquared = intensity * intensity;

    EnvelopeStage stageBefore;
    // stageBefore keeps the stage this step began in, so the pitch shaping below still applies on
    // the sample where attack or release ends.
    envelopeOutput = stepEnvelope(stageBefore);

    const float bendFactor = bendFactorFor(channel.getParameterValue(EngineParameter::pitchBend).f);

    const double d = readSine(state.driftPhase, state.driftStep);

    float x =
        static_cast<float>(static_cast<double>(intensity * vowelPerIntensity) + driftOnVowel * d);
    // The vowel position is clamped to 0..lastVowelPosition before interpolation.
    x = std::min(lastVowelPosition, std::max(0.0f, x));
    interpolateVowel(x, formantFrequencies, formantGains);

    const double v = readSine(state.vibratoPhase, state.vibratoStep);

    double f0 = static_cast<double>(bendFactor * currentFrequency) +
                static_cast<double>(currentFrequency) * v * vibratoDepth;

    if (stageBefore == EnvelopeStage::release &&
        channel.getParameterValue(EngineParameter::releasePitchFall).i == 1)
    {
        // e.g. halfway through the release, fall is 0.5 and halves f0.
        const float fall =
            1.0f - static_cast<float>(envelopeCounter) / static_cast<float>(releaseLength);
        f0 = f0 * static_cast<double>(fall);
    }
    else if (stageBefore == EnvelopeStage::attack &&
             channel.getParameterValue(EngineParameter::attackPitchRise).i == 1)
    {
        // The square root makes the rise steep at first, e.g. a quarter of the way through the
        // attack gives 0.5.
        const float rise =
            std::sqrt(static_cast<float>(envelopeCounter) / static_cast<float>(attackLength));
        f0 = f0 * static_cast<double>(rise);
    }

    const double exponent =
        static_cast<double>(intensitySquared * exponentPerIntensitySquared + exponentBase) +
        d * driftOnExponent;

    // Jitter shrinks as intensity grows, reaching half the parameter at intensity 1.
    const double jitter = (1.0 - static_cast<double>(intensitySquared) * 0.5) *
                          static_cast<double>(channel.getParameterValue(EngineParameter::jitter).f);
    const double u = static_cast<double>(random->next() % 10000) / 10000.0;
    // The step is f0 × (1 + 2 × jitter × (u − 0.5)), e.g. jitter 0.1 varies the frequency within
    // 0.9..1.1 of f0. There is one random draw per sample, so the order in which voices render
    // changes the draws each one gets.
    state.glottalPhase =
        state.glottalPhase + ((u * jitter - jitter * 0.5) * f0 * 2.0 + f0) * state.invSampleRate;

    const float p = std::fmod(static_cast<float>(state.glottalPhase), 1.0f);
    // The pulse is cos(2π(1 − p)^exponent) over each glottal cycle.
    const float shape = std::pow(1.0f - p, static_cast<float>(exponent));
    const auto angle = static_cast<float>(static_cast<double>(shape) * pi * 2.0);
    const auto pulse = static_cast<double>(std::cos(angle));

    const float b = channel.getParameterValue(EngineParameter::voicing).f;
    const float n = (*noise)[noiseIndex];
    // The 16-bit index wraps at 65536.
    noiseIndex = static_cast<uint16_t>(noiseIndex + 1);
    const double a = std::exp(noisePoleArgument(f0, channel.sampleRate));
    // One-pole low-pass filter on the noise; a larger a smooths it more.
    state.noiseState = a * state.noiseState + static_cast<double>(n) * (1.0 - a);

    const double amp =
        (1.0 - static_cast<double>(intensity) * 0.5) * static_cast<double>(envelopeOutput);
    const float noisePart =
        (1.0f - b) *
        static_cast<float>(static_cast<double>(static_cast<float>(state.noiseState)) * amp);
    // Voicing b mixes the two sources: at 1 only the pulse remains, at 0 only the noise.
    double signal = static_cast<double>(noisePart) - static_cast<double>(b) * pulse;

    const auto sharp =
        static_cast<double>(channel.getParameterValue(EngineParameter::formantSharpness).f);
    const auto depth =
        static_cast<double>(channel.getParameterValue(EngineParameter::formantDepth).f);
    const double rate = static_cast<const FormantChannel&>(channel).getFormantSampleRate();
    // The stages run in series, each filtering the previous stage's output with its own history
    // slot k.
    for (int k = 0; k < numFormants; ++k)
    {
        const PeakingCoefficients c =
            designStage(formantFrequencies[k], formantGains[k], f0, sharp, depth, rate);
        signal = runStage(c, state, k, signal);
    }

    const double shapingGain =
        outputShapingGain(channel.getParameterNormalised(EngineParameter::formantSharpness, true),
                          channel.getParameterNormalised(EngineParameter::formantDepth, true));

    // With no outputs nothing is written, but the ramps still advance.
    if (numOutputs > 0)
    {
        const auto s = static_cast<float>(static_cast<double>(intensitySquared + 1.0f) *
                                          (signal * static_cast<double>(envelopeOutput)) *
                                          outputScale * shapingGain);
        frame[0] = firstOutputGain * s;
        for (int i = 1; i < numOutputs; ++i)
            frame[i] = otherOutputsGain * s;
    }

    parameterBank->advanceRamps();

    // Reaching idle, including a sustain at level 0, ends the voice, and so does any envelope
    // output at or below zero.
    const bool finished = envelopeStage == EnvelopeStage::idle || envelopeOutput <= 0.0f;
    if (finished)
        keyDown = false;
    return finished;
}
