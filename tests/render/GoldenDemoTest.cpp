/*
 * Renders the demo phrase offline through a whole processor, lays its channels end to end, hashes
 * the samples and compares the hash with the pinned one, skipping the test when find returns none.
 */
#include "../support/GoldenHashes.h"

#include "DemoPhrase.h"
#include "OfflineRender.h"
#include "QuillomereAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
// Each entry pairs a platform label and a render name with the expected hash.
const std::vector<golden::PinnedHash> pinned = {
    {"glibc 2.36 x86-64 fma", "demo phrase", 0x540a3e0826c16353ull},
    {"glibc 2.36 aarch64", "demo phrase", 0x540a3e0826c16353ull},
};
} // namespace

// The demo phrase through the whole processor, reverb included, as `make` renders it.
TEST(GoldenDemo, MatchesThePinnedHash)
{
    QuillomereAudioProcessor processor;
    const auto audio = renderOffline(processor, demoPhrase(), RenderOptions{});
    std::vector<float> samples;
    // All of channel 0's samples come first, then channel 1's, so the hash changes with channel
    // order as well as with any single sample.
    for (int c = 0; c < audio.getNumChannels(); ++c)
        samples.insert(samples.end(), audio.getReadPointer(c),
                       audio.getReadPointer(c) + audio.getNumSamples());
    const uint64_t hash = golden::hashSamples(samples);
    if (golden::printing())
        golden::print("demo phrase", hash);
    const golden::PinnedHash* expected = golden::find(pinned, "demo phrase");
    if (expected == nullptr)
        GTEST_SKIP() << "no pinned hash for " << lanemath::cLibraryVariant()
                     << "; QUILLOMERE_PRINT_GOLDEN=1 prints one";
    EXPECT_EQ(hash, expected->hash) << "the demo no longer renders the pinned bits";
}
