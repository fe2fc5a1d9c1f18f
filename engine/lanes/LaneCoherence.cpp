#include "lanes/LaneCoherence.h"

#include "formant/VoiceFormulas.h"

#include <cmath>
#include <cstring>

using namespace voiceformulas;

namespace
{
template <typename T> bool same(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Fills `snapshot` with a group's values and keys, and says whether they differ from what it
// held: a group whose bits have not moved needs no fresh computation.
template <size_t n> bool changed(double (&snapshot)[n], const double (&now)[n])
{
    if (std::memcmp(snapshot, now, sizeof now) == 0)
        return false;
    std::memcpy(snapshot, now, sizeof now);
    return true;
}
} // namespace

void LaneCoherenceCheck::found(const char* what, int lane)
{
    if (hasFound)
        return;
    hasFound = true;
    first = {sample, what, lane};
}

void LaneCoherenceCheck::checkLanes(const VoiceLanes& L)
{
    constexpr int numFormants = VoiceLanes::numFormants;
    for (int lane = 0; lane < VoiceLanes::capacity; ++lane)
    {
        Snapshot& s = checked[lane];

        const double noisePole[3] = {L.noisePole[lane], L.noisePoleKey[lane],
                                     static_cast<double>(L.noisePoleKnown[lane])};
        if (changed(s.noisePole, noisePole) && L.noisePoleKnown[lane] != 0 &&
            !same(std::exp(L.noisePoleKey[lane]), L.noisePole[lane]))
            found("noise pole", lane);

        double frequency[numFormants], gain[numFormants];

        double formants[2 * numFormants + 2];
        for (int k = 0; k < numFormants; ++k)
        {
            formants[k] = L.formantFrequency[k][lane];
            formants[numFormants + k] = L.formantGain[k][lane];
        }
        formants[2 * numFormants] = static_cast<double>(L.formantsVowel[lane]);
        formants[2 * numFormants + 1] = static_cast<double>(L.formantsKnown[lane]);
        if (changed(s.formants, formants) && L.formantsKnown[lane] != 0)
        {
            interpolateVowel(L.formantsVowel[lane], frequency, gain);
            for (int k = 0; k < numFormants; ++k)
                if (!same(frequency[k], L.formantFrequency[k][lane]) ||
                    !same(gain[k], L.formantGain[k][lane]))
                    found("formant centres and gains", lane);
        }

        double centres[2 * numFormants + 3];
        for (int k = 0; k < numFormants; ++k)
        {
            centres[k] = L.centreSine[k][lane];
            centres[numFormants + k] = L.centreCosine[k][lane];
        }
        centres[2 * numFormants] = static_cast<double>(L.centresVowel[lane]);
        centres[2 * numFormants + 1] = L.centresRate[lane];
        centres[2 * numFormants + 2] = static_cast<double>(L.centresKnown[lane]);
        if (changed(s.centres, centres) && L.centresKnown[lane] != 0)
        {
            interpolateVowel(L.centresVowel[lane], frequency, gain);
            for (int k = 0; k < numFormants; ++k)
            {
                double sinW, cosW;
                sineAndCosine(centreAngle(frequency[k], L.centresRate[lane]), &sinW, &cosW);
                if (!same(sinW, L.centreSine[k][lane]) || !same(cosW, L.centreCosine[k][lane]))
                    found("centre sines and cosines", lane);
            }
        }

        double amplitudes[numFormants + 3];
        for (int k = 0; k < numFormants; ++k)
            amplitudes[k] = L.amplitude[k][lane];
        amplitudes[numFormants] = static_cast<double>(L.amplitudesVowel[lane]);
        amplitudes[numFormants + 1] = L.amplitudesDepth[lane];
        amplitudes[numFormants + 2] = static_cast<double>(L.amplitudesKnown[lane]);
        if (changed(s.amplitudes, amplitudes) && L.amplitudesKnown[lane] != 0)
        {
            interpolateVowel(L.amplitudesVowel[lane], frequency, gain);
            for (int k = 0; k < numFormants; ++k)
                if (!same(stageAmplitude(gain[k], L.amplitudesDepth[lane]), L.amplitude[k][lane]))
                    found("stage amplitudes", lane);
        }

        double design[5 * numFormants + 6];
        for (int k = 0; k < numFormants; ++k)
        {
            design[5 * k] = L.b0[k][lane];
            design[5 * k + 1] = L.b1[k][lane];
            design[5 * k + 2] = L.b2[k][lane];
            design[5 * k + 3] = L.a0[k][lane];
            design[5 * k + 4] = L.a2[k][lane];
        }
        design[5 * numFormants] = L.designF0[lane];
        design[5 * numFormants + 1] = static_cast<double>(L.designVowel[lane]);
        design[5 * numFormants + 2] = L.designSharpness[lane];
        design[5 * numFormants + 3] = L.designRate[lane];
        design[5 * numFormants + 4] = L.designDepth[lane];
        design[5 * numFormants + 5] = L.designKnown[lane];
        if (changed(s.design, design) && L.designKnown[lane] != 0.0)
        {
            interpolateVowel(L.designVowel[lane], frequency, gain);
            for (int k = 0; k < numFormants; ++k)
            {
                const PeakingCoefficients c =
                    designStage(frequency[k], gain[k], L.designF0[lane], L.designSharpness[lane],
                                L.designDepth[lane], L.designRate[lane]);
                if (!same(c.b0, L.b0[k][lane]) || !same(c.b1, L.b1[k][lane]) ||
                    !same(c.b2, L.b2[k][lane]) || !same(c.a0, L.a0[k][lane]) ||
                    !same(c.a2, L.a2[k][lane]))
                    found("filter design", lane);
            }
        }
    }
}
