#pragma once

#include "FormantChannel.h"
#include "SynthBase.h"
#include "VoiceFormulas.h"

#include <cstdint>

enum class EnvelopeStage : int
{
    idle = 0,
    attack = 1,
    decay = 2,
    sustain = 3,
    release = 4,
};

// Reads the shared sine table by truncated phase, without interpolation.
struct TableOscillator
{
    double increment = 0.0;
    int mask = 4095;
    double phase = 0.0;
};

// One peaking-equaliser biquad stage in direct form I.
struct FormantFilter
{
    double b0, b1, b2, a0, a1, a2;
    double x, y;
    double x1, x2;
    double y1, y2;

    void setCoefficients(const voiceformulas::PeakingCoefficients& c)
    {
        b0 = c.b0;
        b1 = c.b1;
        b2 = c.b2;
        a0 = c.a0;
        a1 = c.b1;
        a2 = c.a2;
    }
};

class FormantVoice : public SynthBase::Voice
{
public:
    static constexpr int numFormants = 5;

    explicit FormantVoice(FormantChannel* ownerChannel);
    ~FormantVoice() override;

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

    ParameterBank* parameterBank;
    float currentFrequency = 0.0f;
    float intensity = 0.0f;
    float intensitySquared = 0.0f;
    float envelopeOutput = 0.0f;
    float bendFactor = 1.0f;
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
    RandomSource* random; // the owner channel's
    float envelopeLevel = 0.0f;
    TableOscillator vibratoOscillator;
    TableOscillator driftOscillator;
    double vibratoRate = 0.0;
    double driftRate = 0.0;
    uint16_t noiseIndex = 0;
    double noiseState = 0.0;
    double glottalPhase = 0.0;
    double invSampleRate = 0.0;
    bool keyDown = false;

    // Counts starts, so that a lane renderer holding this voice's state sees a new note.
    uint32_t startCount = 0;
    // The lane a LaneRenderer keeps this voice's render state in, or -1.
    int renderLane = -1;

    // Last, so that the fields read every sample share as few cache lines as they can.
    double formantFrequencies[numFormants] = {};
    double formantGains[numFormants] = {};
    FormantFilter formantFilters[numFormants] = {};

private:
    void setRatesFrom(double channelSampleRate);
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
