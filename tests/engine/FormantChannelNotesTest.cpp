/*
 * Plays notes and parameter events straight into the fixture's FormantChannel. It then checks
 * which voice takes each note, how that voice's frequency and intensity records ramp, and what the
 * channel's parameter bank holds. Voice mode picks the allocation: 0 gives each note a voice of
 * its own, 1 glides the newest held voice to a new note, and 2 glides one of the voices captured
 * when the sustain pedal went down. Ramps advance as samples render. Durations are counted by
 * rendering one sample at a time until a record's ramping flag clears, at 44100 Hz unless a test
 * sets another rate.
 */
#include "EngineFixture.h"

#include <cmath>
#include <gtest/gtest.h>

using enginetest::EngineTest;
using enginetest::liveValue;

namespace
{
// Indices into a voice's own parameter bank. getParameter gives record 0 normalised, while the
// record's value holds the frequency in hertz, as the legato test compares it with
// noteFrequencies.
constexpr int frequencyIndex = 0;
constexpr int intensityIndex = 1;

class NotesTest : public EngineTest
{
protected:
    // Sets the mode as a whole number: the tests use 0 for poly, 1 for mono legato and 2 for pedal
    // glide.
    void setVoiceMode(int mode)
    {
        channel->setParameterValue(EngineParameter::voiceMode, ParameterValue::fromInt(mode));
    }

    // Glide times in seconds, set as a host would, through the normalised value.
    void setGlideTimes(float frequencySeconds, float intensitySeconds)
    {
        channel->setParameterValue(EngineParameter::glideTime,
                                   ParameterValue::fromFloat(frequencySeconds));
        channel->setParameterValue(EngineParameter::intensityGlideTime,
                                   ParameterValue::fromFloat(intensitySeconds));
    }

    // The voice's normalised frequency target is the note's frequency over 20000, so note 60 at
    // 261.6256 Hz gives about 0.01308.
    static float normalisedFrequency(int note)
    {
        return static_cast<float>(noteFrequencies[note] / 20000.0);
    }

    static const ParameterRecord& record(FormantVoice* v, int index)
    {
        return v->parameterBank->records[static_cast<size_t>(index)];
    }

    // Samples rendered through the channel until the voice's record stops ramping.
    int samplesUntilSettled(FormantVoice* v, int index, int limit = 100000)
    {
        // Each renderOne advances the ramp one step. The limit stops the loop if the ramp never
        // settles, and the count is what the tests compare with seconds times the rate.
        int n = 0;
        while (record(v, index).ramping != 0 && n < limit)
        {
            renderOne();
            ++n;
        }
        return n;
    }
};
} // namespace

TEST_F(NotesTest, RepeatedNoteGlidesItsOwnVoice)
{
    setGlideTimes(0.1f, 0.2f);
    noteOn(60, 0.5);
    FormantVoice* v = newest();
    ASSERT_NE(v, nullptr);
    render(5000);
    const EnvelopeStage stage = v->envelopeStage;
    const int counter = v->envelopeCounter;

    // Playing the same note again while it is held keeps the existing voice, which takes the new
    // velocity as its intensity target; no second voice starts.
    noteOn(60, 1.0);
    EXPECT_EQ(newest(), v);
    EXPECT_EQ(activeCount(), 1) << "no second voice";
    EXPECT_EQ(channel->voiceForNote[60], v);
    EXPECT_EQ(v->envelopeStage, stage) << "not restarted";
    EXPECT_EQ(v->envelopeCounter, counter);
    EXPECT_EQ(v->getParameter(frequencyIndex), normalisedFrequency(60));
    EXPECT_EQ(v->getParameter(intensityIndex), 1.0f);
    // The glide ramps take their times from the channel's live glide settings at note-on.
    EXPECT_EQ(record(v, frequencyIndex).rampTime, liveValue(*channel, EngineParameter::glideTime));
    EXPECT_EQ(record(v, intensityIndex).rampTime,
              liveValue(*channel, EngineParameter::intensityGlideTime));

    // The intensity climbs from 0.5 to 1 over about 0.2 s of the voice's 44100-step clock.
    EXPECT_EQ(record(v, intensityIndex).value.f, 0.5f);
    // 0.2 s at 44100 Hz is 8820 samples; a few samples either way are allowed.
    const int samples = samplesUntilSettled(v, intensityIndex);
    EXPECT_NEAR(samples, 8820, 3);
    EXPECT_EQ(record(v, intensityIndex).value.f, 1.0f);
    EXPECT_LT(v->intensity, 1.0f) << "the ramp moves after the sample that reads it";
    renderOne();
    EXPECT_EQ(v->intensity, 1.0f);
}

TEST_F(NotesTest, MonoLegatoGlidesWhileTheNewestVoiceIsHeld)
{
    setVoiceMode(1);
    setGlideTimes(0.1f, 0.05f);
    noteOn(60, 0.5);
    FormantVoice* v = newest();
    render(3000);
    const int counter = v->envelopeCounter;

    // The newest voice's key is still down, so mode 1 moves that voice to note 64 and clears the
    // table entry for 60.
    noteOn(64, 0.9);
    EXPECT_EQ(newest(), v);
    EXPECT_EQ(activeCount(), 1);
    EXPECT_EQ(v->note, 64);
    EXPECT_EQ(channel->voiceForNote[60], nullptr);
    EXPECT_EQ(channel->voiceForNote[64], v);
    EXPECT_EQ(v->envelopeCounter, counter) << "the envelope runs on";

    // The pitch rises steadily from note 60 to note 64 over about 0.1 s.
    float previous = record(v, frequencyIndex).value.f;
    int samples = 0;
    // Counts the frequency glide and checks it never falls. 0.1 s gives 4410 samples, and the 0.05
    // s intensity glide is over by half way.
    while (record(v, frequencyIndex).ramping != 0 && samples < 10000)
    {
        renderOne();
        ++samples;
        const float now = record(v, frequencyIndex).value.f;
        ASSERT_GE(now, previous);
        previous = now;
    }
    EXPECT_NEAR(samples, 4410, 3);
    EXPECT_NEAR(v->parameterBank->records[0].value.f, noteFrequencies[64], 1e-3);
    EXPECT_EQ(v->intensity, 0.9f) << "the shorter intensity glide is over";

    // Key up: the next note starts a voice of its own.
    noteOff(64);
    EXPECT_FALSE(v->isKeyDown());
    // After key up, mode 1 no longer glides: 67 gets a new voice whose frequency is set at once,
    // with no ramp.
    noteOn(67, 0.7);
    FormantVoice* fresh = newest();
    EXPECT_NE(fresh, v);
    EXPECT_EQ(activeCount(), 2);
    EXPECT_EQ(fresh->envelopeStage, EnvelopeStage::attack);
    EXPECT_EQ(fresh->envelopeCounter, 0);
    EXPECT_EQ(fresh->getParameter(frequencyIndex), normalisedFrequency(67));
    EXPECT_EQ(record(fresh, frequencyIndex).ramping, 0) << "a fresh start jumps";
}

TEST_F(NotesTest, MonoLegatoReleasingTheGlidedToNoteReleasesTheVoice)
{
    setVoiceMode(1);
    noteOn(60);
    FormantVoice* v = newest();
    render(1000);
    noteOn(62);
    render(1000);

    // Releasing 62 releases the voice although 60 is still held, and the pitch stays at 62.
    noteOff(62);
    EXPECT_FALSE(v->isKeyDown()) << "released although 60 is still held";
    EXPECT_EQ(v->envelopeStage, EnvelopeStage::release);
    EXPECT_EQ(v->getParameter(frequencyIndex), normalisedFrequency(62)) << "no return to 60";

    const double step = v->releaseStep;
    // The legato move cleared 60's table entry, so its note-off finds no voice and leaves the
    // release step as it was.
    noteOff(60);
    EXPECT_EQ(v->releaseStep, step) << "releasing 60 afterwards does nothing";
    EXPECT_EQ(activeCount(), 1);
}

TEST_F(NotesTest, PedalGlideTakesTheNearestCapturedVoiceAndTheNewerOnATie)
{
    struct Case
    {
        int note;
        int gliderWas; // the captured note whose voice glides
    };
    // The captured notes are 60 and 64. Note 62 is equally far from both and goes to the newer
    // voice, 64. Notes 61 and 30 are nearer 60, notes 63 and 70 nearer 64, and 60 takes its own
    // voice at distance 0.
    const Case cases[] = {{62, 64}, {61, 60}, {63, 64}, {70, 64}, {30, 60}, {60, 60}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "note-on " << c.note);
        rebuildChannel();
        setVoiceMode(2);
        setGlideTimes(0.1f, 0.1f);
        noteOn(60);
        FormantVoice* v60 = newest();
        noteOn(64);
        FormantVoice* v64 = newest();
        ASSERT_NE(v60, v64);
        // Pedal down in mode 2 captures both held voices, newest first.
        pedal(1.0);
        ASSERT_EQ(channel->numHeldVoices, 2);
        EXPECT_EQ(channel->heldVoices[0], v64) << "newest first";
        EXPECT_EQ(channel->heldVoices[1], v60);

        // The gliding voice takes the note, its frequency target and velocity 0.3 as its
        // intensity. No voice is allocated, and the other voice keeps its note and frequency.
        noteOn(c.note, 0.3);
        FormantVoice* glider = c.gliderWas == 64 ? v64 : v60;
        FormantVoice* other = glider == v64 ? v60 : v64;
        EXPECT_EQ(glider->note, c.note);
        EXPECT_EQ(glider->getParameter(frequencyIndex), normalisedFrequency(c.note));
        EXPECT_EQ(glider->getParameter(intensityIndex), 0.3f);
        EXPECT_EQ(record(glider, frequencyIndex).rampTime,
                  liveValue(*channel, EngineParameter::glideTime));
        EXPECT_EQ(other->note, c.gliderWas == 64 ? 60 : 64);
        EXPECT_EQ(other->getParameter(frequencyIndex), normalisedFrequency(other->note));
        EXPECT_EQ(activeCount(), 2) << "no voice is allocated";
        // The note table is left as it was.
        EXPECT_EQ(channel->voiceForNote[60], v60);
        EXPECT_EQ(channel->voiceForNote[64], v64);
        // A glided-to note gets no table entry of its own.
        if (c.note != 60 && c.note != 64)
        {
            EXPECT_EQ(channel->voiceForNote[c.note], nullptr);
        }
    }
}

TEST_F(NotesTest, PedalGlideNoteOffsWaitForThePedal)
{
    setVoiceMode(2);
    noteOn(60);
    FormantVoice* v60 = newest();
    noteOn(64);
    FormantVoice* v64 = newest();
    pedal(1.0);
    // v64 is 2 semitones from 66 and v60 is 6 away, so v64 glides.
    noteOn(66); // v64 glides to 66

    noteOff(66);
    EXPECT_TRUE(v64->isKeyDown()) << "66 has no entry: its note-off finds nothing";

    // Lifting the pedal releases the voice that glided and empties the capture, while v60 keeps
    // sounding because its key is down.
    pedal(0.0);
    EXPECT_FALSE(v64->isKeyDown()) << "the pedal lifting ends the glide";
    EXPECT_TRUE(v60->isKeyDown()) << "60's key is still held";
    EXPECT_EQ(channel->numHeldVoices, 0);
}

TEST_F(NotesTest, PedalGlideWithNothingCapturedIsSilent)
{
    setVoiceMode(2);
    // Nothing sounds when the pedal goes down, so the capture is empty and each note-on in mode 2
    // is dropped.
    pedal(1.0);
    EXPECT_EQ(channel->numHeldVoices, 0);
    noteOn(60);
    noteOn(72);
    EXPECT_EQ(channel->activeVoices, nullptr);
    EXPECT_EQ(channel->voiceForNote[60], nullptr);
    EXPECT_EQ(channel->voiceForNote[72], nullptr);
    for (const auto& frame : render(100))
    {
        ASSERT_EQ(frame[0], 0.0f);
        ASSERT_EQ(frame[1], 0.0f);
    }
}

TEST_F(NotesTest, PedalGlideBelowHalfAllocatesAsPoly)
{
    setVoiceMode(2);
    // 0.3 counts as pedal up, so note-ons allocate voices as in poly mode.
    pedal(0.3);
    noteOn(60);
    noteOn(64);
    EXPECT_EQ(activeCount(), 2);
    EXPECT_NE(channel->voiceForNote[60], channel->voiceForNote[64]);
}

TEST_F(NotesTest, EachPedalDownRecapturesTheHeldVoices)
{
    setVoiceMode(2);
    noteOn(60);
    FormantVoice* v60 = newest();
    pedal(0.8);
    ASSERT_EQ(channel->numHeldVoices, 1);

    // A note started in poly mode while the pedal stays down, then pedal glide again.
    setVoiceMode(0);
    noteOn(64);
    FormantVoice* v64 = newest();
    setVoiceMode(2);
    pedal(0.9);
    ASSERT_EQ(channel->numHeldVoices, 2);
    EXPECT_EQ(channel->heldVoices[0], v64);
    EXPECT_EQ(channel->heldVoices[1], v60);

    // In another mode a pedal event leaves the capture alone.
    setVoiceMode(0);
    // A pedal event in mode 0 leaves the capture alone, so both entries stay.
    pedal(0.0);
    EXPECT_EQ(channel->numHeldVoices, 2);
}

TEST_F(NotesTest, PedalAtExactlyHalfReleasesAndEmptiesTheCapture)
{
    setVoiceMode(2);
    noteOn(60);
    FormantVoice* v = newest();
    noteOn(64);
    FormantVoice* held = newest();
    pedal(1.0);
    noteOff(60);
    EXPECT_TRUE(v->isKeyDown()) << "held by the pedal";
    ASSERT_EQ(channel->numHeldVoices, 2);

    // Exactly 0.5 counts as up for sustain: the key-up voice v is released and the capture is
    // cleared, while the other voice keeps sounding because its key is down.
    pedal(0.5);
    EXPECT_FALSE(v->isKeyDown());
    EXPECT_EQ(v->envelopeStage, EnvelopeStage::release);
    EXPECT_TRUE(held->isKeyDown()) << "its key is still down";
    EXPECT_EQ(channel->numHeldVoices, 0) << "not recaptured at exactly 0.5";

    // 0.5 still counts as down for a note-on: the pedal-glide path, with nothing to glide.
    noteOn(62);
    // The note-on takes the mode 2 path with an empty capture, so it is dropped and neither voice
    // changes note.
    EXPECT_EQ(activeCount(), 2);
    EXPECT_EQ(channel->voiceForNote[62], nullptr);
    EXPECT_EQ(v->note, 60);
    EXPECT_EQ(held->note, 64);
    EXPECT_EQ(held->getParameter(frequencyIndex), normalisedFrequency(64));
}

TEST_F(NotesTest, NoteOffWithoutAVoiceDoesNothing)
{
    // With no voice at all, a note-off leaves the channel empty.
    noteOff(61);
    EXPECT_EQ(channel->activeVoices, nullptr);

    noteOn(60);
    FormantVoice* v = newest();
    render(100);
    // A note-off for 61 leaves the voice of 60 in its attack.
    noteOff(61);
    EXPECT_TRUE(v->isKeyDown());
    EXPECT_EQ(v->envelopeStage, EnvelopeStage::attack);
    EXPECT_EQ(channel->voiceForNote[60], v);
}

TEST_F(NotesTest, PitchBendRampsParameter4OverAMillisecond)
{
    struct Case
    {
        double rate;
        double bend;
        int lastRampSample; // the ramp passes its target on this rendered sample
    };
    // 0.001 s is 44.1 steps at 44100 (the 45th ends the ramp) and 48 at 48000.
    const Case cases[] = {{44100.0, 1.0, 45},
                          {44100.0, -1.0, 45},
                          {44100.0, 0.25, 45},
                          {48000.0, 1.0, 49},
                          {48000.0, -0.5, 49}};
    // Each case runs on a new channel. The bend event sets a 0.001 s ramp without moving the live
    // value, which reaches the bend exactly once the ramp ends.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, bend " << c.bend);
        rebuildChannel();
        channel->setSampleRate(c.rate);
        dispatch(SynthEvent{static_cast<int32_t>(SynthEventType::pitchBend), 0, 0, c.bend, 0.0});
        const ParameterRecord& bend = channel->parameterBank->records[EngineParameter::pitchBend];
        EXPECT_EQ(liveValue(*channel, EngineParameter::pitchBend), 0.0f) << "not yet moved";
        EXPECT_EQ(bend.rampTime, 0.001f);
        int samples = 0;
        while (bend.ramping != 0 && samples < 1000)
        {
            renderOne();
            ++samples;
        }
        // Either the case's last ramp sample or the one before it is accepted.
        EXPECT_GE(samples, c.lastRampSample - 1);
        EXPECT_LE(samples, c.lastRampSample);
        EXPECT_EQ(liveValue(*channel, EngineParameter::pitchBend), static_cast<float>(c.bend));
    }
}

TEST_F(NotesTest, ParameterEventsSetTheirParameters)
{
    struct Case
    {
        int type;
        int parameter;
        double value;
        float normalisedTarget;
        float rampSeconds; // 0: set at once
    };
    const float oneBlock = static_cast<float>(256.0 / 44100.0);
    // Each event type drives the parameter two above it, and values end within 0 to 1. Type 4
    // truncates, so 0.9 gives 0 and 1.7 gives 1; type 7 takes 1.0 to 0.5 and 2.9 to 1. Type 6
    // ramps over one block, which is 256 samples here with no beginBlock called. Types 10 to 13
    // ramp over 0.05 s.
    const Case cases[] = {
        {4, 6, 0.9, 0.0f, 0.0f}, // truncated toward zero
        {4, 6, 1.7, 1.0f, 0.0f},    {4, 6, -0.5, 0.0f, 0.0f},      {5, 7, 0.0, 0.0f, 0.0f},
        {5, 7, -0.9, 0.0f, 0.0f},   {6, 8, 0.25, 0.25f, oneBlock}, {7, 9, 2.9, 1.0f, 0.0f},
        {7, 9, 1.0, 0.5f, 0.0f},    {8, 10, 0.5, 0.5f, 0.0f},      {9, 11, 0.75, 0.75f, 0.0f},
        {10, 12, 1.0, 1.0f, 0.05f}, {11, 13, 0.2, 0.2f, 0.05f},    {12, 14, 0.6, 0.6f, 0.05f},
        {13, 15, 0.4, 0.4f, 0.05f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " value " << c.value);
        rebuildChannel();
        dispatch(SynthEvent{c.type, 0, 60, c.value, 0.5});
        const ParameterRecord& r =
            channel->parameterBank->records[static_cast<size_t>(c.parameter)];
        EXPECT_EQ(channel->getParameter(c.parameter), c.normalisedTarget);
        // Each event changes just its own parameter, as the change list shows.
        ASSERT_EQ(channel->parameterBank->numChanges, 1) << "one parameter, and only that one";
        EXPECT_EQ(channel->parameterBank->changeList[0], c.parameter);
        if (c.rampSeconds == 0.0f)
        {
            EXPECT_EQ(r.ramping, 0);
            EXPECT_EQ(r.inRampList, 0);
            EXPECT_FLOAT_EQ(channel->getParameterNormalised(c.parameter, true), c.normalisedTarget);
        }
        else
        {
            EXPECT_EQ(r.ramping, 1);
            EXPECT_EQ(r.rampTime, c.rampSeconds);
            // The ramp runs for the ramp time on the channel's clock.
            const int expected = static_cast<int>(std::ceil(44100.0 * c.rampSeconds));
            int samples = 0;
            while (r.ramping != 0 && samples < 10000)
            {
                renderOne();
                ++samples;
            }
            EXPECT_GE(samples, expected - 1);
            EXPECT_LE(samples, expected + 1);
            EXPECT_EQ(r.current, c.normalisedTarget);
        }
        EXPECT_EQ(channel->activeVoices, nullptr) << "no note is played";
    }
}

TEST_F(NotesTest, VoicingRampLastsOneBlockOfTheCurrentLength)
{
    channel->setSampleRate(48000.0);
    // A 96-sample block at 48000 Hz makes the voicing ramp 96 / 48000 = 0.002 s long.
    channel->beginBlock(0, 96);
    dispatch(SynthEvent{6, 0, 0, 0.0, 0.0});
    const ParameterRecord& r = channel->parameterBank->records[EngineParameter::voicing];
    EXPECT_EQ(r.rampTime, static_cast<float>(96.0 / 48000.0));
    int samples = 0;
    while (r.ramping != 0 && samples < 1000)
    {
        renderOne();
        ++samples;
    }
    // The ramp takes 96 or 97 renders, ending on or just after the block's last sample.
    EXPECT_GE(samples, 96);
    EXPECT_LE(samples, 97);
    EXPECT_EQ(liveValue(*channel, EngineParameter::voicing), 0.0f);
}
