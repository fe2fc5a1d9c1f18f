/*
 * Drives SynthBase::Channel's voice pool through a TestChannel subclass that calls allocateVoice
 * and releaseNote directly instead of queuing events. Tests check which voice is stolen when the
 * pool is full, how a reused or legato voice moves between notes in voiceForNote, and how the
 * sustain pedal defers and later performs releases. TestVoice counts starts and releases, so a
 * steal shows up as one release followed by a second start.
 */
#include "TestChannel.h"

#include <gtest/gtest.h>

namespace
{
// Plays note-ons and note-offs straight through the pool, as the note handlers do.
struct Pool : TestChannel
{
    // Defaults to 24 voices in mode 0, poly; mode 1 is the mono legato mode.
    explicit Pool(int voices = 24, int mode = 0) : TestChannel(voices, mode) {}

    TestVoice* play(int note)
    {
        auto* v = static_cast<TestVoice*>(allocateVoice(note));
        if (!v->isKeyDown())
            v->start();
        return v;
    }
    void lift(int note)
    {
        if (SynthBase::Voice* v = releaseNote(note))
            v->release();
    }
};
} // namespace

TEST(VoicePool, TwentyFifthHeldNoteTakesTheOldestAndEndsItsNote)
{
    Pool pool;
    TestVoice* oldest = pool.play(0);
    for (int n = 1; n < 24; ++n)
        pool.play(n);
    ASSERT_EQ(pool.freeVoices, nullptr);

    // The 25th note takes the voice of note 0, the first one played.
    TestVoice* v = pool.play(100);
    EXPECT_EQ(v, oldest);
    EXPECT_EQ(v->releases, 1) << "the victim's old note is released";
    EXPECT_EQ(v->starts, 2) << "it comes back key-up, so the note-on restarts it";
    EXPECT_EQ(v->note, 100);
    EXPECT_EQ(pool.voiceForNote[0], nullptr);
    EXPECT_EQ(pool.voiceForNote[100], v);
    EXPECT_EQ(pool.activeVoices, v);
    // The active list still holds 24 voices, with the stolen voice moved to its head.
    EXPECT_EQ(listFrom(pool.activeVoices).size(), 24u);

    pool.lift(0);
    EXPECT_EQ(v->releases, 1) << "the old key's note-off finds nothing";
}

TEST(VoicePool, OldestReleasingVoiceIsTakenBeforeAnyHeldOne)
{
    Pool pool;
    for (int n = 0; n < 24; ++n)
        pool.play(n);
    SynthBase::Voice* released5 = pool.voiceForNote[5];
    SynthBase::Voice* released9 = pool.voiceForNote[9];
    // Note 9 is lifted before note 5, but note 5 was played first.
    pool.lift(9);
    pool.lift(5);

    // The voice taken is note 5's, so age among releasing voices follows when a note was played,
    // not when it was lifted.
    auto* v = static_cast<TestVoice*>(pool.allocateVoice(90));
    EXPECT_EQ(v, released5);
    EXPECT_EQ(v->releases, 1) << "a key-up victim is not released again";
    EXPECT_EQ(static_cast<TestVoice*>(pool.allocateVoice(91)), released9);
}

TEST(VoicePool, SameNoteReusesItsVoiceWithoutMovingIt)
{
    Pool pool;
    TestVoice* a = pool.play(60);
    pool.play(64);
    // Striking a sounding note again returns its voice key-down, so it is not started a second
    // time.
    TestVoice* again = pool.play(60);
    EXPECT_EQ(again, a);
    EXPECT_EQ(a->starts, 1);
    EXPECT_EQ(listFrom(pool.activeVoices).size(), 2u);
    EXPECT_EQ(pool.activeVoices->note, 64) << "the reused voice keeps its place";
}

TEST(VoicePool, MonoLegatoTakesOverTheNewestHeldVoice)
{
    Pool pool(24, 1);
    TestVoice* v = pool.play(60);
    // In mode 1 a new key takes over the held voice and moves its entry in voiceForNote.
    EXPECT_EQ(pool.play(62), v);
    EXPECT_EQ(v->note, 62);
    EXPECT_EQ(pool.voiceForNote[60], nullptr);
    EXPECT_EQ(pool.voiceForNote[62], v);

    // The voice now belongs to 62, so lifting 60 finds nothing.
    pool.lift(60);
    EXPECT_TRUE(v->isKeyDown()) << "releasing the earlier key does nothing";
    pool.lift(62);
    EXPECT_FALSE(v->isKeyDown());

    // Once the head voice is key-up, a new note gets a different voice and the list grows to two.
    TestVoice* fresh = pool.play(64);
    EXPECT_NE(fresh, v) << "a key-up head means a fresh voice";
    EXPECT_EQ(listFrom(pool.activeVoices).size(), 2u);
}

TEST(VoicePool, PedalHoldsAtHalfAndReleasesAtOrBelowHalf)
{
    Pool pool;
    TestVoice* held = pool.play(60);
    TestVoice* stillDown = pool.play(64);
    pool.setSustainPedal(0.5f);
    EXPECT_EQ(pool.getSustainPedal(), 0.5f);
    // Lifting a key with the pedal at 0.5 keeps its voice down but removes the note's mapping.
    pool.lift(60);
    EXPECT_TRUE(held->isKeyDown()) << "a pedal of exactly 0.5 sustains";
    EXPECT_EQ(pool.voiceForNote[60], nullptr);

    pool.setSustainPedal(1.0f);
    EXPECT_TRUE(held->isKeyDown());
    // Dropping the pedal back to 0.5 releases every pedal-held voice and leaves voices whose keys
    // are down.
    pool.setSustainPedal(0.5f);
    EXPECT_FALSE(held->isKeyDown()) << "0.5 also counts as lifted";
    EXPECT_TRUE(stillDown->isKeyDown()) << "voices whose keys are held play on";
}

TEST(VoicePool, PedalHeldVoiceStruckAgainOnAFullPoolIsReturnedKeyDown)
{
    Pool pool(2);
    TestVoice* a = pool.play(60);
    pool.setSustainPedal(1.0f);
    pool.lift(60);
    // The second voice fills the two-voice pool.
    pool.play(62);
    // Striking 60 again returns its pedal-held voice rather than stealing one, and releases
    // nothing.
    TestVoice* again = pool.play(60);
    EXPECT_EQ(again, a);
    EXPECT_TRUE(a->isKeyDown());
    EXPECT_EQ(a->releases, 0);
}

TEST(VoicePool, TheftOfAPedalHeldVoiceReleasesIt)
{
    Pool pool(2);
    TestVoice* a = pool.play(60);
    pool.setSustainPedal(1.0f);
    pool.lift(60);
    pool.play(62);
    // A third note steals the pedal-held voice of 60, the oldest, which is released and then
    // restarted.
    TestVoice* v = pool.play(70);
    EXPECT_EQ(v, a);
    EXPECT_EQ(a->releases, 1);
    EXPECT_EQ(a->starts, 2);
}

TEST(VoicePool, HeldVoiceLookup)
{
    Pool pool;
    EXPECT_EQ(pool.getHeldVoice(0), nullptr);
    TestVoice* a = pool.play(60);
    TestVoice* b = pool.play(62);
    pool.play(64);
    pool.lift(64);
    // Index 0 is the newest held voice and 1 the next; the lifted 64 is skipped, and indices past
    // the end or below zero give null.
    EXPECT_EQ(pool.getHeldVoice(0), b);
    EXPECT_EQ(pool.getHeldVoice(1), a);
    EXPECT_EQ(pool.getHeldVoice(2), nullptr);
    EXPECT_EQ(pool.getHeldVoice(-1), nullptr);
}

TEST(VoicePool, BaseVoiceModeIsPoly)
{
    struct Base : SynthBase::Channel
    {
        Base() : SynthBase::Channel(&LockLog::hook, &log) { initialise({}); }
        void noteOn(int, int, float, int, bool) override {}
        void noteOff(int, int, float, int, bool) override {}
        void pitchBend(int, float, int, bool) override {}
        void controllerChange(int, int, float, int, bool) override {}
        int getNumParameters() override { return 0; }
        ParameterInfo getParameterInfo(int) override { return {}; }
        void parameterChanged(int, ParameterValue) override {}
        int processEvent(const SynthEvent&) override { return 0; }
        LockLog log;
    } base;
    // A channel that does not override getVoiceMode reports 0, poly.
    EXPECT_EQ(base.getVoiceMode(), 0);
}
