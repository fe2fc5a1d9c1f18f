#include "EngineScenario.h"
#include "formant/FormantChannel.h"
#include "formant/SharedTables.h"
#include "lanes/LaneRenderer.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace
{
void noLock(int, void*) {}

constexpr int numBlocks = 100;
const EngineScenario busy{24, 48000.0, 512};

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
} // namespace

// A host adds a track, or scans the plug-in, while another instance plays: the playing one keeps
// its sound, bit for bit.
TEST(ChannelInstances, AnotherInstanceBuiltMidRenderLeavesTheFirstAlone)
{
    WaveTables::acquire();
    NoiseTable::acquire();
    struct Case
    {
        const char* what;
        double secondRate;
    };
    const Case cases[] = {{"the second never prepared", 0.0},
                          {"the second prepared at 96 kHz", 96000.0}};
    for (const RenderPath path : {RenderPath::lanes, RenderPath::plain})
    {
        const std::vector<uint32_t> alone = renderBusy(path, false, 0.0);
        for (const Case& c : cases)
        {
            const std::vector<uint32_t> beside = renderBusy(path, true, c.secondRate);
            ASSERT_EQ(beside.size(), alone.size());
            size_t differing = 0;
            for (size_t i = 0; i < alone.size(); ++i)
                differing += beside[i] != alone[i] ? 1 : 0;
            EXPECT_EQ(differing, 0u)
                << c.what << (path == RenderPath::lanes ? ", lanes" : ", plain path");
        }
    }
    NoiseTable::release();
    WaveTables::release();
}

TEST(ChannelInstances, EachChannelKeepsItsOwnFormantRate)
{
    FormantChannel a(&noLock, nullptr, rendererFor(RenderPath::plain));
    a.setSampleRate(96000.0);
    FormantChannel b(&noLock, nullptr, rendererFor(RenderPath::plain));
    EXPECT_EQ(a.getFormantSampleRate(), 96000.0);
    EXPECT_EQ(b.getFormantSampleRate(), 44100.0);
    b.setSampleRate(48000.0);
    EXPECT_EQ(a.getFormantSampleRate(), 96000.0);
    EXPECT_EQ(b.getFormantSampleRate(), 48000.0);
}
