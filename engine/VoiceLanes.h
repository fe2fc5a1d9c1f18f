#pragma once

#include <cstdint>

// The render state of up to `capacity` voices, one lane each, laid out so that every step of a
// sample can run for all voices at once with vector instructions. Lanes 0 to count-1 are in
// use; the rest are padding up to a whole vector and their contents mean nothing.
struct VoiceLanes
{
    static constexpr int capacity = 24; // a multiple of every vector width in doubles
    static constexpr int numFormants = 5;

    // Written per sample by the voices, in their list order.
    alignas(64) float frequency[capacity];
    alignas(64) float intensity[capacity];
    alignas(64) float envelope[capacity];
    alignas(64) double pitchScaled[capacity]; // 1 where the pitch rise or fall applies, else 0
    alignas(64) float pitchScale[capacity];
    alignas(64) double randomDraw[capacity]; // this sample's draw % 10000, divided on the lanes
    alignas(64) float noiseSample[capacity];

    // State carried from sample to sample.
    alignas(64) double driftPhase[capacity];
    alignas(64) double driftStep[capacity]; // table increment times the drift rate
    alignas(64) double vibratoPhase[capacity];
    alignas(64) double vibratoStep[capacity];
    alignas(64) double glottalPhase[capacity];
    alignas(64) double invSampleRate[capacity];
    alignas(64) double noiseState[capacity];
    alignas(64) double x1[numFormants][capacity];
    alignas(64) double x2[numFormants][capacity];
    alignas(64) double y1[numFormants][capacity];
    alignas(64) double y2[numFormants][capacity];

    // Values of this sample that feed the next steps.
    alignas(64) double drift[capacity];   // the drift oscillator's sine
    alignas(64) double vibrato[capacity]; // the vibrato oscillator's sine
    alignas(64) float vowel[capacity];
    alignas(64) double f0[capacity];
    alignas(64) float pulseBase[capacity]; // 1 - the phase's fraction
    alignas(64) float pulseExponent[capacity];
    alignas(64) float pulseShape[capacity]; // pulseBase to the power pulseExponent
    alignas(64) float pulseAngle[capacity];
    alignas(64) float pulseCosine[capacity];
    alignas(64) double noisePoleArgument[capacity];
    alignas(64) double noisePole[capacity]; // exp(noisePoleArgument)
    // The argument noisePole was computed from, where noisePoleKnown is set: while no lane's
    // argument changes, the exponential is not taken again.
    alignas(64) double noisePoleKey[capacity];
    alignas(64) uint8_t noisePoleKnown[capacity];
    alignas(64) double source[capacity];
    alignas(64) float output[capacity];

    // The filter design of each lane and the exact inputs it was made from, where designed is
    // set: a vector of lanes whose inputs are all unchanged keeps its coefficients.
    alignas(64) double b0[numFormants][capacity];
    alignas(64) double b1[numFormants][capacity];
    alignas(64) double b2[numFormants][capacity];
    alignas(64) double a0[numFormants][capacity];
    alignas(64) double a2[numFormants][capacity];
    alignas(64) double designF0[capacity];
    alignas(64) float designVowel[capacity];
    alignas(64) double designSharpness[capacity];
    alignas(64) double designRate[capacity];
    alignas(64) double designDepth[capacity];
    alignas(64) double designed[capacity]; // 1 once designed, else 0

    // Values derived from the vowel position, each kept with the exact key it came from (see
    // FormantCaches): centres and gains from the position; the centres' sine and cosine also
    // from the formant sample rate; the amplitudes also from the depth.
    alignas(64) double formantFrequency[numFormants][capacity];
    alignas(64) double formantGain[numFormants][capacity];
    alignas(64) double centreSine[numFormants][capacity];
    alignas(64) double centreCosine[numFormants][capacity];
    alignas(64) double amplitude[numFormants][capacity];

    // Copies everything lane `from` holds into lane `to`.
    void copyLane(int from, int to);
};
