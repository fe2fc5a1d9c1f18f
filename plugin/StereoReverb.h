#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// JUCE's reverb, its processing compiled in StereoReverb.cpp alone, where JUCE's filters round
// away their smallest values on every CPU (UndenormalisedReverb.h). Whatever plays the reverb
// plays it through here, so no other build of that code reaches a binary of ours.
class StereoReverb
{
public:
    void setParameters(const juce::Reverb::Parameters& parameters);
    const juce::Reverb::Parameters& getParameters() const { return reverb.getParameters(); }
    void setSampleRate(double sampleRate);
    void processStereo(float* left, float* right, int numSamples);
    void processMono(float* samples, int numSamples);

private:
    juce::Reverb reverb;
};
