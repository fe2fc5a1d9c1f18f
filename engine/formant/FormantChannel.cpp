/*
 * Builds a channel of formant voices, publishes its parameter table and turns queued events into
 * handler calls. The voices render either one at a time through the base class or all together
 * through the batch renderer. The constructor seeds the random source and the noise table from one
 * seed, creates the voice pool in the channel's memory, fills the handler table and only then
 * calls initialise. Envelope parameter changes are copied into envelopeSettings, which each voice
 * reads when it starts. finishFrame applies the smoothed volume after the voices have rendered.
 */
#include "formant/FormantChannel.h"

#include "formant/FormantVoice.h"
#include "formant/SharedTables.h"
#include "formant/VoiceBatchRenderer.h"

// Indexed by EngineParameter in enum order; this table and the three below must keep that order
// and hold numParameters entries each.
const float FormantChannel::parameterDefaults[numParameters] = {
    0.111f, 0.2f,  0.7f,  0.2f,  0.5f, 0.08f, 1.0f,  1.0f, 0.9f,
    0.0f,   0.07f, 0.14f, 0.12f, 0.7f, 0.3f,  0.05f, 0.4f};

// Integer mode sits at attackPitchRise, releasePitchFall and voiceMode (indices 6, 7 and 9), so
// getParameterInfo truncates their bounds to ints.
const ParameterMode FormantChannel::parameterModes[numParameters] = {
    ParameterMode::linear, ParameterMode::linear,  ParameterMode::linear,  ParameterMode::linear,
    ParameterMode::linear, ParameterMode::linear,  ParameterMode::integer, ParameterMode::integer,
    ParameterMode::linear, ParameterMode::integer, ParameterMode::linear,  ParameterMode::linear,
    ParameterMode::linear, ParameterMode::linear,  ParameterMode::linear,  ParameterMode::linear,
    ParameterMode::linear};

// Lower bounds by EngineParameter index; for integer parameters they are truncated, so voiceMode
// runs from 0 to 2.
const float FormantChannel::parameterMinima[numParameters] = {0.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f,
                                                              0.0f, 0.0f, 0.0f, 0.0f, 0.01f, 0.01f,
                                                              1.0f, 0.5f, 0.0f, 0.0f, 0.0f};

const float FormantChannel::parameterMaxima[numParameters] = {0.3f, 2.0f, 1.0f, 5.0f, 1.0f, 12.0f,
                                                              1.0f, 1.0f, 1.0f, 2.0f, 2.0f, 2.0f,
                                                              8.0f, 1.5f, 1.0f, 1.0f, 1.0f};

FormantChannel::FormantChannel(LockHook hook, void* userData,
                               std::unique_ptr<VoiceBatchRenderer> batchRenderer, uint32_t seed)
    : SynthBase::Channel(hook, userData), random(seed), noiseTable(NoiseTable::forSeed(seed)),
      batch(std::move(batchRenderer))
{
    // Skips the draws the noise table used from the same seed, so the first voice draw follows the
    // table's last one instead of repeating its values.
    random.discard(NoiseTable::drawsPerBuild);
    numHeldVoices = 0;

    // Every voice is created before initialise is handed the pool; FormantVoice's constructor
    // reads this channel's sampleRate, envelopeSettings, random and noise, so those must already
    // be set up.
    std::vector<SynthBase::Voice*> pool;
    pool.reserve(numVoices);
    for (int i = 0; i < numVoices; ++i)
        pool.push_back(memory.make<FormantVoice>(this));

    // processEvent indexes this table by event.type, so each slot's index must equal the numeric
    // value of the SynthEventType it handles.
    eventHandlers[0] = &FormantChannel::handleNoteOn;
    eventHandlers[1] = &FormantChannel::handleNoteOff;
    eventHandlers[2] = &FormantChannel::handleSustainPedal;
    eventHandlers[3] = &FormantChannel::handlePitchBend;
    eventHandlers[4] = &FormantChannel::handleAttackPitchRiseChange;
    eventHandlers[5] = &FormantChannel::handleReleasePitchFallChange;
    eventHandlers[6] = &FormantChannel::handleVoicingChange;
    eventHandlers[7] = &FormantChannel::handleVoiceModeChange;
    eventHandlers[8] = &FormantChannel::handleGlideTimeChange;
    eventHandlers[9] = &FormantChannel::handleIntensityGlideTimeChange;
    eventHandlers[10] = &FormantChannel::handleFormantSharpnessChange;
    eventHandlers[11] = &FormantChannel::handleFormantDepthChange;
    eventHandlers[12] = &FormantChannel::handleVolumeChange;
    eventHandlers[13] = &FormantChannel::handleJitterChange;

    // Runs last, once the pool and the handler table are complete.
    initialise(pool);
}

int FormantChannel::getVoiceMode()
{
    return getParameterValue(EngineParameter::voiceMode).i;
}

int FormantChannel::getNumParameters()
{
    return numParameters;
}

// index must lie in 0..numParameters-1, because the tables are read without a check.
ParameterInfo FormantChannel::getParameterInfo(int index)
{
    ParameterInfo info;
    info.mode = parameterModes[index];
    info.defaultValue = parameterDefaults[index];
    if (info.mode == ParameterMode::integer)
    {
        info.min = ParameterValue::fromInt(truncateToInt(parameterMinima[index]));
        info.max = ParameterValue::fromInt(truncateToInt(parameterMaxima[index]));
    }
    else
    {
        info.min = ParameterValue::fromFloat(parameterMinima[index]);
        info.max = ParameterValue::fromFloat(parameterMaxima[index]);
    }
    return info;
}

// Only the four envelope parameters are mirrored here; the others are read from the parameter
// store when needed.
void FormantChannel::parameterChanged(int index, ParameterValue value)
{
    switch (index)
    {
    case EngineParameter::attack:
        envelopeSettings.attack = value.f;
        break;
    case EngineParameter::decay:
        envelopeSettings.decay = value.f;
        break;
    case EngineParameter::sustain:
        // Stored cubed; start() takes its square root, so the sustain level is value^1.5, e.g. 0.5
        // gives a stored 0.125 and a level of about 0.354.
        envelopeSettings.sustain = value.f * value.f * value.f;
        break;
    case EngineParameter::release:
        envelopeSettings.release = value.f;
        break;
    default:
        break;
    }
}

int FormantChannel::processEvent(const SynthEvent& event)
{
    // A type the table has no handler for is ignored.
    if (event.type < 0 || event.type >= numSynthEventTypes)
        return 0;
    // Returns the handler's result, and every handler shown returns 0.
    return (this->*eventHandlers[event.type])(event);
}

void FormantChannel::finishFrame(float* frame)
{
    // Read once per frame, so a smoothed volume ramp changes the gain in frame-sized steps.
    const float gain = getParameterValue(EngineParameter::volume).f;
    for (int k = 0; k < numOutputs; ++k)
        frame[k] = frame[k] * gain;
}

void FormantChannel::sampleRateChanged()
{
    // A rate outside 44100..192000 leaves formantSampleRate at whatever it held before, e.g. 32000
    // after 96000 keeps 96000.
    if (sampleRate >= 44100.0 && sampleRate <= 192000.0)
        formantSampleRate = sampleRate;
}

FormantChannel::~FormantChannel() = default;

void FormantChannel::renderVoices(float* frame)
{
    if (!batch)
    {
        SynthBase::Channel::renderVoices(frame);
        return;
    }
    // The array is rebuilt only when activeListChanges differs from the value at the last copy,
    // and it holds at most numVoices entries.
    if (!activeListCopied || activeListCopiedAt != activeListChanges)
    {
        activeCount = 0;
        for (SynthBase::Voice* v = activeVoices; v != nullptr && activeCount < numVoices;
             v = v->next)
            activeList[activeCount++] = static_cast<FormantVoice*>(v);
        activeListCopied = true;
        activeListCopiedAt = activeListChanges;
    }
    // Zeroed so any lane the renderer does not mark reads as unfinished.
    bool finished[numVoices] = {};
    const int count = activeCount;
    batch->render(activeList, count, numOutputs, frame, finished);
    // Finished voices are returned only after the whole batch has rendered, so activeList stays
    // valid for the entire render call.
    for (int i = 0; i < count; ++i)
        if (finished[i])
            returnToFreeList(activeList[i]);
}
