/*
 * Exercises ParameterBank, which keeps one record per parameter, maps a normalised setting through
 * the record's mode into its live value, and steps ramps toward their targets once per sample.
 * Tests build a bank directly or through OneParameter, call setTarget with or without ramping,
 * then drive advanceRamps and read the record's fields. A ramp runs only for an index first added
 * with addToRampList, so each ramp test adds the index and sets rampTime before its ramped
 * setting. The still-ramp test runs two identical banks side by side, stepping one with
 * advanceRamps and the other with advanceEveryRamp, and requires their records to match bit for
 * bit.
 */
#include "base/ParameterBank.h"
#include "../support/FlushSubnormals.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace
{
// The second field is the normalised setting the record starts from, as the mapping cases show by
// passing their normalised input there.
ParameterInfo linearInfo(float min, float max, float def = 0.0f)
{
    return {ParameterMode::linear, def, ParameterValue::fromFloat(min),
            ParameterValue::fromFloat(max)};
}

// A bank of one parameter, described by `info`.
struct OneParameter : ParameterBank
{
    // The sample rate defaults to 44100, which the ramp tests rely on for their step counts.
    explicit OneParameter(const ParameterInfo& info, double rate = 44100.0) : ParameterBank(1, rate)
    {
        initialiseRecord(0, info);
    }
};
} // namespace

TEST(ParameterBank, NewRecordsAreZeroedLinear)
{
    ParameterBank bank(3, 48000.0);
    // sampleRate is compared against a float, so the bank keeps the rate at float precision.
    EXPECT_EQ(bank.sampleRate, 48000.0f);
    EXPECT_EQ(bank.numChanges, 0);
    EXPECT_EQ(bank.numRamping, 0);
    // Every record starts linear, with a zero target and all-zero value bits.
    for (const auto& r : bank.records)
    {
        EXPECT_EQ(r.mode, ParameterMode::linear);
        EXPECT_EQ(r.target, 0.0f);
        EXPECT_EQ(r.value.i, 0);
    }
}

// One row of the mapping table: a record described by mode, min and max is initialised at
// normalised, and its live value must equal expected.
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
    // Linear gives min + n*(max-min): 0.5 over 0..0.3 is 0.15, and 0.75 over -1..1 is 0.5. Squared
    // gives 0.5*0.5 = 0.25 over 0..1. Integer truncates: 0.5 over 0..2 is 1, 1.0 is 2, and 0.75
    // over 0..1 is 0.75, which truncates to 0.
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
        OneParameter bank({c.mode, c.normalised, c.min, c.max});
        const ParameterRecord& r = bank.records[0];
        // Integer records are compared by their int member and the others with a float tolerance.
        if (c.mode == ParameterMode::integer)
            EXPECT_EQ(r.value.i, c.expected.i);
        else
            EXPECT_FLOAT_EQ(r.value.f, c.expected.f);
        // Comparing the int view compares bit patterns, so the check holds for float and integer
        // records alike.
        EXPECT_EQ(r.targetValue.i, r.value.i) << "target and live value agree after a setting";
    }

    OneParameter integerBank(
        {ParameterMode::integer, 0.0f, ParameterValue::fromInt(0), ParameterValue::fromInt(2)});
    EXPECT_EQ(integerBank.records[0].value.i, 0);
    // 0.99 over 0..2 is 1.98, which truncates to 1 rather than rounding to 2.
    integerBank.setTarget(0, false, 0.99f);
    EXPECT_EQ(integerBank.records[0].value.i, 1) << "integer values truncate";
    EXPECT_EQ(normaliseValue(integerBank.records[0], ParameterValue::fromInt(1)), 0.5f);

    OneParameter squaredBank({ParameterMode::squared, 0.0f, ParameterValue::fromFloat(0.0f),
                              ParameterValue::fromFloat(1.0f)});
    // The squared inverse takes a square root, so 0.25 gives 0.5, while a value below zero gives
    // NaN.
    EXPECT_EQ(normaliseValue(squaredBank.records[0], ParameterValue::fromFloat(0.25f)), 0.5f);
    EXPECT_TRUE(
        std::isnan(normaliseValue(squaredBank.records[0], ParameterValue::fromFloat(-1.0f))));

    ParameterRecord unknown = squaredBank.records[0];
    // A mode value outside the known ones normalises to 0.
    unknown.mode = static_cast<ParameterMode>(7);
    EXPECT_EQ(normaliseValue(unknown, ParameterValue::fromFloat(0.5f)), 0.0f);
}

TEST(ParameterBank, NothingClamps)
{
    OneParameter bank(linearInfo(0.0f, 0.3f));
    // A setting of 2.0, twice the normal range, maps to 0.6 on 0..0.3 and normalises back to 2.0,
    // so neither direction limits the value to the range.
    bank.setTarget(0, false, 2.0f);
    EXPECT_FLOAT_EQ(bank.records[0].value.f, 0.6f);
    EXPECT_FLOAT_EQ(normaliseValue(bank.records[0], ParameterValue::fromFloat(0.6f)), 2.0f);
}

TEST(ParameterBank, RampTakes45StepsAndEndsExactlyOnTarget)
{
    OneParameter bank(linearInfo(0.0f, 1.0f));
    bank.addToRampList(0);
    bank.records[0].rampTime = 0.001f;
    bank.setTarget(0, true, 1.0f);
    const ParameterRecord& r = bank.records[0];
    // The increment is the normalised step per sample: 1/(44100*0.001) = 1/44.1, about 0.0227.
    EXPECT_EQ(r.increment, 1.0f / (44100.0f * 0.001f));
    EXPECT_EQ(r.value.f, 0.0f) << "a ramped setting leaves the live value to the ramp";
    EXPECT_EQ(r.target, 1.0f);

    // After 44 steps current is 44/44.1, about 0.9977: still below the target and still ramping.
    for (int step = 0; step < 44; ++step)
        bank.advanceRamps();
    EXPECT_LT(r.value.f, 1.0f);
    EXPECT_GT(r.value.f, 0.97f);
    EXPECT_EQ(r.ramping, 1);

    // A 45th full step would pass 1.0, so the ramp lands exactly on its target and stops.
    bank.advanceRamps();
    EXPECT_EQ(r.current, 1.0f);
    EXPECT_EQ(r.value.f, 1.0f);
    EXPECT_EQ(r.ramping, 0);
}

TEST(ParameterBank, RampedSettingOutsideTheRampListIsImmediate)
{
    OneParameter bank(linearInfo(0.0f, 1.0f));
    bank.records[0].rampTime = 1.0f;
    // Index 0 was never added with addToRampList, so the setting applies at once despite a
    // one-second rampTime.
    bank.setTarget(0, true, 0.5f);
    EXPECT_EQ(bank.records[0].value.f, 0.5f);
    EXPECT_EQ(bank.records[0].ramping, 0);
}

TEST(ParameterBank, SmoothedIntegerJumpsWhileCurrentRampsInvisibly)
{
    OneParameter bank(
        {ParameterMode::integer, 0.0f, ParameterValue::fromInt(0), ParameterValue::fromInt(2)});
    bank.addToRampList(0);
    bank.records[0].rampTime = 0.01f;
    // The integer value jumps straight to the mapped target (1.0 over 0..2 gives 2), while current
    // ramps in normalised units behind it.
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
    // Repeats are dropped through each record's queued flag, so the list holds 2 then 0, in
    // first-added order and once each.
    for (int repeat = 0; repeat < 10; ++repeat)
    {
        bank.addToChangeList(2);
        bank.addToChangeList(0);
    }
    ASSERT_EQ(bank.numChanges, 2);
    EXPECT_EQ(bank.changeList[0], 2);
    EXPECT_EQ(bank.changeList[1], 0);

    // Clearing empties the list and resets every queued flag, which lets an index be added again.
    bank.clearChangeList();
    EXPECT_EQ(bank.numChanges, 0);
    for (const auto& r : bank.records)
        EXPECT_EQ(r.queued, 0);
    bank.addToChangeList(0);
    EXPECT_EQ(bank.numChanges, 1);
}

TEST(ParameterBank, SampleRateChangeCutsRampsShort)
{
    OneParameter bank(linearInfo(0.0f, 1.0f));
    bank.addToRampList(0);
    bank.records[0].rampTime = 1.0f;
    // A one-second ramp to 0.8 has taken one step when the rate changes.
    bank.setTarget(0, true, 0.8f);
    bank.advanceRamps();
    // Changing the rate ends every ramp at its target rather than recomputing increments, yet the
    // index stays on the ramp list.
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
    OneParameter bank(linearInfo(0.0f, 1.0f, 0.25f));
    bank.addToRampList(0);
    bank.records[0].rampTime = 0.01f;
    // The target equals the start, so the increment is zero; the record stays flagged as ramping
    // and its value stays at 0.25 however many steps pass.
    bank.setTarget(0, true, 0.25f);
    for (int i = 0; i < 1000; ++i)
        bank.advanceRamps();
    EXPECT_EQ(bank.records[0].ramping, 1);
    EXPECT_EQ(bank.records[0].value.f, 0.25f);
}

// A ramp that stands still must step exactly as a ramp stepped every sample would: the
// same bank twice, one taking every step and one skipping still ramps, through a script of
// settings, bit for bit after every step.
struct StillRampCase
{
    // Shown in failure traces through SCOPED_TRACE.
    const char* name;
    // Both banks of a case are initialised from this description.
    ParameterInfo info;
    float start;               // set at once before the script
    float ramped;              // then ramped to
    bool standsStillSoon;      // within two steps
    bool flushedFirst = false; // those two steps taken with subnormals flushed
};

TEST(ParameterBank, StillRampsStepExactlyAsEveryRampWould)
{
    if (!testsupport::FlushSubnormals::available)
        GTEST_SKIP() << "some of its steps run with subnormals flushed: "
                     << testsupport::FlushSubnormals::how;
    const auto f = ParameterValue::fromFloat;
    const float nan = std::nanf("");
    // Each case pairs settings that give a zero, subnormal, NaN or moving ramp; standsStillSoon
    // says whether two steps leave the record marked still.
    const StillRampCase cases[] = {
        {"zero increment at a normal value", linearInfo(0.0f, 1.0f), 0.25f, 0.25f, true},
        {"zero increment at +0", linearInfo(-1.0f, 1.0f), 0.0f, 0.0f, true},
        {"-0 becomes +0 on the first step", linearInfo(-1.0f, 1.0f), -0.0f, -0.0f, true},
        {"subnormal current", linearInfo(0.0f, 1.0f), 1e-40f, 1e-40f, false},
        {"subnormal value from a normal current",
         {ParameterMode::squared, 0.0f, f(0.0f), f(1e-30f)},
         1e-5f,
         1e-5f,
         false},
        {"NaN current", linearInfo(0.0f, 1.0f), nan, nan, false},
        {"integer record",
         {ParameterMode::integer, 0.0f, ParameterValue::fromInt(0), ParameterValue::fromInt(8)},
         0.5f,
         0.5f,
         true},
        {"a ramp that moves, then ends", linearInfo(0.0f, 1.0f), 0.2f, 0.21f, false},
        // 1e-37 over 44.1 steps: a subnormal increment, which compares equal to zero while
        // subnormals are flushed, but moves the ramp once they are not.
        {"subnormal increment, first stepped flushed", linearInfo(0.0f, 1.0f), 0.0f, 1e-37f, false,
         true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two banks from the same description: skipping lets advanceRamps pass over still ramps,
        // while every steps each ramp through advanceEveryRamp.
        OneParameter skipping(c.info);
        OneParameter every(c.info);
        // Both banks get the same index, ramp time and settings, so any later difference comes
        // from the stepping alone.
        for (ParameterBank* b : {&skipping, &every})
        {
            b->addToRampList(0);
            b->records[0].rampTime = 0.001f;
            // The immediate setting places current at start, and the ramped one then sets the
            // target.
            b->setTarget(0, false, c.start);
            b->setTarget(0, true, c.ramped);
        }
        int steps = 0;
        auto expectSameRecords = [&]
        {
            const ParameterRecord& a = skipping.records[0];
            const ParameterRecord& b = every.records[0];
            // memcmp compares current bit for bit, so +0 against -0 and differing NaN bits count
            // as differences that == would miss or misreport.
            EXPECT_EQ(std::memcmp(&a.current, &b.current, sizeof(float)), 0) << "step " << steps;
            EXPECT_EQ(a.value.i, b.value.i) << "step " << steps;
            EXPECT_EQ(a.ramping, b.ramping) << "step " << steps;
            // The skipping bank's still records must keep agreeing with their ramps; the later
            // test shows this check fails once a still record's value is altered.
            EXPECT_TRUE(skipping.stillRampsHold()) << "step " << steps;
        };
        // Each step advances both banks once and compares them, and steps keeps counting across
        // calls for the failure messages.
        auto step = [&](int n)
        {
            for (int i = 0; i < n; ++i, ++steps)
            {
                skipping.advanceRamps();
                every.advanceEveryRamp();
                expectSameRecords();
            }
        };
        {
            // Only a case with flushedFirst takes its first two steps with subnormals flushed; the
            // guard's scope bounds the flushing.
            const testsupport::FlushSubnormals flushing(c.flushedFirst);
            step(2);
        }
        // After two steps a case is either still, with its record's still flag set and no ramp
        // moving, or it is not still.
        EXPECT_EQ(!skipping.anyRampMoving(), c.standsStillSoon);
        EXPECT_EQ(skipping.records[0].still != 0, c.standsStillSoon);
        {
            // A host may render with subnormals flushed after steps taken without.
            const testsupport::FlushSubnormals flushing;
            // A default guard flushes these two steps for every case, after steps that ran
            // unflushed.
            step(2);
        }
        // A hundred unflushed steps carry any moving ramp to its end.
        step(100);

        // Every kind of setting starts a still ramp moving again.
        for (ParameterBank* b : {&skipping, &every})
            b->setTarget(0, true, 0.75f);
        // A ramped setting to a new value must take the skipping bank out of its still state.
        EXPECT_TRUE(skipping.anyRampMoving());
        step(100);
        // Ramping to the current value gives a zero increment again.
        for (ParameterBank* b : {&skipping, &every})
            b->setTarget(0, true, b->records[0].current);
        step(3);
        // An immediate setting on a record that was ramping.
        for (ParameterBank* b : {&skipping, &every})
            b->setTarget(0, false, 0.5f);
        step(3);
        for (ParameterBank* b : {&skipping, &every})
        {
            b->setTarget(0, true, 0.5f);
            // A rate change right after a ramped setting, which ends that ramp at its target.
            b->setSampleRate(96000.0);
        }
        step(3);
        for (ParameterBank* b : {&skipping, &every})
        {
            b->setTarget(0, true, 0.5f);
            // Re-initialising and then ramping to the default leaves a zero-increment ramp, which
            // the final check expects to stand still.
            b->initialiseRecord(0, c.info);
            b->setTarget(0, true, c.info.defaultValue);
        }
        step(3);
        EXPECT_FALSE(skipping.anyRampMoving()) << "ends on a zero-increment ramp at its default";
    }
}

TEST(ParameterBank, TheStillRampCheckFindsARampThatWouldMove)
{
    OneParameter bank(linearInfo(0.0f, 1.0f, 0.25f));
    bank.addToRampList(0);
    bank.records[0].rampTime = 0.01f;
    // After one step at zero increment the ramp is still; writing a different value straight into
    // the record must make the check fail.
    bank.setTarget(0, true, 0.25f);
    bank.advanceRamps();
    ASSERT_FALSE(bank.anyRampMoving());
    ASSERT_TRUE(bank.stillRampsHold());
    bank.records[0].value = ParameterValue::fromFloat(0.5f);
    EXPECT_FALSE(bank.stillRampsHold());
}

TEST(TruncateToInt, StaysDefinedOutsideTheIntRange)
{
    EXPECT_EQ(truncateToInt(2.9f), 2);
    EXPECT_EQ(truncateToInt(-2.9f), -2);
    EXPECT_EQ(truncateToInt(std::nanf("")), 0);
    // Values beyond the int range saturate to its limits and NaN gives 0, while in-range values
    // truncate toward zero.
    EXPECT_EQ(truncateToInt(1e30f), 2147483647);
    EXPECT_EQ(truncateToInt(-1e30), -2147483647 - 1);
}
