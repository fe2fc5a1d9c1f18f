/*
 * Renders FormantChannel instances through renderScenario and compares every output sample by its
 * bit pattern, to show that one instance does not change another's sound. Each channel is built
 * with a no-op lock callback and either the lane renderer or the plain renderer. The tests build,
 * prepare or seed other instances before or during a render and expect the first instance's output
 * to stay unchanged. Sample rates and noise seeds are checked per instance the same way.
 */
#include "EngineScenario.h"
#include "formant/FormantChannel.h"
#include "lanes/LaneRenderer.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
// Lock callback that does nothing; every render here runs on the test's own thread.
void noLock(int, void*) {}

constexpr int numBlocks = 100;
const EngineScenario busy{24, 48000.0, 512};

// Comparing bits rather than floats counts -0 against 0 as a difference, and lets identical NaNs
// compare equal where == would not.
uint32_t bitsOf(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// What another instance does while the first renders: built halfway through, then prepared
// at `secondRate`, or never prepared when it is 0.
std::vector<uint32_t> renderBusy(RenderPath path, bool buildSecond, double secondRate)
{
    std::vector<uint32_t> out;
    std::unique_ptr<FormantChannel> second;
    FormantChannel first(&noLock, nullptr, rendererFor(path));
    // Two floats per frame, so out reaches this size after the frames of the first 50 blocks. The
    // second instance is then built right there, inside the frame callback.
    const size_t halfway = static_cast<size_t>(numBlocks / 2 * busy.blockSize) * 2;
    renderScenario(first, busy, numBlocks,
                   [&](const float* frame)
                   {
                       out.push_back(bitsOf(frame[0]));
                       out.push_back(bitsOf(frame[1]));
                       if (buildSecond && out.size() == halfway)
                       {
                           second = std::make_unique<FormantChannel>(&noLock, nullptr,
                                                                     rendererFor(path));
                           if (secondRate > 0.0)
                               second->setSampleRate(secondRate);
                       }
                   });
    return out;
}

std::vector<uint32_t> renderBlocks(FormantChannel& channel, int blocks)
{
    std::vector<uint32_t> out;
    renderScenario(channel, busy, blocks,
                   [&](const float* frame)
                   {
                       out.push_back(bitsOf(frame[0]));
                       out.push_back(bitsOf(frame[1]));
                   });
    return out;
}

size_t differingSamples(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    // A length mismatch counts as one difference, so unequal lengths never report zero.
    size_t differing = a.size() != b.size() ? 1 : 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        differing += a[i] != b[i] ? 1 : 0;
    return differing;
}
} // namespace

// A host adds a track, or scans the plug-in, while another instance plays: the playing one keeps
// its sound, bit for bit.
TEST(ChannelInstances, AnotherInstanceBuiltMidRenderLeavesTheFirstAlone)
{
    struct Case
    {
        const char* what;
        double secondRate;
    };
    const Case cases[] = {{"the second never prepared", 0.0},
                          {"the second prepared at 96 kHz", 96000.0}};
    for (const RenderPath path : {RenderPath::lanes, RenderPath::plain})
    {
        // Each render path is compared against its own render with no second instance.
        const std::vector<uint32_t> alone = renderBusy(path, false, 0.0);
        for (const Case& c : cases)
        {
            const std::vector<uint32_t> beside = renderBusy(path, true, c.secondRate);
            ASSERT_EQ(beside.size(), alone.size());
            EXPECT_EQ(differingSamples(beside, alone), 0u)
                << c.what << (path == RenderPath::lanes ? ", lanes" : ", plain path");
        }
    }
}

TEST(ChannelInstances, EachChannelKeepsItsOwnFormantRate)
{
    FormantChannel a(&noLock, nullptr, rendererFor(RenderPath::plain));
    a.setSampleRate(96000.0);
    FormantChannel b(&noLock, nullptr, rendererFor(RenderPath::plain));
    // An unprepared channel reports 44100, and preparing one channel leaves the other's rate as it
    // was.
    EXPECT_EQ(a.getFormantSampleRate(), 96000.0);
    EXPECT_EQ(b.getFormantSampleRate(), 44100.0);
    b.setSampleRate(48000.0);
    EXPECT_EQ(a.getFormantSampleRate(), 96000.0);
    EXPECT_EQ(b.getFormantSampleRate(), 48000.0);
}

// A tool or test may seed an instance; every plug-in instance is seeded 1. Whichever is built
// first, each channel renders what it renders alone.
TEST(ChannelInstances, EachSeedRendersItsOwnNoiseWhateverWasBuiltFirst)
{
    constexpr int blocks = 8;
    const uint32_t seeds[] = {7, 1};
    const auto seeded = [](uint32_t seed)
    {
        return std::make_unique<FormantChannel>(&noLock, nullptr, std::make_unique<LaneRenderer>(),
                                                seed);
    };
    std::vector<uint32_t> alone[2];
    for (int s = 0; s < 2; ++s)
        alone[s] = renderBlocks(*seeded(seeds[s]), blocks);
    // Guards the comparisons below: if both seeds sounded alike, a mix-up between instances could
    // not show.
    ASSERT_NE(differingSamples(alone[0], alone[1]), 0u) << "the seeds must sound different";

    for (int first = 0; first < 2; ++first)
    {
        const int second = 1 - first;
        // Both instances exist before either renders, and the later one renders first, so the two
        // passes swap both build order and render order.
        const auto built = seeded(seeds[first]);
        const auto later = seeded(seeds[second]);
        EXPECT_EQ(differingSamples(renderBlocks(*later, blocks), alone[second]), 0u)
            << "seed " << seeds[second] << " built after seed " << seeds[first];
        EXPECT_EQ(differingSamples(renderBlocks(*built, blocks), alone[first]), 0u)
            << "seed " << seeds[first] << " built before seed " << seeds[second];
    }
}
