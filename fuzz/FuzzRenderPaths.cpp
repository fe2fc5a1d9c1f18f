// The processor rendering random MIDI, block sizes and saved states twice, once on the plain
// per-voice path and once on the lanes at a SIMD level the input picks: every output sample
// must have the same bits.

#include "FuzzSupport.h"

#include "FormantChannel.h"
#include "QuillomereAudioProcessor.h"
#include "SimdLevel.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
constexpr int maxBlock = 4096;

std::vector<float> render(const uint8_t* data, size_t size, RenderPath path)
{
    FuzzInput in(data, size);
    in.byte(); // the SIMD level, already chosen
    auto p = std::make_unique<QuillomereAudioProcessor>();
    p->synthChannel.reset(
        new FormantChannel(&QuillomereAudioProcessor::callbackLockHook, p.get(), path));

    uint8_t state[QuillomereAudioProcessor::stateSizeInBytes];
    for (auto& b : state)
        b = in.byte();
    p->setStateInformation(state, sizeof state);
    const double rate = 100.0 + static_cast<double>(in.u32() % 383901u);
    p->prepareToPlay(rate, maxBlock);

    std::vector<float> out;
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
    return out;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto levels = simd::availableLevels();
    const uint8_t pick = size > 0 ? data[0] : 0;
    simd::forceLevel(levels[pick % levels.size()].slot);

    const std::vector<float> plain = render(data, size, RenderPath::plain);
    const std::vector<float> lanes = render(data, size, RenderPath::lanes);
    simd::useBestLevel();

    FUZZ_CHECK(plain.size() == lanes.size());
    FUZZ_CHECK(plain.empty() ||
               std::memcmp(plain.data(), lanes.data(), plain.size() * sizeof(float)) == 0);
    return 0;
}
