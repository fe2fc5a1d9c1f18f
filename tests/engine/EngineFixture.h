#pragma once

// A formant channel, as the processor builds it, plus small helpers for driving it event by event
// or sample by sample.

#include "formant/FormantChannel.h"
#include "formant/FormantVoice.h"
#include "formant/SharedTables.h"
#include "lanes/LaneRenderer.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace enginetest
{

// Counts takes and releases; the depth shows the lock is taken re-entrantly and balanced.
struct CountingLock
{
    std::vector<int> calls;
    int depth = 0;
    int deepest = 0;

    static void hook(int lock, void* userData)
    {
        auto* self = static_cast<CountingLock*>(userData);
        self->calls.push_back(lock);
        self->depth += lock != 0 ? 1 : -1;
        if (self->depth > self->deepest)
            self->deepest = self->depth;
    }
};

using Frame = std::array<float, 2>;

class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        channel = std::make_unique<FormantChannel>(&CountingLock::hook, &lock, rendererFor(path));
    }

    // A fresh channel in place of the current one.
    void rebuildChannel()
    {
        channel.reset();
        lock = CountingLock{};
        channel = std::make_unique<FormantChannel>(&CountingLock::hook, &lock, rendererFor(path));
        position = 0;
    }

    FormantVoice& voice(int index)
    {
        return *static_cast<FormantVoice*>(channel->voices[static_cast<size_t>(index)]);
    }
    FormantVoice* newest() { return static_cast<FormantVoice*>(channel->activeVoices); }

    static SynthEvent noteOnEvent(int note, double velocity)
    {
        return SynthEvent{static_cast<int32_t>(SynthEventType::noteOn), 0, note,
                          noteFrequencies[note], velocity};
    }
    static SynthEvent noteOffEvent(int note)
    {
        return SynthEvent{static_cast<int32_t>(SynthEventType::noteOff), 0, note,
                          noteFrequencies[note], 0.5};
    }
    static SynthEvent pedalEvent(double value)
    {
        return SynthEvent{static_cast<int32_t>(SynthEventType::sustainPedal), 0, 0, value, 0.0};
    }

    // Handles one event now, as the render loop does when its offset comes up.
    void dispatch(const SynthEvent& event) { channel->processEvent(event); }
    void noteOn(int note, double velocity = 0.8) { dispatch(noteOnEvent(note, velocity)); }
    void noteOff(int note) { dispatch(noteOffEvent(note)); }
    void pedal(double value) { dispatch(pedalEvent(value)); }

    Frame renderOne()
    {
        Frame frame{0.0f, 0.0f};
        channel->renderSample(position++, frame.data());
        return frame;
    }

    std::vector<Frame> render(int numSamples)
    {
        std::vector<Frame> out;
        out.reserve(static_cast<size_t>(numSamples));
        for (int i = 0; i < numSamples; ++i)
            out.push_back(renderOne());
        return out;
    }

    int activeCount() const
    {
        int n = 0;
        for (auto* v = channel->activeVoices; v != nullptr && n < 1000; v = v->next)
            ++n;
        return n;
    }

    // Set before SetUp to build the channel on another render path.
    RenderPath path = RenderPath::lanes;
    CountingLock lock;
    std::unique_ptr<FormantChannel> channel;
    int64_t position = 0;
};

// Float value of a parameter's live setting, for parameters mapped linearly.
inline float liveValue(FormantChannel& c, int index)
{
    return c.getParameterValue(index).f;
}

} // namespace enginetest
