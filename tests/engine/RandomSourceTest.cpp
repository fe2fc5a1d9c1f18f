#include "formant/RandomSource.h"
#include "formant/FormantVoice.h"
#include "formant/SharedTables.h"
#include "lanes/LaneRenderer.h"

#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>

namespace
{
void noLock(int, void*) {}

// Zero, one, the seeds the tools use, both sides of the Schrage split (127773) and of int32's
// sign, and the largest seed: these decide the paths through the seeding arithmetic.
const uint32_t seeds[] = {0u,          1u,          2u,          777u,        12345u,
                          127773u,     127774u,     2147483646u, 2147483647u, 2147483648u,
                          3000000000u, 0xdeadbeefu, 0xffffffffu};
} // namespace

#if defined(__GLIBC__)
// The sequence is glibc's rand() after srand(seed), far past the 34 draws after which the
// feedback reaches every word of the state.
TEST(RandomSource, DrawsWhatGlibcRandDraws)
{
    for (const uint32_t seed : seeds)
    {
        std::srand(seed);
        RandomSource source(seed);
        for (int i = 0; i < 200000; ++i)
            ASSERT_EQ(source.next(), std::rand()) << "seed " << seed << ", draw " << i;
    }
}

// A channel's voices continue the sequence where the noise table, drawn first from the same
// seed, left it: what the process-wide generator gave when a table was built after srand.
TEST(RandomSource, ChannelDrawsFollowTheNoiseTable)
{
    for (const uint32_t seed : {1u, 777u})
    {
        FormantChannel channel(&noLock, nullptr, rendererFor(RenderPath::lanes), seed);
        channel.setSampleRate(48000.0);
        channel.handleMidiMessage(0x90, 60, 100, 0, true);
        channel.beginBlock(0, 4);
        float frame[2] = {};
        channel.renderSample(0, frame);

        std::srand(seed);
        for (long i = 0; i < NoiseTable::drawsPerBuild; ++i)
            std::rand();
        const auto vibrato =
            static_cast<double>(static_cast<float>(std::rand() % 1000) / 500.0f + 4.0f);
        const auto drift =
            static_cast<double>(static_cast<float>(std::rand() % 1000) / 1000.0f + 0.1f);
        ASSERT_NE(channel.activeVoices, nullptr);
        const auto& voice = *static_cast<FormantVoice*>(channel.activeVoices);
        EXPECT_EQ(voice.getVibratoRate(), vibrato) << "seed " << seed;
        EXPECT_EQ(voice.getDriftRate(), drift) << "seed " << seed;
    }
}
#endif

TEST(RandomSource, ReseedingStartsTheSequenceAfresh)
{
    for (const uint32_t seed : seeds)
    {
        RandomSource used(seed);
        used.discard(1000);
        used.reseed(seed);
        RandomSource fresh(seed);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ(used.next(), fresh.next()) << "seed " << seed << ", draw " << i;
    }
}

TEST(RandomSource, ZeroSeedsAsOneAndOneIsTheDefault)
{
    RandomSource zero(0), one(1), unseeded;
    for (int i = 0; i < 1000; ++i)
    {
        const int expected = one.next();
        ASSERT_EQ(zero.next(), expected) << i;
        ASSERT_EQ(unseeded.next(), expected) << i;
    }
}
