// The engine's per-block work (MIDI in, block start, samples out) must never reach the
// allocator, in any voice mode.

#include "AllocationHooks.h"
#include "MidiWorkout.h"

#include "FormantChannel.h"
#include "SharedTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
void noLock(int, void*) {}

struct Tables
{
    Tables()
    {
        WaveTables::acquire();
        NoiseTable::acquire();
    }
    ~Tables()
    {
        WaveTables::release();
        NoiseTable::release();
    }
};
} // namespace

TEST(EngineAudioThread, MidiBlocksAndSamplesNeverAllocate)
{
    Tables tables;
    const auto blocks = workout::makeWorkout(7);

    for (const float voiceMode : {0.0f, 0.5f, 1.0f})
    {
        FormantChannel channel(&noLock, nullptr);
        channel.setSampleRate(48000.0);
        channel.setParameter(EngineParameter::voiceMode, voiceMode);

        long allocations = 0, releases = 0;
        bool finite = true;
        int64_t position = 0;
        for (const auto& block : blocks)
        {
            allocationhooks::arm();
            channel.beginBlock(position, block.numSamples);
            for (const auto& m : block.messages)
                channel.handleMidiMessage(m.bytes[0], m.bytes[1], m.bytes[2], m.offset, true);
            for (int j = 0; j < block.numSamples; ++j)
            {
                float frame[2] = {0.0f, 0.0f};
                channel.renderSample(position + j, frame);
                finite = finite && std::isfinite(frame[0]) && std::isfinite(frame[1]);
            }
            const auto counts = allocationhooks::disarm();
            allocations += counts.allocations;
            releases += counts.releases;
            position += block.numSamples;
        }
        EXPECT_EQ(allocations, 0) << "voice mode " << voiceMode;
        EXPECT_EQ(releases, 0) << "voice mode " << voiceMode;
        EXPECT_TRUE(finite);
        EXPECT_EQ(channel.activeVoices, nullptr) << "the workout ends with every voice finished";
    }
}

// std::rand is glibc's random(), which takes a process-wide lock on every call: the audio thread
// must take no lock but the callback's, and two instances playing at once would contend for it
// and draw from one shared sequence. FormantVoice::start draws twice per note and the render
// once per voice and sample (engine/FormantVoice.cpp:95-96, engine/FormantVoiceRender.cpp:200).
TEST(EngineAudioThread, DISABLED_RendersWithoutTheCLibrarysLockedRandom)
{
    Tables tables;
    FormantChannel channel(&noLock, nullptr);
    channel.setSampleRate(48000.0);
    channel.beginBlock(0, 64);
    channel.handleMidiMessage(0x90, 60, 100, 0, true);
    allocationhooks::arm();
    for (int block = 0; block < 2; ++block)
    {
        channel.beginBlock(block * 64, 64);
        for (int j = 0; j < 64; ++j)
        {
            float frame[2] = {0.0f, 0.0f};
            channel.renderSample(block * 64 + j, frame);
        }
    }
    EXPECT_EQ(allocationhooks::disarm().lockedRandomCalls, 0);
}

// Guards the guard: if the hooks stopped seeing allocations, the tests above would pass blindly.
TEST(EngineAudioThread, HooksSeeNewDeleteAndRand)
{
    allocationhooks::arm();
    // Stored through a volatile pointer so the compiler cannot drop the pair.
    std::vector<int>* volatile v = new std::vector<int>(3);
    delete v;
    volatile int r = std::rand();
    (void)r;
    const auto counts = allocationhooks::disarm();
    EXPECT_EQ(counts.allocations, 2);
    EXPECT_EQ(counts.releases, 2);
    EXPECT_EQ(counts.lockedRandomCalls, 1);
}
