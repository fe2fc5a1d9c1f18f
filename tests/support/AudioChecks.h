#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

// True when every sample of every channel is a finite number.
inline bool allFinite(const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int j = 0; j < buffer.getNumSamples(); ++j)
            if (!std::isfinite(buffer.getSample(c, j)))
                return false;
    return true;
}
