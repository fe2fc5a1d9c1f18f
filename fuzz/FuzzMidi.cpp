// The processor's MIDI path: raw byte streams as MidiBuffer events at any offset, blocks of 0 to
// 8192 samples on 0, 1 or 2 channels, any sample rate from 100 Hz to 384 kHz, every voice mode.
// The output stays finite, the engine dispatches every event it took, and once every note and
// the pedal are let go and the releases have run out, every voice is free again.

#include "AudioChecks.h"
#include "ProbeChannel.h"

#include "QuillomereAudioProcessor.h"
#include "formant/FormantVoice.h"

#include <cmath>
#include <cstdlib>
#include <memory>

namespace
{
constexpr int maxBlock = 8192;

struct Rig
{
    QuillomereAudioProcessor processor;
    ProbeChannel* probe = nullptr;
    juce::AudioBuffer<float> buffers[3] = {{0, maxBlock}, {1, maxBlock}, {2, maxBlock}};

    void play(int numChannels, int numSamples, juce::MidiBuffer& midi)
    {
        auto& buffer = buffers[numChannels];
        buffer.setSize(numChannels, numSamples, false, false, true);
        buffer.clear();
        probe->expectBlock(numSamples);
        processor.processBlock(buffer, midi);
        probe->checkBlockDone();
        FUZZ_CHECK(allFinite(buffer));
    }

    int keyDownVoices() const
    {
        int n = 0;
        for (auto* v : probe->voices)
            n += v->isKeyDown() && v->isFree == 0 ? 1 : 0;
        return n;
    }

    int longestReleaseLeft() const
    {
        int longest = 0;
        for (SynthBase::Voice* v = probe->activeVoices; v != nullptr; v = v->next)
        {
            const auto* f = static_cast<const FormantVoice*>(v);
            longest = std::max(longest, f->releaseLength - f->envelopeCounter);
        }
        return longest;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);

    auto rig = std::make_unique<Rig>();
    auto& p = rig->processor;
    p.synthChannel.reset(new ProbeChannel(&QuillomereAudioProcessor::callbackLockHook, &p,
                                          std::make_unique<LaneRenderer>()));
    rig->probe = static_cast<ProbeChannel*>(p.synthChannel.get());

    const double rate = 100.0 + static_cast<double>(in.u32() % 383901u);
    // Voice mode, sustain and release from the input; releases kept under half a second so a
    // run stays short.
    p.parameterValues[EngineParameter::voiceMode].store(static_cast<float>(in.byte() % 3) * 0.5f);
    p.parameterValues[EngineParameter::sustain].store(static_cast<float>(in.byte()) / 255.0f);
    p.parameterValues[EngineParameter::release].store(static_cast<float>(in.byte()) / 255.0f *
                                                      0.05f);
    p.prepareToPlay(rate, maxBlock);

    for (int b = 0; b < 24 && !in.empty(); ++b)
    {
        const uint8_t layout = in.byte();
        const int numSamples = layout & 0x80 ? in.u16() % (maxBlock + 1) : in.byte() % 5;
        const int numChannels = layout % 3;
        juce::MidiBuffer midi;
        const int numEvents = in.byte();
        for (int e = 0; e < numEvents && !in.empty(); ++e)
        {
            const int offset = in.i16();
            const int length = 1 + in.byte() % 3;
            uint8_t bytes[3] = {in.byte(), in.byte(), in.byte()};
            // Always a status byte first: the data bytes stay as they come, 128 and up included.
            bytes[0] = static_cast<uint8_t>(bytes[0] | 0x80);
            midi.addEvent(bytes, length, offset);
        }
        rig->play(numChannels, numSamples, midi);
    }

    // Drain what the stream left queued, then let go of everything.
    juce::MidiBuffer none;
    rig->play(2, 1, none);
    juce::MidiBuffer allUp;
    for (int note = 0; note < 128; ++note)
        allUp.addEvent(juce::MidiMessage::noteOff(1, note), 0);
    allUp.addEvent(juce::MidiMessage::controllerEvent(1, 64, 0), 0);
    rig->play(2, 1, allUp);
    rig->play(2, 1, none);
    FUZZ_CHECK(rig->probe->pending.empty());
    FUZZ_CHECK(rig->keyDownVoices() == 0);

    int tail = rig->longestReleaseLeft() + 2;
    while (tail > 0)
    {
        const int n = std::min(tail, maxBlock);
        rig->play(2, n, none);
        tail -= n;
    }
    FUZZ_CHECK(rig->probe->activeVoices == nullptr);
    int numFree = 0;
    for (auto* v = rig->probe->freeVoices; v != nullptr && numFree <= FormantChannel::numVoices;
         v = v->next)
        ++numFree;
    FUZZ_CHECK(numFree == FormantChannel::numVoices);
    return 0;
}
