#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

class QuillomereAudioProcessor;

// A stored parameter value changed at a moment of the performance, as a host would do it:
// the value is stored, then the processor is prepared again, which hands it to the engine.
struct SettingChange
{
    double seconds;
    int index;
    float value;
};

struct Performance
{
    juce::MidiMessageSequence midi; // timestamps in seconds
    std::vector<SettingChange> settings;
};

struct RenderOptions
{
    double sampleRate = 44100.0;
    int blockSize = 512;
    double tailSeconds = 2.0;
};

// Plays the performance through the processor block by block, as a host would, and returns
// the stereo result. MIDI events keep their position inside each block.
juce::AudioBuffer<float> renderOffline(QuillomereAudioProcessor& processor, const Performance& performance,
                                       const RenderOptions& options);
