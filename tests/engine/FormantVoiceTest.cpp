/*
 * Drives single FormantVoices through their envelope, pitch, vowel, noise and output placement,
 * and then the whole engine for pitch and stability. VoiceTest is parameterised by RenderPath, so
 * every test runs once on the voice's own render and once through the channel's LaneRenderer;
 * renderVoice hides the difference. startVoice sets a voice's frequency as a fraction of 20 kHz
 * and its intensity before start, and settings writes the channel's shared envelope settings
 * directly, bypassing the parameter queue, so a voice started afterwards picks them up.
 */
#include "EngineFixture.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using enginetest::EngineTest;

namespace
{
constexpr double pi = 3.141592653589793;
constexpr float minimumSeconds = 9.999999747378752e-05f; // 0.0001 s in single precision
constexpr double exactHz = 312.5;                        // 1/64 of the 20 kHz span: exact in float

// Every voice test runs on both render paths: the voice's own render and the channel's lanes.
// On the lanes a voice is rendered alone and its state handed back to it after each sample,
// so that the tests can look inside it either way.
class VoiceTest : public EngineTest, public testing::WithParamInterface<RenderPath>
{
protected:
    void SetUp() override
    {
        path = GetParam();
        EngineTest::SetUp();
    }

    // One sample of one voice into frame[0..numOutputs); true when its note has ended.
    bool renderVoice(FormantVoice& v, int numOutputs, float* frame)
    {
        if (path == RenderPath::plain)
            return v.render(numOutputs, frame);
        // Only the entries the voice should write are cleared, leaving any beyond numOutputs as
        // the caller set them.
        for (int i = 0; i < numOutputs; ++i)
            frame[i] = 0.0f;
        FormantVoice* one[1] = {&v};
        bool finished = false;
        // One voice alone in the lane batch; finished reports whether its note ended on this
        // sample.
        LaneRenderer::of(*channel)->render(one, 1, numOutputs, frame, &finished);
        // storeAll hands the lane state back to the voice, so its fields show the state after this
        // sample.
        LaneRenderer::of(*channel)->storeAll();
        return finished;
    }

    FormantVoice& startVoice(int index = 0, double hz = exactHz, float intensity = 0.5f)
    {
        FormantVoice& v = voice(index);
        // Frequency is normalised over 20 kHz: 312.5 Hz becomes exactly 0.015625.
        v.setParameter(0, static_cast<float>(hz / 20000.0));
        v.setParameter(1, intensity);
        v.start();
        return v;
    }

    // No vibrato and no drift: the pitch and the vowel stay put.
    static void stillOscillators(FormantVoice& v) { v.setOscillatorRates(0.0, 0.0); }

    // Pitch exactly the note's: no jitter, no rise during the attack.
    void steadyPitch()
    {
        channel->setParameter(EngineParameter::jitter, 0.0f);
        channel->setParameter(EngineParameter::attackPitchRise, 0.0f);
    }

    void settings(float attack, float decay, float sustainCubed, float release)
    {
        // Written straight into the channel with no queue to flush; the third entry is the cubed
        // sustain the channel stores.
        channel->envelopeSettings = EnvelopeSettings{attack, decay, sustainCubed, release};
    }

    bool step(FormantVoice& v)
    {
        float frame[16];
        // Two outputs; the frame is larger than needed and its contents are thrown away.
        return renderVoice(v, 2, frame);
    }

    void steps(FormantVoice& v, int n)
    {
        for (int i = 0; i < n; ++i)
            step(v);
    }
};

double flushed(double in)
{
    // Applied to expected values so they go through the same add-and-subtract of 1e-15 as the
    // voice's stored state and compare exactly; anything far below 1e-15 comes out as 0.
    return (in + 1e-15) + (-1e-15);
}
} // namespace

TEST_P(VoiceTest, SegmentLengthsFollowTheSquareRootOfTheSetTimes)
{
    struct Case
    {
        double rate;
        float attack, decay, release;
        int attackLength, decayLength, releaseLength;
    };
    // Expected lengths: trunc(sqrtf(seconds) * rate), worked out in single precision by hand.
    const Case cases[] = {
        {44100.0, 0.0f, 0.0f, 0.0f, 441, 441, 441},
        {48000.0, 0.0f, -1.0f, 0.00005f, 480, 480, 480},
        {44100.0, 0.004999999888241291f, 0.4f, 5.0f, 3118, 27891, 98610},
        {48000.0, 0.3f, 2.0f, 1.0f, 26290, 67882, 48000},
        {96000.0, 0.0004f, 0.0333f, 0.0f, 1920, 17518, 960},
    };
    // Times below 0.0001 s, including 0 and negatives, count as 0.0001 s, whose square root 0.01
    // gives 441 samples at 44100 and 480 at 48000; 5 s gives trunc(2.236068 x 44100) = 98610.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << " attack " << c.attack);
        // A fresh channel for each case, so no voice or rate from the last case remains.
        rebuildChannel();
        channel->setSampleRate(c.rate);
        settings(c.attack, c.decay, 0.343f, c.release);
        FormantVoice& v = startVoice();
        EXPECT_EQ(v.attackLength, c.attackLength);
        EXPECT_EQ(v.decayLength, c.decayLength);
        EXPECT_EQ(v.releaseLength, c.releaseLength);

        // The decay begins on the note's sample number attackLength.
        steps(v, c.attackLength - 1);
        // After attackLength - 1 samples the voice is still in its attack; the next sample moves
        // it on.
        EXPECT_EQ(v.envelopeStage, EnvelopeStage::attack);
        step(v);
        EXPECT_EQ(v.envelopeStage, EnvelopeStage::decay);
    }
}

TEST_P(VoiceTest, StartWritesTheMinimumTimesBackIntoTheChannelSettings)
{
    // Attack 0, a negative decay and a release under 0.0001 s are all raised to the minimum when
    // the voice starts, and written back into the shared settings.
    settings(0.0f, -2.0f, 0.0f, 0.00009f);
    startVoice();
    EXPECT_EQ(channel->envelopeSettings.attack, minimumSeconds);
    EXPECT_EQ(channel->envelopeSettings.decay, minimumSeconds);
    EXPECT_EQ(channel->envelopeSettings.release, minimumSeconds);
    EXPECT_EQ(channel->envelopeSettings.sustain, 0.0f) << "the sustain entry is not clamped";

    // Times at or above the minimum, 0.0001 itself included, are written back unchanged.
    settings(0.3f, 0.0001f, 0.125f, 2.0f);
    startVoice(1);
    EXPECT_EQ(channel->envelopeSettings.attack, 0.3f);
    EXPECT_EQ(channel->envelopeSettings.decay, 0.0001f);
    EXPECT_EQ(channel->envelopeSettings.sustain, 0.125f);
    EXPECT_EQ(channel->envelopeSettings.release, 2.0f);
}

TEST_P(VoiceTest, EnvelopeWalksAttackDecaySustainRelease)
{
    // 441-sample attack, 882-sample decay, sustain level sqrt(0.25) = 0.5, 441-sample release.
    settings(0.0001f, 0.0004f, 0.25f, 0.0001f);
    FormantVoice& v = startVoice();
    ASSERT_EQ(v.attackLength, 441);
    ASSERT_EQ(v.decayLength, 882);
    EXPECT_EQ(v.sustainLevel, 0.5f);
    EXPECT_TRUE(v.isKeyDown());

    // The attack rises from 0 by 1/441 per sample, so after k samples the output is k/441.
    for (int k = 1; k <= 440; ++k)
    {
        ASSERT_FALSE(step(v));
        ASSERT_EQ(v.envelopeStage, EnvelopeStage::attack) << k;
        ASSERT_NEAR(v.envelopeOutput, k / 441.0, 1e-5) << k;
    }
    // Sample 441 is the decay's first; the decay then runs to sample 441 + 882 - 1.
    for (int k = 441; k <= 1321; ++k)
    {
        ASSERT_FALSE(step(v));
        ASSERT_EQ(v.envelopeStage, EnvelopeStage::decay) << k;
    }
    ASSERT_FALSE(step(v));
    EXPECT_EQ(v.envelopeStage, EnvelopeStage::sustain);
    // The attack peaks at 440/441 and the decay makes 881 steps of 0.5/882: not the sustain level.
    const double held = 440.0 / 441.0 - 881.0 * 0.5 / 882.0;
    // Worked: 440/441 is about 0.99773 and 881 x 0.5/882 about 0.49943, leaving about 0.49830,
    // while the sustain level is 0.5.
    EXPECT_NEAR(v.envelopeOutput, held, 1e-4);
    const float sustained = v.envelopeOutput;
    // Once in sustain the output is held bit for bit, with no movement towards sustainLevel.
    for (int k = 0; k < 1000; ++k)
    {
        ASSERT_FALSE(step(v));
        ASSERT_EQ(v.envelopeOutput, sustained);
    }
    EXPECT_TRUE(v.isKeyDown());

    // The release starts from the held output, not from sustainLevel.
    v.release();
    EXPECT_FALSE(v.isKeyDown());
    EXPECT_EQ(v.envelopeStage, EnvelopeStage::release);
    // The release falls by sustained/441 per sample and reaches exactly 0 on its last.
    for (int k = 1; k <= 440; ++k)
    {
        ASSERT_FALSE(step(v)) << k;
        ASSERT_NEAR(v.envelopeOutput, sustained * (1.0 - k / 441.0), 1e-5) << k;
    }
    EXPECT_TRUE(step(v)) << "the release ends on its 441st sample";
    EXPECT_EQ(v.envelopeOutput, 0.0f);
    EXPECT_EQ(v.envelopeLevel, 0.0f);
    EXPECT_EQ(v.envelopeStage, EnvelopeStage::idle);
}

TEST_P(VoiceTest, SustainZeroEndsTheNoteOnEnteringSustainWithTheKeyHeld)
{
    // 882-sample attack, 441-sample decay: the decay stops just above 0, at 1/882.
    settings(0.0004f, 0.0001f, 0.0f, 1.0f);
    FormantVoice& v = startVoice();
    // 1321 samples: 882 of attack peak at 881/882, then 440 decay steps of (1 - 0)/441 = 2/882
    // take it down to 881/882 - 880/882 = 1/882.
    for (int k = 1; k < 882 + 441 - 1; ++k)
        ASSERT_FALSE(step(v)) << k;
    EXPECT_NEAR(v.envelopeOutput, 1.0 / 882.0, 1e-5);
    EXPECT_TRUE(v.isKeyDown());

    // The sample that enters sustain at level 0 ends the note at once.
    EXPECT_TRUE(step(v));
    EXPECT_EQ(v.envelopeOutput, 0.0f);
    EXPECT_EQ(v.envelopeStage, EnvelopeStage::idle);
    EXPECT_FALSE(v.isKeyDown()) << "no release was called, yet the key is up";
}

TEST_P(VoiceTest, ReleaseDuringTheAttackFallsFromTheLevelReached)
{
    settings(0.0004f, 0.4f, 0.343f, 0.0001f);
    FormantVoice& v = startVoice();
    steps(v, 300);
    const float reached = v.envelopeLevel;
    // The attack here is 882 samples long, so 300 samples in the level is 300/882, well below the
    // peak.
    EXPECT_NEAR(reached, 300.0 / 882.0, 1e-5);

    // The release now falls from the level reached, by reached/441 per sample.
    v.release();
    EXPECT_EQ(v.envelopeStage, EnvelopeStage::release);
    for (int k = 1; k <= 440; ++k)
    {
        ASSERT_FALSE(step(v)) << k;
        ASSERT_NEAR(v.envelopeOutput, reached * (1.0 - k / 441.0), 1e-5) << k;
    }
    EXPECT_TRUE(step(v)) << "the release lasts releaseLength samples";
}

TEST_P(VoiceTest, ReleaseOfAnIdleOrReleasingVoiceOnlyClearsTheKey)
{
    // Short attack and decay with sustain 0, so the second voice runs to its end without any
    // release.
    settings(0.0001f, 0.0001f, 0.0f, 0.0001f);

    FormantVoice& releasing = startVoice(0);
    steps(releasing, 200);
    releasing.release();
    steps(releasing, 50);
    const double stepBefore = releasing.releaseStep;
    const int counterBefore = releasing.envelopeCounter;
    const float levelBefore = releasing.envelopeLevel;
    // keyDown is forced back on so the second release has something visible to clear.
    releasing.keyDown = true;
    releasing.release();
    EXPECT_FALSE(releasing.isKeyDown());
    EXPECT_EQ(releasing.envelopeStage, EnvelopeStage::release);
    EXPECT_EQ(releasing.releaseStep, stepBefore);
    EXPECT_EQ(releasing.envelopeCounter, counterBefore);
    EXPECT_EQ(releasing.envelopeLevel, levelBefore);

    FormantVoice& idle = startVoice(1);
    // Render until the note reports its end; sustain 0 ends it after the decay.
    while (!step(idle))
    {
    }
    ASSERT_EQ(idle.envelopeStage, EnvelopeStage::idle);
    const int idleCounter = idle.envelopeCounter;
    idle.keyDown = true;
    idle.release();
    EXPECT_FALSE(idle.isKeyDown());
    EXPECT_EQ(idle.envelopeStage, EnvelopeStage::idle);
    // An idle voice has no release step worked out, so releaseStep stays 0.
    EXPECT_EQ(idle.releaseStep, 0.0);
    EXPECT_EQ(idle.envelopeCounter, idleCounter);
}

TEST_P(VoiceTest, RestartingAReleasingVoiceBeginsAgainFromLevelZero)
{
    settings(0.0001f, 0.4f, 0.343f, 1.0f);
    FormantVoice& v = startVoice();
    steps(v, 2000);
    v.release();
    steps(v, 100);
    // The release is still far from 0 when the note starts again.
    ASSERT_GT(v.envelopeLevel, 0.1f);

    v.start();
    EXPECT_TRUE(v.isKeyDown());
    EXPECT_EQ(v.envelopeStage, EnvelopeStage::attack);
    EXPECT_EQ(v.envelopeLevel, 0.0f);
    EXPECT_EQ(v.envelopeCounter, 0);
    EXPECT_EQ(v.releaseStep, 0.0);
    // Start also clears the glottal phase, the noise filter state and every formant filter's
    // history.
    const VoiceRenderState& fresh = v.renderState();
    EXPECT_EQ(fresh.glottalPhase, 0.0);
    EXPECT_EQ(fresh.noiseState, 0.0);
    for (int k = 0; k < voiceformulas::numFormants; ++k)
    {
        EXPECT_EQ(fresh.x1[k], 0.0);
        EXPECT_EQ(fresh.y1[k], 0.0);
    }
    step(v);
    // The attack is 441 samples, so the first output after restart is 1/441, not the released
    // level plus a step.
    EXPECT_EQ(v.envelopeOutput, static_cast<float>(1.0 / 441.0)) << "one attack step up from 0";
}

TEST_P(VoiceTest, PlacementSpreadsNotesBelow400HzAcrossTheOutputs)
{
    struct Case
    {
        float space;
        double hz;
        float first, other;
    };
    // The cases fit first = 1 - space x p and other = 1 - space x (1 - p) with p = min(hz / 400,
    // 1): at full space 100 Hz gives p = 0.25, hence 0.75 and 0.25, and 440 Hz gives p = 1, hence
    // 0 and 1.
    const Case cases[] = {
        {1.0f, 200.0, 0.5f, 0.5f}, {1.0f, 440.0, 0.0f, 1.0f}, {1.0f, 100.0, 0.75f, 0.25f},
        {0.0f, 200.0, 1.0f, 1.0f}, {0.0f, 440.0, 1.0f, 1.0f}, {0.5f, 440.0, 0.5f, 1.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "space " << c.space << ", " << c.hz << " Hz");
        channel->setParameter(EngineParameter::space, c.space);
        // Voice 0 is started again in each case, and start works the gains out anew from the
        // current space and frequency.
        FormantVoice& v = startVoice(0, c.hz);
        EXPECT_FLOAT_EQ(v.firstOutputGain, c.first);
        EXPECT_FLOAT_EQ(v.otherOutputsGain, c.other);
    }

    // Heard: with full space a 440 Hz note leaves the first output silent.
    channel->setParameter(EngineParameter::space, 1.0f);
    FormantVoice& v = startVoice(0, 440.0);
    float loudest = 0.0f;
    for (int k = 0; k < 2000; ++k)
    {
        float frame[2];
        renderVoice(v, 2, frame);
        ASSERT_EQ(frame[0], 0.0f);
        loudest = std::max(loudest, std::fabs(frame[1]));
    }
    EXPECT_GT(loudest, 0.0f);
}

TEST_P(VoiceTest, VoiceRampsCount44100StepsPerSecondAtAnyHostRate)
{
    channel->setSampleRate(96000.0);
    FormantVoice& v = startVoice(0, 200.0);
    // At a 96000 Hz host rate the voice's own parameter bank still runs at 44100.
    EXPECT_EQ(v.parameterBank->sampleRate, 44100.0f);

    // Ramp to 0.02 of 20 kHz, that is 400 Hz, over 0.01 s; the record holds Hz while getParameter
    // returns the normalised target.
    v.setParameterSmoothed(0, 0.02f, 0.01);
    EXPECT_EQ(v.getParameter(0), 0.02f) << "the target is set at once";
    const ParameterRecord& frequency = v.parameterBank->records[0];
    int samples = 0;
    // Capped at 2000 samples so a ramp that never ends fails the count checks instead of hanging.
    while (frequency.ramping != 0 && samples < 2000)
    {
        step(v);
        ++samples;
        if (frequency.ramping != 0)
        {
            // The ramp rises from 200 Hz and must not reach 400 before it is over.
            ASSERT_LT(frequency.value.f, 400.0f);
        }
    }
    // 0.01 s x 44100 = 441 steps, with one sample of slack for the sample on which the ramp flag
    // clears.
    EXPECT_GE(samples, 441);
    EXPECT_LE(samples, 442) << "0.01 s at 44100 steps per second, not 960 samples";
    EXPECT_EQ(frequency.value.f, 400.0f);
}

TEST_P(VoiceTest, PedalSustainsFromHalfWayDown)
{
    const struct
    {
        float pedal;
        bool sustained;
    } cases[] = {{0.5f, true}, {0.49f, false}, {1.0f, true}, {0.0f, false}, {0.51f, true}};
    // Exactly 0.5 already sustains; 0.49 does not.
    for (const auto& c : cases)
    {
        channel->setSustainPedal(c.pedal);
        EXPECT_EQ(voice(0).isSustained(), c.sustained) << "pedal " << c.pedal;
    }
}

TEST_P(VoiceTest, VowelPositionPassesBACB)
{
    struct Case
    {
        float intensity; // position = 3 x intensity
        double f[5];
        double g[5];
    };
    // Position 3 x intensity runs through the vowels B, A, C and back to B; each half-way row is
    // the average of its neighbours, e.g. F1 (415 + 360) / 2 = 387.5 between B and A and (360 +
    // 609) / 2 = 484.5 between A and C.
    const Case cases[] = {
        {0.0f, {415, 1400, 2200, 2800, 3300}, {32, 20, 16, 14, 3}},               // B
        {1.0f / 6.0f, {387.5, 1075, 2300, 2737.5, 3125}, {31, 19, 8.5, 9, 1.75}}, // B..A
        {1.0f / 3.0f, {360, 750, 2400, 2675, 2950}, {30, 18, 1, 4, 0.5}},         // A
        {0.5f, {484.5, 875, 2425, 2687.5, 3095}, {31, 22, 10.5, 12.5, 4.25}},     // A..C
        {2.0f / 3.0f, {609, 1000, 2450, 2700, 3240}, {32, 26, 20, 21, 8}},        // C
        {5.0f / 6.0f, {512, 1200, 2325, 2750, 3270}, {32, 23, 18, 17.5, 5.5}},    // C..B
        {1.0f, {415, 1400, 2200, 2800, 3300}, {32, 20, 16, 14, 3}},               // B
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "intensity " << c.intensity);
        FormantVoice& v = startVoice(0, exactHz, c.intensity);
        // Stopped oscillators keep drift from moving the position; a single step makes the voice
        // compute its formants.
        stillOscillators(v);
        step(v);
        for (int k = 0; k < 5; ++k)
        {
            EXPECT_EQ(v.formantFrequencies[k], c.f[k]) << "formant " << k;
            EXPECT_EQ(v.formantGains[k], c.g[k]) << "formant " << k;
        }
    }
}

TEST_P(VoiceTest, DriftMovesTheVowelByAtMostATenthOfAPosition)
{
    // Intensity 0: position 0..0.1, F1 between B's 415 and 415 - 0.1 x 55. Intensity 1:
    // position 2.9..3, F1 between B's 415 and 415 + 0.1 x 194.
    const struct
    {
        float intensity;
        double low, high;
    } cases[] = {{0.0f, 409.5, 415.0}, {1.0f, 415.0, 434.4}};
    for (const auto& c : cases)
    {
        FormantVoice& v = startVoice(0, exactHz, c.intensity);
        v.setOscillatorRates(v.getVibratoRate(), 2.0); // a drift cycle in half a second
        double lowest = 1e9, highest = -1e9;
        // 22050 samples is 0.5 s at 44100, one whole drift cycle, so the full range is swept.
        for (int k = 0; k < 22050; ++k)
        {
            step(v);
            lowest = std::min(lowest, v.formantFrequencies[0]);
            highest = std::max(highest, v.formantFrequencies[0]);
        }
        // The position is single precision: 0.1 itself is 0.1000000015.
        EXPECT_GE(lowest, c.low - 1e-4);
        EXPECT_LE(highest, c.high + 1e-4);
        EXPECT_GT(highest - lowest, 4.0) << "the drift does move the vowel";
    }
}

TEST_P(VoiceTest, FullVoicingIsThePulseAloneNegated)
{
    steadyPitch();
    channel->setParameter(EngineParameter::voicing, 1.0f);
    FormantVoice& v = startVoice(0, exactHz, 0.5f);
    stillOscillators(v);
    // Intensity 0.5 and no drift: the pulse exponent is 0.25 x 7 + 2.
    const float e = 3.75f;
    for (int k = 0; k < 300; ++k)
    {
        step(v);
        // The expected pulse is rebuilt from the voice's own phase with the same mix of float and
        // double steps, so the comparison can be exact.
        const float p = std::fmod(static_cast<float>(v.renderState().glottalPhase), 1.0f);
        const float shape = std::pow(1.0f - p, e);
        const double pulse = std::cos(static_cast<float>(static_cast<double>(shape) * pi * 2.0));
        // With voicing at 1 the first formant's input is the negated pulse alone.
        ASSERT_EQ(v.renderState().x1[0], flushed(-pulse)) << "sample " << k;
    }
}

TEST_P(VoiceTest, NoVoicingIsTheEnvelopedNoiseAlone)
{
    steadyPitch();
    channel->setParameter(EngineParameter::voicing, 0.0f);
    FormantVoice& v = startVoice(0, exactHz, 0.5f);
    stillOscillators(v);
    v.noiseIndex = 65530; // also crosses the wrap of the read position

    // One-pole low-pass at 4 x f0 over the table, scaled by (1 - intensity / 2) x envelope.
    const double a = std::exp(4.0 * exactHz / 44100.0 * -6.283185307179586);
    // The test keeps its own copy of the read position, wrapping as a 16-bit value like the
    // voice's.
    uint16_t index = v.noiseIndex;
    double state = 0.0;
    for (int k = 0; k < 300; ++k)
    {
        step(v);
        // One filter step in double, then rounded to float before scaling, matching the voice bit
        // for bit.
        state = a * state + static_cast<double>(channel->noise()[index]) * (1.0 - a);
        index = static_cast<uint16_t>(index + 1);
        // 0.75 is 1 - intensity / 2 at intensity 0.5.
        const double amp = 0.75 * static_cast<double>(v.envelopeOutput);
        const auto noise = static_cast<float>(static_cast<double>(static_cast<float>(state)) * amp);
        ASSERT_EQ(v.renderState().x1[0], flushed(noise)) << "sample " << k;
    }
}

TEST_P(VoiceTest, WithoutJitterTheGlottalPhaseStepsByExactlyF0PerSample)
{
    steadyPitch();
    for (double rate : {44100.0, 48000.0, 96000.0})
    {
        SCOPED_TRACE(rate);
        // Rebuilding restores the channel defaults, so jitter and the attack pitch rise must be
        // switched off again.
        rebuildChannel();
        steadyPitch();
        channel->setSampleRate(rate);
        FormantVoice& v = startVoice();
        stillOscillators(v);
        // The voice's sample period is 1/rate in single precision, widened to double.
        const double period = static_cast<double>(1.0f / static_cast<float>(rate));
        EXPECT_EQ(v.renderState().invSampleRate, period);
        double expected = 0.0;
        for (int k = 0; k < 2000; ++k)
        {
            step(v);
            expected = expected + exactHz * period;
            // The phase is compared unwrapped: at 44100 it passes 14 after 2000 samples, so it
            // must accumulate without any wrap.
            ASSERT_EQ(v.renderState().glottalPhase, expected) << "sample " << k;
        }
    }
}

TEST_P(VoiceTest, JitterVariesEachPhaseStepWithinItsSpan)
{
    channel->setParameter(EngineParameter::jitter, 1.0f);
    channel->setParameter(EngineParameter::attackPitchRise, 0.0f);
    // J = (1 - intensity^2 / 2) x jitter: a step of f0 x (1 + 2J(u - 0.5)) per sample.
    const struct
    {
        float intensity;
        double lowest, highest;
    } cases[] = {{0.0f, 0.0, 2.0}, {1.0f, 0.5, 1.5}};
    // Intensity 0 gives J = 1, so steps from 0 to 2 times nominal; intensity 1 gives J = 0.5, so
    // 0.5 to 1.5.
    for (const auto& c : cases)
    {
        FormantVoice& v = startVoice(0, exactHz, c.intensity);
        stillOscillators(v);
        const double nominal = exactHz * v.renderState().invSampleRate;
        double smallest = 1e9, largest = -1e9;
        double before = 0.0;
        for (int k = 0; k < 5000; ++k)
        {
            step(v);
            // This sample's phase step as a multiple of the jitter-free step.
            const double ratio = (v.renderState().glottalPhase - before) / nominal;
            before = v.renderState().glottalPhase;
            smallest = std::min(smallest, ratio);
            largest = std::max(largest, ratio);
        }
        EXPECT_GE(smallest, c.lowest - 1e-9);
        EXPECT_LT(largest, c.highest + 1e-9);
        // 5000 samples are enough for the extremes to come within 0.05 of both ends of the span.
        EXPECT_LT(smallest, c.lowest + 0.05) << "the steps spread over the whole span";
        EXPECT_GT(largest, c.highest - 0.05);
    }
}

TEST_P(VoiceTest, RenderWritesExactlyNumOutputsEntries)
{
    steadyPitch();
    // Identical voices (same noise position, same rates) render identical samples.
    FormantVoice* voices[4];
    for (int i = 0; i < 4; ++i)
    {
        voices[i] = &startVoice(i);
        stillOscillators(*voices[i]);
    }
    const float untouched = 123.0f;
    for (int k = 0; k < 500; ++k)
    {
        float two[2];
        renderVoice(*voices[0], 2, two);
        float one[2] = {untouched, untouched};
        renderVoice(*voices[1], 1, one);
        float three[3];
        renderVoice(*voices[2], 3, three);
        float none[2] = {untouched, untouched};
        renderVoice(*voices[3], 0, none);

        // One output takes the first output's sample; three outputs repeat the other outputs'
        // sample in every entry past the first.
        ASSERT_EQ(one[0], two[0]) << k;
        ASSERT_EQ(one[1], untouched) << k;
        ASSERT_EQ(three[0], two[0]) << k;
        ASSERT_EQ(three[1], two[1]) << k;
        ASSERT_EQ(three[2], two[1]) << k;
        ASSERT_EQ(none[0], untouched) << k;
        ASSERT_EQ(none[1], untouched) << k;
    }
    // The two gains differ, so the checks above can tell the first output from the others.
    EXPECT_NE(voices[0]->firstOutputGain, voices[0]->otherOutputsGain);
    // Writing nothing still moves the voice on.
    EXPECT_EQ(voices[3]->noiseIndex, 500);
    EXPECT_EQ(voices[3]->envelopeCounter, voices[0]->envelopeCounter);
    EXPECT_EQ(voices[3]->renderState().glottalPhase, voices[0]->renderState().glottalPhase);
}

TEST_P(VoiceTest, PitchRisesThroughTheAttackAndDropsOnItsLastSample)
{
    channel->setParameter(EngineParameter::jitter, 0.0f);
    channel->setParameter(EngineParameter::attackPitchRise, 1.0f);
    settings(0.0001f, 0.4f, 0.343f, 1.0f);
    FormantVoice& v = startVoice();
    stillOscillators(v);
    ASSERT_EQ(v.attackLength, 441);

    double before = 0.0;
    for (int k = 1; k <= 442; ++k)
    {
        step(v);
        // At full rise the pitch factor is the square root of how far the attack has gone: sample
        // 100 plays at sqrt(100/441), about 0.476 of f0.
        float factor;
        if (k < 441)
            factor = std::sqrt(static_cast<float>(k) / 441.0f);
        else if (k == 441)
            factor = std::sqrt(1.0f / 441.0f); // the decay's counter has restarted at 1
        else
            factor = 1.0f; // the stage before this sample was the decay
        const double f0 = exactHz * static_cast<double>(factor);
        ASSERT_EQ(v.renderState().glottalPhase, before + f0 * v.renderState().invSampleRate)
            << "sample " << k;
        before = v.renderState().glottalPhase;
    }
}

TEST_P(VoiceTest, PitchFallsThroughTheReleaseAndReturnsOnItsLastSample)
{
    channel->setParameter(EngineParameter::jitter, 0.0f);
    channel->setParameter(EngineParameter::attackPitchRise, 0.0f);
    // Only the release fall is on, so the pitch stays at f0 until the release.
    channel->setParameter(EngineParameter::releasePitchFall, 1.0f);
    settings(0.0001f, 0.4f, 0.343f, 0.0001f);
    FormantVoice& v = startVoice();
    stillOscillators(v);
    steps(v, 1000);
    v.release();

    double before = v.renderState().glottalPhase;
    for (int k = 1; k <= 441; ++k)
    {
        const bool finished = step(v);
        // On the last sample the counter is back at 0: full pitch while the output is 0.
        const float factor = k < 441 ? 1.0f - static_cast<float>(k) / 441.0f : 1.0f;
        const double f0 = exactHz * static_cast<double>(factor);
        ASSERT_EQ(v.renderState().glottalPhase, before + f0 * v.renderState().invSampleRate)
            << "sample " << k;
        // Only the 441st sample reports the note finished.
        ASSERT_EQ(finished, k == 441);
        before = v.renderState().glottalPhase;
    }
    EXPECT_EQ(v.envelopeOutput, 0.0f);
}

TEST_P(VoiceTest, NoiseReadPositionCarriesOverBetweenNotes)
{
    // Every voice starts reading the noise table at 0.
    for (int i = 0; i < FormantChannel::numVoices; ++i)
        EXPECT_EQ(voice(i).noiseIndex, 0);

    FormantVoice& v = startVoice();
    steps(v, 1000);
    EXPECT_EQ(v.noiseIndex, 1000);
    // A restart keeps the noise read position, unlike the envelope and filter state.
    v.start();
    EXPECT_EQ(v.noiseIndex, 1000) << "start keeps the read position";
    step(v);
    EXPECT_EQ(v.noiseIndex, 1001);

    v.noiseIndex = 65535;
    step(v);
    EXPECT_EQ(v.noiseIndex, 0) << "the position wraps with its 16 bits";
}

namespace
{
// The lag with the strongest normalised autocorrelation within [minLag, maxLag], refined
// by a parabola through its neighbours.
double strongestPeriod(const std::vector<double>& x, int minLag, int maxLag)
{
    const size_t n = x.size();
    // Sized maxLag + 2 so the neighbour at maxLag + 1 has a slot; lags run from minLag - 1 so both
    // ends of the range have neighbours for the parabola.
    std::vector<double> r(static_cast<size_t>(maxLag) + 2, 0.0);
    for (int lag = minLag - 1; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0, e0 = 0.0, e1 = 0.0;
        for (size_t i = 0; i + static_cast<size_t>(lag) < n; ++i)
        {
            sum += x[i] * x[i + static_cast<size_t>(lag)];
            e0 += x[i] * x[i];
            e1 += x[i + static_cast<size_t>(lag)] * x[i + static_cast<size_t>(lag)];
        }
        // Dividing by the energies of both overlapping stretches keeps longer lags, which overlap
        // less, from losing out just for having fewer terms.
        r[static_cast<size_t>(lag)] = sum / std::sqrt(e0 * e1);
    }
    int best = minLag;
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (r[static_cast<size_t>(lag)] > r[static_cast<size_t>(best)])
            best = lag;
    const double a = r[static_cast<size_t>(best) - 1], b = r[static_cast<size_t>(best)],
                 c = r[static_cast<size_t>(best) + 1];
    const double denom = a - 2.0 * b + c;
    // Vertex of the parabola through the three values; when b is at least both neighbours the
    // offset from best is at most half a lag either way.
    return best + (denom != 0.0 ? 0.5 * (a - c) / denom : 0.0);
}
} // namespace

TEST_P(VoiceTest, A220HzNoteSingsAt220Hz)
{
    noteOn(57, 0.8); // 220 Hz
    // 13230 samples is 0.3 s at 44100.
    render(13230);   // past the attack and its pitch rise
    std::vector<double> signal;
    double energy = 0.0;
    for (const auto& frame : render(22050))
    {
        ASSERT_TRUE(std::isfinite(frame[0]) && std::isfinite(frame[1]));
        // Both outputs are summed, since placement can leave one of them quiet.
        const double s = static_cast<double>(frame[0]) + frame[1];
        signal.push_back(s);
        energy += s * s;
    }
    EXPECT_GT(std::sqrt(energy / static_cast<double>(signal.size())), 1e-4) << "audible";

    // Lags of 150..300 Hz: neither the octave below nor the one above fits.
    const double period = strongestPeriod(signal, 147, 294);
    // 44100/294 = 150 Hz and 44100/147 = 300 Hz bound the search; 3% of 220 allows 6.6 Hz either
    // way.
    EXPECT_NEAR(44100.0 / period, 220.0, 220.0 * 0.03);
}

TEST_P(VoiceTest, TwentyFourVoicesForTenSecondsStayFinite)
{
    channel->setSampleRate(48000.0);
    for (int i = 0; i < FormantChannel::numVoices; ++i)
        noteOn(24 + 4 * i, (i + 1) / 24.0);
    // All 24 voices sound at once, leaving none free.
    ASSERT_EQ(activeCount(), 24);

    double energy = 0.0;
    for (int second = 0; second < 10; ++second)
    {
        // Push the extremes along the way: full bend, sharpness, depth and jitter.
        if (second == 2)
            dispatch(SynthEvent{static_cast<int32_t>(SynthEventType::pitchBend), 0, 0, 1.0, 0.0});
        if (second == 3)
            for (int type : {10, 11, 13})
                dispatch(SynthEvent{type, 0, 0, 1.0, 0.0});
        // The bend swings from full up to full down while the voices still sound.
        if (second == 6)
            dispatch(SynthEvent{static_cast<int32_t>(SynthEventType::pitchBend), 0, 0, -1.0, 0.0});
        for (int k = 0; k < 48000; ++k)
        {
            const auto frame = renderOne();
            ASSERT_TRUE(std::isfinite(frame[0]) && std::isfinite(frame[1]))
                << "second " << second << " sample " << k;
            // Energy of the first output only; it must be above 0 for the run to count as sound.
            energy += static_cast<double>(frame[0]) * frame[0];
        }
    }
    EXPECT_GT(energy, 0.0);
}

// Each test's name ends in plain or lanes for its render path.
INSTANTIATE_TEST_SUITE_P(RenderPaths, VoiceTest,
                         testing::Values(RenderPath::plain, RenderPath::lanes),
                         [](const testing::TestParamInfo<RenderPath>& info)
                         { return info.param == RenderPath::plain ? "plain" : "lanes"; });
