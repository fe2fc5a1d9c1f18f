#include "formant/SharedTables.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(SharedTables, SineEntries)
{
    WaveTables::acquire();
    const float* s = WaveTables::sine;
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_EQ(s[512], 0.70710677f);
    EXPECT_EQ(s[1024], 1.0f);
    EXPECT_EQ(s[3072], -1.0f);
    EXPECT_EQ(s[2048], std::sin(static_cast<float>(3.141592653589793)));
    EXPECT_LT(s[2048], -8.7e-08f);
    for (int k = 1; k < 2048; ++k)
        ASSERT_GT(s[k], 0.0f) << k;
    for (int k = 2049; k < 4096; ++k)
        ASSERT_LT(s[k], 0.0f) << k;
    WaveTables::release();
}

TEST(SharedTables, NoiseFollowsTheGeneratorThroughTheLowPass)
{
    NoiseTable::acquire(7);
    RandomSource random(7);
    double s = 0.0;
    for (int i = 0; i < 3; ++i)
    {
        const float x = static_cast<float>(random.next() % 100000) / 50000.0f - 1.0f;
        s = s * 0.9180664433243436 + static_cast<double>(x) * 0.08193355667565638;
        EXPECT_EQ(NoiseTable::noise[i], static_cast<float>(s) * 3.0f);
    }
    for (int i = 0; i < NoiseTable::size; ++i)
        ASSERT_LE(std::fabs(NoiseTable::noise[i]), 3.0f);
    NoiseTable::release();
}

TEST(SharedTables, UseCountsShareAndRebuild)
{
    ASSERT_EQ(WaveTables::useCount, 0);
    ASSERT_EQ(NoiseTable::useCount, 0);
    WaveTables::acquire();
    NoiseTable::acquire();
    float* firstNoise = NoiseTable::noise;
    const float firstEntry = firstNoise[100];
    WaveTables::acquire();
    NoiseTable::acquire();
    EXPECT_EQ(NoiseTable::noise, firstNoise) << "the second owner only counts";
    EXPECT_EQ(WaveTables::useCount, 2);

    WaveTables::release();
    NoiseTable::release();
    EXPECT_NE(WaveTables::sine, nullptr);
    EXPECT_NE(NoiseTable::noise, nullptr);
    WaveTables::release();
    NoiseTable::release();
    EXPECT_EQ(WaveTables::sine, nullptr);
    EXPECT_EQ(NoiseTable::noise, nullptr);

    NoiseTable::acquire();
    ASSERT_NE(NoiseTable::noise, nullptr);
    EXPECT_EQ(NoiseTable::noise[100], firstEntry) << "a rebuild from the same seed is the same";
    NoiseTable::release();

    NoiseTable::acquire(2);
    EXPECT_NE(NoiseTable::noise[100], firstEntry) << "another seed, another table";
    NoiseTable::release();
}

TEST(SharedTables, NoteFrequencies)
{
    struct Case
    {
        int note;
        double hz;
    };
    const Case cases[] = {{0, 8.1757989156},      {21, 27.5},
                          {60, 261.6255653006},   {69, 440.0},
                          {108, 4186.0090448096}, {127, 12543.853951416}};
    for (const auto& c : cases)
        EXPECT_EQ(noteFrequencies[c.note], c.hz) << c.note;
    for (int n = 1; n < 128; ++n)
        EXPECT_NEAR(noteFrequencies[n] / noteFrequencies[n - 1], std::pow(2.0, 1.0 / 12.0), 1e-9);
}
