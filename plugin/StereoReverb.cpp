#include "UndenormalisedReverb.h"

#include "StereoReverb.h"

void StereoReverb::setParameters(const juce::Reverb::Parameters& parameters)
{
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
