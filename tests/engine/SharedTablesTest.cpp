/*
 * Checks the shared tables: a sine table counted through WaveTables::acquire and release, noise
 * tables built per seed and shared by pointer from NoiseTable::forSeed, and the note frequency
 * table. The sine pointer is null while nothing holds it, so each sine test acquires before
 * reading and releases afterwards, and the use-count tests assert zero holders on entry. A
 * FormantChannel holds both kinds of table for its seed while it lives.
 */
#include "formant/SharedTables.h"
#include "formant/FormantChannel.h"
#include "formant/VoiceBatchRenderer.h"

#include <cmath>
#include <gtest/gtest.h>

TEST(SharedTables, SineEntries)
{
    WaveTables::acquire();
    const float* s = WaveTables::sine;
    EXPECT_EQ(s[0], 0.0f);
    // Entries run 4096 per cycle: 512 is an eighth of a turn, giving the float nearest √2/2, 1024
    // a quarter and 2048 a half.
    EXPECT_EQ(s[512], 0.70710677f);
    EXPECT_EQ(s[1024], 1.0f);
    EXPECT_EQ(s[3072], -1.0f);
    // Entry 2048 is the float sine of float pi, a small negative number rather than 0, so the sign
    // checks leave out index 2048.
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
    const auto noise = NoiseTable::forSeed(7);
    RandomSource random(7);
    double s = 0.0;
    for (uint16_t i = 0; i < 3; ++i)
    {
        // Each noise entry is a draw mapped to [-1, 1), passed through a one-pole low pass in
        // double, narrowed to float and scaled by 3; the first three are recomputed here from a
        // generator with the same seed.
        const float x = static_cast<float>(random.next() % 100000) / 50000.0f - 1.0f;
        s = s * 0.9180664433243436 + static_cast<double>(x) * 0.08193355667565638;
        EXPECT_EQ((*noise)[i], static_cast<float>(s) * 3.0f);
    }
    for (int i = 0; i < NoiseTable::size; ++i)
        ASSERT_LE(std::fabs((*noise)[static_cast<uint16_t>(i)]), 3.0f);
}

TEST(SharedTables, SineUseCountsShareAndRebuild)
{
    ASSERT_EQ(WaveTables::useCount, 0);
    WaveTables::acquire();
    const float* first = WaveTables::sine;
    WaveTables::acquire();
    // A second acquire only raises the count and leaves the table in place.
    EXPECT_EQ(WaveTables::sine, first) << "the second owner only counts";
    EXPECT_EQ(WaveTables::useCount, 2);
    WaveTables::release();
    EXPECT_NE(WaveTables::sine, nullptr);
    // The last release frees the table and nulls the pointer.
    WaveTables::release();
    EXPECT_EQ(WaveTables::sine, nullptr);
    {
        // Hold acquires on construction and releases on destruction.
        const WaveTables::Hold hold;
        EXPECT_EQ(WaveTables::useCount, 1);
        EXPECT_EQ(WaveTables::sine[1024], 1.0f);
    }
    EXPECT_EQ(WaveTables::sine, nullptr);
}

// One table per seed in use: shared by its holders, never by another seed, gone with the last.
TEST(SharedTables, EachSeedHasATableOfItsOwnWhileHeld)
{
    ASSERT_EQ(NoiseTable::tablesInUse(), 0);
    auto one = NoiseTable::forSeed(1);
    auto seven = NoiseTable::forSeed(7);
    EXPECT_NE(one.get(), seven.get());
    EXPECT_NE((*one)[100], (*seven)[100]);
    EXPECT_EQ(NoiseTable::forSeed(1).get(), one.get()) << "a seed in use shares its table";
    EXPECT_EQ(NoiseTable::tablesInUse(), 2);

    const float entry = (*one)[100];
    one.reset();
    EXPECT_EQ(NoiseTable::tablesInUse(), 1) << "a table goes with its last holder";
    EXPECT_EQ((*NoiseTable::forSeed(1))[100], entry) << "a rebuild from the same seed is the same";
    seven.reset();
    EXPECT_EQ(NoiseTable::tablesInUse(), 0);
}

// A channel holds the tables its voices read for as long as it lives.
TEST(SharedTables, AChannelHoldsTheTablesOfItsSeed)
{
    {
        // Two channels with seed 7 share one noise table, and each counts once as a sine holder.
        FormantChannel a(
            +[](int, void*) {}, nullptr, nullptr, 7);
        FormantChannel b(
            +[](int, void*) {}, nullptr, nullptr, 7);
        EXPECT_EQ(&a.noise(), &b.noise());
        EXPECT_EQ(&a.noise(), NoiseTable::forSeed(7).get());
        EXPECT_EQ(WaveTables::useCount, 2);
    }
    // Once both channels are gone, no noise table and no sine holder remains.
    EXPECT_EQ(NoiseTable::tablesInUse(), 0);
    EXPECT_EQ(WaveTables::useCount, 0);
}

TEST(SharedTables, NoteFrequencies)
{
    struct Case
    {
        int note;
        double hz;
    };
    // Note 69 is 440 Hz, and the table values must match these exactly, not within a tolerance.
    const Case cases[] = {{0, 8.1757989156},      {21, 27.5},
                          {60, 261.6255653006},   {69, 440.0},
                          {108, 4186.0090448096}, {127, 12543.853951416}};
    for (const auto& c : cases)
        EXPECT_EQ(noteFrequencies[c.note], c.hz) << c.note;
    // Neighbouring notes differ by the twelfth root of two, to within 1e-9.
    for (int n = 1; n < 128; ++n)
        EXPECT_NEAR(noteFrequencies[n] / noteFrequencies[n - 1], std::pow(2.0, 1.0 / 12.0), 1e-9);
}
