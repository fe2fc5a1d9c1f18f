/*
 * Feeds raw MIDI status and data bytes to a channel through handleMidiMessage and checks the
 * events it queues, the lock hook calls it makes, the attack it derives from note-on velocity, and
 * what it does with a full queue or data outside seven bits. MidiTest copies the queue straight
 * out of the channel's incomingEvents array. The cases that check the queue or the lock rebuild
 * the channel before each one, so nothing queued or logged by an earlier case carries over.
 */
#include "EngineFixture.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

using enginetest::EngineTest;

namespace
{
// Equal temperament from note 69 at 440 Hz, 2^((60 - 69) / 12) times 440.
constexpr double middleC = 261.6255653006; // note 60
// Larger than any attack a velocity gives (at most about 0.0645, for velocity 1), so finding it
// unchanged shows the message left the attack alone.
constexpr float attackSentinel = 0.123f;

class MidiTest : public EngineTest
{
protected:
    std::vector<SynthEvent> queued() const
    {
        return std::vector<SynthEvent>(channel->incomingEvents,
                                       channel->incomingEvents + channel->numIncomingEvents);
    }
};

struct Decoded
{
    int type;
    int note;
    double value;
    double velocity;
};

struct Message
{
    uint8_t status, data1, data2;
    std::vector<Decoded> events;
};
} // namespace

TEST_F(MidiTest, MessagesDecodeIntoEvents)
{
    const auto noteOn = static_cast<int>(SynthEventType::noteOn);
    const auto noteOff = static_cast<int>(SynthEventType::noteOff);
    const auto pedal = static_cast<int>(SynthEventType::sustainPedal);
    const auto bend = static_cast<int>(SynthEventType::pitchBend);
    const double centre = 1.0 / 16384.0; // 2^-14: the divisor is 16383, with no centre offset
    // The low nibble of the status is ignored, a note-on of velocity 0 becomes a note-off with
    // velocity 1, only controller 64 makes a pedal event, and data1 holds the low seven bits of
    // the bend, data2 the high: raw 8192 (0, 64) and 8191 (127, 63) land an equal step either side
    // of zero, while 0 and 16383 reach exactly -1 and 1.
    const Message cases[] = {
        {0x90, 60, 100, {{noteOn, 60, middleC, 100.0f / 127.0f}}},
        {0x9F, 60, 100, {{noteOn, 60, middleC, 100.0f / 127.0f}}},
        {0x95, 69, 127, {{noteOn, 69, 440.0, 1.0}}},
        {0x90, 0, 1, {{noteOn, 0, 8.1757989156, 1.0f / 127.0f}}},
        {0x90, 127, 64, {{noteOn, 127, 12543.853951416, 64.0f / 127.0f}}},
        {0x90, 60, 0, {{noteOff, 60, middleC, 1.0}}},
        {0x80, 60, 64, {{noteOff, 60, middleC, 64.0f / 127.0f}}},
        {0x8F, 60, 0, {{noteOff, 60, middleC, 0.0}}},
        {0xB0, 64, 127, {{pedal, 0, 1.0, 0.0}}},
        {0xBA, 64, 63, {{pedal, 0, 63.0f / 127.0f, 0.0}}},
        {0xB0, 1, 127, {}},
        {0xB0, 65, 127, {}},
        {0xE0, 0, 64, {{bend, 0, centre, 0.0}}},
        {0xE0, 127, 63, {{bend, 0, -centre, 0.0}}},
        {0xE0, 0, 0, {{bend, 0, -1.0, 0.0}}},
        {0xE0, 127, 127, {{bend, 0, 1.0, 0.0}}},
        {0xE3, 0, 96, {{bend, 0, 0.500091552734375, 0.0}}}, // raw 12288, in single precision
        {0xA0, 60, 100, {}},
        {0xC0, 5, 0, {}},
        {0xD0, 100, 0, {}},
        {0xF0, 60, 100, {}},
        {0xF8, 0, 0, {}},
        {0xFF, 60, 100, {}},
        {0x00, 60, 100, {}},
        {0x3C, 60, 100, {}},
        {0x7F, 64, 127, {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << std::hex << "status 0x" << int{c.status} << std::dec
                                        << " data " << int{c.data1} << " " << int{c.data2});
        // A fresh channel, so the queue holds only this case's events.
        rebuildChannel();
        channel->handleMidiMessage(c.status, c.data1, c.data2, 37, true);
        const auto events = queued();
        ASSERT_EQ(events.size(), c.events.size());
        for (size_t i = 0; i < events.size(); ++i)
        {
            EXPECT_EQ(events[i].type, c.events[i].type);
            EXPECT_EQ(events[i].sampleOffset, 37);
            EXPECT_EQ(events[i].note, c.events[i].note);
            EXPECT_EQ(events[i].value, c.events[i].value);
            EXPECT_EQ(events[i].velocity, c.events[i].velocity);
        }
    }
}

TEST_F(MidiTest, OnlyThePedalGoesThroughTheLockWhenTheCallerHoldsIt)
{
    const struct
    {
        uint8_t status, data1, data2;
        bool alreadyLocked;
        std::vector<int> hookCalls;
    } cases[] = {
        {0x90, 60, 100, true, {}},     {0x90, 60, 100, false, {1, 0}}, {0x80, 60, 0, true, {}},
        {0x80, 60, 0, false, {1, 0}},  {0xE0, 0, 64, true, {}},        {0xE0, 0, 64, false, {1, 0}},
        {0xB0, 64, 127, true, {1, 0}}, {0xB0, 64, 127, false, {1, 0}}, {0xB0, 7, 127, false, {}},
    };
    // The pedal calls the lock hook, once with 1 then with 0, even when the caller says it already
    // holds the lock; notes and bends do so only when it does not, and another controller not at
    // all.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << std::hex << int{c.status} << std::dec << " locked " << c.alreadyLocked);
        rebuildChannel();
        channel->handleMidiMessage(c.status, c.data1, c.data2, 0, c.alreadyLocked);
        EXPECT_EQ(lock.calls, c.hookCalls);
    }
}

TEST_F(MidiTest, NoteOnSetsTheAttackFromItsVelocity)
{
    // (1 - velocity) in single precision, x 0.06 + 0.005f in double, stored as float; the
    // values were worked out offline in that mix (data 3 and 92 differ from all-float and
    // from all-double arithmetic).
    const struct
    {
        uint8_t velocity;
        float attack;
    } cases[] = {
        {127, 0.004999999888241291f}, {1, 0.06452755630016327f},    {3, 0.06358268111944199f},
        {92, 0.02153543196618557f},   {100, 0.017755907028913498f},
    };
    for (const auto& c : cases)
    {
        channel->envelopeSettings.attack = attackSentinel;
        // The channel is not rebuilt, so note-ons pile up in its queue; only the attack is read.
        // Velocity 127 gives (1 - 1) x 0.06 + 0.005, which is 0.005 in float; velocity 1 gives
        // about 0.9921 x 0.06 + 0.005, near 0.06453.
        channel->handleMidiMessage(0x90, 60, c.velocity, 0, true);
        EXPECT_EQ(channel->envelopeSettings.attack, c.attack) << "velocity " << int{c.velocity};
    }

    // Note-offs, including a note-on of velocity 0, leave it alone.
    channel->envelopeSettings.attack = attackSentinel;
    channel->handleMidiMessage(0x90, 60, 0, 0, true);
    channel->handleMidiMessage(0x80, 60, 127, 0, true);
    EXPECT_EQ(channel->envelopeSettings.attack, attackSentinel);
}

TEST_F(MidiTest, AFullQueueDropsTheNoteButTakesItsAttack)
{
    for (int i = 0; i < SynthBase::Channel::maxEvents; ++i)
        channel->handleMidiMessage(0xE0, 0, 64, i % 256, true);
    // The count pins maxEvents at 4096.
    ASSERT_EQ(channel->numIncomingEvents, 4096);

    channel->handleMidiMessage(0x90, 60, 127, 0, true);
    EXPECT_EQ(channel->envelopeSettings.attack, 0.004999999888241291f);
    channel->handleMidiMessage(0x90, 62, 1, 0, true);
    EXPECT_EQ(channel->numIncomingEvents, 4096);
    EXPECT_EQ(channel->envelopeSettings.attack, 0.06452755630016327f);
    // Both note-ons were dropped, yet each set the attack, so the queue still holds nothing but
    // bends.
    for (const auto& e : queued())
        ASSERT_EQ(e.type, static_cast<int>(SynthEventType::pitchBend));
}

TEST_F(MidiTest, NoteMessagesWithDataOutside7BitsAreIgnored)
{
    const struct
    {
        uint8_t status, data1, data2;
    } cases[] = {
        {0x90, 128, 100}, {0x90, 60, 128}, {0x90, 255, 255}, {0x90, 200, 0},
        {0x80, 128, 0},   {0x80, 60, 200}, {0x8F, 255, 64},
    };
    for (const auto& c : cases)
    {
        // A data byte of 128 or more on either side drops the whole note message: no event, and
        // the attack stays as it was.
        channel->envelopeSettings.attack = attackSentinel;
        channel->handleMidiMessage(c.status, c.data1, c.data2, 0, true);
        EXPECT_EQ(channel->numIncomingEvents, 0)
            << std::hex << int{c.status} << std::dec << " " << int{c.data1} << " " << int{c.data2};
        EXPECT_EQ(channel->envelopeSettings.attack, attackSentinel);
    }
}
