/*
 * Drives the MouthAnimation functions with fixed inputs and checks exact results. step turns a
 * State (frameIndex, tickCounter, peakLevel) plus an intensity and a level into the next State,
 * while openingLimit, chooseFrameSlot and truncateToInt are probed directly. Multi-tick tests feed
 * each step's result back in as the next input, so their expectations describe whole trajectories
 * from a chosen start. The last tests sweep NaN, infinite and negative inputs and check that the
 * state stays within its ranges.
 */
#include "MouthAnimation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{

using MouthAnimation::State;

struct Phase
{
    float intensity;
    float level;
    std::vector<int> frames; // frameIndex after each tick of this phase
};

struct SequenceCase
{
    std::string name;
    std::vector<Phase> phases;
};

// Level that, rising from a peak of 0 at intensity 1 (limit 12), aims at `target`.
float levelAimingAt(int target)
{
    // While the level rises, the target is 12 times the square root of the level, truncated.
    // Aiming at target + 0.5 keeps float error from truncating one below. For example, target 5
    // gives a root of 5.5 / 12 and a level of about 0.21, and 12 times its root is 5.5, which
    // truncates to 5.
    const float root = ((float)target + 0.5f) / 12.0f;
    return root * root;
}

State restingAt(int frameIndex)
{
    // The other fields keep their defaults, which the tests treat as rest: tick 0 and peak 0.
    State s;
    s.frameIndex = frameIndex;
    return s;
}

} // namespace

TEST(MouthAnimation, FrameSequencesFromRest)
{
    // At full voice the mouth moves two while 5 or more openings from the target, one while 2 to 4
    // away, and makes a last jump clamped at 11. In silence the peak decays so the target falls to
    // 0, and the same rule closes 11 to 0 in seven ticks.
    const std::vector<SequenceCase> cases = {
        {"full voice opens by twos, then ones, then holds wide",
         {{1.0f, 1.0f, {2, 4, 6, 8, 9, 10, 11, 11, 11, 11}},
          {1.0f, 0.0f, {9, 7, 5, 3, 2, 1, 0, 0, 0}}}},
        {"quiet voice at low intensity settles two open", {{0.25f, 0.5f, {1, 2, 2, 2, 2, 2}}}},
        {"silence keeps the mouth shut", {{1.0f, 0.0f, {0, 0, 0}}}},
        {"intensity 0 allows a single step of opening", {{0.0f, 1.0f, {1, 1, 1}}}},
    };

    for (const auto& c : cases)
    {
        State s;
        std::vector<int> expected, actual;
        for (const auto& phase : c.phases)
            for (int frame : phase.frames)
            {
                // One running state across all phases, so each phase starts where the previous one
                // left off.
                s = MouthAnimation::step(s, phase.intensity, phase.level);
                expected.push_back(frame);
                actual.push_back(s.frameIndex);
            }
        EXPECT_EQ(actual, expected) << c.name;
    }
}

TEST(MouthAnimation, OpeningLimitFollowsSquareRootOfIntensity)
{
    // The cases fit 1 plus 11 times the square root of intensity, rounded. For example, 0.81 gives
    // 11 × 0.9 = 9.9, rounded to 10, so the limit is 11; 0.25 gives 5.5, rounded to 6, so the
    // limit is 7.
    const struct
    {
        float intensity;
        int limit;
    } cases[] = {
        {0.0f, 1}, {0.01f, 2},  {0.25f, 7}, // 5.5 rounds away from zero
        {0.5f, 9}, {0.81f, 11}, {1.0f, 12}, {4.0f, 23},
    };

    for (const auto& c : cases)
        EXPECT_EQ(MouthAnimation::openingLimit(c.intensity), c.limit) << c.intensity;
}

TEST(MouthAnimation, StepSizeDependsOnDistanceToTarget)
{
    // Each case starts at rest at `from`, with a level aimed at `target`. A distance of 1 jumps, 2
    // to 4 moves one, and 5 or more moves two; the result never passes 11.
    const struct
    {
        const char* name;
        int from;
        int target;
        int expected;
    } cases[] = {
        {"on target stays", 5, 5, 5},
        {"distance 1 up jumps", 5, 6, 6},
        {"distance 1 down jumps", 5, 4, 4},
        {"distance 2 moves one", 3, 5, 4},
        {"distance 4 moves one", 7, 3, 6},
        {"distance 5 moves two", 0, 5, 2},
        {"distance 11 down moves two", 11, 0, 9},
        {"jump past the widest opening clamps", 11, 12, 11},
        {"step toward a target past the widest clamps", 10, 12, 11},
    };

    for (const auto& c : cases)
    {
        const auto next = MouthAnimation::step(restingAt(c.from), 1.0f, levelAimingAt(c.target));
        EXPECT_EQ(next.frameIndex, c.expected) << c.name;
    }
}

TEST(MouthAnimation, TargetUsesSquareRootWhileRisingAndPowerOneAndHalfWhileFalling)
{
    // Intensity 1: limit 12. A peak of 0.25 aims at 12 * 0.5 = 6 while the level
    // rises, and at 12 * 0.125 = 1.5, truncated to 1, once it holds.
    State s = restingAt(6);
    s = MouthAnimation::step(s, 1.0f, 0.25f);
    EXPECT_EQ(s.frameIndex, 6);
    EXPECT_EQ(s.peakLevel, 0.25f);

    // The same level again is no rise. The peak stays 0.25, since the level beats its decayed
    // value of 0.05, and the target drops to 1. The distance of 5 then moves two, from 6 to 4.
    s = MouthAnimation::step(s, 1.0f, 0.25f);
    EXPECT_EQ(s.peakLevel, 0.25f);
    EXPECT_EQ(s.frameIndex, 4);
}

TEST(MouthAnimation, PeakFollowsRisesAndDecaysByFourFifthsPerTick)
{
    State s;
    // When the level is not rising, the peak is the larger of the level and a fifth of the old
    // peak. In the last row, 0.18 decays to 0.036, so 0.15 wins.
    const struct
    {
        float level;
        float peak;
    } ticks[] = {
        {0.5f, 0.5f},
        {0.0f, (float)(0.5 * 0.2)},
        {0.0f, (float)((double)(float)(0.5 * 0.2) * 0.2)},
        {0.9f, 0.9f},
        {0.1f, (float)((double)0.9f * 0.2)},
        {0.15f, 0.15f}, // below the old peak, so not rising, yet above the decayed one
    };

    for (const auto& t : ticks)
    {
        s = MouthAnimation::step(s, 1.0f, t.level);
        EXPECT_EQ(s.peakLevel, t.peak) << t.level;
    }
}

TEST(MouthAnimation, TickCounterCyclesThroughEight)
{
    State s;
    std::vector<int> ticks;
    // The counter steps through 0 to 7 and wraps. It starts at 0, so the first result is 1 and the
    // eighth is 0.
    for (int i = 0; i < 9; ++i)
    {
        s = MouthAnimation::step(s, 0.5f, 0.5f);
        ticks.push_back(s.tickCounter);
    }
    EXPECT_EQ(ticks, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1}));
}

TEST(MouthAnimation, FrameSlotAlternatesInkingsOnlyWhileOpen)
{
    // Frame 0 always uses slot 13. Any other frame uses 13 + frame on ticks 0 to 4 and frame + 1
    // on ticks 5 to 7. The frame is clamped to 0..11 first, as the -4 and 30 rows show.
    const struct
    {
        int frameIndex;
        int slots[8]; // by tickCounter 0..7
    } cases[] = {
        {0, {13, 13, 13, 13, 13, 13, 13, 13}},  {1, {14, 14, 14, 14, 14, 2, 2, 2}},
        {5, {18, 18, 18, 18, 18, 6, 6, 6}},     {9, {22, 22, 22, 22, 22, 10, 10, 10}},
        {10, {23, 23, 23, 23, 23, 11, 11, 11}}, {11, {24, 24, 24, 24, 24, 12, 12, 12}},
        {-4, {13, 13, 13, 13, 13, 13, 13, 13}}, // out of range: nearest opening
        {30, {24, 24, 24, 24, 24, 12, 12, 12}},
    };

    for (const auto& c : cases)
        for (int tick = 0; tick < 8; ++tick)
            EXPECT_EQ(MouthAnimation::chooseFrameSlot(c.frameIndex, tick), c.slots[tick])
                << "frame " << c.frameIndex << " tick " << tick;
}

TEST(MouthAnimation, TruncationIsDefinedForEveryFloat)
{
    const float inf = std::numeric_limits<float>::infinity();
    // NaN truncates to 0, and anything beyond ±16777216, infinities included, clamps there; values
    // in between truncate toward zero.
    const struct
    {
        float value;
        int expected;
    } cases[] = {
        {1.99f, 1},      {-1.99f, -1},      {0.0f, 0},          {std::nanf(""), 0},
        {inf, 16777216}, {-inf, -16777216}, {3.0e9f, 16777216}, {-3.0e9f, -16777216},
    };

    for (const auto& c : cases)
        EXPECT_EQ(MouthAnimation::truncateToInt(c.value), c.expected) << c.value;
}

TEST(MouthAnimation, OutOfRangeInputsKeepStateInRange)
{
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    const float intensities[] = {nan, -1.0f, -inf, inf, 1.0e30f, 4.0f, -0.0f};
    const float levels[] = {nan, -1.0f, -inf, inf, 1.0e30f, 3.0f, 0.5f};

    // Every intensity meets every level from both ends of the range: 98 runs of 40 ticks. ASSERT
    // stops the test at the first state with a frame outside 0..11, a tick outside 0..7, or a peak
    // that is not finite and non-negative.
    for (float intensity : intensities)
        for (float level : levels)
            for (int start : {0, 11})
            {
                State s = restingAt(start);
                for (int tick = 0; tick < 40; ++tick)
                {
                    s = MouthAnimation::step(s, intensity, level);
                    ASSERT_GE(s.frameIndex, 0) << intensity << " " << level;
                    ASSERT_LE(s.frameIndex, 11) << intensity << " " << level;
                    ASSERT_GE(s.tickCounter, 0);
                    ASSERT_LE(s.tickCounter, 7);
                    ASSERT_TRUE(std::isfinite(s.peakLevel)) << intensity << " " << level;
                    ASSERT_GE(s.peakLevel, 0.0f);
                }
            }
}

TEST(MouthAnimation, UnusableInputsCloseTheMouth)
{
    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        const char* name;
        float intensity;
        float level;
    } cases[] = {
        {"NaN intensity allows no opening", nan, 1.0f},
        {"negative intensity allows no opening", -0.5f, 1.0f},
        {"NaN level is silence", 1.0f, nan},
        {"infinite level is silence", 1.0f, inf},
        {"negative level is silence", 1.0f, -2.0f},
    };

    for (const auto& c : cases)
    {
        // From wide open at a target of 0, closing takes seven ticks (11, 9, 7, 5, 3, 2, 1, 0), so
        // twelve leaves room.
        State s = restingAt(11);
        for (int tick = 0; tick < 12; ++tick)
            s = MouthAnimation::step(s, c.intensity, c.level);
        EXPECT_EQ(s.frameIndex, 0) << c.name;
    }
}
