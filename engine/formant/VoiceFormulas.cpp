/*
 * Interpolates formant centres and gains along the vowel path for the scalar render.
 */
#include "formant/VoiceFormulas.h"

namespace voiceformulas
{

const VowelFormants* const vowelPath[4] = {&vowelB, &vowelA, &vowelC, &vowelB};

void interpolateVowel(float x, double* frequencies, double* gains)
{
    int segment;
    float t;
    // Boundaries fall to the lower segment: x = 2 gives segment 1 with t = 1, exactly vowelC; x =
    // 2.5 gives segment 2 with t = 0.5, halfway from C back to B.
    if (x > 2.0f)
    {
        segment = 2;
        t = x - 2.0f;
    }
    else if (x > 1.0f)
    {
        segment = 1;
        t = x - 1.0f;
    }
    else
    {
        segment = 0;
        t = x;
    }
    const VowelFormants& from = *vowelPath[segment];
    const VowelFormants& to = *vowelPath[segment + 1];
    const auto td = static_cast<double>(t);
    for (int k = 0; k < numFormants; ++k)
    {
        frequencies[k] = (to.frequency(k) - from.frequency(k)) * td + from.frequency(k);
        gains[k] = (to.gain(k) - from.gain(k)) * td + from.gain(k);
    }
}

} // namespace voiceformulas
