#pragma once

// The carried state of a channel's voices, sample by sample, for comparing the render paths:
// the lanes must carry, at every sample, exactly what each voice carries rendering alone.

#include "formant/FormantChannel.h"
#include "formant/FormantVoice.h"
#include "lanes/LaneRenderer.h"

#include <cstdint>
#include <cstring>
#include <vector>

// A digest of the carried state of every active voice, in list order: from its lane where the
// lanes render it, else from the voice itself.
inline uint64_t carriedStateDigest(FormantChannel& channel)
{
    static_assert(sizeof(VoiceRenderState) % sizeof(uint64_t) == 0, "whole words, no padding");
    uint64_t h = 0xcbf29ce484222325ull;
    auto mix = [&h](uint64_t word) { h = (h ^ word) * 0x100000001b3ull; };
    LaneRenderer* lanes = LaneRenderer::of(channel);
    for (SynthBase::Voice* v = channel.activeVoices; v != nullptr; v = v->next)
    {
        const auto& voice = *static_cast<FormantVoice*>(v);
        const VoiceRenderState state = lanes ? lanes->carriedState(voice) : voice.renderState();
        uint64_t words[sizeof state / sizeof(uint64_t)];
        std::memcpy(words, &state, sizeof state);
        for (uint64_t w : words)
            mix(w);
        mix(0x5eed);
    }
    return h;
}

// Whether every still ramp of the channel and of its voices would change nothing if stepped.
inline bool stillRampsHold(FormantChannel& channel)
{
    if (!channel.parameterBank->stillRampsHold())
        return false;
    for (SynthBase::Voice* v : channel.voices)
        if (!static_cast<FormantVoice*>(v)->parameterBank->stillRampsHold())
            return false;
    return true;
}

// A formant channel that records the digest after every sample it renders, and the first sample
// after which a ramp that stood still would have moved.
class CarriedStateRecorder : public FormantChannel
{
public:
    using FormantChannel::FormantChannel;

    void finishFrame(float* frame) override
    {
        FormantChannel::finishFrame(frame);
        if (firstMovedStillRamp < 0 && !stillRampsHold(*this))
            firstMovedStillRamp = static_cast<long>(digests.size());
        digests.push_back(carriedStateDigest(*this));
    }

    std::vector<uint64_t> digests;
    long firstMovedStillRamp = -1;
};

// The first sample at which two traces differ, or -1 where they agree.
inline long firstDifference(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<long>(i);
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}
