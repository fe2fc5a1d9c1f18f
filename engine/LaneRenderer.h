#pragma once

#include "FormantCaches.h"
#include "KeyedValue.h"
#include "VoiceLanes.h"

#include <cstdint>

class FormantVoice;

// The values of one sample that every voice of a channel shares.
struct LaneInputs
{
    float bendFactor;
    float voicing;
    double jitter;
    double sharpness;
    double depth;
    double formantRate;
    double sampleRate;
    double shapingGain;
};

// Renders a channel's voices one sample at a time with the same result, bit for bit, as
// rendering each voice on its own: the steps that each voice must take in order (its envelope,
// its draw from rand, its ramps) run voice by voice in list order, and everything else runs
// across all voices at once on their lanes. A voice's render state lives in its lane from its
// first sample until its note ends; a restarted voice is loaded afresh.
class LaneRenderer
{
public:
    LaneRenderer();

    // Renders one sample of voices[0..count) (all of one channel, in its list order), adds
    // each voice's output into frame[0..numOutputs), and sets finished[i] for the voices whose
    // note has ended.
    void render(FormantVoice* const* voices, int count, int numOutputs, float* frame,
                bool* finished);

    // Writes every lane's state back into its voice, as the voice's own render would have
    // left it; for inspecting a voice mid-note.
    void storeAll();

private:
    struct OutputKey
    {
        float sharpness, depth; // the live normalised values
    };

    int laneFor(FormantVoice& voice);
    int newLaneFor(FormantVoice& voice);
    void freeLanesNotIn(FormantVoice* const* voices, int count);
    void load(FormantVoice& voice, int lane);
    void store(int lane);
    void freeLane(int lane);
    void moveLane(int from, int to);
    LaneInputs channelInputs(FormantVoice& anyVoice);

    VoiceLanes lanes;
    FormantCaches caches;
    FormantVoice* laneVoice[VoiceLanes::capacity] = {};
    uint32_t laneStartCount[VoiceLanes::capacity] = {};
    uint32_t laneSeen[VoiceLanes::capacity] = {};
    uint32_t sampleCount = 0;
    int laneCount = 0;
    int voiceLane[VoiceLanes::capacity] = {};
    // The voices of the last sample, in order: the same list again frees no lanes.
    FormantVoice* lastVoices[VoiceLanes::capacity] = {};
    int lastCount = 0;

    LaneInputs lastInputs{};
    KeyedValue<float, float> bendFactor;
    KeyedValue<OutputKey, double> shapingGain;
};
