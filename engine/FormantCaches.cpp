#include "FormantCaches.h"

#include "VoiceFormulas.h"
#include "lanemath/LaneMath.h"

#include <cmath>
#include <cstring>

namespace
{
uint32_t bitsOf(float v)
{
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

uint64_t bitsOf(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Slot k * capacity + lane addresses one formant of one lane in the lanes' [k][lane] arrays.
double& at(double (*values)[VoiceLanes::capacity], int slot)
{
    return values[slot / VoiceLanes::capacity][slot % VoiceLanes::capacity];
}


} // namespace

void FormantCaches::refresh(VoiceLanes& lanes, int count, double formantRate, double depth)
{
    const uint64_t rateBits = bitsOf(formantRate);
    const uint64_t depthBits = bitsOf(depth);
    int numCentres = 0;
    int numAmplitudes = 0;

    for (int lane = 0; lane < count; ++lane)
    {
        LaneKeys& key = keys[lane];
        const float vowel = lanes.vowel[lane];
        const uint32_t vowelBits = bitsOf(vowel);

        if (!key.formantsValid || key.formantsVowel != vowelBits)
        {
            double frequencies[numFormants], gains[numFormants];
            voiceformulas::interpolateVowel(vowel, frequencies, gains);
            for (int k = 0; k < numFormants; ++k)
            {
                lanes.formantFrequency[k][lane] = frequencies[k];
                lanes.formantGain[k][lane] = gains[k];
            }
            key.formantsValid = true;
            key.formantsVowel = vowelBits;
        }

        if (!key.centresValid || key.centresVowel != vowelBits || key.centresRate != rateBits)
        {
            for (int k = 0; k < numFormants; ++k)
            {
                centreAngle[numCentres] =
                    voiceformulas::centreAngle(lanes.formantFrequency[k][lane], formantRate);
                centreSlot[numCentres++] = k * capacity + lane;
            }
            key.centresValid = true;
            key.centresVowel = vowelBits;
            key.centresRate = rateBits;
        }

        if (!key.amplitudesValid || key.amplitudesVowel != vowelBits ||
            key.amplitudesDepth != depthBits)
        {
            for (int k = 0; k < numFormants; ++k)
            {
                amplitudeExponent[numAmplitudes] =
                    voiceformulas::amplitudeExponent(lanes.formantGain[k][lane], depth);
                amplitudeSlot[numAmplitudes++] = k * capacity + lane;
            }
            key.amplitudesValid = true;
            key.amplitudesVowel = vowelBits;
            key.amplitudesDepth = depthBits;
        }
    }

    if (numCentres > 0)
    {
        lanemath::sincos(centreAngle, centreSine, centreCosine, static_cast<size_t>(numCentres));
        for (int i = 0; i < numCentres; ++i)
        {
            at(lanes.centreSine, centreSlot[i]) = centreSine[i];
            at(lanes.centreCosine, centreSlot[i]) = centreCosine[i];
        }
    }
    if (numAmplitudes > 0)
    {
        lanemath::powOfTen(amplitudeExponent, amplitudePower, static_cast<size_t>(numAmplitudes));
        for (int i = 0; i < numAmplitudes; ++i)
            at(lanes.amplitude, amplitudeSlot[i]) = std::sqrt(amplitudePower[i]);
    }
}
