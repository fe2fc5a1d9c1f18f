#include "../support/CarriedStateTrace.h"
#include "EngineScenario.h"
#include "formant/FormantVoice.h"
#include "lanes/LaneRenderer.h"
#include "simd/SimdLevel.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
void noLock(int, void*) {}

struct Settings
{
    const char* name;
    EngineScenario scenario;
    int blocks;
    int voiceMode; // normalised 0, 0.5 or 1.0 below
    bool rampParameters;
    double rateChange;       // a new channel sample rate halfway through, or 0
    bool outOfRange;         // normalised settings far outside 0..1: infinities and NaNs on the way
    bool riseAndFall = true; // the attack's pitch rise and the release's pitch fall
    float release = 0.05f;   // normalised
};

struct Render
{
    std::vector<float> out;
    std::vector<uint64_t> carried; // the carried state's digest after every sample
    bool coherent = true;          // on the lanes: every derived value matched its key
    std::string incoherence;
    long firstMovedStillRamp = -1; // a sample after which a still ramp would have moved
};

// Renders the settings on one path; on the lanes with the coherence check on.
Render renderWith(RenderPath path, const Settings& s)
{
    Render r;
    std::vector<float>& out = r.out;
    {
        CarriedStateRecorder channel(&noLock, nullptr, rendererFor(path), 12345);
        if (path == RenderPath::lanes)
            LaneRenderer::of(channel)->checkCoherence(true);
        channel.setParameter(EngineParameter::voiceMode, s.voiceMode * 0.5f);
        channel.setParameter(EngineParameter::release, s.release);
        channel.setParameter(EngineParameter::attackPitchRise, s.riseAndFall ? 1.0f : 0.0f);
        channel.setParameter(EngineParameter::releasePitchFall, s.riseAndFall ? 1.0f : 0.0f);
        channel.setParameter(EngineParameter::decay, 0.05f);
        if (s.outOfRange)
        {
            channel.setParameter(EngineParameter::formantDepth, 40.0f);
            channel.setParameter(EngineParameter::formantSharpness, -0.2f);
            channel.setParameter(EngineParameter::jitter, 3000.0f);
            channel.setParameter(EngineParameter::voicing, -2.0f);
        }
        int block = 0;
        const size_t halfway = static_cast<size_t>(s.blocks * s.scenario.blockSize);
        renderScenario(
            channel, s.scenario, s.blocks,
            [&](const float* f)
            {
                out.push_back(f[0]);
                out.push_back(f[1]);
                if (s.rateChange > 0.0 && out.size() == halfway)
                    channel.setSampleRate(s.rateChange);
                // Parameter ramps and a new channel rate (the formant rate with it) in the middle
                // of the busy part.
                if (s.rampParameters && out.size() % (2 * 4096) == 0)
                {
                    ++block;
                    channel.setParameterSmoothed(EngineParameter::formantSharpness,
                                                 (block % 5) * 0.2f, 0.05);
                    channel.setParameterSmoothed(EngineParameter::formantDepth, (block % 3) * 0.4f,
                                                 0.02);
                    channel.setParameterSmoothed(EngineParameter::volume, 0.2f + (block % 4) * 0.1f,
                                                 0.01);
                    channel.setParameterSmoothed(EngineParameter::jitter, (block % 2) * 0.7f, 0.03);
                    if (block % 7 == 0)
                        channel.setParameter(EngineParameter::voicing, (block % 3) * 0.5f);
                    if (block == 5)
                        channel.setSampleRate(96000.0);
                }
            });
        r.carried = std::move(channel.digests);
        r.firstMovedStillRamp = channel.firstMovedStillRamp;
        if (path == RenderPath::lanes)
            if (const LaneIncoherence* stale = LaneRenderer::of(channel)->firstIncoherence())
            {
                r.coherent = false;
                r.incoherence = std::string(stale->what) + " of lane " +
                                std::to_string(stale->lane) + " at sample " +
                                std::to_string(stale->sample);
            }
    }
    return r;
}

void expectIdentical(const std::vector<float>& plain, const std::vector<float>& lanes,
                     const char* name)
{
    ASSERT_EQ(plain.size(), lanes.size()) << name;
    size_t nonZero = 0;
    for (size_t i = 0; i < plain.size(); ++i)
    {
        ASSERT_EQ(0, std::memcmp(&plain[i], &lanes[i], sizeof(float)))
            << name << ": first difference at sample " << i / 2 << " output " << i % 2 << ": "
            << plain[i] << " vs " << lanes[i];
        nonZero += plain[i] != 0.0f;
    }
    EXPECT_GT(nonZero, plain.size() / 2) << name << " should be busy, not silent";
}

// Each case on the plain path, then on the lanes at every SIMD level this machine runs: the
// same output bits, the same carried state after every sample, and no stale derived value.
void expectLanesMatchThePlainPath(const std::vector<Settings>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.riseAndFall ? "pitch rise and fall on" : "pitch rise and fall off");
        const Render plain = renderWith(RenderPath::plain, c);
        EXPECT_EQ(plain.firstMovedStillRamp, -1) << c.name << ": a still ramp would have moved";
        for (const simd::Level& level : simd::availableLevels())
        {
            SCOPED_TRACE(level.name);
            simd::forceLevel(level.slot);
            const Render lanes = renderWith(RenderPath::lanes, c);
            EXPECT_TRUE(lanes.coherent) << c.name << ": " << lanes.incoherence;
            EXPECT_EQ(lanes.firstMovedStillRamp, -1) << c.name << ": a still ramp would have moved";
            EXPECT_EQ(firstDifference(plain.carried, lanes.carried), -1)
                << c.name << ": the carried state differs from the plain render's at this sample";
            expectIdentical(plain.out, lanes.out, c.name);
        }
        simd::useBestLevel();
    }
}
} // namespace

namespace
{
// With theft and voices reused (more notes than voices), glides, bends, pedal cycles, releases,
// parameter ramps and rate changes.
std::vector<Settings> busyCases()
{
    return {
        {"24 voices, stolen, 48 kHz", {24, 48000.0, 512}, 400, 0, true, 0.0, false},
        {"more notes than voices, 44.1 kHz", {30, 44100.0, 256}, 600, 0, true, 0.0, false},
        {"mono legato, 96 kHz", {8, 96000.0, 1024}, 200, 1, false, 0.0, false},
        {"pedal glide, 192 kHz, odd blocks", {12, 192000.0, 333}, 300, 2, true, 0.0, false},
        {"channel rate 48 to 96 kHz mid-run", {16, 48000.0, 480}, 300, 0, false, 96000.0, false},
        {"channel rate 48 to 32 kHz mid-run, formant rate kept",
         {16, 48000.0, 480},
         300,
         0,
         false,
         32000.0,
         false},
        {"settings far out of range", {6, 44100.0, 256}, 40, 0, false, 0.0, true},
    };
}

// Notes that end and are struck again: lanes become padding and are claimed again.
std::vector<Settings> turnoverCases()
{
    std::vector<Settings> cases;
    struct Turnover
    {
        const char* name;
        EngineScenario scenario;
        int blocks;
    };
    const Turnover turnovers[] = {
        {"turnover, 1 voice", {1, 48000.0, 256, false, true}, 150},
        {"turnover, 2 voices, 96 kHz", {2, 96000.0, 256, false, true}, 200},
        {"turnover, 3 voices, 44.1 kHz", {3, 44100.0, 256, false, true}, 150},
        {"turnover, 5 voices", {5, 48000.0, 256, false, true}, 150},
        {"turnover, 8 voices, 192 kHz", {8, 192000.0, 512, false, true}, 150},
        {"turnover, 13 voices", {13, 48000.0, 256, false, true}, 150},
        {"turnover, 24 voices", {24, 48000.0, 256, false, true}, 150},
    };
    for (const bool riseAndFall : {false, true})
        for (const Turnover& t : turnovers)
            cases.push_back(
                {t.name, t.scenario, t.blocks, 0, false, 0.0, false, riseAndFall, 0.0f});
    // One held note, and a key struck at 126, let go, and struck again at 127 just when the lane
    // it left reads the vibrato table's zero: the new voice finds that lane's filter design
    // recorded under its own first pitch and vowel.
    EngineScenario restrike{2, 48000.0, 64, false, false};
    restrike.script = {
        {0, 0x90, 45, 100}, {10, 0x90, 52, 126}, {2000, 0x80, 52, 64}, {11205, 0x90, 52, 127}};
    cases.push_back({"restruck at velocity 127", restrike, 222, 0, false, 0.0, false, false, 0.0f});
    return cases;
}

// Each case a test of its own, so that ctest spreads them over the cores.
std::string caseName(const testing::TestParamInfo<Settings>& info)
{
    std::string name = std::to_string(info.index) + "_";
    for (const char* c = info.param.name; *c != 0; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name + (info.param.riseAndFall ? "" : "_without_rise_and_fall");
}

void PrintTo(const Settings& settings, std::ostream* out)
{
    *out << settings.name << (settings.riseAndFall ? "" : ", without rise and fall");
}

class LaneRenderCase : public testing::TestWithParam<Settings>
{
};
} // namespace

// The lanes must render exactly the bits of the plain per-voice computation.
TEST_P(LaneRenderCase, MatchesThePlainPathBitForBitAtEverySimdLevel)
{
    expectLanesMatchThePlainPath({GetParam()});
}

INSTANTIATE_TEST_SUITE_P(Busy, LaneRenderCase, testing::ValuesIn(busyCases()), caseName);
INSTANTIATE_TEST_SUITE_P(Turnover, LaneRenderCase, testing::ValuesIn(turnoverCases()), caseName);

namespace
{
bool sameVoiceState(const FormantVoice& a, const FormantVoice& b)
{
    auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    return same(a.renderState(), b.renderState()) &&
           same(a.formantFrequencies, b.formantFrequencies) &&
           same(a.formantGains, b.formantGains) && same(a.noiseIndex, b.noiseIndex) &&
           same(a.envelopeLevel, b.envelopeLevel) && same(a.envelopeOutput, b.envelopeOutput) &&
           same(a.envelopeCounter, b.envelopeCounter) &&
           same(a.currentFrequency, b.currentFrequency) && same(a.intensity, b.intensity) &&
           same(a.keyDown, b.keyDown);
}
} // namespace

// Mid-note, and after notes end and lanes change hands, the lanes hand back to every voice
// exactly the state its own render would have left.
TEST(LaneRender, HandsBackTheStateThePlainRenderLeaves)
{
    {
        FormantChannel plain(&noLock, nullptr, rendererFor(RenderPath::plain));
        FormantChannel lanes(&noLock, nullptr, rendererFor(RenderPath::lanes));
        const EngineScenario scenario{20, 48000.0, 128, true};
        for (int round = 1; round <= 6; ++round)
        {
            renderScenario(plain, scenario, 40 * round, {});
            renderScenario(lanes, scenario, 40 * round, {});
            LaneRenderer::of(lanes)->storeAll();
            for (size_t i = 0; i < plain.voices.size(); ++i)
                EXPECT_TRUE(sameVoiceState(*static_cast<FormantVoice*>(plain.voices[i]),
                                           *static_cast<FormantVoice*>(lanes.voices[i])))
                    << "voice " << i << " after round " << round;
        }
    }
}

// A voice set up by hand in the middle of its note: the change reaches the lane holding it, and
// the lanes go on exactly as the voice's own render does.
TEST(LaneRender, AVoiceChangedMidNoteRendersTheChangeOnItsLane)
{
    {
        std::vector<float> outputs[2];
        VoiceRenderState states[2];
        const RenderPath paths[2] = {RenderPath::plain, RenderPath::lanes};
        for (int p = 0; p < 2; ++p)
        {
            FormantChannel channel(&noLock, nullptr, rendererFor(paths[p]));
            if (paths[p] == RenderPath::lanes)
                LaneRenderer::of(channel)->checkCoherence(true);
            for (int note : {57, 64})
                channel.handleMidiMessage(0x90, static_cast<uint8_t>(note), 100, 0, true);
            auto& v = *static_cast<FormantVoice*>(channel.voices.back());
            for (int block = 0; block < 8; ++block)
            {
                channel.beginBlock(0, 64);
                if (block == 4)
                    v.setOscillatorRates(0.0, 7.5);
                for (int j = 0; j < 64; ++j)
                {
                    float frame[2] = {0.0f, 0.0f};
                    channel.renderSample(j, frame);
                    outputs[p].push_back(frame[0]);
                }
            }
            if (LaneRenderer* lanes = LaneRenderer::of(channel))
            {
                EXPECT_EQ(lanes->firstIncoherence(), nullptr);
                states[p] = lanes->carriedState(v);
            }
            else
                states[p] = v.renderState();
        }
        EXPECT_EQ(outputs[0], outputs[1]);
        EXPECT_EQ(std::memcmp(&states[0], &states[1], sizeof states[0]), 0);
    }
}
