#include "ParameterBank.h"

#include <cmath>
#include <gtest/gtest.h>

namespace
{
ParameterInfo linearInfo(float min, float max, float def = 0.0f)
{
    return {ParameterMode::linear, def, ParameterValue::fromFloat(min),
            ParameterValue::fromFloat(max)};
}

ParameterBank bankWith(const ParameterInfo& info, double rate = 44100.0)
{
    ParameterBank bank(1, rate);
    bank.initialiseRecord(0, info);
    return bank;
}
} // namespace

TEST(ParameterBank, NewRecordsAreZeroedLinear)
{
    ParameterBank bank(3, 48000.0);
    EXPECT_EQ(bank.sampleRate, 48000.0f);
    EXPECT_EQ(bank.numChanges, 0);
    EXPECT_EQ(bank.numRamping, 0);
    for (const auto& r : bank.records)
    {
        EXPECT_EQ(r.mode, ParameterMode::linear);
        EXPECT_EQ(r.target, 0.0f);
        EXPECT_EQ(r.value.i, 0);
    }
}

struct MappingCase
{
    ParameterMode mode;
    ParameterValue min, max;
    float normalised;
    ParameterValue expected;
};

TEST(ParameterBank, MappingsAndTheirInverses)
{
    const auto f = ParameterValue::fromFloat;
    const auto i = ParameterValue::fromInt;
    const MappingCase cases[] = {
        {ParameterMode::linear, f(0.0f), f(0.3f), 0.5f, f(0.15f)},
        {ParameterMode::linear, f(-1.0f), f(1.0f), 0.75f, f(0.5f)},
        {ParameterMode::squared, f(0.0f), f(1.0f), 0.5f, f(0.25f)},
        {ParameterMode::integer, i(0), i(2), 0.5f, i(1)},
        {ParameterMode::integer, i(0), i(2), 1.0f, i(2)},
        {ParameterMode::integer, i(0), i(1), 0.75f, i(0)},
    };
    for (const auto& c : cases)
    {
        ParameterBank bank = bankWith({c.mode, c.normalised, c.min, c.max});
        const ParameterRecord& r = bank.records[0];
        if (c.mode == ParameterMode::integer)
            EXPECT_EQ(r.value.i, c.expected.i);
        else
            EXPECT_FLOAT_EQ(r.value.f, c.expected.f);
        EXPECT_EQ(r.targetValue.i, r.value.i) << "target and live value agree after a setting";
    }

    ParameterBank integerBank = bankWith(
        {ParameterMode::integer, 0.0f, ParameterValue::fromInt(0), ParameterValue::fromInt(2)});
    EXPECT_EQ(integerBank.records[0].value.i, 0);
    integerBank.setTarget(0, false, 0.99f);
    EXPECT_EQ(integerBank.records[0].value.i, 1) << "integer values truncate";
    EXPECT_EQ(normaliseValue(integerBank.records[0], ParameterValue::fromInt(1)), 0.5f);

    ParameterBank squaredBank =
        bankWith({ParameterMode::squared, 0.0f, ParameterValue::fromFloat(0.0f),
                  ParameterValue::fromFloat(1.0f)});
    EXPECT_EQ(normaliseValue(squaredBank.records[0], ParameterValue::fromFloat(0.25f)), 0.5f);
    EXPECT_TRUE(
        std::isnan(normaliseValue(squaredBank.records[0], ParameterValue::fromFloat(-1.0f))));

    ParameterRecord unknown = squaredBank.records[0];
    unknown.mode = static_cast<ParameterMode>(7);
    EXPECT_EQ(normaliseValue(unknown, ParameterValue::fromFloat(0.5f)), 0.0f);
}

TEST(ParameterBank, NothingClamps)
{
    ParameterBank bank = bankWith(linearInfo(0.0f, 0.3f));
    bank.setTarget(0, false, 2.0f);
    EXPECT_FLOAT_EQ(bank.records[0].value.f, 0.6f);
    EXPECT_FLOAT_EQ(normaliseValue(bank.records[0], ParameterValue::fromFloat(0.6f)), 2.0f);
}

TEST(ParameterBank, RampTakes45StepsAndEndsExactlyOnTarget)
{
    ParameterBank bank = bankWith(linearInfo(0.0f, 1.0f));
    bank.addToRampList(0);
    bank.records[0].rampTime = 0.001f;
    bank.setTarget(0, true, 1.0f);
    const ParameterRecord& r = bank.records[0];
    EXPECT_EQ(r.increment, 1.0f / (44100.0f * 0.001f));
    EXPECT_EQ(r.value.f, 0.0f) << "a ramped setting leaves the live value to the ramp";
    EXPECT_EQ(r.target, 1.0f);

    for (int step = 0; step < 44; ++step)
        bank.advanceRamps();
    EXPECT_LT(r.value.f, 1.0f);
    EXPECT_GT(r.value.f, 0.97f);
    EXPECT_EQ(r.ramping, 1);

    bank.advanceRamps();
    EXPECT_EQ(r.current, 1.0f);
    EXPECT_EQ(r.value.f, 1.0f);
    EXPECT_EQ(r.ramping, 0);
}

TEST(ParameterBank, RampedSettingOutsideTheRampListIsImmediate)
{
    ParameterBank bank = bankWith(linearInfo(0.0f, 1.0f));
    bank.records[0].rampTime = 1.0f;
    bank.setTarget(0, true, 0.5f);
    EXPECT_EQ(bank.records[0].value.f, 0.5f);
    EXPECT_EQ(bank.records[0].ramping, 0);
}

TEST(ParameterBank, SmoothedIntegerJumpsWhileCurrentRampsInvisibly)
{
    ParameterBank bank = bankWith(
        {ParameterMode::integer, 0.0f, ParameterValue::fromInt(0), ParameterValue::fromInt(2)});
    bank.addToRampList(0);
    bank.records[0].rampTime = 0.01f;
    bank.setTarget(0, true, 1.0f);
    EXPECT_EQ(bank.records[0].value.i, 2);
    bank.advanceRamps();
    EXPECT_EQ(bank.records[0].value.i, 2);
    EXPECT_GT(bank.records[0].current, 0.0f);
    EXPECT_LT(bank.records[0].current, 1.0f);
}

TEST(ParameterBank, ChangeListKeepsFirstSettingOrderOnce)
{
    ParameterBank bank(4, 44100.0);
    for (int i = 0; i < 4; ++i)
        bank.initialiseRecord(i, linearInfo(0.0f, 1.0f));
    for (int repeat = 0; repeat < 10; ++repeat)
    {
        bank.addToChangeList(2);
        bank.addToChangeList(0);
    }
    ASSERT_EQ(bank.numChanges, 2);
    EXPECT_EQ(bank.changeList[0], 2);
    EXPECT_EQ(bank.changeList[1], 0);

    bank.clearChangeList();
    EXPECT_EQ(bank.numChanges, 0);
    for (const auto& r : bank.records)
        EXPECT_EQ(r.queued, 0);
    bank.addToChangeList(0);
    EXPECT_EQ(bank.numChanges, 1);
}

TEST(ParameterBank, SampleRateChangeCutsRampsShort)
{
    ParameterBank bank = bankWith(linearInfo(0.0f, 1.0f));
    bank.addToRampList(0);
    bank.records[0].rampTime = 1.0f;
    bank.setTarget(0, true, 0.8f);
    bank.advanceRamps();
    bank.setSampleRate(96000.0);
    const ParameterRecord& r = bank.records[0];
    EXPECT_EQ(bank.sampleRate, 96000.0f);
    EXPECT_EQ(r.ramping, 0);
    EXPECT_EQ(r.current, 0.8f);
    EXPECT_EQ(r.value.f, 0.8f);
    EXPECT_EQ(bank.numRamping, 1) << "an index never leaves the ramp list";
}

TEST(ParameterBank, ZeroIncrementRampKeepsRunning)
{
    ParameterBank bank = bankWith(linearInfo(0.0f, 1.0f, 0.25f));
    bank.addToRampList(0);
    bank.records[0].rampTime = 0.01f;
    bank.setTarget(0, true, 0.25f);
    for (int i = 0; i < 1000; ++i)
        bank.advanceRamps();
    EXPECT_EQ(bank.records[0].ramping, 1);
    EXPECT_EQ(bank.records[0].value.f, 0.25f);
}

TEST(TruncateToInt, StaysDefinedOutsideTheIntRange)
{
    EXPECT_EQ(truncateToInt(2.9f), 2);
    EXPECT_EQ(truncateToInt(-2.9f), -2);
    EXPECT_EQ(truncateToInt(std::nanf("")), 0);
    EXPECT_EQ(truncateToInt(1e30f), 2147483647);
    EXPECT_EQ(truncateToInt(-1e30), -2147483647 - 1);
}
