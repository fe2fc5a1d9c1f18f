#include "MouthAnimation.h"

#include <cmath>
#include <cstdlib>

namespace MouthAnimation
{

int truncateToInt(float value)
{
    // Far past any opening, so saturating here changes no step the mouth takes.
    constexpr float limit = 16777216.0f;

    if (std::isnan(value))
        return 0;
    if (value >= limit)
        return (int)limit;
    if (value <= -limit)
        return -(int)limit;
    return (int)value;
}

int openingLimit(float intensity)
{
    // A negative or NaN intensity makes sqrtf NaN, which truncates to 0: no opening.
    return truncateToInt(roundf(sqrtf(intensity) * 11.0f) + 1.0f);
}

State step(const State& state, float intensity, float level)
{
    // An infinite level would pin the peak at infinity for good; count it, like NaN, as
    // silence.
    if (!std::isfinite(level))
        level = 0.0f;

    State next = state;
    const int limit = openingLimit(intensity);

    const bool levelRising = level > next.peakLevel;
    const float exponent = levelRising ? 0.5f : 1.5f;

    const float decayed = (float)((double)next.peakLevel * 0.2);
    next.peakLevel = level > decayed ? level : decayed;

    next.tickCounter = (next.tickCounter + 1) % ticksPerCycle;

    const int target = truncateToInt((float)limit * powf(next.peakLevel, exponent));

    const int distance = std::abs(next.frameIndex - target);
    if (distance < 2)
        next.frameIndex = target;
    else
    {
        const int stride = distance >= 5 ? 2 : 1;
        next.frameIndex += next.frameIndex < target ? stride : -stride;
    }

    if (next.frameIndex < 0)
        next.frameIndex = 0;
    if (next.frameIndex > numOpenings - 1)
        next.frameIndex = numOpenings - 1;

    return next;
}

int chooseFrameSlot(int frameIndex, int tickCounter)
{
    if (frameIndex < 0)
        frameIndex = 0;
    if (frameIndex > numOpenings - 1)
        frameIndex = numOpenings - 1;

    // Slots 1..12 hold the first inking, 13..24 the second.
    return (frameIndex > 0 && tickCounter >= 5) ? 1 + frameIndex : 13 + frameIndex;
}

} // namespace MouthAnimation
