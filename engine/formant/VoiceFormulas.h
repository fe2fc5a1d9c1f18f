#pragma once

// The voice's sound, in the pieces that both render paths share so that they cannot drift
// apart: its constants, the vowel path, and the scalar formulas. The lanes repeat the same
// operations on vectors with these same constants.

#include "formant/SharedTables.h"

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

// The vowel position: intensity times vowelPerIntensity plus driftOnVowel times the drift,
// held within 0..lastVowelPosition.
constexpr float vowelPerIntensity = 3.0f;
constexpr double driftOnVowel = 0.1;
constexpr float lastVowelPosition = 3.0f;

// The pulse's exponent: intensity squared times exponentPerIntensitySquared plus exponentBase,
// then the drift times driftOnExponent.
constexpr float exponentPerIntensitySquared = 7.0f;
constexpr float exponentBase = 2.0f;

// The noise's one-pole low-pass sits at noiseCornerPerF0 times f0.
constexpr double noiseCornerPerF0 = 4.0;
constexpr double noisePoleAngle = -6.283185307179586;

inline double noisePoleArgument(double f0, double sampleRate)
{
    return noiseCornerPerF0 * f0 / sampleRate * noisePoleAngle;
}

// Added and taken away again before each filter stage: inputs too small to survive become 0.
constexpr double flushBias = 1e-15;

// Vowel position 0..3 runs B, A, C and back to B; position x between them interpolates
// every formant's centre and gain.
extern const VowelFormants* const vowelPath[4];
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

// A formant stage's amplitude: the square root of a power of ten.
inline double stageAmplitude(double gainDb, double depth)
{
    return std::sqrt(std::pow(10.0, amplitudeExponent(gainDb, depth)));
}

// The sine and cosine of one angle, in one evaluation where the C library has it (glibc's
// agrees with sin and cos).
inline void sineAndCosine(double w, double* sinW, double* cosW)
{
#if defined(__GLIBC__)
    ::sincos(w, sinW, cosW);
#else
    *sinW = std::sin(w);
    *cosW = std::cos(w);
#endif
}

// One peaking-equaliser stage (direct form I), designed from its centre's sine and cosine
// and its amplitude; a1 always equals b1.
struct PeakingCoefficients
{
    double b0, b1, b2, a0, a2;
};

// A stage's Q grows by qPerSpan for every qSpanHz of the point halfway between f0 and the
// stage's centre, on top of the sharpness.
constexpr double qSpanHz = 2000.0;
constexpr double qPerSpan = 10.0;

inline PeakingCoefficients peakingCoefficients(double frequency, double f0, double sharp,
                                               double sinW, double cosW, double amplitude)
{
    const double q = ((frequency - f0) * 0.5 + f0) / qSpanHz * qPerSpan + sharp;
    const double alpha = sinW / (q + q);
    return {amplitude * alpha + 1.0, cosW * -2.0, 1.0 - amplitude * alpha, alpha / amplitude + 1.0,
            1.0 - alpha / amplitude};
}

// A stage designed from its centre and gain as they are, with nothing kept.
inline PeakingCoefficients designStage(double frequency, double gainDb, double f0, double sharp,
                                       double depth, double formantRate)
{
    const double amplitude = stageAmplitude(gainDb, depth);
    double sinW, cosW;
    sineAndCosine(centreAngle(frequency, formantRate), &sinW, &cosW);
    return peakingCoefficients(frequency, f0, sharp, sinW, cosW, amplitude);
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
