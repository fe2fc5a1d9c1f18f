/*
 * Shared by the processor and host tests, these helpers turn floats into raw bits for exact
 * comparison, write a state as the processor saves it, and drive a processor block by block. A
 * test builds a timed phrase with busyPhrase, cuts it with splitIntoBlocks, plays it through
 * renderBlocks and compares the Rendered channels by bits. Rendering needs at least two output
 * channels, since only channels 0 and 1 are collected.
 */
#pragma once

// Small helpers shared by the processor tests and the host tests.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

namespace testsupport
{

inline uint32_t bitsOf(float f)
{
    uint32_t b;
    // memcpy reads the bits without breaking aliasing rules and keeps what == would hide: a NaN
    // payload, and -0 apart from +0.
    std::memcpy(&b, &f, sizeof b);
    return b;
}

inline std::vector<uint32_t> bitsOfAll(const std::vector<float>& values)
{
    std::vector<uint32_t> bits;
    for (float v : values)
        bits.push_back(bitsOf(v));
    return bits;
}

inline float floatOfBits(uint32_t b)
{
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

// A saved state as the processor writes it: each value's bits, little-endian.
inline juce::MemoryBlock stateOf(const std::vector<float>& values)
{
    juce::MemoryBlock block;
    for (float v : values)
    {
        const uint32_t b = bitsOf(v);
        // The bytes are written low first on any CPU, so 1.0f, whose bits are 0x3F800000, becomes
        // 00 00 80 3F.
        const uint8_t bytes[4] = {static_cast<uint8_t>(b), static_cast<uint8_t>(b >> 8),
                                  static_cast<uint8_t>(b >> 16), static_cast<uint8_t>(b >> 24)};
        block.append(bytes, 4);
    }
    return block;
}

struct TimedMessage
{
    int sample; // from the start of the performance
    juce::MidiMessage message;
};

// A performance cut into host-sized blocks of MIDI.
inline std::vector<juce::MidiBuffer> splitIntoBlocks(const std::vector<TimedMessage>& messages,
                                                     int numBlocks, int blockSize)
{
    std::vector<juce::MidiBuffer> blocks(static_cast<size_t>(numBlocks));
    for (const auto& m : messages)
    {
        // A message at sample 1000 in blocks of 512 lands in block 1 at offset 488. One at or past
        // numBlocks * blockSize is dropped.
        const int block = m.sample / blockSize;
        if (block < numBlocks)
            blocks[static_cast<size_t>(block)].addEvent(m.message, m.sample % blockSize);
    }
    return blocks;
}

// Notes that overlap, a pedal, a bend and an all-up ending: a bit of everything the
// MIDI input handles.
inline std::vector<TimedMessage> busyPhrase(double sampleRate)
{
    // Times are truncated to whole samples, and each event adds a small offset: at(0.12) + 7 at
    // 44100 Hz is 5299, which in blocks of 512 is block 10 at offset 179.
    const auto at = [sampleRate](double seconds) { return static_cast<int>(seconds * sampleRate); };
    return {
        {at(0.00) + 3, juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100))},
        {at(0.12) + 7, juce::MidiMessage::noteOn(1, 64, static_cast<juce::uint8>(80))},
        {at(0.20) + 1, juce::MidiMessage::noteOff(1, 60, static_cast<juce::uint8>(0))},
        {at(0.25) + 5, juce::MidiMessage::controllerEvent(1, 64, 127)},
        {at(0.27) + 9, juce::MidiMessage::noteOn(1, 67, static_cast<juce::uint8>(110))},
        {at(0.31) + 2, juce::MidiMessage::noteOff(1, 64, static_cast<juce::uint8>(0))},
        {at(0.35) + 4, juce::MidiMessage::pitchWheel(1, 12000)},
        {at(0.40) + 6, juce::MidiMessage::pitchWheel(1, 4000)},
        {at(0.45) + 8, juce::MidiMessage::controllerEvent(1, 64, 0)},
        {at(0.47) + 3, juce::MidiMessage::pitchWheel(1, 8192)},
        {at(0.50) + 5, juce::MidiMessage::noteOff(1, 67, static_cast<juce::uint8>(0))},
    };
}

struct Rendered
{
    std::vector<float> left, right;

    bool allFinite() const
    {
        for (const auto* ch : {&left, &right})
            for (float x : *ch)
                if (!std::isfinite(x))
                    return false;
        return true;
    }

    float peak() const
    {
        float p = 0.0f;
        for (const auto* ch : {&left, &right})
            for (float x : *ch)
                p = std::max(p, std::abs(x));
        return p;
    }
};

// Plays the blocks through any processor with a stereo output, as a host would.
inline Rendered renderBlocks(juce::AudioProcessor& processor,
                             const std::vector<juce::MidiBuffer>& blocks, int blockSize)
{
    Rendered out;
    // processBlock gets a buffer with every channel the processor has, but never fewer than two,
    // so reading channels 0 and 1 below stays in range.
    const int numChannels = std::max(
        2, std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels()));
    juce::AudioBuffer<float> buffer(numChannels, blockSize);
    for (const auto& block : blocks)
    {
        // The one buffer is reused, so clearing it gives each block silence in place of the last
        // block's output.
        buffer.clear();
        // processBlock takes the MIDI by reference and may change it; working on a copy leaves the
        // caller's blocks as they were.
        juce::MidiBuffer midi(block);
        processor.processBlock(buffer, midi);
        // Each block adds exactly blockSize samples per channel, so each channel holds
        // blocks.size() * blockSize samples.
        out.left.insert(out.left.end(), buffer.getReadPointer(0),
                        buffer.getReadPointer(0) + blockSize);
        out.right.insert(out.right.end(), buffer.getReadPointer(1),
                         buffer.getReadPointer(1) + blockSize);
    }
    return out;
}

} // namespace testsupport
