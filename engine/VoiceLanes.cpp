/*
 * Moves a voice's whole render state between lanes by copying every column one element at a time.
 */
#include "VoiceLanes.h"

void VoiceLanes::copyLane(int from, int to)
{
    // Generic lambdas let one copy serve float, double and byte columns; copyFormants walks the
    // numFormants rows of a two-dimensional column.
    auto copy = [from, to](auto& column) { column[to] = column[from]; };
    auto copyFormants = [from, to](auto& columns)
    {
        for (auto& column : columns)
            column[to] = column[from];
    };
    copy(frequency);
    copy(intensity);
    copy(envelope);
    copy(pitchScaled);
    copy(pitchScale);
    copy(randomDraw);
    copy(noiseSample);
    copy(driftPhase);
    copy(driftStep);
    copy(vibratoPhase);
    copy(vibratoStep);
    copy(glottalPhase);
    copy(invSampleRate);
    copy(noiseState);
    copy(drift);
    copy(vibrato);
    copy(vowel);
    copy(f0);
    copy(pulseBase);
    copy(pulseExponent);
    copy(pulseShape);
    copy(pulseAngle);
    copy(pulseCosine);
    copy(noisePoleArgument);
    copy(noisePole);
    copy(noisePoleKey);
    // The cache keys and their known and designed flags travel with the values, so the lane's
    // cached pole and filter design stay valid after the move.
    copy(noisePoleKnown);
    copy(source);
    copy(output);
    copy(designF0);
    copy(designVowel);
    copy(designSharpness);
    copy(designRate);
    copy(designDepth);
    copy(designed);
    copyFormants(x1);
    copyFormants(x2);
    copyFormants(y1);
    copyFormants(y2);
    copyFormants(b0);
    copyFormants(b1);
    copyFormants(b2);
    copyFormants(a0);
    copyFormants(a2);
    copyFormants(formantFrequency);
    copyFormants(formantGain);
    copyFormants(centreSine);
    copyFormants(centreCosine);
    copyFormants(amplitude);
}
