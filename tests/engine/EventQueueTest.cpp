/*
 * Checks the channel's event queue on a TestChannel whose processEvent only records what it
 * receives. Events are queued with or without the lock already held. beginBlock moves them into
 * the block list in a stable offset order and flushes parameter changes. renderSample then
 * dispatches each block event once its offset comes up. The tests keep the call order queueEvent,
 * beginBlock, then renderSample for each sample of the block, and an event queued after beginBlock
 * waits for the next beginBlock.
 */
#include "TestChannel.h"

#include <gtest/gtest.h>

namespace
{
// Builds an event of type 0 with no values; the note field only tags events so they can be told
// apart once sorted or dispatched.
SynthEvent at(int offset, int note = 0)
{
    return SynthEvent{0, offset, note, 0.0, 0.0};
}

// Renders numSamples samples at positions counted from 0 on every call, clearing the frame first
// so each sample starts from silence.
void render(TestChannel& channel, int numSamples)
{
    float frame[2];
    for (int j = 0; j < numSamples; ++j)
    {
        frame[0] = frame[1] = 0.0f;
        channel.renderSample(j, frame);
    }
}

// Records each dispatched event and returns 0, so the queue's order and timing can be checked
// without any sound being made.
struct Inert : TestChannel
{
    int processEvent(const SynthEvent& e) override
    {
        dispatched.push_back({e, 0});
        return 0;
    }
};
} // namespace

TEST(EventQueue, BeginBlockSortsMovesAndLocksOnce)
{
    Inert channel;
    channel.queueEvent(true, at(7));
    channel.queueEvent(true, at(3));
    channel.queueEvent(true, at(5));
    EXPECT_TRUE(channel.lockLog.calls.empty()) << "alreadyLocked never calls the hook";

    // With three events waiting, beginBlock takes the lock once around the move (hook calls 1 then
    // 0) and resets the read index to 0.
    channel.beginBlock(0, 16);
    ASSERT_EQ(channel.numBlockEvents, 3);
    EXPECT_EQ(channel.blockEvents[0].sampleOffset, 3);
    EXPECT_EQ(channel.blockEvents[1].sampleOffset, 5);
    EXPECT_EQ(channel.blockEvents[2].sampleOffset, 7);
    EXPECT_EQ(channel.nextBlockEvent, 0);
    EXPECT_EQ(channel.numIncomingEvents, 0);
    EXPECT_EQ(channel.lockLog.calls, (std::vector<int>{1, 0}));
}

TEST(EventQueue, UnlockedQueueingTakesAndReleasesTheLock)
{
    Inert channel;
    // The one-argument queueEvent behaves like passing false: each call takes and releases the
    // lock itself.
    channel.queueEvent(at(1));
    channel.queueEvent(false, at(2));
    EXPECT_EQ(channel.lockLog.calls, (std::vector<int>{1, 0, 1, 0}));
}

TEST(EventQueue, EmptyQueueSkipsTheLockButStillFlushesChanges)
{
    Inert channel;
    // Parameter 2 changes twice, so the flush must report it once, with its latest value 1.0, and
    // ahead of parameter 0 because it changed first.
    channel.setParameter(2, 0.5f);
    channel.setParameter(0, 1.0f);
    channel.setParameter(2, 1.0f);
    channel.changed.clear();

    // No events are queued, so the lock is never taken, yet the block start, the length and the
    // change list are still updated.
    channel.beginBlock(100, 32);
    EXPECT_TRUE(channel.lockLog.calls.empty());
    EXPECT_EQ(channel.numBlockEvents, 0);
    EXPECT_EQ(channel.blockStartPosition, 100);
    EXPECT_EQ(channel.blockLength, 32.0);
    ASSERT_EQ(channel.changed.size(), 2u) << "each changed parameter once, in first-change order";
    EXPECT_EQ(channel.changed[0].first, 2);
    EXPECT_EQ(channel.changed[0].second, 1.0f);
    EXPECT_EQ(channel.changed[1].first, 0);
    EXPECT_EQ(channel.parameterBank->numChanges, 0);
}

TEST(EventQueue, FlushReportsWhereARampStands)
{
    Inert channel;
    // A one-second smoothed change advanced ten ramp steps: the flush reports where the ramp
    // stands, between 0.15 and 0.16, not its target 1.0.
    channel.setParameterSmoothed(0, 1.0f, 1.0);
    for (int i = 0; i < 10; ++i)
        channel.parameterBank->advanceRamps();
    channel.changed.clear();
    channel.beginBlock(0, 1);
    ASSERT_EQ(channel.changed.size(), 1u);
    EXPECT_GT(channel.changed[0].second, 0.15f);
    EXPECT_LT(channel.changed[0].second, 0.16f);
}

TEST(EventQueue, TakesAtMost4096EventsPerBlock)
{
    Inert channel;
    // Of the 5000 events sent, the incoming queue keeps only the first 4096, so the last kept note
    // is 4095.
    for (int i = 0; i < 5000; ++i)
        channel.queueEvent(true, at(0, i));
    EXPECT_EQ(channel.numIncomingEvents, 4096);
    channel.beginBlock(0, 4);
    EXPECT_EQ(channel.numBlockEvents, 4096);
    EXPECT_EQ(channel.blockEvents[4095].note, 4095) << "the 4097th and later were dropped";
    // Once beginBlock has emptied the incoming queue, the queue accepts events again and counts
    // from zero.
    channel.queueEvent(true, at(0, 1));
    EXPECT_EQ(channel.numIncomingEvents, 1);
}

TEST(EventQueue, EqualOffsetsKeepArrivalOrderInALargeSort)
{
    Inert channel;
    // Offsets (i * 7919) % 13 fall in 0..12, out of arrival order. Notes 0 and 13 both land on
    // offset 0. The note equals the arrival index, so it must rise within each run of equal
    // offsets, which shows the sort is stable.
    for (int i = 0; i < 1000; ++i)
        channel.queueEvent(true, at((i * 7919) % 13, i));
    channel.beginBlock(0, 16);
    for (int k = 1; k < channel.numBlockEvents; ++k)
    {
        const auto& a = channel.blockEvents[k - 1];
        const auto& b = channel.blockEvents[k];
        ASSERT_LE(a.sampleOffset, b.sampleOffset);
        if (a.sampleOffset == b.sampleOffset)
        {
            ASSERT_LT(a.note, b.note);
        }
    }
}

TEST(EventQueue, CompareEventsLooksAtOffsetsAlone)
{
    // Only sampleOffset decides: a and b differ in type, note and values but compare equal, and
    // c's offset -2 sorts before 4.
    SynthEvent a{1, 4, 10, 1.0, 1.0};
    SynthEvent b{0, 4, 99, 0.0, 0.0};
    SynthEvent c{0, -2, 0, 0.0, 0.0};
    EXPECT_EQ(SynthBase::Channel::compareEvents(&a, &b), 0);
    EXPECT_EQ(SynthBase::Channel::compareEvents(&c, &a), -1);
    EXPECT_EQ(SynthBase::Channel::compareEvents(&a, &c), 1);
}

// An event must never be lost: a note-off that went missing would hold its note for ever.
TEST(EventQueue, OffsetsPastTheBlockPlayOnItsLastSample)
{
    Inert channel;
    // Offset 400 is past the 256-sample block and -3 is before it. beginBlock clamps them to 255
    // and 0, so the dispatch order becomes notes 2, 3, 1.
    channel.queueEvent(true, at(400, 1));
    channel.queueEvent(true, at(-3, 2));
    channel.queueEvent(true, at(10, 3));
    channel.beginBlock(0, 256);
    EXPECT_EQ(channel.blockEvents[0].sampleOffset, 0);
    EXPECT_EQ(channel.blockEvents[2].sampleOffset, 255);
    render(channel, 256);
    ASSERT_EQ(channel.dispatched.size(), 3u);
    EXPECT_EQ(channel.dispatched[0].event.note, 2);
    EXPECT_EQ(channel.dispatched[1].event.note, 3);
    EXPECT_EQ(channel.dispatched[2].event.note, 1);
}

TEST(EventQueue, ZeroSampleBlockKeepsTheQueueForTheNextBlock)
{
    Inert channel;
    channel.queueEvent(true, at(5, 1));
    channel.setParameter(1, 1.0f);
    channel.changed.clear();

    // A zero-length block moves nothing and takes no lock, so the offset-5 event stays queued.
    channel.beginBlock(0, 0);
    EXPECT_EQ(channel.numBlockEvents, 0);
    EXPECT_EQ(channel.numIncomingEvents, 1);
    EXPECT_EQ(channel.blockLength, 0.0);
    EXPECT_EQ(channel.changed.size(), 1u) << "changes are still flushed";
    EXPECT_TRUE(channel.lockLog.calls.empty());

    // The next block sorts the old and the new event together, so offset 2 (note 2) plays before
    // offset 5 (note 1).
    channel.queueEvent(true, at(2, 2));
    channel.beginBlock(0, 8);
    render(channel, 8);
    ASSERT_EQ(channel.dispatched.size(), 2u);
    EXPECT_EQ(channel.dispatched[0].event.note, 2);
    EXPECT_EQ(channel.dispatched[1].event.note, 1);
}

TEST(EventQueue, EventQueuedDuringABlockPlaysInTheNext)
{
    Inert channel;
    channel.beginBlock(0, 8);
    // Queued after beginBlock, this event stays in the incoming queue through this render and is
    // dispatched at offset 3 of the next block.
    channel.queueEvent(true, at(3, 7));
    render(channel, 8);
    EXPECT_TRUE(channel.dispatched.empty());
    channel.beginBlock(8, 8);
    float frame[2];
    for (int j = 0; j < 8; ++j)
    {
        frame[0] = frame[1] = 0.0f;
        channel.renderSample(8 + j, frame);
        // Offsets are relative to the block, so the event lands on position 8 + 3.
        EXPECT_EQ(channel.dispatched.size(), j >= 3 ? 1u : 0u);
    }
}

TEST(EventQueue, UndispatchedEventsAreDroppedByTheNextBlock)
{
    Inert channel;
    channel.queueEvent(true, at(1, 1));
    channel.queueEvent(true, at(6, 2));
    channel.beginBlock(0, 8);
    render(channel, 3); // the caller stops early
    // beginBlock replaces the block list, so the offset-6 event that was never reached is lost
    // rather than carried over.
    channel.beginBlock(8, 8);
    render(channel, 8);
    ASSERT_EQ(channel.dispatched.size(), 1u);
    EXPECT_EQ(channel.dispatched[0].event.note, 1);
}
