/*
 * Handlers that run when queued events are processed: each one starts or glides voices, or writes
 * a channel parameter. A note-on in pedalGlide mode with the pedal down retargets a voice captured
 * at pedal-down. In every other case it allocates a voice and either starts it fresh or glides it.
 * The sustain pedal handler rebuilds that capture list. Parameter handlers set values at once,
 * ramp them over fixed times or ramp them over one block.
 */
#include "formant/FormantChannel.h"

#include <cstdlib>

namespace
{
constexpr int frequencyParameter = 0;
constexpr int intensityParameter = 1;
// Cast from float first, so the ramp time is float's nearest value to 1 ms, widened.
constexpr double pitchBendRampSeconds = static_cast<double>(0.001f);
constexpr double parameterRampSeconds = static_cast<double>(0.05f);

// Exactly 0.5 counts as down.
bool isPedalDown(float pedal)
{
    return pedal >= 0.5f;
}
} // namespace

// Frequency and intensity ramp independently, each over its own channel glide-time parameter.
void FormantChannel::glide(SynthBase::Voice* voice, float frequency, float intensity)
{
    voice->setParameterSmoothed(
        frequencyParameter, frequency,
        static_cast<double>(getParameterValue(EngineParameter::glideTime).f));
    voice->setParameterSmoothed(
        intensityParameter, intensity,
        static_cast<double>(getParameterValue(EngineParameter::intensityGlideTime).f));
}

int FormantChannel::handleNoteOn(const SynthEvent& event)
{
    // event.value carries the note's frequency in Hz, divided into the bank's 0..20000 range, e.g.
    // 440 Hz becomes 0.022.
    const auto frequency = static_cast<float>(event.value / 20000.0);
    // Returns without allocating, so no new voice sounds while the pedal holds the glide.
    if (getVoiceMode() == static_cast<int>(VoiceMode::pedalGlide) && isPedalDown(getSustainPedal()))
    {
        pedalGlide(event, frequency);
        return 0;
    }

    SynthBase::Voice* voice = allocateVoice(event.note);
    if (voice == nullptr)
        return 0;
    const auto velocity = static_cast<float>(event.velocity);
    // allocateVoice can return a voice whose key is still down; that voice glides to the new
    // values and keeps its envelope running instead of restarting.
    if (!voice->isKeyDown())
    {
        voice->setParameter(frequencyParameter, frequency);
        voice->setParameter(intensityParameter, velocity);
        voice->start();
    }
    else
    {
        glide(voice, frequency, velocity);
    }
    return 0;
}

// Glides the captured voice nearest in note; ties go to the one captured first (the newer).
void FormantChannel::pedalGlide(const SynthEvent& event, float frequency)
{
    if (numHeldVoices <= 0)
        return;
    // 200 exceeds any distance between notes 0..127, so the first captured voice is always taken
    // unless a later one is strictly closer.
    int bestDistance = 200;
    int chosen = 0;
    for (int i = 0; i < numHeldVoices; ++i)
    {
        const int distance = std::abs(event.note - heldVoices[i]->note);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            chosen = i;
        }
    }
    SynthBase::Voice* voice = heldVoices[chosen];
    // The voice takes the new note number, so lookups by note from now on find it under that note.
    voice->note = event.note;
    glide(voice, frequency, static_cast<float>(event.velocity));
}

int FormantChannel::handleNoteOff(const SynthEvent& event)
{
    if (SynthBase::Voice* voice = releaseNote(event.note))
        voice->release();
    return 0;
}

int FormantChannel::handleSustainPedal(const SynthEvent& event)
{
    setSustainPedal(static_cast<float>(event.value));
    if (getVoiceMode() != static_cast<int>(VoiceMode::pedalGlide))
        return 0;
    // The capture list is cleared on every pedal event, and voices are captured only when the
    // pedal value is above 0.5 and the voice's key is down.
    numHeldVoices = 0;
    if (getSustainPedal() > 0.5f)
        for (SynthBase::Voice* v = activeVoices; v != nullptr; v = v->next)
            if (v->isKeyDown())
                heldVoices[numHeldVoices++] = v;
    return 0;
}

int FormantChannel::handlePitchBend(const SynthEvent& event)
{
    // Ramped over 1 ms, which smooths steps between bend messages without audible lag.
    setParameterValueSmoothed(EngineParameter::pitchBend,
                              ParameterValue::fromFloat(static_cast<float>(event.value)),
                              pitchBendRampSeconds);
    return 0;
}

int FormantChannel::handleAttackPitchRiseChange(const SynthEvent& event)
{
    // Truncated toward zero, e.g. 1.9 becomes 1, so only a value of at least 1 switches the rise
    // on.
    setParameterValue(EngineParameter::attackPitchRise,
                      ParameterValue::fromInt(truncateToInt(event.value)));
    return 0;
}

int FormantChannel::handleReleasePitchFallChange(const SynthEvent& event)
{
    setParameterValue(EngineParameter::releasePitchFall,
                      ParameterValue::fromInt(truncateToInt(event.value)));
    return 0;
}

int FormantChannel::handleVoicingChange(const SynthEvent& event)
{
    // The ramp lasts one block, e.g. 64 samples at 48000 Hz is about 1.33 ms.
    setParameterSmoothed(EngineParameter::voicing, static_cast<float>(event.value),
                         invSampleRate * blockLength);
    return 0;
}

int FormantChannel::handleVoiceModeChange(const SynthEvent& event)
{
    setParameterValue(EngineParameter::voiceMode,
                      ParameterValue::fromInt(truncateToInt(event.value)));
    return 0;
}

int FormantChannel::handleGlideTimeChange(const SynthEvent& event)
{
    // Not smoothed: the value is read only when the next glide starts.
    setParameter(EngineParameter::glideTime, static_cast<float>(event.value));
    return 0;
}

int FormantChannel::handleIntensityGlideTimeChange(const SynthEvent& event)
{
    setParameter(EngineParameter::intensityGlideTime, static_cast<float>(event.value));
    return 0;
}

int FormantChannel::handleFormantSharpnessChange(const SynthEvent& event)
{
    // This and the three handlers below ramp over the same fixed 50 ms.
    setParameterSmoothed(EngineParameter::formantSharpness, static_cast<float>(event.value),
                         parameterRampSeconds);
    return 0;
}

int FormantChannel::handleFormantDepthChange(const SynthEvent& event)
{
    setParameterSmoothed(EngineParameter::formantDepth, static_cast<float>(event.value),
                         parameterRampSeconds);
    return 0;
}

int FormantChannel::handleVolumeChange(const SynthEvent& event)
{
    setParameterSmoothed(EngineParameter::volume, static_cast<float>(event.value),
                         parameterRampSeconds);
    return 0;
}

int FormantChannel::handleJitterChange(const SynthEvent& event)
{
    setParameterSmoothed(EngineParameter::jitter, static_cast<float>(event.value),
                         parameterRampSeconds);
    return 0;
}
