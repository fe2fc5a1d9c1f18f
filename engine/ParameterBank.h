#pragma once

#include "CacheLines.h"

#include <cstdint>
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
    ParameterBank(int numParameters, double sampleRate);

    void initialiseRecord(int index, const ParameterInfo& info);
    void addToRampList(int index);
    void addToChangeList(int index);
    void clearChangeList();
    void setTarget(int index, bool ramped, float normalised);
    // One step of every ramp; nothing to do, and no call, while none is moving.
    void advanceRamps()
    {
        if (numActiveRamps > 0)
            stepRamps();
    }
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
    void stepRamps();
    void setRamping(ParameterRecord& r, int32_t ramping);

    int32_t numActiveRamps = 0; // records whose ramping flag is set
};

// Inline: both render paths step every voice's ramps on every sample.
inline void ParameterBank::stepRamps()
{
    for (int k = 0; k < numRamping; ++k)
    {
        ParameterRecord& r = records[static_cast<size_t>(rampList[static_cast<size_t>(k)])];
        if (r.ramping == 0)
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
    }
}
