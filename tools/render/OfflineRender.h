#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

class QuillomereAudioProcessor;

// A stored parameter value, set before the processor is prepared, as a host restores a session.
// The engine takes stored values only when prepared, and preparing clears the reverb, so they
// cannot change mid-performance without cutting the tail off.
struct Setting
{
    int index;
    float value;
};

struct Performance
{
    juce::MidiMessageSequence midi; // timestamps in seconds
    std::vector<Setting> settings;
};

struct RenderOptions
{
    double sampleRate = 44100.0;
    int blockSize = 512;
    double tailSeconds = 2.0;
};

// Stores the performance's settings, prepares the processor once, then plays the MIDI through it
// block by block, as a host would, and returns the stereo result. MIDI events keep their position
// inside each block.
juce::AudioBuffer<float> renderOffline(QuillomereAudioProcessor& processor,
                                       const Performance& performance,
                                       const RenderOptions& options);
