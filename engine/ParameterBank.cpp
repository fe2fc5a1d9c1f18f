/*
 * Holds each parameter's normalised target and its mapped value, moving between them at once or
 * along a per-sample linear ramp. Two index lists hold the records that may ramp and those changed
 * since the change list was last cleared. A flag in each record keeps an index from entering
 * either list twice. A record must be in the ramp list before a ramped target is set.
 */
#include "ParameterBank.h"

#include <cmath>
#include <limits>

int32_t truncateToInt(double v)
{
    // NaN fails both tests and yields 0; 3e9 gives the int32 maximum, while -2147483648.5 passes
    // and truncates to the minimum.
    if (!(v > -2147483649.0 && v < 2147483648.0))
        return v > 0 ? std::numeric_limits<int32_t>::max()
                     : (v < 0 ? std::numeric_limits<int32_t>::min() : 0);
    return static_cast<int32_t>(v);
}

int32_t truncateToInt(float v)
{
    return truncateToInt(static_cast<double>(v));
}

float normaliseValue(const ParameterRecord& r, ParameterValue v)
{
    switch (r.mode)
    {
    case ParameterMode::linear:
        return (v.f - r.min.f) / (r.max.f - r.min.f);
    case ParameterMode::squared:
        // The inverse of the squared mapping: min 0, max 4 and value 1 give sqrt(0.25) = 0.5.
        return std::sqrt((v.f - r.min.f) / (r.max.f - r.min.f));
    case ParameterMode::integer:
    {
        const int32_t d = r.max.i - r.min.i;
        return (static_cast<float>(v.i) - static_cast<float>(r.min.i)) / static_cast<float>(d);
    }
    default:
        return 0.0f;
    }
}

ParameterBank::ParameterBank(int n, double rate)
    : records(static_cast<size_t>(n)), changeList(static_cast<size_t>(n), 0),
      rampList(static_cast<size_t>(n), 0), sampleRate(static_cast<float>(rate)), numParameters(n),
      scratch(static_cast<size_t>(n), 0.0f)
{
    for (auto& r : records)
    {
        r = ParameterRecord{};
        r.mode = ParameterMode::linear;
    }
}

void ParameterBank::setRamping(ParameterRecord& r, int32_t ramping)
{
    // Adds one when the flag turns on and takes one when it turns off, so numActiveRamps counts
    // exactly the set flags.
    numActiveRamps += (ramping != 0 ? 1 : 0) - (r.ramping != 0 ? 1 : 0);
    r.ramping = ramping;
}

void ParameterBank::initialiseRecord(int index, const ParameterInfo& info)
{
    ParameterRecord& r = records[static_cast<size_t>(index)];
    r.min = info.min;
    r.max = info.max;
    r.mode = info.mode;
    r.target = info.defaultValue;
    r.current = info.defaultValue;
    r.increment = 0.0f;
    r.rampTime = 0.0f;
    setRamping(r, 0);
    r.inRampList = 0;
    r.queued = 0;
    r.targetValue = mapNormalised(r, info.defaultValue);
    r.value = r.targetValue;
}

void ParameterBank::addToRampList(int index)
{
    ParameterRecord& r = records[static_cast<size_t>(index)];
    if (r.inRampList == 0)
    {
        r.inRampList = 1;
        rampList[static_cast<size_t>(numRamping++)] = index;
    }
}

void ParameterBank::addToChangeList(int index)
{
    ParameterRecord& r = records[static_cast<size_t>(index)];
    if (r.queued != 1)
    {
        r.queued = 1;
        changeList[static_cast<size_t>(numChanges++)] = index;
    }
}

void ParameterBank::clearChangeList()
{
    for (int k = 0; k < numChanges; ++k)
        records[static_cast<size_t>(changeList[static_cast<size_t>(k)])].queued = 0;
    numChanges = 0;
}

void ParameterBank::setTarget(int index, bool ramped, float v)
{
    ParameterRecord& r = records[static_cast<size_t>(index)];
    r.target = v;
    if (ramped && r.inRampList == 1)
    {
        // Spreads the distance over sampleRate * rampTime samples: 0 to 1 over 0.01 s at 48 kHz
        // steps 1/480 a sample.
        r.increment = (v - r.current) / (sampleRate * r.rampTime);
        setRamping(r, 1);
        r.targetValue = mapNormalised(r, v);
        // An integer parameter's value jumps to its target at once; only its normalised position
        // ramps.
        if (r.mode == ParameterMode::integer)
            r.value = r.targetValue;
    }
    else
    {
        r.current = v;
        r.increment = 0.0f;
        setRamping(r, 0);
        r.targetValue = mapNormalised(r, v);
        r.value = r.targetValue;
    }
}

void ParameterBank::setSampleRate(double rate)
{
    sampleRate = static_cast<float>(rate);
    // Snaps every parameter to its target, ending any ramp whose step was sized for the old rate.
    for (int i = 0; i < numParameters; ++i)
        scratch[static_cast<size_t>(i)] = records[static_cast<size_t>(i)].target;
    for (int i = 0; i < numParameters; ++i)
        setTarget(i, false, scratch[static_cast<size_t>(i)]);
}
