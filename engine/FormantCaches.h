#pragma once

#include "VoiceLanes.h"

#include <cstdint>

// The vowel-derived values of every lane: formant centres and gains from the vowel position,
// the centres' sine and cosine (also from the formant sample rate) and the formant amplitudes
// (also from the depth). The vowel moves slowly, so most samples reuse them. Each lane's values
// are kept with the exact keys they were computed from and recomputed when a key changes; they
// depend on nothing else, so they stay right when a lane changes hands or a note restarts.
class FormantCaches
{
public:
    // Makes the values of lanes 0..count-1 current for the vowel positions in lanes.vowel.
    void refresh(VoiceLanes& lanes, int count, double formantRate, double depth);
    // The keys follow their values when VoiceLanes::copyLane moves a lane.
    void copyLane(int from, int to) { keys[to] = keys[from]; }

private:
    static constexpr int capacity = VoiceLanes::capacity;
    static constexpr int numFormants = VoiceLanes::numFormants;

    struct LaneKeys
    {
        bool formantsValid = false;
        uint32_t formantsVowel = 0;
        bool centresValid = false;
        uint32_t centresVowel = 0;
        uint64_t centresRate = 0;
        bool amplitudesValid = false;
        uint32_t amplitudesVowel = 0;
        uint64_t amplitudesDepth = 0;
    };

    LaneKeys keys[capacity];

    // The library calls of one refresh, gathered so that each runs once over all that changed.
    double centreAngle[capacity * numFormants];
    double centreSine[capacity * numFormants];
    double centreCosine[capacity * numFormants];
    int centreSlot[capacity * numFormants];
    double amplitudeExponent[capacity * numFormants];
    double amplitudePower[capacity * numFormants];
    int amplitudeSlot[capacity * numFormants];
};
