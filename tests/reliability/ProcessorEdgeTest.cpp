// Edges of the host contract that the fuzzers reached: sample rates far from the usual ones and
// saved values at the very edge of the float range.

#include "QuillomereAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr int spaceIndex = QuillomereAudioProcessor::spaceParameter;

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
        for (int c = 0; c < numChannels; ++c)
            for (int j = 0; j < buffer.getNumSamples(); ++j)
                finite = finite && std::isfinite(buffer.getSample(c, j));
    }
    return finite;
}
} // namespace

TEST(ProcessorEdges, PlaysFiniteAtEverySampleRateFrom196HzUp)
{
    for (const double rate : {196.0, 1000.0, 8000.0, 22050.0, 44100.0, 96000.0, 192000.0, 384000.0})
        for (const int numChannels : {2, 1})
        {
            QuillomereAudioProcessor processor;
            processor.prepareToPlay(rate, 64);
            EXPECT_TRUE(playsFinite(processor, numChannels)) << rate << " Hz, " << numChannels;
        }
}

// The reverb's shortest all-pass delay is 225 samples at 44.1 kHz, so below 196 Hz it gets no
// samples at all: its first sample reads past a one-byte block and divides by zero (SIGFPE).
// Input for the MIDI fuzzer: fuzz/crashes/midi/reverb-below-196hz.
TEST(ProcessorEdges, DISABLED_PlaysAtSampleRatesBelowTheReverbsShortestDelay)
{
    for (const double rate : {100.0, 150.0, 195.0})
    {
        QuillomereAudioProcessor processor;
        processor.prepareToPlay(rate, 64);
        EXPECT_TRUE(playsFinite(processor, 2)) << rate << " Hz";
    }
}

// processBlock flushes denormals to zero, so a negative denormal passes `stored < 0` there and
// reaches the reverb unclamped. Input for the state fuzzer: fuzz/crashes/state/negative-denormal-space.
TEST(ProcessorEdges, DISABLED_NegativeDenormalSpaceReachesTheReverbAsZero)
{
    QuillomereAudioProcessor processor;
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    const uint32_t negativeDenormal = 0x80400000u;
    std::memcpy(static_cast<char*>(state.getData()) + 4 * spaceIndex, &negativeDenormal, 4);
    processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    processor.prepareToPlay(48000.0, 64);
    playsFinite(processor, 2);
    EXPECT_GE(processor.reverbParameters.wetLevel, 0.0f);
    EXPECT_LE(processor.reverbParameters.wetLevel, 1.0f);
}
