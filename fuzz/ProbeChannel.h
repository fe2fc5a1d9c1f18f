#pragma once

// A formant channel that watches its own queue: every event offered to it, which the queue
// took, and each dispatch, checked against the order and sample the queue promises. Installed
// in a processor in place of its channel, so the processor's own MIDI path feeds it.

#include "FuzzSupport.h"

#include "formant/FormantChannel.h"
#include "lanes/LaneRenderer.h"

#include <algorithm>
#include <vector>

class ProbeChannel : public FormantChannel
{
public:
    using FormantChannel::FormantChannel;
    using FormantChannel::queueEvent;

    void queueEvent(bool alreadyLocked, SynthEvent event) override
    {
        // Note messages with a data byte of 128 or more never get this far.
        if (event.type == static_cast<int32_t>(SynthEventType::noteOn) ||
            event.type == static_cast<int32_t>(SynthEventType::noteOff))
            FUZZ_CHECK(event.note >= 0 && event.note < 128 && event.velocity >= 0.0 &&
                       event.velocity <= 1.0);
        const bool full = numIncomingEvents == maxEvents;
        FormantChannel::queueEvent(alreadyLocked, event);
        FUZZ_CHECK(numIncomingEvents == static_cast<int>(pending.size()) + (full ? 0 : 1));
        if (full)
            ++refused;
        else
            pending.push_back(event);
    }

    // Call before each processBlock: what the block must dispatch, and where.
    void expectBlock(int numSamples)
    {
        expected.clear();
        next = 0;
        sample = 0;
        if (numSamples <= 0)
            return;
        std::stable_sort(pending.begin(), pending.end(),
                         [](const SynthEvent& a, const SynthEvent& b)
                         { return a.sampleOffset < b.sampleOffset; });
        for (auto e : pending)
        {
            e.sampleOffset = std::min(std::max(e.sampleOffset, 0), numSamples - 1);
            expected.push_back(e);
        }
        pending.clear();
    }

    // Call after each processBlock.
    void checkBlockDone() const { FUZZ_CHECK(next == expected.size()); }

    int processEvent(const SynthEvent& event) override
    {
        FUZZ_CHECK(next < expected.size());
        const SynthEvent& want = expected[next++];
        FUZZ_CHECK(event.type == want.type && event.note == want.note);
        FUZZ_CHECK(event.sampleOffset == want.sampleOffset && event.sampleOffset == sample);
        ++dispatched;
        return FormantChannel::processEvent(event);
    }

    // Called once at the end of every sample: counts the block's samples.
    void finishFrame(float* frame) override
    {
        FormantChannel::finishFrame(frame);
        ++sample;
    }

    std::vector<SynthEvent> pending;
    std::vector<SynthEvent> expected;
    size_t next = 0;
    int sample = 0;
    long refused = 0;
    long dispatched = 0;
};
