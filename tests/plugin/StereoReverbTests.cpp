#include "StereoReverb.h"

#include "../support/GoldenHashes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The reverb takes no C library maths, only sums and products, so its bits are the same on
// every CPU: one pinned hash for all. JUCE's own build of it rounds its filters' values only on
// x86 (JUCE_UNDENORMALISE); one that kept them, as JUCE's does on Arm, decays through ever
// smaller values where x86 settles into a faint cycle of rounded ones, and fails here.
TEST(StereoReverb, RingsWithTheSameBitsOnEveryCpu)
{
    const double rate = 44100.0;
    StereoReverb reverb; // the instrument's room at its first wet level, 0.6
    reverb.setSampleRate(rate);

    const int blockSize = 441;
    const int seconds = 10;
    std::vector<float> out;
    std::vector<float> left(blockSize), right(blockSize);
    for (int b = 0; b < seconds * static_cast<int>(rate) / blockSize; ++b)
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        if (b == 0)
            left[0] = right[0] = 1.0f;
        reverb.processStereo(left.data(), right.data(), blockSize);
        for (int i = 0; i < blockSize; ++i)
        {
            out.push_back(left[static_cast<size_t>(i)]);
            out.push_back(right[static_cast<size_t>(i)]);
        }
    }
    float lastSecondPeak = 0.0f;
    for (size_t i = out.size() - 2 * static_cast<size_t>(rate); i < out.size(); ++i)
        lastSecondPeak = std::max(lastSecondPeak, std::abs(out[i]));
    EXPECT_GT(lastSecondPeak, 1e-8f) << "the rounded filters keep a faint cycle going";
    EXPECT_EQ(golden::hashSamples(out), 0x52bd08eba7788332ull)
        << "ten seconds of the reverb's ring";
}
