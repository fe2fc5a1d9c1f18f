#include "base/ParameterBank.h"

#include <cmath>
#include <cstring>
#include <limits>

int32_t truncateToInt(double v)
{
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

ParameterBank::ParameterBank(int n, double rate, InstanceMemory* memory)
    : records(static_cast<size_t>(n), ParameterRecord{}, memory),
      changeList(static_cast<size_t>(n), 0, memory), rampList(static_cast<size_t>(n), 0, memory),
      sampleRate(static_cast<float>(rate)), numParameters(n),
      scratch(static_cast<size_t>(n), 0.0f, memory)
{
    for (auto& r : records)
    {
        r = ParameterRecord{};
        r.mode = ParameterMode::linear;
    }
}

// Every change to a record's current value, increment or mapping passes through here, so no
// ramp stays still past a change.
void ParameterBank::setRamping(ParameterRecord& r, int32_t ramping)
{
    numMovingRamps += (ramping != 0 ? 1 : 0) - (r.ramping != 0 && r.still == 0 ? 1 : 0);
    r.ramping = ramping;
    r.still = 0;
}

namespace
{
// From the bits: a comparison would see a subnormal as zero while subnormals are flushed.
bool subnormal(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7f800000u) == 0 && (bits & 0x007fffffu) != 0;
}

// Zero, or so far above the subnormals that float arithmetic near it cannot round into them.
bool clearOfSubnormals(double v)
{
    return v == 0.0 || std::fabs(v) >= 0x1p-100;
}

// Whether mapping n meets no subnormal operand or result, so that it maps to the same value
// whether subnormals are flushed or not: steps may run either way. The check runs in double,
// where the floats and their products are exact and far from subnormal in either mode; a sum of
// two floats clear of the subnormals is zero or clear too.
bool mapsAlikeInEveryDenormalMode(const ParameterRecord& r, float n)
{
    if (r.mode == ParameterMode::integer)
        return true;
    if (subnormal(r.min.f) || subnormal(r.max.f) || subnormal(n))
        return false;
    const double min = r.min.f;
    const double span = static_cast<double>(r.max.f) - min;
    const double scaled = r.mode == ParameterMode::squared ? static_cast<double>(n) * n : n;
    return clearOfSubnormals(min) && clearOfSubnormals(r.max.f) && clearOfSubnormals(n) &&
           clearOfSubnormals(span) && clearOfSubnormals(scaled) && clearOfSubnormals(span * scaled);
}
} // namespace

// After a step of a zero-increment ramp, the next one adds the same zero to the sum it made,
// which gives that sum's bits again (a -0 or a signalling NaN changed on the first add, not
// the second), and maps them again to the same value; unless a subnormal flushes another way.
bool ParameterBank::standsStill(const ParameterRecord& r)
{
    return !subnormal(r.current) && mapsAlikeInEveryDenormalMode(r, r.current);
}

bool ParameterBank::stillRampsHold() const
{
    for (int k = 0; k < numRamping; ++k)
    {
        const ParameterRecord& r = records[static_cast<size_t>(rampList[static_cast<size_t>(k)])];
        if (r.still == 0)
            continue;
        if (r.ramping == 0 || !isZeroIncrement(r.increment))
            return false;
        const float next = r.current + r.increment;
        if (std::memcmp(&next, &r.current, sizeof next) != 0)
            return false;
        if (r.mode != ParameterMode::integer)
        {
            const ParameterValue mapped = mapNormalised(r, next);
            if (std::memcmp(&mapped, &r.value, sizeof mapped) != 0)
                return false;
        }
    }
    return true;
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
        r.increment = (v - r.current) / (sampleRate * r.rampTime);
        setRamping(r, 1);
        r.targetValue = mapNormalised(r, v);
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
    for (int i = 0; i < numParameters; ++i)
        scratch[static_cast<size_t>(i)] = records[static_cast<size_t>(i)].target;
    for (int i = 0; i < numParameters; ++i)
        setTarget(i, false, scratch[static_cast<size_t>(i)]);
}
