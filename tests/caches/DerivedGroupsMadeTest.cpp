/*
 * Counts how often the lane renderer remakes each derived group, and checks that a group is remade
 * only while a key it depends on moves. SteadyVoice builds a 48 kHz channel holding one note, with
 * its oscillator rates zeroed, and settles it for a second. Each test snapshots lanesMade per
 * group, renders, and compares the differences.
 */
#include "formant/FormantChannel.h"
#include "formant/FormantVoice.h"
#include "lanes/LaneRenderer.h"

#include <array>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{
// The lock hook does nothing, since this test drives the channel from one thread only.
void noLock(int, void*) {}

constexpr int numGroups = static_cast<int>(DerivedGroup::count);
using Counts = std::array<uint64_t, numGroups>;

// The names go by DerivedGroup's index, 0 to 4, so their order must follow the enum; the
// static_assert below checks only the count.
const char* const groupNames[numGroups] = {"noise pole", "formants", "centres", "amplitudes",
                                           "design"};

// One voice whose keys all hold once it has settled: no vibrato, drift, jitter or pitch rise,
// and its glides over.
class SteadyVoice
{
public:
    SteadyVoice()
    {
        channel.setSampleRate(48000.0);
        channel.setParameter(EngineParameter::jitter, 0.0f);
        channel.setParameter(EngineParameter::attackPitchRise, 0.0f);
        channel.setParameter(EngineParameter::sustain, 1.0f);
        // Note on: note 60, velocity 100, offset 0. One sample is rendered so the voice exists
        // before voice() reaches it.
        channel.handleMidiMessage(0x90, 60, 100, 0, true);
        render(1);
        voice().setOscillatorRates(0.0, 0.0);
        // One second at 48 kHz, so the glides are over before any test takes its first snapshot.
        render(48000);
    }

    // This is the head of the active list, the only voice here; it must not be called before the
    // note-on has been rendered.
    FormantVoice& voice() { return *static_cast<FormantVoice*>(channel.activeVoices); }

    void render(int samples)
    {
        // The position runs on across calls, so each block opens where the last one ended.
        channel.beginBlock(position, samples);
        for (int i = 0; i < samples; ++i)
        {
            float frame[2] = {};
            channel.renderSample(position++, frame);
        }
    }

    Counts made()
    {
        Counts counts{};
        for (int g = 0; g < numGroups; ++g)
            counts[static_cast<size_t>(g)] =
                LaneRenderer::of(channel)->lanesMade(static_cast<DerivedGroup>(g));
        return counts;
    }

    FormantChannel channel{&noLock, nullptr, std::make_unique<LaneRenderer>()};

private:
    int64_t position = 0;
};

// For each group, the lanes made between two snapshots of made().
Counts since(const Counts& now, const Counts& before)
{
    Counts d{};
    for (size_t g = 0; g < d.size(); ++g)
        d[g] = now[g] - before[g];
    return d;
}
} // namespace

static_assert(numGroups == 5, "a derived group added needs its name and its rows below");

// While a voice's keys hold, nothing derived is made again: a scan that found every group
// stale on every sample would sound the same and cost half again as much.
TEST(DerivedGroupsMade, NoneAgainWhileTheKeysHold)
{
    SteadyVoice steady;
    // Each group must already have been made, so a zero below means it held, not that it was never
    // built.
    const Counts settled = steady.made();
    for (int g = 0; g < numGroups; ++g)
        EXPECT_GE(settled[static_cast<size_t>(g)], 1u) << groupNames[g] << " was made at the start";
    steady.render(4800);
    const Counts held = since(steady.made(), settled);
    for (int g = 0; g < numGroups; ++g)
        EXPECT_EQ(held[static_cast<size_t>(g)], 0u) << groupNames[g];
}

// A key that moves makes its groups again, and no others; once it holds again, neither.
TEST(DerivedGroupsMade, AgainWhenAKeyMovesAndOnlyThen)
{
    struct Case
    {
        const char* what;
        void (*move)(SteadyVoice&);
        std::array<bool, numGroups> remade; // noise pole, formants, centres, amplitudes, design
    };
    // The bend bytes 0 and 80 give 80 × 128 = 10240, above the centre of 8192, so f0 moves.
    const Case cases[] = {
        {"pitch bend (f0)",
         [](SteadyVoice& s) { s.channel.handleMidiMessage(0xE0, 0, 80, 0, true); },
         {true, false, false, false, true}},
        {"intensity (the vowel)",
         [](SteadyVoice& s) { s.voice().setParameter(1, 0.9f); },
         {false, true, true, true, true}},
        {"formant sharpness",
         [](SteadyVoice& s) { s.channel.setParameter(EngineParameter::formantSharpness, 0.5f); },
         {false, false, false, false, true}},
        {"formant depth",
         [](SteadyVoice& s) { s.channel.setParameter(EngineParameter::formantDepth, 0.2f); },
         {false, false, false, true, true}},
        {"sample rate (the formant rate)",
         [](SteadyVoice& s) { s.channel.setSampleRate(96000.0); },
         {true, false, true, false, true}},
    };
    for (const Case& c : cases)
    {
        // Each case gets a fresh, settled voice, so no earlier move shows in its counts.
        SteadyVoice steady;
        const Counts before = steady.made();
        c.move(steady);
        steady.render(48000);
        const Counts moved = since(steady.made(), before);
        for (int g = 0; g < numGroups; ++g)
        {
            const size_t k = static_cast<size_t>(g);
            if (c.remade[k])
                EXPECT_GE(moved[k], 1u) << c.what << ": " << groupNames[g] << " made again";
            else
                EXPECT_EQ(moved[k], 0u) << c.what << ": " << groupNames[g] << " left alone";
        }
        // A new snapshot, so the hold check counts only what comes after the render that follows
        // the move.
        const Counts after = steady.made();
        steady.render(4800);
        const Counts held = since(steady.made(), after);
        for (int g = 0; g < numGroups; ++g)
            EXPECT_EQ(held[static_cast<size_t>(g)], 0u)
                << c.what << ": " << groupNames[g] << " once the key holds again";
    }
}
