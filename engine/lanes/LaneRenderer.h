#pragma once

#include "base/CacheLines.h"
#include "formant/FormantChannel.h"
#include "formant/VoiceBatchRenderer.h"
#include "lanes/FormantCaches.h"
#include "lanes/KeyedValue.h"
#include "lanes/LaneCoherence.h"
#include "lanes/VoiceLanes.h"

#include <cstdint>
#include <memory>

// Renders a channel's voices one sample at a time with the same result, bit for bit, as
// rendering each voice on its own: the steps that each voice must take in order (its envelope,
// its random draw, its ramps) run voice by voice in list order, and everything else runs
// across all voices at once on their lanes. A voice's carried state lives in its lane from its
// first sample until its note ends; a voice whose state changed outside the render since (a
// new note, or FormantVoice::setOscillatorRates) claims its lane afresh. It writes every sample,
// so it starts on a boundary of its own (see CacheLines.h).
class alignas(instanceSeparation) LaneRenderer final : public VoiceBatchRenderer
{
public:
    LaneRenderer();
    ~LaneRenderer() override;

    // The lane renderer `channel` was built with, or null on the plain path.
    static LaneRenderer* of(FormantChannel& channel);

    void render(FormantVoice* const* voices, int count, int numOutputs, float* frame,
                bool* finished) override;

    // Writes the lane state of `voice` back into it, as its own render would have left it; the
    // lane goes on rendering it. Nothing happens when no lane holds the voice.
    void handBack(FormantVoice& voice) override;
    // handBack() for every voice that holds a lane.
    void storeAll();

    // The carried state the lanes render `voice` from: its lane's copy, or the voice's own.
    VoiceRenderState carriedState(const FormantVoice& voice) const;

    // For tests and fuzzing: after every sample, every derived value of every lane is compared
    // with a fresh computation from its key. Off unless turned on.
    void checkCoherence(bool on);
    // The first value found stale since the check was turned on, or null.
    const LaneIncoherence* firstIncoherence() const;

#ifdef QUILLOMERE_COUNT_DERIVED_MAKES
    // For the cache tests: how many lanes group g has been made for since the renderer was built.
    uint64_t lanesMade(DerivedGroup g) const
    {
        return lanes.lanesMade[static_cast<int>(g)];
    }
#endif

private:
    struct OutputKey
    {
        float sharpness, depth; // the live normalised values
    };

    // Whether a lane holds `voice`: the voice's record of its lane can be stale, as a lane
    // freed or moved since no longer answers to it.
    bool holdsLane(const FormantVoice& voice) const
    {
        const int lane = laneOf(voice);
        return lane >= 0 && lane < laneCount && laneVoice[lane] == &voice;
    }
    int laneFor(FormantVoice& voice);
    int newLaneFor(FormantVoice& voice);
    void claim(FormantVoice& voice, int lane);
    void freeLanesNotIn(FormantVoice* const* voices, int count);
    void store(int lane);
    void freeLane(int lane);
    void moveLane(int from, int to);
    LaneInputs channelInputs(FormantVoice& anyVoice);
    void checkThisSample();

    VoiceLanes lanes;
    FormantCaches caches;
    FormantVoice* laneVoice[VoiceLanes::capacity] = {};
    // The voice's version when its lane took its state.
    uint32_t laneVersion[VoiceLanes::capacity] = {};
    // The free pass that last found the lane's voice still rendering.
    uint32_t laneSeen[VoiceLanes::capacity] = {};
    uint32_t freePasses = 0;
    int laneCount = 0;
    int voiceLane[VoiceLanes::capacity] = {};
    // The voices of the last sample, in order: the same list again frees no lanes.
    FormantVoice* lastVoices[VoiceLanes::capacity] = {};
    int lastCount = 0;

    KeyedValue<float, float> bendFactor;
    KeyedValue<OutputKey, double> shapingGain;

    std::unique_ptr<LaneCoherenceCheck> coherence;
};

// How a channel renders its voices: across lanes (the shipping path), or each voice on its own
// with FormantVoice::render (the plain reference).
enum class RenderPath
{
    lanes,
    plain,
};

// What a FormantChannel on `path` is built with: a lane renderer, or none for the plain path.
std::unique_ptr<VoiceBatchRenderer> rendererFor(RenderPath path);
