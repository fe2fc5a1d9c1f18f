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
    static constexpr int capacity = VoiceLanes::capacity;
    static constexpr int numFormants = VoiceLanes::numFormants;

    FormantCaches();

    // Makes the values of lanes 0..count-1 current for the vowel positions in lanes.vowel.
    void refresh(VoiceLanes& lanes, int count, double formantRate, double depth);
    // The keys follow their values when VoiceLanes::copyLane moves a lane.
    void copyLane(int from, int to) { keys[to] = keys[from]; }

    // Each stretch of the vowel path (B to A, A to C, C to B): centres then gains, as a start
    // and a slope over the position within the stretch.
    struct Stretches
    {
        double start[3][2 * numFormants];
        double slope[3][2 * numFormants];
    };

    // The lanes whose values are stale this sample, and room for computing them together.
    struct Work
    {
        int formantLanes[capacity];
        int numFormantLanes;
        int centreLanes[capacity];
        int numCentreLanes;
        int amplitudeLanes[capacity];
        int numAmplitudeLanes;
        alignas(64) float vowel[capacity];
        alignas(64) double frequency[numFormants][capacity];
        alignas(64) double gain[numFormants][capacity];
        // One entry per formant of each stale lane: formant k of stale lane j at k * count + j.
        alignas(64) double angle[numFormants * capacity];
        alignas(64) double sine[numFormants * capacity];
        alignas(64) double cosine[numFormants * capacity];
        alignas(64) double exponent[numFormants * capacity];
        alignas(64) double power[numFormants * capacity];
    };

private:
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
    Stretches stretches;
    Work work;
};
