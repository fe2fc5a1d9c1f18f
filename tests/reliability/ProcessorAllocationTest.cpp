// processBlock after prepareToPlay must never reach the allocator: floods, theft, pedal, bends,
// blocks of 0, 1 and 4096 samples, on stereo, mono and channel-less buffers and on buffers whose
// width changes from block to block, in every voice mode, with states restored while it plays.

#include "AllocationHooks.h"
#include "AudioChecks.h"
#include "MidiWorkout.h"

#include "QuillomereAudioProcessor.h"
#include "formant/FormantChannel.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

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

    struct Layout
    {
        const char* name;
        std::vector<int> channels; // block b gets channels[b % size]
    };
    const Layout layouts[] = {
        {"stereo", {2}},
        {"mono", {1}},
        {"no channels", {0}},
        {"a width that changes from block to block", {2, 1, 2, 0, 1}},
    };

    for (const auto& layout : layouts)
        for (const float voiceMode : {0.0f, 0.5f, 1.0f})
        {
            SCOPED_TRACE(testing::Message() << layout.name << ", voice mode " << voiceMode);
            QuillomereAudioProcessor processor;
            processor.parameterValues[EngineParameter::voiceMode].store(voiceMode);
            processor.prepareToPlay(48000.0, 4096);
            // States restored now and then between blocks: the block after each hands the whole
            // set to the engine.
            juce::MemoryBlock states[2];
            processor.getStateInformation(states[0]);
            processor.parameterValues[EngineParameter::volume].store(0.1f);
            processor.parameterValues[EngineParameter::attack].store(0.7f);
            processor.getStateInformation(states[1]);

            const auto channelsOf = [&layout](size_t b)
            { return layout.channels[b % layout.channels.size()]; };
            std::map<std::pair<int, int>, std::unique_ptr<juce::AudioBuffer<float>>> buffers;
            for (size_t b = 0; b < blocks.size(); ++b)
            {
                const auto shape = std::make_pair(channelsOf(b), blocks[b].numSamples);
                if (buffers.count(shape) == 0)
                    buffers[shape] =
                        std::make_unique<juce::AudioBuffer<float>>(shape.first, shape.second);
            }

            long allocations = 0, releases = 0;
            std::size_t firstSize = 0;
            bool finite = true;
            for (size_t b = 0; b < blocks.size(); ++b)
            {
                auto& buffer = *buffers[std::make_pair(channelsOf(b), blocks[b].numSamples)];
                buffer.clear();
                if (b % 5 == 2)
                {
                    const auto& state = states[(b / 5) % 2];
                    processor.setStateInformation(state.getData(),
                                                  static_cast<int>(state.getSize()));
                }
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
