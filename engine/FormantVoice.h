#pragma once

#include "FormantChannel.h"
#include "Memo.h"
#include "SynthBase.h"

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

    // Selects the plain path that recomputes every derived value on every sample; the default
    // path reuses them while their inputs are unchanged and renders the same bits.
    static bool useReferenceRender;

    // The memoised render in steps, so that a channel can interleave its voices' filter
    // cascades: beginBatchedSample, shapeBatchedSource, filterStage for every stage in order, then
    // finishBatchedSample. Voices must begin in list order, since each draws from rand.
    void beginBatchedSample();
    void shapeBatchedSource();
    void filterStage(int k);
    bool finishBatchedSample(int numOutputs, float* frame);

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
    float envelopeLevel = 0.0f;
    TableOscillator vibratoOscillator;
    TableOscillator driftOscillator;
    double vibratoRate = 0.0;
    double driftRate = 0.0;
    uint16_t noiseIndex = 0;
    double noiseState = 0.0;
    double glottalPhase = 0.0;
    double invSampleRate = 0.0;
    double formantFrequencies[numFormants] = {};
    double formantGains[numFormants] = {};
    FormantFilter formantFilters[numFormants] = {};
    bool keyDown = false;

private:
    struct NoiseKey
    {
        double f0, sampleRate;
    };
    struct OutputKey
    {
        float sharpness, depth;
    };
    // Inputs the filter coefficients were last designed from, and the parts that depend on
    // fewer of them.
    struct FilterMemo
    {
        bool valid = false;
        float vowel = 0.0f;
        double rate = 0.0, depth = 0.0, f0 = 0.0, sharp = 0.0;
        double sinW[numFormants] = {}, cosW[numFormants] = {}, amplitude[numFormants] = {};
    };

    void setRatesFrom(double channelSampleRate);
    float stepEnvelope(EnvelopeStage& stageBefore);
    void forgetMemos();

    template <bool memoised> bool renderSample(int numOutputs, float* frame);
    template <bool memoised> void beginSample();
    template <bool memoised> void designFilters(float x, double f0);
    template <bool memoised> void shapeSource();
    template <bool memoised> bool finishSample(int numOutputs, float* frame);
    template <bool memoised> ParameterValue channelValue(int index);
    template <bool memoised> float channelNormalised(int index, Memo<float, float>& memo);

    // Intermediate values of the sample being rendered.
    double sampleExponent = 0.0;
    float sampleVoicing = 0.0f;
    double sampleSignal = 0.0;

    Memo<float, float> bendMemo;
    Memo<NoiseKey, double> noiseMemo;
    FilterMemo filterMemo;
    Memo<float, float> depthMemo;
    Memo<float, float> sharpnessMemo;
    Memo<OutputKey, double> outputMemo;
};
