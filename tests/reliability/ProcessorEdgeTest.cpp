// Edges of the host contract that the fuzzers reached: sample rates far from the usual ones and
// saved values at the very edge of the float range.

#include "AudioChecks.h"
#include "QuillomereAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// A chord and a second block to let it sound, on stereo and mono buffers; true if all finite.
bool playsFinite(QuillomereAudioProcessor& processor, int numChannels)
{
    juce::AudioBuffer<float> buffer(numChannels, 64);
    juce::MidiBuffer chord;
    for (int note = 48; note < 80; note += 3)
        chord.addEvent(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)), 0);
    juce::MidiBuffer none;
    bool finite = true;
    for (auto* midi : {&chord, &none, &none})
    {
        buffer.clear();
        processor.processBlock(buffer, *midi);
        finite = finite && allFinite(buffer);
    }
    return finite;
}
} // namespace

// JUCE's reverb sizes its shortest delay as 225 samples at 44.1 kHz: below 196 Hz that would be
// no sample at all (a read past a one-byte block, then a division by zero). First found by the
// MIDI fuzzer; its input is corpus/midi/reverb-below-196hz.
TEST(ProcessorEdges, PlaysFiniteAtEverySampleRateFrom100HzTo384kHz)
{
    for (const double rate : {100.0, 150.0, 195.0, 196.0, 1000.0, 8000.0, 22050.0, 44100.0, 96000.0,
                              192000.0, 384000.0})
        for (const int numChannels : {2, 1})
        {
            QuillomereAudioProcessor processor;
            processor.prepareToPlay(rate, 64);
            EXPECT_TRUE(playsFinite(processor, numChannels)) << rate << " Hz, " << numChannels;
        }
}

// processBlock flushes denormals to zero, where a negative denormal compares equal to zero and
// would pass a `stored < 0` clamp. First found by the state fuzzer; its input is
// corpus/state/negative-denormal-space.
TEST(ProcessorEdges, NegativeDenormalSpaceReachesTheReverbAsZero)
{
    QuillomereAudioProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    const uint32_t negativeDenormal = 0x80400000u;
    auto* space = static_cast<char*>(state.getData()) + 4 * EngineParameter::space;
    std::memcpy(space, &negativeDenormal, 4);
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    processor.prepareToPlay(48000.0, 64);
    playsFinite(processor, 2);
    EXPECT_GE(processor.reverb.getParameters().wetLevel, 0.0f);
    EXPECT_LE(processor.reverb.getParameters().wetLevel, 1.0f);
}
