#pragma once

// Small pieces of the voice's sample that both render paths share, so that they cannot
// drift apart: the vowel table walk, the filter centre clamp and the sine table index.

#include "SharedTables.h"

#include <cmath>
#include <cstdint>

namespace voiceformulas
{

constexpr int numFormants = 5;
constexpr double pi = 3.141592653589793;
constexpr double twoPi = 6.283185307179586;
// Single-precision constants widened, as the sound was first computed with them.
constexpr double vibratoDepth = static_cast<double>(0.012f);
constexpr double driftOnExponent = static_cast<double>(0.2f);
constexpr double outputScale = static_cast<double>(0.003f);

// Vowel position 0..3 runs B, A, C and back to B; position x between them interpolates
// every formant's centre and gain.
void interpolateVowel(float x, double* frequencies, double* gains);

// The filter centre stays within 20 Hz to 15 kHz.
inline double formantCentre(double frequency)
{
    const double atLeast20 = frequency > 20.0 ? frequency : 20.0; // fmax(20, f), NaN -> 20
    return atLeast20 < 15000.0 ? atLeast20 : 15000.0;
}

// The angle of a formant's centre at the formant sample rate.
inline double centreAngle(double frequency, double formantRate)
{
    return formantCentre(frequency) * twoPi / formantRate;
}

// The power of ten whose square root is a formant stage's amplitude.
inline double amplitudeExponent(double gainDb, double depth)
{
    return gainDb * depth / 20.0;
}

// One peaking-equaliser stage (direct form I), designed from its centre's sine and cosine
// and its amplitude; a1 always equals b1.
struct PeakingCoefficients
{
    double b0, b1, b2, a0, a2;
};

inline PeakingCoefficients peakingCoefficients(double frequency, double f0, double sharp,
                                               double sinW, double cosW, double amplitude)
{
    const double q = ((frequency - f0) * 0.5 + f0) / 2000.0 * 10.0 + sharp;
    const double alpha = sinW / (q + q);
    return {amplitude * alpha + 1.0, cosW * -2.0, 1.0 - amplitude * alpha, alpha / amplitude + 1.0,
            1.0 - alpha / amplitude};
}

// The pitch-bend factor: a fixed span of 12 semitones each way.
inline float bendFactorFor(float bend)
{
    return std::exp2(bend * 12.0f / 12.0f);
}

// The output level's shaping by the formants' sharpness and depth, from their live normalised
// values: sharper formants ring louder, so the level follows both.
inline double outputShapingGain(float sharpnessNormalised, float depthNormalised)
{
    const double sharpness = static_cast<double>(sharpnessNormalised);
    const double shapingPower = std::pow(1.0 - sharpness, 3.0);
    const double sharpnessGain = (1.0 - shapingPower) * 10.0 + 1.0;
    const double depthGain = (1.0 - (1.0 - sharpness) * static_cast<double>(depthNormalised)) + 0.2;
    return depthGain * sharpnessGain;
}

// The phase is never wrapped: the mask alone keeps the index inside the table.
inline int sineTableIndex(double phase)
{
    return static_cast<int>(static_cast<int64_t>(phase) & WaveTables::mask);
}

} // namespace voiceformulas
