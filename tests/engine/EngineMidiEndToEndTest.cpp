#include "EngineFixture.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using enginetest::EngineTest;
using enginetest::Frame;

namespace
{
struct Midi
{
    int offset;
    uint8_t status, data1, data2;
};

// Drives the channel the way the processor drives it: the block starts, the block's MIDI
// is decoded (it plays in the next block), then every sample of the block is rendered.
class EndToEndTest : public EngineTest
{
protected:
    std::vector<Frame> block(int numSamples, const std::vector<Midi>& midi = {},
                             const std::function<void(const Frame&)>& afterSample = nullptr)
    {
        channel->beginBlock(blockStart, numSamples);
        for (const auto& m : midi)
            channel->handleMidiMessage(m.status, m.data1, m.data2, m.offset, true);
        std::vector<Frame> out;
        for (int i = 0; i < numSamples; ++i)
        {
            Frame frame{0.0f, 0.0f};
            channel->renderSample(blockStart + i, frame.data());
            out.push_back(frame);
            if (afterSample)
                afterSample(frame);
        }
        blockStart += numSamples;
        return out;
    }

    static bool silent(const Frame& f) { return f[0] == 0.0f && f[1] == 0.0f; }

    static double energy(const std::vector<Frame>& frames)
    {
        double sum = 0.0;
        for (const auto& f : frames)
            sum += static_cast<double>(f[0]) * f[0] + static_cast<double>(f[1]) * f[1];
        return sum;
    }

    int64_t blockStart = 0;
};
} // namespace

TEST_F(EndToEndTest, NoteStartsOneBlockLaterAtItsOffset)
{
    for (const auto& f : block(512, {{100, 0x90, 60, 100}}))
        ASSERT_TRUE(silent(f));
    EXPECT_EQ(channel->activeVoices, nullptr);

    const auto frames = block(512);
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE(silent(frames[static_cast<size_t>(i)])) << "sample " << i;
    EXPECT_FALSE(silent(frames[100])) << "sounding from sample 100 on";
    for (size_t i = 100; i < frames.size(); ++i)
        ASSERT_TRUE(std::isfinite(frames[i][0]) && std::isfinite(frames[i][1]));

    FormantVoice* v = newest();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->envelopeCounter, 512 - 100);
    EXPECT_EQ(v->attackLength, 5876) << "the attack of velocity 100";
    EXPECT_EQ(channel->voiceForNote[60], v);
}

TEST_F(EndToEndTest, NotesStartingInOneBlockShareTheLastDecodedAttack)
{
    block(256, {{0, 0x90, 60, 127}, {10, 0x90, 64, 1}});
    block(256);
    ASSERT_EQ(activeCount(), 2);
    // Both read the setting when they start: that of the velocity-1 note decoded last.
    EXPECT_EQ(channel->voiceForNote[60]->isKeyDown(), true);
    EXPECT_EQ(static_cast<FormantVoice*>(channel->voiceForNote[60])->attackLength, 11202);
    EXPECT_EQ(static_cast<FormantVoice*>(channel->voiceForNote[64])->attackLength, 11202);
}

TEST_F(EndToEndTest, AStartingNoteReadsTheAttackWrittenLastBeforeItsBlockRenders)
{
    // The block start flushes parameter changes, then the block's MIDI is decoded, then the
    // block renders: a note started in that render sees whichever wrote the attack last.
    const struct
    {
        const char* what;
        bool attackParameterChanged;
        bool noteOnInTheStartingBlock;
        int attackLength;
    } cases[] = {
        {"its own note-on", false, false, 3118},                       // velocity 127: 0.005 s
        {"the attack parameter flushed after it", true, false, 24154}, // 0.3 s
        {"a note-on decoded after the flush", true, true, 11202},      // velocity 1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        rebuildChannel();
        blockStart = 0;
        block(256, {{0, 0x90, 60, 127}});
        if (c.attackParameterChanged)
            channel->setParameter(EngineParameter::attack, 1.0f);
        std::vector<Midi> midi;
        if (c.noteOnInTheStartingBlock)
            midi.push_back({0, 0x90, 72, 1});
        block(256, midi);
        ASSERT_NE(channel->voiceForNote[60], nullptr);
        EXPECT_EQ(static_cast<FormantVoice*>(channel->voiceForNote[60])->attackLength,
                  c.attackLength);
    }
}

TEST_F(EndToEndTest, MonoLegatoGlidesToTheNextNote)
{
    channel->setParameter(EngineParameter::voiceMode, 0.5f);
    channel->setParameterValue(EngineParameter::glideTime, ParameterValue::fromFloat(0.1f));
    block(512, {{0, 0x90, 60, 100}});
    block(512);
    block(512, {{0, 0x90, 67, 100}});
    FormantVoice* v = newest();
    ASSERT_NE(v, nullptr);
    EXPECT_NEAR(v->currentFrequency, 261.6255653006, 1e-3);

    // About 0.1 s of glide from 261.6 Hz up to 392 Hz, one voice all along, no new attack.
    float previous = v->currentFrequency;
    int gliding = 0;
    for (int b = 0; b < 12; ++b)
    {
        const auto frames = block(512);
        EXPECT_GT(energy(frames), 0.0);
        ASSERT_EQ(activeCount(), 1);
        ASSERT_EQ(newest(), v);
        // Started at sample 0 of the second block, the attack counts on without a restart.
        if (v->envelopeStage == EnvelopeStage::attack)
        {
            ASSERT_EQ(v->envelopeCounter, blockStart - 512);
        }
        else
        {
            ASSERT_EQ(v->envelopeStage, EnvelopeStage::decay);
        }
        if (v->currentFrequency > previous)
            gliding += 512;
        ASSERT_GE(v->currentFrequency, previous);
        previous = v->currentFrequency;
    }
    EXPECT_NEAR(v->currentFrequency, 391.9954359817, 1e-3);
    EXPECT_GE(gliding, 4096);
    EXPECT_LE(gliding, 5120);
    EXPECT_EQ(v->note, 67);
    EXPECT_EQ(channel->voiceForNote[60], nullptr);
}

TEST_F(EndToEndTest, PedalHoldsAReleasedKeyUntilItLifts)
{
    block(512, {{0, 0x90, 60, 100}});
    block(512, {{0, 0xB0, 64, 127}});
    block(512, {{0, 0x80, 60, 0}});
    FormantVoice* v = newest();
    ASSERT_NE(v, nullptr);
    for (int b = 0; b < 70; ++b) // past the attack and the decay
        block(512);
    EXPECT_TRUE(v->isKeyDown()) << "key up, pedal down: still held";
    EXPECT_EQ(v->envelopeStage, EnvelopeStage::sustain);
    EXPECT_GT(energy(block(512)), 0.0);

    // The pedal lifts at sample 0 of the next block; the 1 s release lasts 44100 samples.
    block(512, {{0, 0xB0, 64, 0}});
    ASSERT_EQ(v->releaseLength, 44100);
    int released = 0;
    bool finite = true;
    for (int b = 0; b < 90; ++b)
        block(512, {},
              [&](const Frame& f)
              {
                  finite = finite && std::isfinite(f[0]) && std::isfinite(f[1]);
                  if (channel->activeVoices != nullptr)
                      ++released;
              });
    EXPECT_TRUE(finite);
    // It finishes by the release's last sample; the single-precision steps of a long release
    // may bring the level to 0 a few samples before the count runs out.
    EXPECT_LE(released, 44100 - 1);
    EXPECT_GE(released, 44100 - 100);
    EXPECT_FALSE(v->isKeyDown());
    EXPECT_EQ(channel->freeVoices, v) << "back on the free list, at its head";
    EXPECT_EQ(v->isFree, 1);
    EXPECT_EQ(channel->voiceForNote[60], nullptr);
    for (const auto& f : block(512))
        ASSERT_TRUE(silent(f));
}
