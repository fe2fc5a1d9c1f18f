/*
 * Per-voice state: a two-record parameter bank for frequency and intensity, envelope lengths and
 * steps taken from the channel's settings when the voice starts, and vibrato and drift rates drawn
 * from the channel's random source. Any outside change to the carried render state goes through
 * changeState, or bumps version directly as start() does, so a batch renderer's lane copy is
 * reloaded. Rates derive from the channel's sample rate through setRatesFrom and
 * setOscillatorSteps.
 */
#include "formant/FormantVoice.h"
#include "formant/VoiceBatchRenderer.h"

#include <cmath>

namespace
{
constexpr int frequencyParameter = 0;
constexpr int intensityParameter = 1;
// No envelope segment shorter than 0.1 ms.
constexpr float minimumSegmentSeconds = 0.0001f;

float atLeastMinimum(float seconds)
{
    return seconds < minimumSegmentSeconds ? minimumSegmentSeconds : seconds;
}

// The length grows with the square root of the time, e.g. 0.01 s at 48000 Hz gives 0.1 × 48000 =
// 4800 samples, and the 0.1 ms floor gives 480.
int segmentLength(float seconds, float sampleRate)
{
    return truncateToInt(std::sqrt(seconds) * sampleRate);
}
} // namespace

FormantVoice::FormantVoice(FormantChannel* ownerChannel)
    : SynthBase::Voice(ownerChannel), envelopeSettings(&ownerChannel->envelopeSettings),
      random(&ownerChannel->random), noise(&ownerChannel->noise())
{
    setRatesFrom(ownerChannel->sampleRate);

    // Two records, allocated in the channel's memory like the voice itself.
    parameterBank = ownerChannel->memory.make<ParameterBank>(2, ownerChannel->sampleRate,
                                                             &ownerChannel->memory);
    parameterBank->initialiseRecord(frequencyParameter,
                                    ParameterInfo{ParameterMode::linear, 0.5f,
                                                  ParameterValue::fromFloat(0.0f),
                                                  ParameterValue::fromFloat(20000.0f)});
    parameterBank->initialiseRecord(intensityParameter,
                                    ParameterInfo{ParameterMode::linear, 0.5f,
                                                  ParameterValue::fromFloat(0.0f),
                                                  ParameterValue::fromFloat(1.0f)});
    // Both are always smoothable, so a glide never has to add them to the ramp list first.
    for (int i = 0; i < 2; ++i)
    {
        parameterBank->addToRampList(i);
        // Default ramp of 0.1 s; setParameterSmoothed overwrites it before each smoothed set.
        parameterBank->records[static_cast<size_t>(i)].rampTime = 0.1f;
    }
}

void FormantVoice::setRatesFrom(double channelSampleRate)
{
    const auto sr = static_cast<float>(channelSampleRate);
    // Computed in float, then widened, so both render paths see the same rounded value.
    state.invSampleRate = static_cast<double>(1.0f / sr);
    // 4096 divided by the rate, e.g. about 0.0853 at 48000 Hz.
    oscillatorIncrement = static_cast<double>((1.0f / sr) * 4096.0f);
    setOscillatorSteps();
}

void FormantVoice::setOscillatorSteps()
{
    // Per-sample phase steps, e.g. a 5 Hz vibrato at 48000 Hz gives about 0.427.
    state.vibratoStep = oscillatorIncrement * vibratoRate;
    state.driftStep = oscillatorIncrement * driftRate;
}

template <typename Change> void FormantVoice::changeState(Change change)
{
    // Handing back first makes the change land on the lane's newest state rather than on this
    // voice's older copy; the version bump then makes the lane load the result.
    if (VoiceBatchRenderer* batch = static_cast<FormantChannel*>(owner)->batchRenderer())
        batch->handBack(*this);
    change();
    ++version;
}

void FormantVoice::setOscillatorRates(double vibrato, double drift)
{
    changeState(
        [&]
        {
            vibratoRate = vibrato;
            driftRate = drift;
            setOscillatorSteps();
        });
}

void FormantVoice::setParameter(int index, float normalised)
{
    // Passing false sets the target with no ramp.
    parameterBank->setTarget(index, false, normalised);
}

void FormantVoice::setParameterSmoothed(int index, float normalised, double seconds)
{
    // The ramp time stays on the record, so a later setParameterSmoothed without a new time would
    // reuse it.
    parameterBank->records[static_cast<size_t>(index)].rampTime = static_cast<float>(seconds);
    parameterBank->setTarget(index, true, normalised);
}

float FormantVoice::getParameter(int index)
{
    return parameterBank->records[static_cast<size_t>(index)].target;
}

bool FormantVoice::isSustained()
{
    return owner->getSustainPedal() >= 0.5f;
}

bool FormantVoice::isKeyDown()
{
    return keyDown;
}

void FormantVoice::start()
{
    // Placement: notes from 400 Hz up sit on the outputs after the first, as far as `space` says.
    const float frequencyTarget = getParameter(frequencyParameter);
    // pan rises linearly to 1 at a frequency target of 0.02, e.g. 0.01 gives 0.5; with space w = 1
    // both gains are then 0.5, and with w = 0 both are 1.
    const float pan = (frequencyTarget < 0.02f ? frequencyTarget : 0.02f) / 0.02f;
    const float w = owner->getParameter(EngineParameter::space);
    firstOutputGain = (1.0f - pan) * w + (1.0f - w);
    otherOutputsGain = pan * w + (1.0f - w);

    // Both draws come first, in this order, whatever else start() does.
    const auto vibrato =
        static_cast<double>(static_cast<float>(random->next() % 1000) / 500.0f + 4.0f);
    const auto drift =
        static_cast<double>(static_cast<float>(random->next() % 1000) / 1000.0f + 0.1f);

    keyDown = true;

    const auto sr = static_cast<float>(owner->sampleRate);
    EnvelopeSettings& s = *envelopeSettings;
    // The clamped values are written back into the channel's shared settings.
    s.attack = atLeastMinimum(s.attack);
    attackLength = segmentLength(s.attack, sr);
    // The level climbs from 0 by this step on each attack sample, so it nears 1 when the attack
    // ends.
    attackStep = 1.0 / attackLength;

    s.decay = atLeastMinimum(s.decay);
    decayLength = segmentLength(s.decay, sr);
    // The channel stored the parameter cubed, so this gives value^1.5.
    sustainLevel = std::sqrt(s.sustain);
    // Linear fall from 1 to sustainLevel over decayLength samples.
    decayStep = static_cast<double>(1.0f - sustainLevel) * (-1.0 / decayLength);

    s.release = atLeastMinimum(s.release);
    releaseLength = segmentLength(s.release, sr);

    envelopeLevel = 0.0f;
    envelopeCounter = 0;
    releaseStep = 0.0;
    envelopeStage = EnvelopeStage::attack;

    // A fresh note: a lane holding the last one takes this state afresh, without handing the
    // old one back.
    state = VoiceRenderState{};
    vibratoRate = vibrato;
    driftRate = drift;
    // Recomputes the steps from the freshly drawn rates.
    setRatesFrom(owner->sampleRate);
    ++version;
}

void FormantVoice::release()
{
    keyDown = false;
    // keyDown is cleared in every case, but an idle or already releasing envelope keeps its
    // current step.
    if (envelopeStage == EnvelopeStage::idle || envelopeStage == EnvelopeStage::release)
        return;
    envelopeStage = EnvelopeStage::release;
    // A linear fall from the current level to 0 over releaseLength samples; with a length below 1
    // the whole level drops in one step.
    if (releaseLength < 1)
        releaseStep = static_cast<double>(-envelopeLevel);
    else
        releaseStep =
            static_cast<double>((-1.0f / static_cast<float>(releaseLength)) * envelopeLevel);
    envelopeCounter = 0;
}
