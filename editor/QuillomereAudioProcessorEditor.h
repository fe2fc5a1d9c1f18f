#pragma once

#include "MouthAnimation.h"
#include "QuillomereAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The singer on stage: a fixed background and a character whose mouth follows the
// voice the processor publishes, redrawn 30 times a second.
class QuillomereAudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    // One encoded picture per image slot: slot 0 the background, 1..12 the first
    // inking's openings 0..11, 13..24 the second's.
    struct EncodedImage
    {
        const void* data = nullptr;
        int size = 0;
    };
    using ImageTable = std::array<EncodedImage, MouthAnimation::numImageSlots>;

    static ImageTable defaultImageTable();

    static inline const juce::Rectangle<int> frameBounds{144, 73, 218, 357};

    explicit QuillomereAudioProcessorEditor(QuillomereAudioProcessor& processor);
    // Same editor with other pictures; a picture that fails to decode leaves its slot
    // empty and is simply not drawn.
    QuillomereAudioProcessorEditor(QuillomereAudioProcessor& processor, const ImageTable& table);
    ~QuillomereAudioProcessorEditor() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Public so a test can drive the animation without a running message loop.
    void timerCallback() override;

    int getFrameIndex() const { return frameIndex; }
    int getTickCounter() const { return tickCounter; }
    float getPeakLevel() const { return peakLevel; }
    const juce::Image& getImage(int slot) const { return images[slot]; }

private:
    juce::Image images[MouthAnimation::numImageSlots];
    int tickCounter;
    float peakLevel;
    int frameIndex;
    QuillomereAudioProcessor& processorRef;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(QuillomereAudioProcessorEditor)
};
