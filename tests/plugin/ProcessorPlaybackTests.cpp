/*
 * Plays the processor through processBlock and checks what comes out and what it publishes. It
 * covers MIDI sounding one block late at its own sample offset, intensity and level taken from the
 * newest voice, and output identical to a hand-wired engine and reverb. It also covers blocks with
 * no samples or no channels still opening the engine's block and keeping queued events, a wet
 * level clamped from the space value, which MIDI byte sequences are decoded, and the shared tables
 * being released with the last instance. The helpers build MIDI buffers on channel 1 and reach
 * into synthChannel to read its voice list.
 */
#include "ProcessorTestSupport.h"
#include "QuillomereAudioProcessor.h"
#include "formant/FormantChannel.h"
#include "formant/FormantVoice.h"
#include "formant/SharedTables.h"
#include "lanes/LaneRenderer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <vector>

using namespace testsupport;

namespace
{
// Adds each message at its sample offset; an empty list gives an empty buffer, which is also what
// process uses by default.
juce::MidiBuffer midiOf(std::initializer_list<std::pair<int, juce::MidiMessage>> events)
{
    juce::MidiBuffer midi;
    for (const auto& [offset, message] : events)
        midi.addEvent(message, offset);
    return midi;
}

juce::MidiMessage noteOn(int note, int velocity = 100)
{
    return juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(velocity));
}

juce::MidiMessage noteOff(int note)
{
    return juce::MidiMessage::noteOff(1, note, static_cast<juce::uint8>(0));
}

// Takes the MIDI by value because processBlock needs a non-const buffer, which lets callers pass
// temporaries built by midiOf.
void process(QuillomereAudioProcessor& p, juce::AudioBuffer<float>& buffer,
             juce::MidiBuffer midi = {})
{
    p.processBlock(buffer, midi);
}

// Index of the first sample in that channel that is not exactly zero, or -1 if the whole channel
// is silent.
int firstNonZero(const juce::AudioBuffer<float>& buffer, int channel)
{
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        if (buffer.getSample(channel, i) != 0.0f)
            return i;
    return -1;
}

// Reads the head of the engine's active-voice list, cast to FormantVoice; null when no voice is
// active. PublishesTheNewestVoice shows that the head is the last note struck.
FormantVoice* newestVoice(QuillomereAudioProcessor& p)
{
    return static_cast<FormantVoice*>(p.synthChannel->activeVoices);
}

// Lock hook for the hand-wired engine below; it ignores both arguments and takes no lock.
void noLock(int, void*) {}
} // namespace

TEST(ProcessorPlayback, MidiSoundsOneBlockLateAtItsOwnOffset)
{
    struct Case
    {
        int offset;
        int blockSize;
    };
    // Offsets at both ends of a 64-sample block (0 and 63), in the middle of a large block, and
    // the last sample of a two-sample block.
    for (const auto c : {Case{100, 512}, Case{0, 64}, Case{63, 64}, Case{1, 2}})
    {
        QuillomereAudioProcessor p;
        p.prepareToPlay(44100.0, c.blockSize);
        juce::AudioBuffer<float> buffer(2, c.blockSize);

        buffer.clear();
        process(p, buffer, midiOf({{c.offset, noteOn(69)}}));
        EXPECT_EQ(firstNonZero(buffer, 0), -1) << "the note's own block is silent";
        EXPECT_EQ(firstNonZero(buffer, 1), -1) << "the note's own block is silent";

        buffer.clear();
        process(p, buffer);
        // In the following block the note starts exactly at its offset, for example sample 100 of
        // 512, on both channels.
        EXPECT_EQ(firstNonZero(buffer, 0), c.offset) << "block " << c.blockSize;
        EXPECT_EQ(firstNonZero(buffer, 1), c.offset) << "block " << c.blockSize;
    }
}

TEST(ProcessorPlayback, PublishesTheNewestVoice)
{
    QuillomereAudioProcessor p;
    // Set on the engine directly and with no prepareToPlay, since a prepare would push the
    // processor's own default voice mode over it.
    p.synthChannel->setParameter(EngineParameter::voiceMode, 0.0f); // poly, two voices
    juce::AudioBuffer<float> buffer(2, 256);

    process(p, buffer, midiOf({{10, noteOn(60, 127)}, {20, noteOn(67, 50)}}));
    EXPECT_EQ(p.publishedIntensity.load(), 0.0f) << "nothing sounds yet";
    EXPECT_EQ(p.publishedLevel.load(), 0.0f);

    process(p, buffer);
    FormantVoice* newest = newestVoice(p);
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->note, 67);
    EXPECT_EQ(p.publishedIntensity.load(), newest->intensity);
    // Velocity 50 of 127 gives an intensity of 50/127, about 0.394.
    EXPECT_FLOAT_EQ(p.publishedIntensity.load(), 50.0f / 127.0f);
    EXPECT_EQ(p.publishedLevel.load(), newest->envelopeOutput);
    EXPECT_GT(p.publishedLevel.load(), 0.0f);

    // A prepare clears both published values even while voices are still sounding.
    p.prepareToPlay(44100.0, 256);
    EXPECT_EQ(p.publishedIntensity.load(), 0.0f);
    EXPECT_EQ(p.publishedLevel.load(), 0.0f);

    // Once every voice has finished there is nothing to publish.
    process(p, buffer, midiOf({{0, noteOff(60)}, {0, noteOff(67)}}));
    // Allows up to 400 blocks of 256 samples for the release tails to end; the assert below fails
    // if they last longer.
    for (int i = 0; i < 400 && p.synthChannel->activeVoices != nullptr; ++i)
        process(p, buffer);
    ASSERT_EQ(p.synthChannel->activeVoices, nullptr);
    EXPECT_EQ(p.publishedIntensity.load(), 0.0f);
    EXPECT_EQ(p.publishedLevel.load(), 0.0f);
}

// The processor's output must be the engine's frames put through JUCE's reverb with our
// second channel as the reverb's left input, or through its mono path for a single channel.
TEST(ProcessorPlayback, SignalPathFromEngineThroughTheReverb)
{
    // A block size of 300, which is not a power of two, run for 100 blocks.
    const int blockSize = 300;
    const double rate = 48000.0;
    const auto blocks = splitIntoBlocks(busyPhrase(rate), 100, blockSize);
    const float spare = 0.125f;

    // Two channels take the stereo path, one takes the mono path, and three checks that a third
    // channel is left untouched.
    for (int numChannels : {2, 1, 3})
    {
        // The processor, and below its engine wired by hand: both channels have the default
        // seed, so they draw the same sequence.
        QuillomereAudioProcessor p;
        p.prepareToPlay(rate, blockSize);
        std::vector<std::vector<float>> actual(static_cast<size_t>(numChannels));
        for (const auto& block : blocks)
        {
            juce::AudioBuffer<float> buffer(numChannels, blockSize);
            buffer.clear();
            // The third channel is pre-filled with a marker value, so any write to it shows.
            if (numChannels > 2)
                juce::FloatVectorOperations::fill(buffer.getWritePointer(2), spare, blockSize);
            juce::MidiBuffer midi(block);
            p.processBlock(buffer, midi);
            for (int ch = 0; ch < numChannels; ++ch)
                actual[static_cast<size_t>(ch)].insert(actual[static_cast<size_t>(ch)].end(),
                                                       buffer.getReadPointer(ch),
                                                       buffer.getReadPointer(ch) + blockSize);
        }

        // The same engine and reverb wired by hand.
        FormantChannel engine(noLock, nullptr, std::make_unique<LaneRenderer>());
        engine.setSampleRate(rate);
        // Every value except pitch bend, as a prepare hands them over.
        for (int i = 0; i < QuillomereAudioProcessor::numParameters; ++i)
            if (i != EngineParameter::pitchBend)
                engine.setParameter(i, QuillomereAudioProcessor::defaultParameterValues[i]);
        StereoReverb reverb;
        // The wet level before the rate, which settles the smoothing.
        reverb.setWetLevel(
            QuillomereAudioProcessor::defaultParameterValues[EngineParameter::space]);
        reverb.setSampleRate(rate);

        std::vector<float> left, right;
        for (const auto& block : blocks)
        {
            // Opens each block at sample 0 before its events are given, as the processor does;
            // each event keeps its own sample position.
            engine.beginBlock(0, blockSize);
            for (const auto event : block)
                engine.handleMidiMessage(event.data[0], event.data[1], event.data[2],
                                         event.samplePosition, true);
            std::vector<float> l(blockSize), r(blockSize);
            for (int j = 0; j < blockSize; ++j)
            {
                float frame[2] = {0.0f, 0.0f};
                engine.renderSample(j, frame);
                l[static_cast<size_t>(j)] = frame[0];
                r[static_cast<size_t>(j)] = frame[1];
            }
            if (numChannels >= 2)
                reverb.processStereo(r.data(), l.data(), blockSize);
            else
                reverb.processMono(l.data(), blockSize);
            left.insert(left.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
        }

        EXPECT_EQ(actual[0], left) << numChannels << " channels";
        if (numChannels >= 2)
        {
            EXPECT_EQ(actual[1], right) << numChannels << " channels";
        }
        if (numChannels >= 3)
        {
            EXPECT_EQ(actual[2], std::vector<float>(actual[2].size(), spare))
                << "channels past the second are left alone";
        }
        // A peak above 0.01 on channel 0 keeps the equalities above from passing on silence alone.
        float peak = 0.0f;
        for (float x : actual[0])
            peak = std::max(peak, std::abs(x));
        EXPECT_GT(peak, 0.01f) << "the phrase is heard";
    }
}

TEST(ProcessorPlayback, ABlockWithoutSamplesStillOpensABlockAndPublishes)
{
    QuillomereAudioProcessor p;
    p.prepareToPlay(44100.0, 128);
    juce::AudioBuffer<float> buffer(2, 128);
    process(p, buffer, midiOf({{0, noteOn(72, 90)}}));
    process(p, buffer);
    ASSERT_NE(newestVoice(p), nullptr);

    // The prepared release time reaches the envelope only when the engine opens a block.
    const auto releaseValue = [&p] { return p.synthChannel->envelopeSettings.release; };
    const float before = releaseValue();
    p.parameterValues[EngineParameter::release] = 0.8f;
    p.parameterValues[EngineParameter::space] = 0.9f;
    // A prepare stores the new values but leaves the envelope's release unchanged until the next
    // block opens.
    p.prepareToPlay(44100.0, 128);
    EXPECT_EQ(releaseValue(), before);

    // A zero-sample block: the note is queued, and the prepared values reach the engine and the
    // reverb even though nothing is rendered.
    juce::AudioBuffer<float> empty(2, 0);
    process(p, empty, midiOf({{0, noteOn(74, 60)}}));

    // The stored 0.8 reaches the envelope multiplied by 5, giving 4.
    EXPECT_FLOAT_EQ(releaseValue(), 0.8f * 5.0f);
    // Intensity is published from the zero-sample block too.
    EXPECT_EQ(p.publishedIntensity.load(), newestVoice(p)->intensity);
    EXPECT_EQ(p.reverb.getParameters().wetLevel, 0.9f);

    // The note queued in the empty block plays in the next one.
    process(p, buffer);
    EXPECT_EQ(newestVoice(p)->note, 74);
}

TEST(ProcessorPlayback, ReverbWetFollowsTheSpaceValueFromTheNextBlock)
{
    const float spaceDefault =
        QuillomereAudioProcessor::defaultParameterValues[EngineParameter::space];
    struct Case
    {
        float stored;
        float wet;
    };
    // A NaN falls back to the space default, and values past either end clamp to 0 or 1: 5 gives 1
    // and -1 gives 0.
    const Case cases[] = {
        {0.9f, 0.9f},
        {0.0f, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), spaceDefault},
        {5.0f, 1.0f},
        {-1.0f, 0.0f},
        // Denormals compare as zero on the audio thread: the sign must still clamp this one.
        {floatOfBits(0x80400000u), 0.0f},
    };
    for (const auto& c : cases)
    {
        QuillomereAudioProcessor p;
        p.prepareToPlay(44100.0, 64);
        juce::AudioBuffer<float> buffer(2, 64);
        process(p, buffer);
        // The first block sets the wet level from the default space value.
        EXPECT_EQ(p.reverb.getParameters().wetLevel, spaceDefault);

        p.parameterValues[EngineParameter::space] = c.stored;
        // Storing a value changes nothing by itself; only the next block reads it.
        EXPECT_EQ(p.reverb.getParameters().wetLevel, spaceDefault);
        process(p, buffer);
        EXPECT_EQ(p.reverb.getParameters().wetLevel, c.wet) << "stored " << c.stored;
    }
}

TEST(ProcessorPlayback, DecodesThreeAndTwoByteMessagesOnly)
{
    struct Case
    {
        const char* name;
        std::vector<juce::uint8> bytes;
        bool keyStillDown;
    };
    // A two-byte note-on counts as velocity 0 and so as a note-off. A lone status byte, and
    // note-off bytes wrapped inside a sysex, both leave the key down.
    const Case cases[] = {
        {"nothing", {}, true},
        {"three-byte note-off", {0x80, 60, 64}, false},
        {"two-byte note-off", {0x80, 60}, false},
        {"two-byte note-on reads as velocity 0", {0x90, 60}, false},
        {"a lone status byte", {0x90}, true},
        {"note-off bytes inside a sysex", {0xF0, 0x80, 60, 64, 0xF7}, true},
    };
    for (const auto& c : cases)
    {
        QuillomereAudioProcessor p;
        p.prepareToPlay(44100.0, 64);
        juce::AudioBuffer<float> buffer(2, 64);
        // The note-on, and the block after it in which it takes effect, give a voice to test
        // against.
        process(p, buffer, midiOf({{5, noteOn(60)}}));
        process(p, buffer);
        ASSERT_NE(newestVoice(p), nullptr);

        juce::MidiBuffer midi;
        // With no bytes, the block carries no event at all.
        if (!c.bytes.empty())
            midi.addEvent(c.bytes.data(), static_cast<int>(c.bytes.size()), 9);
        process(p, buffer, midi);
        // A second block is needed because an event sent in one block takes effect in the next.
        process(p, buffer);

        EXPECT_EQ(newestVoice(p)->isKeyDown(), c.keyStillDown) << c.name;
    }
}

TEST(ProcessorPlayback, PitchBendReachesTheEngine)
{
    QuillomereAudioProcessor p;
    p.prepareToPlay(44100.0, 64);
    juce::AudioBuffer<float> buffer(2, 64);
    // The top wheel value, 16383, reaches the engine as a bend of 1 once the following block has
    // run.
    process(p, buffer, midiOf({{3, juce::MidiMessage::pitchWheel(1, 16383)}}));
    process(p, buffer);
    EXPECT_FLOAT_EQ(p.synthChannel->getParameterValue(EngineParameter::pitchBend).f, 1.0f);
}

TEST(ProcessorPlayback, ABufferWithoutChannelsStillKeepsTime)
{
    QuillomereAudioProcessor p;
    p.prepareToPlay(44100.0, 64);
    // A buffer with zero channels but 64 samples per block.
    juce::AudioBuffer<float> none(0, 64);
    process(p, none, midiOf({{5, noteOn(60)}}));
    process(p, none, midiOf({{5, noteOff(60)}}));
    ASSERT_NE(newestVoice(p), nullptr);
    // The note-off sent in the second block has not been applied yet.
    EXPECT_TRUE(newestVoice(p)->isKeyDown()) << "the note-off is still queued";
    // Intensity is still published when there is no channel to write into.
    EXPECT_EQ(p.publishedIntensity.load(), newestVoice(p)->intensity);

    process(p, none);
    EXPECT_FALSE(newestVoice(p)->isKeyDown()) << "queued events are not lost";
}

TEST(ProcessorPlayback, TheLastProcessorGoneFreesTheSharedTables)
{
    // Counts the sine-table holders that already exist, so the test still works if the table is
    // held elsewhere in the process.
    const int sineHolders = WaveTables::useCount;
    // With no noise table held before, the default seed's is built here: exactly one.
    ASSERT_EQ(NoiseTable::tablesInUse(), 0);
    {
        QuillomereAudioProcessor a;
        QuillomereAudioProcessor b;
        // Each instance holds the sine table once.
        EXPECT_EQ(WaveTables::useCount, sineHolders + 2);
        EXPECT_EQ(NoiseTable::tablesInUse(), 1) << "instances seeded alike share one table";
    }
    EXPECT_EQ(WaveTables::useCount, sineHolders);
    EXPECT_EQ(NoiseTable::tablesInUse(), 0);
    // The sine table itself is freed only if no one held it before the test.
    if (sineHolders == 0)
    {
        EXPECT_EQ(WaveTables::sine, nullptr);
    }
}
