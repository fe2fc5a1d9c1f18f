/*
 * Fixed-size event records that channels queue and sort by sample offset. Each holds its type as a
 * raw int32_t, a note and two double payloads. The file also declares the lock hook that guards
 * those queues.
 */
#pragma once

#include <cstdint>

enum class SynthEventType : int32_t
{
    noteOn = 0,
    noteOff = 1,
    sustainPedal = 2,
    pitchBend = 3,
    attackPitchRiseChange = 4,
    releasePitchFallChange = 5,
    voicingChange = 6,
    voiceModeChange = 7,
    glideTimeChange = 8,
    intensityGlideTimeChange = 9,
    formantSharpnessChange = 10,
    formantDepthChange = 11,
    volumeChange = 12,
    jitterChange = 13,
};

// Must equal the number of SynthEventType enumerators.
constexpr int numSynthEventTypes = 14;

struct SynthEvent
{
    int32_t type;
    int32_t sampleOffset;
    int32_t note;
    double value;
    double velocity;
};

static_assert(sizeof(SynthEvent) == 32, "events are copied whole through fixed queues");

// Takes (lock = 1) or releases (lock = 0) the owner's lock, which must be re-entrant.
using LockHook = void (*)(int lock, void* userData);
