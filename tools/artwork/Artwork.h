#pragma once

#include <juce_graphics/juce_graphics.h>

namespace quillomere::artwork
{

// Sizes the editor expects: it stretches the background over its 500 x 501
// window and each frame, at exactly half size, over the window rectangle
// (144, 73, 218, 357). A frame therefore covers this region of the background.
constexpr int backgroundSize = 1000;
constexpr int frameWidth = 436;
constexpr int frameHeight = 714;
constexpr int frameLeft = 288;
constexpr int frameTop = 146;
constexpr int mouthOpenings = 12;

juce::Image renderBackground();

// `opening` runs from 0 (closed) to 11 (widest). The two inkings share every
// fill and differ only in the wobble of their outlines.
enum class Inking
{
    A,
    B
};
juce::Image renderFrame(const juce::Image& background, int opening, Inking inking);

} // namespace quillomere::artwork
