#pragma once

#include "base/CacheLines.h"
#include "base/InstanceMemory.h"

#include <cstdint>
#include <cstring>
#include <vector>

enum class ParameterMode : int32_t
{
    linear = 0,
    integer = 1,
    squared = 2,
};

// A float for linear and squared parameters, an int for integer ones.
union ParameterValue
{
    float f;
    int32_t i;

    static ParameterValue fromFloat(float v)
    {
        ParameterValue p;
        p.f = v;
        return p;
    }
    static ParameterValue fromInt(int32_t v)
    {
        ParameterValue p;
        p.i = v;
        return p;
    }
};

struct ParameterInfo
{
    ParameterMode mode;
    float defaultValue;
    ParameterValue min;
    ParameterValue max;
};

struct ParameterRecord
{
    ParameterValue min;
    ParameterValue max;
    float target;
    int32_t inRampList;
    float current;
    float increment;
    float rampTime;
    int32_t ramping;
    ParameterValue value;
    ParameterValue targetValue;
    ParameterMode mode;
    int32_t queued;
    // Set when a step of a ramp that cannot move (see ParameterBank::standsStill) shows that no
    // further step would change it, so none is taken until the record is set again.
    int32_t still;
};

// Float to int truncation toward zero that stays defined for NaN and values out of range.
int32_t truncateToInt(float v);
int32_t truncateToInt(double v);

// Maps a normalised number into a record's range and back. Nothing clamps. Inline: every
// ramping parameter maps its value once a sample.
inline ParameterValue mapNormalised(const ParameterRecord& r, float n)
{
    switch (r.mode)
    {
    case ParameterMode::integer:
    {
        const int32_t d = r.max.i - r.min.i;
        return ParameterValue::fromInt(
            truncateToInt(static_cast<float>(d) * n + static_cast<float>(r.min.i)));
    }
    case ParameterMode::squared:
        return ParameterValue::fromFloat((r.max.f - r.min.f) * (n * n) + r.min.f);
    case ParameterMode::linear:
    default:
        return ParameterValue::fromFloat((r.max.f - r.min.f) * n + r.min.f);
    }
}

float normaliseValue(const ParameterRecord& record, ParameterValue value);

// Parameters that move to new targets at once or along per-sample linear ramps.
class alignas(instanceSeparation) ParameterBank
{
public:
    // The vectors come from `memory` when given, else from the heap.
    ParameterBank(int numParameters, double sampleRate, InstanceMemory* memory = nullptr);
    ParameterBank(const ParameterBank&) = delete;
    ParameterBank& operator=(const ParameterBank&) = delete;

    void initialiseRecord(int index, const ParameterInfo& info);
    void addToRampList(int index);
    void addToChangeList(int index);
    void clearChangeList();
    void setTarget(int index, bool ramped, float normalised);
    // One step of every ramp; nothing to do, and no call, while none is moving.
    void advanceRamps()
    {
        if (numMovingRamps > 0)
            stepRamps<true>();
    }
    // For tests: the same step taken by every ramp, still or not; no ramp is made still.
    void advanceEveryRamp() { stepRamps<false>(); }
    // Whether a ramp is left that a step would move.
    bool anyRampMoving() const { return numMovingRamps > 0; }
    // For tests and fuzzing: whether one more step of every still ramp would change none of its
    // bits, as standing still promises.
    bool stillRampsHold() const;
    void setSampleRate(double rate);

    SeparateVector<ParameterRecord> records;
    SeparateVector<int32_t> changeList;
    int32_t numChanges = 0;
    SeparateVector<int32_t> rampList;
    int32_t numRamping = 0;
    float sampleRate;
    int32_t numParameters;
    SeparateVector<float> scratch;

private:
    template <bool skipStill> void stepRamps();
    void setRamping(ParameterRecord& r, int32_t ramping);
    static bool standsStill(const ParameterRecord& r);

    int32_t numMovingRamps = 0; // records ramping and not still
};

// From the bits, +0 or -0: while subnormals are flushed a subnormal compares equal to zero, yet
// it moves the ramp once they are not.
inline bool isZeroIncrement(float increment)
{
    uint32_t bits;
    std::memcpy(&bits, &increment, sizeof bits);
    return (bits & 0x7fffffffu) == 0;
}

// Inline: both render paths step every voice's ramps on every sample.
template <bool skipStill> inline void ParameterBank::stepRamps()
{
    for (int k = 0; k < numRamping; ++k)
    {
        ParameterRecord& r = records[static_cast<size_t>(rampList[static_cast<size_t>(k)])];
        if (r.ramping == 0 || (skipStill && r.still != 0))
            continue;
        r.current = r.current + r.increment;
        // Strict tests: a step that lands exactly on the target keeps the ramp going one more step.
        if ((r.increment > 0.0f && r.current > r.target) ||
            (r.increment < 0.0f && r.current < r.target))
        {
            r.current = r.target;
            r.increment = 0.0f;
            setRamping(r, 0);
        }
        if (r.mode != ParameterMode::integer)
            r.value = mapNormalised(r, r.current);
        // A zero increment (a note struck again at its own pitch) keeps its ramp going forever;
        // after its first step no step changes its bits, so it stops costing one.
        if (skipStill && isZeroIncrement(r.increment) && r.ramping != 0 && standsStill(r))
        {
            r.still = 1;
            --numMovingRamps;
        }
    }
}
