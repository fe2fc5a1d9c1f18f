#pragma once

#include "base/SynthBase.h"
#include "formant/FormantChannel.h"
#include "formant/VoiceFormulas.h"
#include "formant/VoiceRenderState.h"

#include <cstdint>

enum class EnvelopeStage : int
{
    idle = 0,
    attack = 1,
    decay = 2,
    sustain = 3,
    release = 4,
};

class FormantVoice : public SynthBase::Voice
{
public:
    explicit FormantVoice(FormantChannel* ownerChannel);

    void setParameter(int index, float normalised) override;
    void setParameterSmoothed(int index, float normalised, double seconds) override;
    float getParameter(int index) override;
    bool isSustained() override;
    void start() override;
    void release() override;
    bool isKeyDown() override;
    bool render(int numOutputs, float* frame) override;

    // The envelope step that opens every sample; stageBefore is the stage it started from.
    float stepEnvelope(EnvelopeStage& stageBefore);

    // The vibrato and drift rates that start() drew, replaced; for setting a voice up by hand.
    // Like every change to the carried state, it reaches a batch renderer that holds this voice.
    void setOscillatorRates(double vibrato, double drift);
    double getVibratoRate() const { return vibratoRate; }
    double getDriftRate() const { return driftRate; }

    // The state carried from sample to sample, as this voice holds it: after a batch renderer's
    // handBack() when one renders it.
    const VoiceRenderState& renderState() const { return state; }

    ParameterBank* parameterBank; // in the channel's memory
    float currentFrequency = 0.0f;
    float intensity = 0.0f;
    float envelopeOutput = 0.0f;
    float firstOutputGain = 1.0f;
    float otherOutputsGain = 1.0f;
    int attackLength = 0;
    double attackStep = 0.0;
    int decayLength = 0;
    double decayStep = 0.0;
    float sustainLevel = 0.0f;
    int releaseLength = 0;
    double releaseStep = 0.0;
    int envelopeCounter = 0;
    EnvelopeStage envelopeStage = EnvelopeStage::idle;
    EnvelopeSettings* envelopeSettings;
    RandomSource* random;    // the owner channel's
    const NoiseTable* noise; // the owner channel's
    float envelopeLevel = 0.0f;
    uint16_t noiseIndex = 0;
    bool keyDown = false;

    // This sample's formant centres and gains.
    double formantFrequencies[voiceformulas::numFormants] = {};
    double formantGains[voiceformulas::numFormants] = {};

private:
    friend class VoiceBatchRenderer;

    // Applies `change` to the carried state, first taking back a lane's newer copy of it.
    template <typename Change> void changeState(Change change);
    void setRatesFrom(double channelSampleRate);
    void setOscillatorSteps();

    VoiceRenderState state;
    // Counts the changes to the carried state made from outside the render (each start is
    // one), so that a lane holding an older copy takes the voice's state afresh.
    uint32_t version = 0;
    // The lane a VoiceBatchRenderer keeps this voice's carried state in, or -1.
    int renderLane = -1;
    double vibratoRate = 0.0;
    double driftRate = 0.0;
    // One table step per sample at the oscillators' rate of 1 Hz.
    double oscillatorIncrement = 0.0;
};

// Inline: both render paths take this step for every voice on every sample.
inline float FormantVoice::stepEnvelope(EnvelopeStage& stageBefore)
{
    int count = envelopeCounter + 1;
    stageBefore = envelopeStage;

    switch (envelopeStage)
    {
    case EnvelopeStage::idle:
        envelopeCounter = count;
        return envelopeLevel;

    case EnvelopeStage::attack:
        // An equality test: the attack ends on exactly its last sample.
        if (count != attackLength)
        {
            envelopeCounter = count;
            envelopeLevel = static_cast<float>(static_cast<double>(envelopeLevel) + attackStep);
            return envelopeLevel;
        }
        envelopeStage = EnvelopeStage::decay;
        count = 1;
        [[fallthrough]];

    case EnvelopeStage::decay:
        if (count < decayLength)
        {
            envelopeCounter = count;
            envelopeLevel = static_cast<float>(static_cast<double>(envelopeLevel) + decayStep);
            return envelopeLevel;
        }
        envelopeStage = EnvelopeStage::sustain;
        count = 1;
        [[fallthrough]];

    case EnvelopeStage::sustain:
        envelopeCounter = count;
        if (sustainLevel > 0.0f)
            return envelopeLevel;
        envelopeStage = EnvelopeStage::idle;
        envelopeCounter = 0;
        return 0.0f;

    case EnvelopeStage::release:
        envelopeCounter = count;
        if (count >= releaseLength)
        {
            envelopeLevel = 0.0f;
            envelopeCounter = 0;
            envelopeStage = EnvelopeStage::idle;
            return 0.0f;
        }
        envelopeLevel = static_cast<float>(static_cast<double>(envelopeLevel) + releaseStep);
        return envelopeLevel;
    }
    return envelopeLevel;
}
