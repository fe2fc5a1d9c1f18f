// Any bytes as a saved state: restoring them, preparing and playing gives finite output, every
// value reaches the engine and the reverb inside 0..1, and a save right after a restore of a
// whole state gives the same bytes back.

#include "AudioChecks.h"
#include "FuzzSupport.h"

#include "QuillomereAudioProcessor.h"
#include "formant/FormantChannel.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int blockSize = 128;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QuillomereAudioProcessor p;
    p.setStateInformation(data, static_cast<int>(size));

    if (size >= static_cast<size_t>(QuillomereAudioProcessor::stateSizeInBytes))
    {
        juce::MemoryBlock saved;
        p.getStateInformation(saved);
        FUZZ_CHECK(saved.getSize() ==
                   static_cast<size_t>(QuillomereAudioProcessor::stateSizeInBytes));
        FUZZ_CHECK(std::memcmp(saved.getData(), data, saved.getSize()) == 0);
    }

    p.prepareToPlay(48000.0, blockSize);
    for (int i = 0; i < QuillomereAudioProcessor::numParameters; ++i)
    {
        if (i == EngineParameter::pitchBend)
            continue;
        const float engineValue = p.synthChannel->getParameter(i);
        FUZZ_CHECK(engineValue >= 0.0f && engineValue <= 1.0f);
    }

    // A chord past the voice count, the pedal, a bend, releases: the restored settings at work.
    juce::AudioBuffer<float> buffer(2, blockSize);
    for (int b = 0; b < 8; ++b)
    {
        juce::MidiBuffer midi;
        if (b == 0)
            for (int k = 0; k < 28; ++k)
                midi.addEvent(
                    juce::MidiMessage::noteOn(1, 36 + 2 * k, static_cast<juce::uint8>(20 + 3 * k)),
                    k);
        if (b == 2)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 10);
        if (b == 3)
            midi.addEvent(juce::MidiMessage::pitchWheel(1, 16383), 5);
        if (b == 5)
            for (int k = 0; k < 28; k += 2)
                midi.addEvent(juce::MidiMessage::noteOff(1, 36 + 2 * k), k);
        if (b == 7)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 0), 0);
        buffer.clear();
        p.processBlock(buffer, midi);
        FUZZ_CHECK(allFinite(buffer));
        const float wet = p.reverb.getParameters().wetLevel;
        FUZZ_CHECK(wet >= 0.0f && wet <= 1.0f);
    }
    return 0;
}
