/*
 * Exercises the SynthBase channel core through TestChannel and TestVoice, which record what the
 * core does with them: voices created, parameters described and changed, and events dispatched,
 * with how many samples each voice rendered before each event. Voices move between a free list and
 * an active list, with voiceForNote pointing at the voice holding each note. Rendering a sample
 * first dispatches the events due at that offset, then sums the active voices into the frame.
 * Parameters live in a bank that tracks pending changes and ramps. The construction and
 * destruction tests count how many voices are destroyed, including when building one throws.
 */
#include "TestChannel.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

TEST(ChannelCore, ConstructionFillsTheFreeListInReverseAndReportsEveryParameter)
{
    TestChannel channel(4);
    const auto free = listFrom(channel.freeVoices);
    ASSERT_EQ(free.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        // The last voice created heads the free list, so the first note takes created[3].
        EXPECT_EQ(free[i], channel.created[3 - i]);
        EXPECT_EQ(free[i]->isFree, 1);
    }
    EXPECT_EQ(channel.freeVoices->prev, nullptr);
    EXPECT_EQ(channel.activeVoices, nullptr);
    for (auto* v : channel.voiceForNote)
        EXPECT_EQ(v, nullptr);

    ASSERT_EQ(channel.changed.size(), 3u);
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(channel.changed[static_cast<size_t>(i)].first, i);
        EXPECT_TRUE(channel.describedBeforeChanged[static_cast<size_t>(i)])
            << "each parameter is reported before the next is described";
    }
    // Parameter 0 starts at 0.15, which a later test reads back as normalised 0.5.
    EXPECT_FLOAT_EQ(channel.changed[0].second, 0.15f);
    EXPECT_EQ(channel.parameterBank->numChanges, 0);
    EXPECT_EQ(channel.parameterBank->numRamping, 0);
    EXPECT_EQ(channel.blockLength, 256.0);
    EXPECT_EQ(channel.numOutputs, 2);
}

TEST(ChannelCore, SampleRateChangesOnlyWhenDifferent)
{
    struct CountingChannel : TestChannel
    {
        int calls = 0;
        void sampleRateChanged() override { ++calls; }
    } channel;

    // The channel is built at 44100, so setting that rate again is no change and fires no
    // callback.
    channel.setSampleRate(44100.0);
    EXPECT_EQ(channel.calls, 0);

    // A ramp toward normalised 1.0 is pending when the rate changes. The change ends it at its
    // target, which is plain 0.3 for parameter 0.
    channel.setParameterSmoothed(0, 1.0f, 1.0);
    channel.setSampleRate(96000.0);
    EXPECT_EQ(channel.calls, 1);
    EXPECT_EQ(channel.sampleRate, 96000.0);
    EXPECT_EQ(channel.invSampleRate, 1.0 / 96000.0);
    EXPECT_EQ(channel.parameterBank->sampleRate, 96000.0f);
    EXPECT_EQ(channel.parameterBank->records[0].ramping, 0) << "ramps are cut short";
    EXPECT_FLOAT_EQ(channel.getParameterValue(0).f, 0.3f);

    channel.setSampleRate(96000.0);
    EXPECT_EQ(channel.calls, 1);
}

TEST(ChannelCore, EventsDispatchAtTheirOffsetBeforeTheVoicesRender)
{
    TestChannel channel(4);
    channel.noteOn(0, 60, 1.0f, 5, false);
    channel.noteOn(0, 62, 1.0f, 5, false);
    channel.beginBlock(0, 8);

    // Both notes wait at offset 5, so samples 0 to 4 render nothing. The first voice taken,
    // created[3], renders samples 5, 6 and 7.
    float frame[2];
    for (int j = 0; j < 8; ++j)
    {
        frame[0] = frame[1] = 0.0f;
        channel.renderSample(j, frame);
        if (j < 5)
        {
            EXPECT_EQ(frame[0], 0.0f) << "nothing sounds before the event's offset";
        }
    }
    ASSERT_EQ(channel.dispatched.size(), 2u);
    EXPECT_EQ(channel.dispatched[0].event.note, 60) << "equal offsets keep their arrival order";
    EXPECT_EQ(channel.dispatched[1].event.note, 62);
    EXPECT_EQ(channel.dispatched[1].rendersBefore, 0) << "both handled before sample 5 renders";
    EXPECT_EQ(channel.created[3]->rendered, 3) << "the started voice contributes from sample 5 on";
}

TEST(ChannelCore, VoicesAreSummedAndTheBaseFinishFrameDropsChanges)
{
    TestChannel channel(4);
    channel.noteOn(0, 60, 1.0f, 0, false);
    channel.noteOn(0, 64, 1.0f, 0, false);
    channel.beginBlock(0, 4);
    // Each voice adds 1.0 per channel to the incoming frame, so 0.5 and 0.25 become 2.5 and 2.25.
    // The change set here is dropped once the frame finishes.
    channel.setParameter(0, 0.1f);
    float frame[2] = {0.5f, 0.25f};
    channel.renderSample(0, frame);
    EXPECT_EQ(frame[0], 2.5f);
    EXPECT_EQ(frame[1], 2.25f);
    EXPECT_EQ(channel.parameterBank->numChanges, 0);
}

TEST(ChannelCore, FinishedVoiceHeadsTheFreeListAndLeavesTheNoteTable)
{
    TestChannel channel(4);
    channel.noteOn(0, 60, 1.0f, 0, false);
    channel.noteOn(0, 64, 1.0f, 0, false);
    channel.beginBlock(0, 4);
    float frame[2] = {};
    channel.renderSample(0, frame);

    SynthBase::Voice* first = channel.voiceForNote[60];
    ASSERT_NE(first, nullptr);
    // With one sample left, the voice ends during the next render. It is unlinked from the active
    // list, pushed onto the head of the free list and cleared from the note table.
    static_cast<TestVoice*>(first)->samplesLeft = 1;
    channel.renderSample(1, frame);

    EXPECT_EQ(channel.freeVoices, first);
    EXPECT_EQ(first->isFree, 1);
    EXPECT_EQ(first->prev, nullptr);
    EXPECT_EQ(channel.voiceForNote[60], nullptr);
    const auto active = listFrom(channel.activeVoices);
    ASSERT_EQ(active.size(), 1u);
    EXPECT_EQ(active[0], channel.voiceForNote[64]);
    EXPECT_EQ(active[0]->prev, nullptr);
    EXPECT_EQ(active[0]->next, nullptr);
}

TEST(ChannelCore, ParameterOperationsGoThroughTheBank)
{
    TestChannel channel;
    // Parameter 1 holds integer 1 as normalised 0.5. Parameter 0 maps plain 0.3 to normalised 1.0,
    // the same scale that maps 0.15 to 0.5.
    channel.setParameterValue(1, ParameterValue::fromInt(1));
    EXPECT_EQ(channel.getParameter(1), 0.5f);
    EXPECT_EQ(channel.getParameterValue(1).i, 1);

    // A smoothed set moves the target at once while the live value ramps from 0.5. Both sets count
    // as changes in the bank.
    channel.setParameterValueSmoothed(0, ParameterValue::fromFloat(0.3f), 0.01);
    EXPECT_EQ(channel.getParameter(0), 1.0f);
    EXPECT_FLOAT_EQ(channel.getParameterNormalised(0, true), 0.5f) << "the live value still ramps";
    EXPECT_EQ(channel.getParameterNormalised(0, false), 1.0f);
    EXPECT_EQ(channel.parameterBank->numChanges, 2);
}

TEST(ChannelCore, DestroyingWhileVoicesSoundDeletesThemAll)
{
    // Static because the local voice type's destructor cannot capture. One voice sounds and two
    // are free, and all three must be destroyed.
    static int destroyed = 0;
    struct CountedVoice : TestVoice
    {
        using TestVoice::TestVoice;
        ~CountedVoice() override { ++destroyed; }
    };
    destroyed = 0;
    {
        TestChannel channel(3, [](TestChannel& c) { return c.memory.make<CountedVoice>(&c); });
        channel.noteOn(0, 60, 1.0f, 0, false);
        channel.beginBlock(0, 1);
        float frame[2] = {};
        channel.renderSample(0, frame);
    }
    EXPECT_EQ(destroyed, 3);
}

// A channel whose third voice cannot be built: the two built are destroyed, once each, and the
// exception reaches whoever built the channel.
TEST(ChannelCore, AVoiceThatThrowsLeavesNoneOfItsElders)
{
    static std::vector<std::string> log;
    struct HeldVoice : TestVoice
    {
        HeldVoice(SynthBase::Channel* owner, std::string voiceName)
            : TestVoice(owner), name(std::move(voiceName))
        {
            if (name == "third")
                throw std::runtime_error("no room");
        }
        ~HeldVoice() override { log.push_back(name); }
        std::string name; // on the heap: a voice never destroyed leaks under the sanitizers
    };
    log.clear();
    // Counts the voices built so far and picks each voice's name by that count; the third voice
    // throws from its constructor.
    int built = 0;
    const auto make = [&built](TestChannel& c)
    {
        const char* names[] = {"first voice, named at length", "second voice, named at length",
                               "third"};
        return c.memory.make<HeldVoice>(&c, names[built++]);
    };
    // The two voices already built are destroyed newest first, and the exception escapes the
    // channel's constructor.
    EXPECT_THROW(TestChannel(4, make), std::runtime_error);
    EXPECT_EQ(log, (std::vector<std::string>{"second voice, named at length",
                                             "first voice, named at length"}));
}
