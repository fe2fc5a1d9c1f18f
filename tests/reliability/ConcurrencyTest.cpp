// The threads a host really uses at once: the audio thread in processBlock, another saving and
// restoring the state, and the message thread running the editor's timer. Built under
// ThreadSanitizer by `make sanitize`; the plain build runs it as a smoke test.

#include "AudioChecks.h"
#include "MidiWorkout.h"

#include "QuillomereAudioProcessor.h"
#include "QuillomereAudioProcessorEditor.h"
#include "formant/SharedTables.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

namespace
{
constexpr int blockSize = 256;

std::vector<juce::MidiBuffer> performance()
{
    std::vector<juce::MidiBuffer> blocks;
    workout::Lcg rng{99};
    for (int b = 0; b < 64; ++b)
    {
        juce::MidiBuffer midi;
        for (int k = 0; k < 6; ++k)
        {
            const auto note = static_cast<juce::uint8>(36 + rng.below(60));
            const juce::uint8 on[3] = {0x90, note, static_cast<juce::uint8>(1 + rng.below(127))};
            const juce::uint8 off[3] = {0x80, static_cast<juce::uint8>(36 + rng.below(60)), 0};
            midi.addEvent(rng.below(2) == 0 ? on : off, 3, rng.below(blockSize));
        }
        const juce::uint8 bend[3] = {0xE0, static_cast<juce::uint8>(rng.below(128)),
                                     static_cast<juce::uint8>(rng.below(128))};
        midi.addEvent(bend, 3, rng.below(blockSize));
        if (b % 16 == 0 || b % 16 == 8)
        {
            const juce::uint8 pedal[3] = {0xB0, 64,
                                          static_cast<juce::uint8>(b % 16 == 0 ? 127 : 0)};
            midi.addEvent(pedal, 3, 0);
        }
        blocks.push_back(std::move(midi));
    }
    return blocks;
}

juce::MemoryBlock stateWith(float value)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out(block, false);
    for (int i = 0; i < QuillomereAudioProcessor::numParameters; ++i)
    {
        int32_t bits;
        std::memcpy(&bits, &value, sizeof bits);
        out.writeInt(bits);
    }
    return block;
}
} // namespace

TEST(Concurrency, StateAndEditorTimerAlongsideTheAudioThread)
{
    juce::ScopedJuceInitialiser_GUI gui;
    QuillomereAudioProcessor processor;
    processor.prepareToPlay(48000.0, blockSize);
    std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    auto* singer = dynamic_cast<QuillomereAudioProcessorEditor*>(editor.get());
    ASSERT_NE(singer, nullptr);

    const auto blocks = performance();
    const juce::MemoryBlock odd[] = {stateWith(std::nanf("")), stateWith(-3.0f), stateWith(1e30f),
                                     stateWith(0.25f)};
    std::atomic<bool> audioDone{false};
    std::atomic<long> restores{0};
    std::atomic<bool> finite{true};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);

    std::thread audio(
        [&]
        {
            juce::AudioBuffer<float> buffer(2, blockSize);
            // At least a few passes of the performance, and for as long as the others keep going.
            for (int b = 0; b < 4 * static_cast<int>(blocks.size()) ||
                            std::chrono::steady_clock::now() < deadline;
                 ++b)
            {
                juce::MidiBuffer midi(blocks[static_cast<size_t>(b) % blocks.size()]);
                buffer.clear();
                processor.processBlock(buffer, midi);
                if (!allFinite(buffer))
                    finite = false;
            }
            audioDone = true;
        });

    std::thread state(
        [&]
        {
            for (int k = 0; !audioDone; ++k)
            {
                juce::MemoryBlock saved;
                processor.getStateInformation(saved);
                const auto& next = k % 2 == 0 ? saved : odd[(k / 2) % 4];
                processor.setStateInformation(next.getData(), static_cast<int>(next.getSize()));
                ++restores;
            }
        });

    // This thread created the message manager: it is the message thread.
    long ticks = 0;
    while (!audioDone)
    {
        singer->timerCallback();
        ++ticks;
        std::this_thread::yield();
    }
    audio.join();
    state.join();
    editor.reset();

    EXPECT_TRUE(finite);
    EXPECT_GT(ticks, 0);
    EXPECT_GT(restores.load(), 0);
}

// A host that loads a project's instances in parallel makes and destroys processors on several
// threads at once; the shared tables' counts must survive it (and ThreadSanitizer must stay quiet).
TEST(Concurrency, ProcessorsMadeAndDestroyedOnTwoThreadsAtOnce)
{
    std::atomic<int> ready{0};
    const auto churn = [&ready]
    {
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        for (int k = 0; k < 50; ++k)
            QuillomereAudioProcessor processor;
    };
    std::thread first(churn), second(churn);
    first.join();
    second.join();
    EXPECT_EQ(WaveTables::useCount, 0);
    EXPECT_EQ(NoiseTable::tablesInUse(), 0);
}
