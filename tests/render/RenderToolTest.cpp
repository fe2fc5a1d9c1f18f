// The render tool run as `make` runs it, its WAV files read back through JUCE's own reader.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include "QuillomereAudioProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
struct Run
{
    juce::uint32 exitCode;
    juce::String output;
};

Run runTool(const juce::StringArray& arguments)
{
    auto command = juce::StringArray::fromTokens(QUILLOMERE_RENDER_TOOL_RUNNER, false);
    command.add(QUILLOMERE_RENDER_TOOL);
    command.addArray(arguments);
    juce::ChildProcess process;
    if (!process.start(command))
        return {255, "the render tool did not start"};
    Run run;
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish(60000);
    run.exitCode = process.getExitCode();
    return run;
}

struct Wav
{
    double sampleRate = 0.0;
    unsigned bits = 0;
    bool floatingPoint = false;
    juce::AudioBuffer<float> audio;
};

// Empty (no channels) when the file does not read as a WAV file.
Wav readWav(const juce::File& file)
{
    Wav wav;
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader(
        format.createReaderFor(file.createInputStream().release(), true));
    if (reader == nullptr)
        return wav;
    wav.sampleRate = reader->sampleRate;
    wav.bits = reader->bitsPerSample;
    wav.floatingPoint = reader->usesFloatingPointData;
    wav.audio.setSize(static_cast<int>(reader->numChannels),
                      static_cast<int>(reader->lengthInSamples));
    reader->read(&wav.audio, 0, wav.audio.getNumSamples(), 0, true, true);
    return wav;
}

bool silentFrame(const juce::AudioBuffer<float>& audio, int i)
{
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        if (audio.getSample(ch, i) != 0.0f)
            return false;
    return true;
}

class RenderTool : public ::testing::Test
{
protected:
    void SetUp() override
    {
        work = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getNonexistentChildFile("render-tool-test", "", false);
        ASSERT_TRUE(work.createDirectory());
    }
    void TearDown() override { work.deleteRecursively(); }

    // Renders into a file of the work folder and reads it back; a failed run fails the test.
    Wav render(const juce::String& name, juce::StringArray arguments)
    {
        const auto out = work.getChildFile(name);
        arguments.addArray({"--out", out.getFullPathName()});
        const auto run = runTool(arguments);
        EXPECT_EQ(run.exitCode, 0u) << run.output;
        return readWav(out);
    }

    // One beat of A4 at 120 bpm: a type-0 file of one track, 480 ticks a beat, whose note-on
    // (velocity 100) is followed 480 ticks later by its note-off and the end of the track.
    juce::File writeOneBeatOfA4()
    {
        const char header[] = "MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0";
        const char track[] = "MTrk\x00\x00\x00\x0D"
                             "\x00\x90\x45\x64\x83\x60\x80\x45\x00\x00\xFF\x2F\x00";
        juce::MemoryBlock bytes(header, sizeof header - 1);
        bytes.append(track, sizeof track - 1);
        const auto midi = work.getChildFile("a4.mid");
        EXPECT_TRUE(midi.replaceWithData(bytes.getData(), bytes.getSize()));
        return midi;
    }

    juce::File work;
};

// The processor's own saved state of its defaults but the volume, with `extraBytes` zero bytes
// after it.
juce::MemoryBlock
savedState(size_t extraBytes,
           float volume = QuillomereAudioProcessor::defaultParameterValues[EngineParameter::volume])
{
    QuillomereAudioProcessor processor;
    float values[QuillomereAudioProcessor::numParameters];
    std::copy(std::begin(QuillomereAudioProcessor::defaultParameterValues),
              std::end(QuillomereAudioProcessor::defaultParameterValues), values);
    values[EngineParameter::volume] = volume;
    processor.setStateInformation(values, sizeof values);
    juce::MemoryBlock state;
    processor.getStateInformation(state);
    state.setSize(state.getSize() + extraBytes, true);
    return state;
}

bool sameSamples(const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp(a.getReadPointer(ch), b.getReadPointer(ch),
                        sizeof(float) * static_cast<size_t>(a.getNumSamples())) != 0)
            return false;
    return true;
}
} // namespace

// Changing a setting mid-phrase used to prepare the processor again, which clears the
// reverb: its tail dropped to exact zero and digital silence followed.
TEST_F(RenderTool, DemoRunsUnbrokenFromItsFirstSoundToTheEndOfItsTail)
{
    const auto wav = render("demo.wav", {});
    ASSERT_EQ(wav.audio.getNumChannels(), 2);
    const auto& audio = wav.audio;
    const int n = audio.getNumSamples();

    int first = 0;
    while (first < n && silentFrame(audio, first))
        ++first;
    int last = n - 1;
    while (last > first && silentFrame(audio, last))
        --last;
    ASSERT_LT(first, n) << "the demo is silent";

    // A signal may cross zero on both channels at one sample; silence lasts longer.
    int longest = 0, longestAt = 0;
    for (int i = first, run = 0; i <= last; ++i)
    {
        run = silentFrame(audio, i) ? run + 1 : 0;
        if (run > longest)
        {
            longest = run;
            longestAt = i - run + 1;
        }
    }
    EXPECT_LE(longest, 1) << longest << " silent samples from " << longestAt / wav.sampleRate
                          << " s";

    // And the file ends once the tail has died away, not while it still sounds.
    const int lastTwentieth = static_cast<int>(wav.sampleRate / 20.0);
    EXPECT_LT(audio.getMagnitude(n - lastTwentieth, lastTwentieth),
              juce::Decibels::decibelsToGain(-60.0f));
}

TEST_F(RenderTool, WritesTheRequestedRateAndSampleFormat)
{
    struct Case
    {
        const char* name;
        juce::StringArray arguments;
        double rate;
        unsigned bits;
        bool floatingPoint;
    };
    const Case cases[] = {
        {"defaults", {}, 44100.0, 32, true},
        {"24-bit integers", {"--bits", "24"}, 44100.0, 24, false},
        {"32-bit floats at 48 kHz in blocks of 100",
         {"--rate", "48000", "--block", "100"},
         48000.0,
         32,
         true},
        {"a rate far from the usual ones", {"--rate", "8000", "--bits", "32"}, 8000.0, 32, true},
    };
    for (const auto& c : cases)
    {
        const auto wav = render("out.wav", c.arguments);
        EXPECT_EQ(wav.audio.getNumChannels(), 2) << c.name;
        EXPECT_EQ(wav.sampleRate, c.rate) << c.name;
        EXPECT_EQ(wav.bits, c.bits) << c.name;
        EXPECT_EQ(wav.floatingPoint, c.floatingPoint) << c.name;
        EXPECT_GT(wav.audio.getMagnitude(0, wav.audio.getNumSamples()), 0.1f) << c.name;
    }
}

TEST_F(RenderTool, TwentyFourBitsHoldTheSameAudioAsFloats)
{
    const auto floats = render("float.wav", {});
    const auto integers = render("int.wav", {"--bits", "24"});
    ASSERT_EQ(floats.audio.getNumChannels(), 2);
    ASSERT_EQ(integers.audio.getNumChannels(), 2);
    ASSERT_EQ(integers.audio.getNumSamples(), floats.audio.getNumSamples());

    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < floats.audio.getNumSamples(); ++i)
            worst = std::max(
                worst, std::abs(floats.audio.getSample(ch, i) - integers.audio.getSample(ch, i)));
    // One step of 24 bits, and a little for the rounding either way.
    EXPECT_LE(worst, 1.5f / 8388607.0f);
}

TEST_F(RenderTool, PlaysAStandardMidiFile)
{
    const auto midi = writeOneBeatOfA4();
    const auto wav = render("a4.wav", {"--midi", midi.getFullPathName(), "--tail", "0.25"});
    ASSERT_EQ(wav.audio.getNumChannels(), 2);
    EXPECT_EQ(wav.sampleRate, 44100.0);
    // Half a second of the beat and a quarter of tail.
    EXPECT_EQ(wav.audio.getNumSamples(), 33075);

    int loud = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < wav.audio.getNumSamples(); ++i)
            loud += std::abs(wav.audio.getSample(ch, i)) > 0.01f ? 1 : 0;
    EXPECT_GE(loud, 1000) << "the note is not heard";
}

TEST_F(RenderTool, RefusesNonsenseWithItsUsageAndWritesNothing)
{
    const auto out = work.getChildFile("refused.wav");
    const auto missingMidi = work.getChildFile("missing.mid").getFullPathName();
    const std::vector<juce::StringArray> cases = {
        {"--bits", "16"},
        {"--rate", "7999"},
        {"--rate", "400000"},
        {"--block", "0"},
        {"--tail", "-1"},
        {"--colour", "blue"},
        {"--midi", missingMidi},
        {"--seed"},
        {"--state", work.getChildFile("missing.state").getFullPathName()},
    };
    for (const auto& arguments : cases)
    {
        juce::StringArray command{"--out", out.getFullPathName()};
        command.addArray(arguments);
        const auto run = runTool(command);
        const auto name = arguments.joinIntoString(" ");
        EXPECT_EQ(run.exitCode, 2u) << name;
        EXPECT_TRUE(run.output.contains("usage: quillomere-render")) << name << ": " << run.output;
        EXPECT_FALSE(out.exists()) << name;
    }
}

// A state shorter than a saved one would play silence (its missing volume reads as zero): the tool
// refuses it. A longer one plays its first 68 bytes, as the processor reads it.
TEST_F(RenderTool, PlaysASavedStateAndRefusesOneTooShort)
{
    const auto midi = writeOneBeatOfA4().getFullPathName();
    const juce::StringArray beat{"--midi", midi, "--tail", "0.25"};
    const auto withState = [&](const juce::MemoryBlock& state)
    {
        const auto file = work.getChildFile("settings.state");
        // Written by hand: replaceWithData deletes the file when given no bytes.
        file.deleteFile();
        EXPECT_TRUE(file.create().wasOk());
        EXPECT_TRUE(file.appendData(state.getData(), state.getSize()));
        juce::StringArray arguments(beat);
        arguments.addArray({"--state", file.getFullPathName()});
        return arguments;
    };

    const auto without = render("without.wav", beat);
    ASSERT_GT(without.audio.getMagnitude(0, without.audio.getNumSamples()), 0.1f);
    EXPECT_TRUE(sameSamples(render("saved.wav", withState(savedState(0))).audio, without.audio))
        << "the defaults, saved";
    EXPECT_TRUE(sameSamples(render("longer.wav", withState(savedState(4))).audio, without.audio))
        << "four bytes more";
    const auto muted = render("muted.wav", withState(savedState(0, 0.0f)));
    ASSERT_EQ(muted.audio.getNumChannels(), 2);
    EXPECT_EQ(muted.audio.getMagnitude(0, muted.audio.getNumSamples()), 0.0f) << "volume 0";

    const auto out = work.getChildFile("refused.wav");
    for (const size_t size : {size_t{0}, size_t{10}, size_t{67}})
    {
        juce::StringArray arguments = withState(juce::MemoryBlock(savedState(0).getData(), size));
        arguments.addArray({"--out", out.getFullPathName()});
        const auto run = runTool(arguments);
        EXPECT_EQ(run.exitCode, 2u) << size << " bytes";
        EXPECT_TRUE(run.output.contains("holds " + juce::String(size) + " bytes"))
            << size << " bytes: " << run.output;
        EXPECT_FALSE(out.exists()) << size << " bytes";
    }
}
