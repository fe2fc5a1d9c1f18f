// processBlock after prepareToPlay must never reach the allocator: floods, theft, pedal, bends,
// blocks of 0, 1 and 4096 samples, on stereo, mono and channel-less buffers, in every voice mode.

#include "AudioChecks.h"
#include "AllocationHooks.h"
#include "MidiWorkout.h"

#include "QuillomereAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace
{
constexpr int voiceModeIndex = 9;

} // namespace

TEST(ProcessorAudioThread, ProcessBlockNeverAllocates)
{
    const auto blocks = workout::makeWorkout(11);
    // Everything the callback is handed is built before counting starts.
    std::vector<juce::MidiBuffer> midi;
    for (const auto& block : blocks)
    {
        juce::MidiBuffer buffer;
        for (const auto& m : block.messages)
            buffer.addEvent(m.bytes, 3, m.offset);
        midi.push_back(std::move(buffer));
    }

    for (const int numChannels : {2, 1, 0})
        for (const float voiceMode : {0.0f, 0.5f, 1.0f})
        {
            SCOPED_TRACE(testing::Message() << numChannels << " channels, voice mode " << voiceMode);
            QuillomereAudioProcessor processor;
            processor.parameterValues[voiceModeIndex].store(voiceMode);
            processor.prepareToPlay(48000.0, 4096);

            std::map<int, std::unique_ptr<juce::AudioBuffer<float>>> buffers;
            for (const auto& block : blocks)
                if (buffers.count(block.numSamples) == 0)
                    buffers[block.numSamples] =
                        std::make_unique<juce::AudioBuffer<float>>(numChannels, block.numSamples);

            long allocations = 0, releases = 0;
            std::size_t firstSize = 0;
            bool finite = true;
            for (size_t b = 0; b < blocks.size(); ++b)
            {
                auto& buffer = *buffers[blocks[b].numSamples];
                buffer.clear();
                allocationhooks::arm();
                processor.processBlock(buffer, midi[b]);
                const auto counts = allocationhooks::disarm();
                if (allocations == 0)
                    firstSize = counts.firstSize;
                allocations += counts.allocations;
                releases += counts.releases;
                finite = finite && allFinite(buffer);
            }
            EXPECT_EQ(allocations, 0) << "first allocation of " << firstSize << " bytes";
            EXPECT_EQ(releases, 0);
            EXPECT_TRUE(finite);
        }
}
