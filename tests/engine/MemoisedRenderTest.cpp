/*
 * Renders each of four busy scenarios twice, once with FormantVoice's reference render switched on
 * and once with it off, and demands the same output bits. renderWith sets that process-wide flag,
 * seeds std::rand with a fixed value and acquires the shared wave and noise tables around the
 * channel's lifetime. Afterwards it puts the flag and the formant sample rate back, so the second
 * render of a case starts from the same global state as the first.
 */
#include "EngineScenario.h"
#include "FormantVoice.h"
#include "SharedTables.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{
void noLock(int, void*) {}

struct Settings
{
    const char* name;
    EngineScenario scenario;
    int blocks;
    int voiceMode; // normalised 0, 0.5 or 1.0 below
    bool rampParameters;
};

std::vector<float> renderWith(bool reference, const Settings& s)
{
    FormantVoice::useReferenceRender = reference;
    // The same seed before both renders, so anything drawn from std::rand repeats exactly.
    std::srand(12345);
    WaveTables::acquire();
    NoiseTable::acquire();
    std::vector<float> out;
    {
        // The channel lives in its own scope, so it is destroyed before the tables it used are
        // released below.
        FormantChannel channel(&noLock, nullptr);
        channel.setParameter(EngineParameter::voiceMode, s.voiceMode * 0.5f);
        channel.setParameter(EngineParameter::release, 0.05f);
        channel.setParameter(EngineParameter::decay, 0.05f);
        int block = 0;
        renderScenario(channel, s.scenario, s.blocks, [&](const float* f) {
            out.push_back(f[0]);
            out.push_back(f[1]);
            // Parameter ramps and rate changes in the middle of the busy part.
            if (s.rampParameters && out.size() % (2 * 4096) == 0)
            {
                // Every 4096 frames (8192 floats, two per frame) the next block number picks new
                // targets: block 5, for example, ramps sharpness to 0.0 (5 % 5), depth to 0.8,
                // volume to 0.3 and jitter to 0.7, and also moves the formant rate to 96 kHz.
                ++block;
                channel.setParameterSmoothed(EngineParameter::formantSharpness,
                                             (block % 5) * 0.2f, 0.05);
                channel.setParameterSmoothed(EngineParameter::formantDepth, (block % 3) * 0.4f,
                                             0.02);
                channel.setParameterSmoothed(EngineParameter::volume, 0.2f + (block % 4) * 0.1f,
                                             0.01);
                channel.setParameterSmoothed(EngineParameter::jitter, (block % 2) * 0.7f, 0.03);
                if (block % 7 == 0)
                    channel.setParameter(EngineParameter::voicing, (block % 3) * 0.5f);
                if (block == 5)
                    setFormantSampleRate(96000.0);
            }
        });
    }
    WaveTables::release();
    NoiseTable::release();
    FormantVoice::useReferenceRender = false;
    // Block 5 may have left the formant rate at 96 kHz; putting it back to 44.1 kHz keeps the next
    // render from inheriting it.
    setFormantSampleRate(44100.0);
    return out;
}
} // namespace

// The memoised voice must render exactly the bits of the plain per-sample computation.
TEST(MemoisedRender, MatchesThePlainPathBitForBit)
{
    const Settings cases[] = {
        {"24 voices, stolen, 48 kHz", {24, 48000.0, 512}, 400, 0, true},
        {"more notes than voices, 44.1 kHz", {30, 44100.0, 256}, 600, 0, true},
        {"mono legato, 96 kHz", {8, 96000.0, 1024}, 200, 1, false},
        {"pedal glide, 192 kHz, odd blocks", {12, 192000.0, 333}, 300, 2, true},
    };
    for (const auto& c : cases)
    {
        const std::vector<float> plain = renderWith(true, c);
        const std::vector<float> memoised = renderWith(false, c);
        ASSERT_EQ(plain.size(), memoised.size()) << c.name;
        size_t nonZero = 0;
        for (size_t i = 0; i < plain.size(); ++i)
        {
            // memcmp compares raw bits, so a NaN on both sides still matches and a zero of the
            // other sign counts as a difference, neither of which == would report.
            ASSERT_EQ(0, std::memcmp(&plain[i], &memoised[i], sizeof(float)))
                << c.name << ": first difference at sample " << i / 2 << " output " << i % 2
                << ": " << plain[i] << " vs " << memoised[i];
            nonZero += plain[i] != 0.0f;
        }
        // Two renders that both stay silent would match trivially, so more than half the floats
        // must be nonzero.
        EXPECT_GT(nonZero, plain.size() / 2) << c.name << " should be busy, not silent";
    }
}
