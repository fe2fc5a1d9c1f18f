/*
 * Renders a fixed busy workload through the lane renderer at three sample rates, checks that no
 * lane cache went stale along the way, and hashes the samples. The hash is looked up by workload
 * name among the pinned entries; with no entry the test is skipped, and in printing mode the hash
 * is printed first so a new entry can be pinned.
 */
#include "../support/GoldenHashes.h"

#include "EngineScenario.h"
#include "lanes/LaneRenderer.h"

#include <gtest/gtest.h>

namespace
{
void noLock(int, void*) {}

// Each rate's hash is the same on both listed platforms, so the two must render identical bits.
const std::vector<golden::PinnedHash> pinned = {
    {"glibc 2.36 x86-64 fma", "engine workload 44100 Hz", 0x565806fa8e71da62ull},
    {"glibc 2.36 x86-64 fma", "engine workload 48000 Hz", 0x55314621055b2e24ull},
    {"glibc 2.36 x86-64 fma", "engine workload 96000 Hz", 0x53b1026559c4b12cull},
    {"glibc 2.36 aarch64", "engine workload 44100 Hz", 0x565806fa8e71da62ull},
    {"glibc 2.36 aarch64", "engine workload 48000 Hz", 0x55314621055b2e24ull},
    {"glibc 2.36 aarch64", "engine workload 96000 Hz", 0x53b1026559c4b12cull},
};

std::vector<float> renderWorkload(double sampleRate)
{
    std::vector<float> out;
    {
        // The channel lives in this inner scope, so it is destroyed before the samples are
        // returned.
        FormantChannel channel(&noLock, nullptr, rendererFor(RenderPath::lanes), 777);
        // Every cache is checked against its key at every sample as the workload plays.
        LaneRenderer::of(channel)->checkCoherence(true);
        channel.setParameter(EngineParameter::release, 0.1f);
        const EngineScenario scenario{24, sampleRate, 256, true};
        renderScenario(channel, scenario, 200,
                       [&](const float* f)
                       {
                           // Both outputs of every frame, interleaved, are what gets hashed.
                           out.push_back(f[0]);
                           out.push_back(f[1]);
                       });
        // Only the first stale cache is reported, with the lane and sample where it was found.
        if (const LaneIncoherence* stale = LaneRenderer::of(channel)->firstIncoherence())
            ADD_FAILURE() << stale->what << " of lane " << stale->lane << " is stale at sample "
                          << stale->sample;
    }
    return out;
}

class GoldenEngineRender : public testing::TestWithParam<double>
{
};
} // namespace

// The busy 24-voice workload with pedal, releases, glides and bends, rendered as the engine
// ships it.
TEST_P(GoldenEngineRender, MatchesThePinnedHash)
{
    const double rate = GetParam();
    const std::string name = "engine workload " + std::to_string(static_cast<int>(rate)) + " Hz";
    const uint64_t hash = golden::hashSamples(renderWorkload(rate));
    // Printed before the comparison, so a hash can be recorded even when it differs.
    if (golden::printing())
        golden::print(name.c_str(), hash);
    const golden::PinnedHash* expected = golden::find(pinned, name.c_str());
    // Without a pinned entry the result cannot be judged, so the test skips instead of failing.
    if (expected == nullptr)
        GTEST_SKIP() << "no pinned hash for " << lanemath::cLibraryVariant()
                     << "; QUILLOMERE_PRINT_GOLDEN=1 prints one";
    EXPECT_EQ(hash, expected->hash) << name << " no longer renders the pinned bits";
}

INSTANTIATE_TEST_SUITE_P(Rates, GoldenEngineRender, testing::Values(44100.0, 48000.0, 96000.0),
                         [](const testing::TestParamInfo<double>& info)
                         { return std::to_string(static_cast<int>(info.param)) + "Hz"; });
