#include "EngineScenario.h"
#include "FormantVoice.h"
#include "LaneRenderer.h"
#include "SharedTables.h"
#include "SimdLevel.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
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

std::vector<float> renderWith(RenderPath path, const Settings& s)
{
    std::srand(12345);
    WaveTables::acquire();
    NoiseTable::acquire();
    std::vector<float> out;
    {
        FormantChannel channel(&noLock, nullptr, path);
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
                // Parameter ramps and a formant rate change in the middle of the busy part.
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
                        setFormantSampleRate(96000.0);
                }
            });
    }
    WaveTables::release();
    NoiseTable::release();
    setFormantSampleRate(44100.0);
    return out;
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
} // namespace

// The lanes must render exactly the bits of the plain per-voice computation at every SIMD
// level this machine runs: with theft and voices reused (more notes than voices), glides,
// bends, pedal cycles, releases, parameter ramps and rate changes.
TEST(LaneRender, MatchesThePlainPathBitForBitAtEverySimdLevel)
{
    std::vector<Settings> cases = {
        {"24 voices, stolen, 48 kHz", {24, 48000.0, 512}, 400, 0, true, 0.0, false},
        {"more notes than voices, 44.1 kHz", {30, 44100.0, 256}, 600, 0, true, 0.0, false},
        {"mono legato, 96 kHz", {8, 96000.0, 1024}, 200, 1, false, 0.0, false},
        {"pedal glide, 192 kHz, odd blocks", {12, 192000.0, 333}, 300, 2, true, 0.0, false},
        {"channel rate 48 to 96 kHz mid-run", {16, 48000.0, 480}, 300, 0, false, 96000.0, false},
        {"settings far out of range", {6, 44100.0, 256}, 40, 0, false, 0.0, true},
    };
    // Notes end and are struck again, release 0: lanes become padding and are claimed again.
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
    cases.push_back({"restruck at velocity 127, rise and fall off", restrike, 222, 0, false, 0.0,
                     false, false, 0.0f});
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.riseAndFall ? "pitch rise and fall on" : "pitch rise and fall off");
        const std::vector<float> plain = renderWith(RenderPath::plain, c);
        for (const simd::Level& level : simd::availableLevels())
        {
            SCOPED_TRACE(level.name);
            simd::forceLevel(level.slot);
            expectIdentical(plain, renderWith(RenderPath::lanes, c), c.name);
        }
        simd::useBestLevel();
    }
}

namespace
{
bool sameVoiceState(const FormantVoice& a, const FormantVoice& b)
{
    auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
    bool filters = true;
    for (int k = 0; k < FormantVoice::numFormants; ++k)
    {
        const FormantFilter& f = a.formantFilters[k];
        const FormantFilter& g = b.formantFilters[k];
        filters = filters && same(f.b0, g.b0) && same(f.b1, g.b1) && same(f.b2, g.b2) &&
                  same(f.a0, g.a0) && same(f.a1, g.a1) && same(f.a2, g.a2) && same(f.x, g.x) &&
                  same(f.y, g.y) && same(f.x1, g.x1) && same(f.x2, g.x2) && same(f.y1, g.y1) &&
                  same(f.y2, g.y2) && same(a.formantFrequencies[k], b.formantFrequencies[k]) &&
                  same(a.formantGains[k], b.formantGains[k]);
    }
    return filters && same(a.glottalPhase, b.glottalPhase) && same(a.noiseState, b.noiseState) &&
           same(a.noiseIndex, b.noiseIndex) &&
           same(a.vibratoOscillator.phase, b.vibratoOscillator.phase) &&
           same(a.driftOscillator.phase, b.driftOscillator.phase) &&
           same(a.envelopeLevel, b.envelopeLevel) && same(a.envelopeOutput, b.envelopeOutput) &&
           same(a.envelopeCounter, b.envelopeCounter) &&
           same(a.currentFrequency, b.currentFrequency) &&
           same(a.intensitySquared, b.intensitySquared) && same(a.bendFactor, b.bendFactor) &&
           same(a.keyDown, b.keyDown);
}
} // namespace

// Mid-note, and after notes end and lanes change hands, the lanes hand back to every voice
// exactly the state its own render would have left.
TEST(LaneRender, HandsBackTheStateThePlainRenderLeaves)
{
    WaveTables::acquire();
    NoiseTable::acquire();
    {
        FormantChannel plain(&noLock, nullptr, RenderPath::plain);
        FormantChannel lanes(&noLock, nullptr, RenderPath::lanes);
        const EngineScenario scenario{20, 48000.0, 128, true};
        for (int round = 1; round <= 6; ++round)
        {
            std::srand(99 * round);
            renderScenario(plain, scenario, 40 * round, {});
            std::srand(99 * round);
            renderScenario(lanes, scenario, 40 * round, {});
            lanes.laneRenderer()->storeAll();
            for (size_t i = 0; i < plain.voices.size(); ++i)
                EXPECT_TRUE(sameVoiceState(*static_cast<FormantVoice*>(plain.voices[i]),
                                           *static_cast<FormantVoice*>(lanes.voices[i])))
                    << "voice " << i << " after round " << round;
        }
    }
    WaveTables::release();
    NoiseTable::release();
}
