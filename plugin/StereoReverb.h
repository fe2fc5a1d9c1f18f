#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// JUCE's reverb in the instrument's room, its processing compiled in StereoReverb.cpp alone,
// where JUCE's filters round away their smallest values on every CPU (UndenormalisedReverb.h).
// Whatever plays the reverb plays it through here, so no other build of that code reaches a
// binary of ours. Only the wet level follows a setting (space).
class StereoReverb
{
public:
    // The room at a wet level of 0.6, at 44.1 kHz.
    StereoReverb();

    void setWetLevel(float wetLevel);
    const juce::Reverb::Parameters& getParameters() const { return reverb.getParameters(); }
    void setSampleRate(double sampleRate);
    void processStereo(float* left, float* right, int numSamples);
    void processMono(float* samples, int numSamples);

private:
    juce::Reverb reverb;
};
