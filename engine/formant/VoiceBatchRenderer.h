#pragma once

#include "formant/FormantVoice.h"

#include <cstdint>

// Renders all of a channel's voices together, one sample at a time, with the same result bit for
// bit as each voice's own render, and keeps their carried state while it does. The lanes build
// on the channel and its voices, which reach them only through this.
class VoiceBatchRenderer
{
public:
    virtual ~VoiceBatchRenderer() = default;

    // Renders one sample of voices[0..count) (all of one channel, in its list order), adds
    // each voice's output into frame[0..numOutputs), and sets finished[i] for the voices whose
    // note has ended.
    virtual void render(FormantVoice* const* voices, int count, int numOutputs, float* frame,
                        bool* finished) = 0;

    // Writes the state kept for `voice`, if any, back into it, as its own render would have
    // left it; the renderer goes on rendering it.
    virtual void handBack(FormantVoice& voice) = 0;

protected:
    // The voice's carried state and the record of where a batch renderer keeps it: for
    // renderers alone, which keep them in step with the voice.
    static VoiceRenderState& carriedStateOf(FormantVoice& voice) { return voice.state; }
    static uint32_t versionOf(const FormantVoice& voice) { return voice.version; }
    static int laneOf(const FormantVoice& voice) { return voice.renderLane; }
    static void setLaneOf(FormantVoice& voice, int lane) { voice.renderLane = lane; }
};
