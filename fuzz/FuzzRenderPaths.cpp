// The processor rendering random MIDI, block sizes and saved states twice, once on the plain
// per-voice path and once on the lanes at a SIMD level the input picks: every output sample
// must have the same bits, the lanes must carry exactly the plain voices' state after every
// sample, no derived value of the lanes may ever differ from what its key computes to, and no
// ramp that stands still may be one that a step would move.

#include "CarriedStateTrace.h"
#include "FuzzSupport.h"

#include "QuillomereAudioProcessor.h"
#include "formant/FormantChannel.h"
#include "simd/SimdLevel.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int maxBlock = 4096;

struct Render
{
    std::vector<float> out;
    std::vector<uint64_t> carried;
};

Render render(const uint8_t* data, size_t size, RenderPath path)
{
    FuzzInput in(data, size);
    in.byte(); // the SIMD level, already chosen
    auto p = std::make_unique<QuillomereAudioProcessor>();
    auto* channel = new CarriedStateRecorder(&QuillomereAudioProcessor::callbackLockHook, p.get(),
                                             rendererFor(path));
    p->synthChannel.reset(channel);
    if (path == RenderPath::lanes)
        LaneRenderer::of(*channel)->checkCoherence(true);

    uint8_t state[QuillomereAudioProcessor::stateSizeInBytes];
    for (auto& b : state)
        b = in.byte();
    p->setStateInformation(state, sizeof state);
    const double rate = 100.0 + static_cast<double>(in.u32() % 383901u);
    p->prepareToPlay(rate, maxBlock);

    Render r;
    std::vector<float>& out = r.out;
    juce::AudioBuffer<float> buffer(2, maxBlock);
    for (int b = 0; b < 16 && !in.empty(); ++b)
    {
        const uint8_t layout = in.byte();
        const int numSamples = layout & 0x80 ? in.u16() % (maxBlock + 1) : in.byte();
        juce::MidiBuffer midi;
        const int numEvents = in.byte() % 32;
        for (int e = 0; e < numEvents && !in.empty(); ++e)
        {
            const int offset = in.u16() % (numSamples + 1);
            uint8_t bytes[3] = {static_cast<uint8_t>(in.byte() | 0x80), in.byte(), in.byte()};
            midi.addEvent(bytes, 3, offset);
        }
        buffer.setSize(2, numSamples, false, false, true);
        buffer.clear();
        p->processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.insert(out.end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + numSamples);
    }
    if (path == RenderPath::lanes)
    {
        const LaneIncoherence* stale = LaneRenderer::of(*channel)->firstIncoherence();
        if (stale != nullptr)
            std::fprintf(stderr, "%s of lane %d is stale at sample %llu\n", stale->what,
                         stale->lane, static_cast<unsigned long long>(stale->sample));
        FUZZ_CHECK(stale == nullptr);
    }
    if (channel->firstMovedStillRamp >= 0)
        std::fprintf(stderr, "a still ramp would have moved after sample %ld\n",
                     channel->firstMovedStillRamp);
    FUZZ_CHECK(channel->firstMovedStillRamp < 0);
    r.carried = std::move(channel->digests);
    return r;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto levels = simd::availableLevels();
    const uint8_t pick = size > 0 ? data[0] : 0;
    simd::forceLevel(levels[pick % levels.size()].slot);

    const Render plain = render(data, size, RenderPath::plain);
    const Render lanes = render(data, size, RenderPath::lanes);
    simd::useBestLevel();

    FUZZ_CHECK(firstDifference(plain.carried, lanes.carried) == -1);
    FUZZ_CHECK(plain.out.size() == lanes.out.size());
    FUZZ_CHECK(plain.out.empty() || std::memcmp(plain.out.data(), lanes.out.data(),
                                                plain.out.size() * sizeof(float)) == 0);
    return 0;
}
