#pragma once

#include "base/SynthBase.h"
#include "formant/RandomSource.h"
#include "formant/SharedTables.h"

#include <memory>

struct EnvelopeSettings
{
    float attack;
    float decay;
    float sustain; // the sustain parameter cubed
    float release;
};

enum class VoiceMode : int
{
    poly = 0,
    monoLegato = 1,
    pedalGlide = 2,
};

// Engine parameter indices.
namespace EngineParameter
{
enum : int
{
    attack = 0,
    decay,
    sustain,
    release,
    pitchBend,
    bendRange,
    attackPitchRise,
    releasePitchFall,
    voicing,
    voiceMode,
    glideTime,
    intensityGlideTime,
    formantSharpness,
    formantDepth,
    volume,
    jitter,
    space,
    count
};
}

class FormantVoice;
class VoiceBatchRenderer;

class FormantChannel : public SynthBase::Channel
{
public:
    using EventHandler = int (FormantChannel::*)(const SynthEvent&);

    static constexpr int numVoices = 24;
    static constexpr int numParameters = EngineParameter::count;

    static const float parameterDefaults[numParameters];
    static const ParameterMode parameterModes[numParameters];
    static const float parameterMinima[numParameters];
    static const float parameterMaxima[numParameters];

    // How the channel renders its voices is fixed here: all together through `batch` (the
    // lanes, which ship), or each voice on its own with FormantVoice::render when it is null (the
    // plain reference). `seed` is the seed the channel's noise table is drawn from; the voices
    // draw from the same sequence where the table's draws end, so a channel renders the same
    // bits whatever else runs in the process. The channel holds the tables its voices read.
    FormantChannel(LockHook hook, void* userData, std::unique_ptr<VoiceBatchRenderer> batch,
                   uint32_t seed = RandomSource::defaultSeed);
    ~FormantChannel() override;

    // The formant filters' rate: 44100 until the channel runs at a rate from 44100 to 192000.
    // Each channel keeps its own, so building or preparing one instance never retunes another.
    double getFormantSampleRate() const { return formantSampleRate; }
    // What renders the voices together, or null on the plain path.
    VoiceBatchRenderer* batchRenderer() { return batch.get(); }
    // The noise drawn from this channel's seed.
    const NoiseTable& noise() const { return *noiseTable; }

    int getVoiceMode() override;

    void noteOn(int midiChannel, int note, float velocity, int sampleOffset,
                bool alreadyLocked) override;
    void noteOff(int midiChannel, int note, float velocity, int sampleOffset,
                 bool alreadyLocked) override;
    void pitchBend(int midiChannel, float value, int sampleOffset, bool alreadyLocked) override;
    void controllerChange(int midiChannel, int controller, float value, int sampleOffset,
                          bool alreadyLocked) override;

    int getNumParameters() override;
    ParameterInfo getParameterInfo(int index) override;
    void parameterChanged(int index, ParameterValue value) override;
    int processEvent(const SynthEvent& event) override;
    void finishFrame(float* frame) override;
    void sampleRateChanged() override;

    int handleNoteOn(const SynthEvent& event);
    int handleNoteOff(const SynthEvent& event);
    int handleSustainPedal(const SynthEvent& event);
    int handlePitchBend(const SynthEvent& event);
    int handleAttackPitchRiseChange(const SynthEvent& event);
    int handleReleasePitchFallChange(const SynthEvent& event);
    int handleVoicingChange(const SynthEvent& event);
    int handleVoiceModeChange(const SynthEvent& event);
    int handleGlideTimeChange(const SynthEvent& event);
    int handleIntensityGlideTimeChange(const SynthEvent& event);
    int handleFormantSharpnessChange(const SynthEvent& event);
    int handleFormantDepthChange(const SynthEvent& event);
    int handleVolumeChange(const SynthEvent& event);
    int handleJitterChange(const SynthEvent& event);

    // Every draw of this channel's voices, in the order they render.
    RandomSource random;

    EventHandler eventHandlers[numSynthEventTypes];
    EnvelopeSettings envelopeSettings{};
    SynthBase::Voice* heldVoices[128] = {};
    int numHeldVoices = 0;

protected:
    void renderVoices(float* frame) override;

private:
    const WaveTables::Hold sineTable;
    const std::shared_ptr<const NoiseTable> noiseTable;
    double formantSampleRate = 44100.0;
    const std::unique_ptr<VoiceBatchRenderer> batch;
    // The active list as an array, and the list change it was copied at.
    FormantVoice* activeList[numVoices] = {};
    int activeCount = 0;
    uint32_t activeListCopiedAt = 0;
    bool activeListCopied = false;

    void glide(SynthBase::Voice* voice, float frequency, float intensity);
    void pedalGlide(const SynthEvent& event, float frequency);
};
