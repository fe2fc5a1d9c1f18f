#pragma once

#include "lanes/VoiceLanes.h"

#include <cstdint>

// Keeps the vowel-derived values of the live lanes current: formant centres and gains from the
// vowel position, the centres' sine and cosine (also from the formant sample rate) and the
// stage amplitudes (also from the depth). The vowel moves slowly, so most samples reuse them.
// The values and their exact keys are lane columns (VoiceLanes); a group is computed again
// when its key's bits change or its flag says it was never made.
class FormantCaches
{
public:
    static constexpr int capacity = VoiceLanes::capacity;
    static constexpr int numFormants = voicelanes::numFormants;

    FormantCaches();

    // Makes the values of lanes 0..count-1 current for the vowel positions in lanes.vowel.
    void refresh(VoiceLanes& lanes, int count, const LaneInputs& in);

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
    Stretches stretches;
    Work work;
};
