// The engine's event queue on its own: events queued at any offset, blocks of any size
// (including none) starting anywhere, events queued in the middle of a block. Every event the
// queue takes is dispatched exactly once, in the first block with samples after it was queued,
// on the sample its offset names (clamped into the block), in offset order with ties in
// arrival order. Only a full queue refuses an event.

#include "FuzzSupport.h"

#include "base/SynthBase.h"

#include <algorithm>
#include <vector>

namespace
{
void noLock(int, void*) {}

class QueueProbe : public SynthBase::Channel
{
public:
    QueueProbe() : SynthBase::Channel(&noLock, nullptr) { initialise({}); }

    void noteOn(int, int, float, int, bool) override {}
    void noteOff(int, int, float, int, bool) override {}
    void pitchBend(int, float, int, bool) override {}
    void controllerChange(int, int, float, int, bool) override {}
    int getNumParameters() override { return 0; }
    ParameterInfo getParameterInfo(int) override { return {}; }
    void parameterChanged(int, ParameterValue) override {}

    int processEvent(const SynthEvent& event) override
    {
        FUZZ_CHECK(next < expected.size());
        const SynthEvent& want = expected[next++];
        FUZZ_CHECK(event.note == want.note); // the note field carries the arrival number
        FUZZ_CHECK(event.sampleOffset == want.sampleOffset);
        FUZZ_CHECK(event.sampleOffset == currentSample);
        return 0;
    }

    std::vector<SynthEvent> expected;
    size_t next = 0;
    int currentSample = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    QueueProbe probe;
    std::vector<SynthEvent> pending;
    int32_t arrivals = 0;

    const auto queue = [&](int32_t offset)
    {
        const SynthEvent e{0, offset, arrivals++, 0.0, 0.0};
        const bool full = pending.size() == static_cast<size_t>(SynthBase::Channel::maxEvents);
        probe.queueEvent(in.byte() & 1, e);
        FUZZ_CHECK(probe.numIncomingEvents == static_cast<int>(pending.size()) + (full ? 0 : 1));
        if (!full)
            pending.push_back(e);
    };

    for (int op = 0; op < 20000 && !in.empty(); ++op)
    {
        const uint8_t kind = in.byte();
        if (kind < 160)
        {
            // Offsets mostly near a block's range, sometimes anywhere an int holds.
            const int32_t offset = kind < 140 ? in.i16() : in.i32();
            queue(offset);
        }
        else if (kind < 200)
        {
            // A burst at one offset, past the queue's capacity if the fuzzer likes.
            const int32_t offset = in.i16();
            const int count = in.u16() % 5000;
            for (int k = 0; k < count; ++k)
                queue(offset);
        }
        else
        {
            const auto start = static_cast<int64_t>(in.u64());
            const int numSamples =
                kind < 230 ? in.u16() % 8193 : (kind < 250 ? in.byte() % 3 : in.u16());
            const int splitAt = numSamples > 0 ? in.u16() % numSamples : 0;
            const int midBlockEvents = in.byte() % 8;

            probe.expected.clear();
            probe.next = 0;
            if (numSamples > 0)
            {
                // Stable by the offset as queued, then clamped into the block.
                std::stable_sort(pending.begin(), pending.end(),
                                 [](const SynthEvent& a, const SynthEvent& b)
                                 { return a.sampleOffset < b.sampleOffset; });
                for (auto e : pending)
                {
                    e.sampleOffset = std::min(std::max(e.sampleOffset, 0), numSamples - 1);
                    probe.expected.push_back(e);
                }
                pending.clear();
            }
            probe.beginBlock(start, numSamples);
            FUZZ_CHECK(probe.numIncomingEvents == static_cast<int>(pending.size()));
            for (int j = 0; j < numSamples; ++j)
            {
                if (j == splitAt)
                    for (int k = 0; k < midBlockEvents; ++k)
                        queue(in.i16());
                probe.currentSample = j;
                float frame[2] = {0.0f, 0.0f};
                probe.renderSample(
                    static_cast<int64_t>(static_cast<uint64_t>(start) + static_cast<uint64_t>(j)),
                    frame);
            }
            FUZZ_CHECK(probe.next == probe.expected.size());
        }
    }
    return 0;
}
