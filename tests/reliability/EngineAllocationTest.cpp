// The engine's per-block work (MIDI in, block start, samples out) must never reach the
// allocator nor lock a mutex, in any voice mode and at any SIMD level.

#include "AllocationHooks.h"
#include "MidiWorkout.h"

#include "formant/FormantChannel.h"
#include "lanes/LaneRenderer.h"
#include "simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace
{
void noLock(int, void*) {}
} // namespace

TEST(EngineAudioThread, MidiBlocksAndSamplesNeverAllocateNorLock)
{
    const auto blocks = workout::makeWorkout(7);
    const auto levels = simd::availableLevels();

    for (const float voiceMode : {0.0f, 0.5f, 1.0f})
    {
        // The best level, then the others in turn.
        const simd::Level& level = levels[static_cast<size_t>(voiceMode * 2.0f) % levels.size()];
        SCOPED_TRACE(level.name);
        simd::forceLevel(level.slot);
        FormantChannel channel(&noLock, nullptr, std::make_unique<LaneRenderer>());
        channel.setSampleRate(48000.0);
        channel.setParameter(EngineParameter::voiceMode, voiceMode);

        long allocations = 0, releases = 0, locks = 0;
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
            locks += counts.locks;
            position += block.numSamples;
        }
        EXPECT_EQ(allocations, 0) << "voice mode " << voiceMode;
        EXPECT_EQ(releases, 0) << "voice mode " << voiceMode;
        EXPECT_EQ(locks, 0) << "voice mode " << voiceMode;
        EXPECT_TRUE(finite);
        EXPECT_EQ(channel.activeVoices, nullptr) << "the workout ends with every voice finished";
    }
    simd::useBestLevel();
}

// Guards the guard: if the hooks stopped seeing allocations or locks, the tests above would
// pass blindly.
TEST(EngineAudioThread, HooksSeeNewDeleteAndLocks)
{
    std::mutex mutex;
    allocationhooks::arm();
    // Stored through a volatile pointer so the compiler cannot drop the pair.
    std::vector<int>* volatile v = new std::vector<int>(3);
    delete v;
    mutex.lock();
    mutex.unlock();
    const auto counts = allocationhooks::disarm();
    EXPECT_EQ(counts.allocations, 2);
    EXPECT_EQ(counts.releases, 2);
    EXPECT_EQ(counts.locks, 1);
}
