/*
 * Wraps one juce::Reverb. The constructor fixes the room at 44.1 kHz, and setWetLevel changes only
 * the wet level. The process calls pass straight through. UndenormalisedReverb.h must come first,
 * before any JUCE audio header, or it stops the build.
 */
#include "UndenormalisedReverb.h"

#include "StereoReverb.h"

StereoReverb::StereoReverb()
{
    juce::Reverb::Parameters room;
    room.roomSize = 0.6f;
    room.damping = 0.4f;
    room.wetLevel = 0.6f;
    room.dryLevel = 0.9f;
    room.width = 0.9f;
    room.freezeMode = 0.0f;
    reverb.setParameters(room);
    reverb.setSampleRate(44100.0);
}

void StereoReverb::setWetLevel(float wetLevel)
{
    // The parameters are set as a whole, so they are read back first to keep the rest of the room
    // as it is.
    juce::Reverb::Parameters parameters = reverb.getParameters();
    parameters.wetLevel = wetLevel;
    reverb.setParameters(parameters);
}

void StereoReverb::setSampleRate(double sampleRate)
{
    reverb.setSampleRate(sampleRate);
}

void StereoReverb::processStereo(float* left, float* right, int numSamples)
{
    reverb.processStereo(left, right, numSamples);
}

void StereoReverb::processMono(float* samples, int numSamples)
{
    reverb.processMono(samples, numSamples);
}
