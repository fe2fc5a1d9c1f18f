/*
 * Checks how FormantChannel holds its parameters: the values it starts with, how setParameter
 * queues changes that beginBlock later applies to the shared envelope settings, which indices
 * parameterChanged maps onto the envelope, how volume scales frames, how the formant sample rate
 * and voice mode are derived, the 24-voice free list and how events are dispatched. Each test gets
 * a freshly built channel from SetUp, so nothing queued or set in one test reaches another.
 */
#include "formant/FormantChannel.h"
#include "formant/FormantVoice.h"
#include "lanes/LaneRenderer.h"

#include <gtest/gtest.h>
#include <memory>

namespace
{
// Lock callback that does nothing, letting the tests call the channel directly.
void noLock(int, void*) {}

struct FormantChannelTest : ::testing::Test
{
    void SetUp() override
    {
        channel =
            std::make_unique<FormantChannel>(&noLock, nullptr, std::make_unique<LaneRenderer>());
    }
    std::unique_ptr<FormantChannel> channel;
};
} // namespace

TEST_F(FormantChannelTest, LiveValuesAtTheChannelDefaults)
{
    struct Case
    {
        int index;
        float value;
    };
    // Indices 6, 7 and 9 are left out here because they hold integers, read through .i below.
    const Case cases[] = {{0, 0.0333f}, {1, 0.4f},  {2, 0.7f},     {3, 1.0f},     {4, 0.0f},
                          {5, 0.96f},   {8, 0.9f},  {10, 0.1493f}, {11, 0.2886f}, {12, 1.84f},
                          {13, 1.2f},   {14, 0.3f}, {15, 0.05f},   {16, 0.4f}};
    for (const auto& c : cases)
        EXPECT_NEAR(channel->getParameterValue(c.index).f, c.value, 1e-6f) << c.index;
    EXPECT_EQ(channel->getParameterValue(6).i, 1);
    EXPECT_EQ(channel->getParameterValue(7).i, 1);
    EXPECT_EQ(channel->getParameterValue(9).i, 0);
}

// Construction must leave the envelope where its defaults, set and reported later, would.
TEST_F(FormantChannelTest, EnvelopeStartsWhereItsDefaultsLeaveIt)
{
    // Copied, because the loop below changes the settings in place.
    const EnvelopeSettings constructed = channel->envelopeSettings;
    EXPECT_GT(constructed.sustain, 0.0f) << "the defaults were reported";

    for (int index : {EngineParameter::attack, EngineParameter::decay, EngineParameter::sustain,
                      EngineParameter::release})
    {
        // Each envelope index is moved to 0.95 and flushed, then set back to its default and
        // flushed again; if that path turned a default into a different setting than construction
        // did, the comparisons below would fail.
        channel->setParameter(index, 0.95f);
        channel->beginBlock(0, 1);
        channel->setParameter(index, FormantChannel::parameterDefaults[index]);
        channel->beginBlock(0, 1);
    }
    const EnvelopeSettings& reset = channel->envelopeSettings;
    EXPECT_EQ(reset.attack, constructed.attack);
    EXPECT_EQ(reset.decay, constructed.decay);
    EXPECT_EQ(reset.sustain, constructed.sustain);
    EXPECT_EQ(reset.release, constructed.release);
}

TEST_F(FormantChannelTest, ParameterChangedSetsOnlyTheEnvelope)
{
    EnvelopeSettings& s = channel->envelopeSettings;
    // Sustain is stored cubed: 0.5 becomes 0.125.
    channel->parameterChanged(2, ParameterValue::fromFloat(0.5f));
    EXPECT_EQ(s.sustain, 0.125f);
    // A decay of 0 is stored as 0 here; the minimum time is applied only when a voice starts.
    channel->parameterChanged(1, ParameterValue::fromFloat(0.0f));
    EXPECT_EQ(s.decay, 0.0f);

    const EnvelopeSettings before = s;
    // Volume (14), indices 4 and 16 and the out-of-range -1 all leave every envelope field as it
    // was.
    for (int index : {4, 14, 16, -1})
        channel->parameterChanged(index, ParameterValue::fromFloat(0.9f));
    EXPECT_EQ(s.attack, before.attack);
    EXPECT_EQ(s.decay, before.decay);
    EXPECT_EQ(s.sustain, before.sustain);
    EXPECT_EQ(s.release, before.release);
}

TEST_F(FormantChannelTest, EnvelopeParametersArriveAtTheNextBlock)
{
    // setParameter only queues the change: release keeps its default of 1.0 until beginBlock
    // flushes the queue.
    channel->setParameter(3, 0.0f);
    EXPECT_EQ(channel->envelopeSettings.release, 1.0f);
    channel->beginBlock(0, 16);
    EXPECT_EQ(channel->envelopeSettings.release, 0.0f);
}

TEST_F(FormantChannelTest, FinishFrameScalesByVolume)
{
    // The default volume at index 14 is 0.3, so a frame of 1 and -1 comes out as 0.3 and -0.3.
    float frame[2] = {1.0f, -1.0f};
    channel->finishFrame(frame);
    EXPECT_EQ(frame[0], 0.3f);
    EXPECT_EQ(frame[1], -0.3f);

    // Volume 0 already silences the next frame, yet its change stays queued until the block flush.
    channel->setParameter(14, 0.0f);
    float loud[2] = {5.0f, -2.0f};
    channel->finishFrame(loud);
    EXPECT_EQ(loud[0], 0.0f);
    EXPECT_EQ(channel->parameterBank->numChanges, 1) << "the changes wait for the block flush";
}

TEST_F(FormantChannelTest, SilentChannelRendersTheCallersFrameScaled)
{
    // No voice is playing, so the frame passed in is only scaled by the default volume of 0.3.
    channel->beginBlock(0, 1);
    float frame[2] = {2.0f, 4.0f};
    channel->renderSample(0, frame);
    EXPECT_EQ(frame[0], 2.0f * 0.3f);
    EXPECT_EQ(frame[1], 4.0f * 0.3f);
}

TEST_F(FormantChannelTest, FormantSampleRateFollowsRatesWithinRange)
{
    struct Case
    {
        double rate;
        double expected;
    };
    // Rates from 44100 to 192000 are kept; 32000, below that range, becomes 96000, and 384000 is
    // capped at 192000.
    const Case cases[] = {{96000.0, 96000.0},
                          {32000.0, 96000.0},
                          {192000.0, 192000.0},
                          {384000.0, 192000.0},
                          {44100.0, 44100.0}};
    for (const auto& c : cases)
    {
        channel->setSampleRate(c.rate);
        EXPECT_EQ(channel->getFormantSampleRate(), c.expected) << c.rate;
    }
}

TEST_F(FormantChannelTest, VoiceModeTruncates)
{
    struct Case
    {
        float normalised;
        int mode;
    };
    // The mode is the normalised value times two, truncated: 0.49 gives 0, 0.99 gives 1 and 1.0
    // gives 2.
    for (const Case& c :
         {Case{0.0f, 0}, Case{0.49f, 0}, Case{0.5f, 1}, Case{0.99f, 1}, Case{1.0f, 2}})
    {
        channel->setParameter(9, c.normalised);
        EXPECT_EQ(channel->getVoiceMode(), c.mode) << c.normalised;
    }
}

TEST_F(FormantChannelTest, TwentyFourFormantVoicesOnTheFreeList)
{
    int count = 0;
    // Every free voice must be a FormantVoice pointing at the channel's own envelope settings, so
    // a change to them reaches all voices.
    for (auto* v = channel->freeVoices; v != nullptr; v = v->next)
    {
        ASSERT_NE(dynamic_cast<FormantVoice*>(v), nullptr);
        EXPECT_EQ(static_cast<FormantVoice*>(v)->envelopeSettings, &channel->envelopeSettings);
        ++count;
    }
    EXPECT_EQ(count, 24);
    // The list's head is the last entry of voices, so the list is built by pushing each voice onto
    // its front in order.
    EXPECT_EQ(channel->freeVoices, channel->voices.back());
}

TEST_F(FormantChannelTest, ProcessEventDispatchesByType)
{
    // An event of type 3 with value 1.0 returns 0 and queues a single change, to parameter 4.
    SynthEvent bend{3, 0, 0, 1.0, 0.0};
    EXPECT_EQ(channel->processEvent(bend), 0);
    ASSERT_EQ(channel->parameterBank->numChanges, 1);
    EXPECT_EQ(channel->parameterBank->changeList[0], 4);
    const float before = channel->envelopeSettings.attack;
    // Parameter 4 is not an envelope parameter, so flushing it leaves the attack as it was.
    channel->beginBlock(0, 1);
    EXPECT_EQ(channel->envelopeSettings.attack, before) << "a flushed bend changes no setting";
}

TEST_F(FormantChannelTest, EventTypesWithoutAHandlerAreIgnored)
{
    // Negative, past-the-end and very large types have no handler: each returns 0, queues no
    // change and starts no note, though note 60 at velocity 1.0 is given.
    for (const int32_t type : {-1, numSynthEventTypes, numSynthEventTypes + 1, 1 << 30})
    {
        SynthEvent odd{type, 0, 60, 1.0, 1.0};
        EXPECT_EQ(channel->processEvent(odd), 0) << type;
    }
    EXPECT_EQ(channel->parameterBank->numChanges, 0);
    EXPECT_EQ(channel->activeVoices, nullptr) << "no note started";
}
