/*
 * Draws a fixed background and, over it, the mouth image for the current animation state, decoding
 * every image slot once when the editor is built. A 33 ms timer reads the intensity and level the
 * processor publishes and resets the level to 0. It then runs MouthAnimation::step on the editor's
 * three state fields and asks for a repaint of frameBounds. paint draws the slot that
 * chooseFrameSlot picks for those fields, which only timerCallback writes.
 */
#include "QuillomereAudioProcessorEditor.h"

#include <QuillomereArtwork.h>

#include <atomic>

QuillomereAudioProcessorEditor::ImageTable QuillomereAudioProcessorEditor::defaultImageTable()
{
    namespace art = QuillomereArtwork;
    return {{
        {art::background_png, art::background_pngSize},
        {art::frameA00_png, art::frameA00_pngSize},
        {art::frameA01_png, art::frameA01_pngSize},
        {art::frameA02_png, art::frameA02_pngSize},
        {art::frameA03_png, art::frameA03_pngSize},
        {art::frameA04_png, art::frameA04_pngSize},
        {art::frameA05_png, art::frameA05_pngSize},
        {art::frameA06_png, art::frameA06_pngSize},
        {art::frameA07_png, art::frameA07_pngSize},
        {art::frameA08_png, art::frameA08_pngSize},
        {art::frameA09_png, art::frameA09_pngSize},
        {art::frameA10_png, art::frameA10_pngSize},
        {art::frameA11_png, art::frameA11_pngSize},
        {art::frameB00_png, art::frameB00_pngSize},
        {art::frameB01_png, art::frameB01_pngSize},
        {art::frameB02_png, art::frameB02_pngSize},
        {art::frameB03_png, art::frameB03_pngSize},
        {art::frameB04_png, art::frameB04_pngSize},
        {art::frameB05_png, art::frameB05_pngSize},
        {art::frameB06_png, art::frameB06_pngSize},
        {art::frameB07_png, art::frameB07_pngSize},
        {art::frameB08_png, art::frameB08_pngSize},
        // Openings 9 and 10 have one drawing; the second inking reuses the first's.
        {art::frameA09_png, art::frameA09_pngSize},
        {art::frameA10_png, art::frameA10_pngSize},
        {art::frameB11_png, art::frameB11_pngSize},
    }};
}

QuillomereAudioProcessorEditor::QuillomereAudioProcessorEditor(QuillomereAudioProcessor& processor)
    : QuillomereAudioProcessorEditor(processor, defaultImageTable())
{
}

QuillomereAudioProcessorEditor::QuillomereAudioProcessorEditor(QuillomereAudioProcessor& processor,
                                                               const ImageTable& table)
    : juce::AudioProcessorEditor(processor), tickCounter(0), peakLevel(0.0f), frameIndex(0),
      processorRef(processor)
{
    // Only slots with data are decoded; a slot left empty, or one whose picture fails to decode,
    // keeps an invalid image that paint skips.
    for (int slot = 0; slot < MouthAnimation::numImageSlots; ++slot)
    {
        const auto& entry = table[(size_t)slot];
        if (entry.data != nullptr && entry.size > 0)
            images[slot] = juce::ImageCache::getFromMemory(entry.data, entry.size);
    }

    frameIndex = 0;
    // 33 ms gives about 30 ticks a second, the tick length MouthAnimation::step is built around.
    startTimer(33);
    setSize(500, 501);
}

QuillomereAudioProcessorEditor::~QuillomereAudioProcessorEditor()
{
    for (int slot = MouthAnimation::numImageSlots - 1; slot >= 0; --slot)
        images[slot] = juce::Image();

    stopTimer();
}

void QuillomereAudioProcessorEditor::paint(juce::Graphics& g)
{
    // The background is stretched over the whole editor; when only frameBounds is repainted, the
    // clip confines this draw to that area, so the mouth always lands on fresh background.
    if (images[0].isValid())
        g.drawImage(images[0], getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit,
                    false);

    // chooseFrameSlot clamps frameIndex, so the slot read here is always within 2..24.
    const auto& frame = images[MouthAnimation::chooseFrameSlot(frameIndex, tickCounter)];
    if (frame.isValid())
        g.drawImage(frame, frameBounds.toFloat(), juce::RectanglePlacement::stretchToFit, false);
}

void QuillomereAudioProcessorEditor::resized() {}

void QuillomereAudioProcessorEditor::timerCallback()
{
    const float intensity = processorRef.publishedIntensity.load(std::memory_order_relaxed);
    const float level = processorRef.publishedLevel.load(std::memory_order_relaxed);
    // Consumed: the audio thread publishes a fresh level with each block it renders.
    processorRef.publishedLevel.store(0.0f, std::memory_order_relaxed);

    // Packing the fields into a State and unpacking the result makes the editor move exactly as
    // MouthAnimation::step does without a window.
    const auto next = MouthAnimation::step({tickCounter, peakLevel, frameIndex}, intensity, level);
    tickCounter = next.tickCounter;
    peakLevel = next.peakLevel;
    frameIndex = next.frameIndex;

    // Only the mouth's rectangle changes from tick to tick, so only it is repainted.
    repaint(frameBounds.getX(), frameBounds.getY(), frameBounds.getWidth(),
            frameBounds.getHeight());
}
