// quillomere-render: plays a MIDI file, or the built-in demo phrase, through the processor
// offline and writes a WAV file.

#include "DemoPhrase.h"
#include "OfflineRender.h"
#include "QuillomereAudioProcessor.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace
{
const char* const usage =
    "usage: quillomere-render [options]\n"
    "  --out FILE        WAV file to write (default demo.wav)\n"
    "  --midi FILE       standard MIDI file to play (default: the built-in demo phrase)\n"
    "  --rate HZ         sample rate (default 44100)\n"
    "  --block N         samples per block (default 512)\n"
    "  --bits 32|24      32-bit float or 24-bit integer samples (default 32)\n"
    "  --tail SECONDS    time rendered after the last event (default 2)\n"
    "  --state FILE      restore a saved state (68 bytes or more) before playing\n"
    "  --seed N          seed of the engine's noise table and the voices' draws (default 1)\n";

// Defaults used for any option not given on the command line.
struct Options
{
    juce::File out = juce::File::getCurrentWorkingDirectory().getChildFile("demo.wav");
    juce::File midi, state;
    RenderOptions render;
    int bits = 32;
    uint32_t seed = RandomSource::defaultSeed;
};

// Exits with status 2 for every usage or I/O error, after printing the usage text.
[[noreturn]] void fail(const juce::String& message)
{
    std::cerr << "quillomere-render: " << message << "\n" << usage;
    std::exit(2);
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg(argv[i]);
        if (arg == "--help" || arg == "-h")
        {
            std::cout << usage;
            std::exit(0);
        }
        // Every option except help takes a value, so a trailing option with nothing after it is an
        // error.
        if (i + 1 >= argc)
            fail("missing value after " + arg);
        const juce::String value(argv[++i]);
        // Each value is also resolved as a path against the working directory, but it is only used
        // by the file options.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(value);
        if (arg == "--out")
            o.out = file;
        else if (arg == "--midi")
            o.midi = file;
        else if (arg == "--state")
            o.state = file;
        else if (arg == "--rate")
            o.render.sampleRate = value.getDoubleValue();
        else if (arg == "--block")
            o.render.blockSize = value.getIntValue();
        else if (arg == "--bits")
            o.bits = value.getIntValue();
        else if (arg == "--tail")
            o.render.tailSeconds = value.getDoubleValue();
        else if (arg == "--seed")
            o.seed = static_cast<uint32_t>(value.getLargeIntValue());
        else
            fail("unknown option " + arg);
    }
    // Written as a negated range test so that NaN is rejected too; a value that does not parse
    // reads as 0 and fails here.
    if (!(o.render.sampleRate >= 8000.0 && o.render.sampleRate <= 384000.0))
        fail("the sample rate must lie between 8000 and 384000");
    if (o.render.blockSize < 1 || o.render.blockSize > 65536)
        fail("the block size must lie between 1 and 65536");
    if (o.bits != 32 && o.bits != 24)
        fail("--bits takes 32 or 24");
    if (!(o.render.tailSeconds >= 0.0 && o.render.tailSeconds <= 600.0))
        fail("the tail must lie between 0 and 600 seconds");
    return o;
}

Performance readMidiFile(const juce::File& file)
{
    juce::FileInputStream in(file);
    juce::MidiFile midiFile;
    if (!in.openedOk() || !midiFile.readFrom(in))
        fail("cannot read a MIDI file from " + file.getFullPathName());
    // Performance timestamps are in seconds, while a MIDI file stores ticks.
    midiFile.convertTimestampTicksToSeconds();

    Performance p;
    // All tracks are merged at offset 0 into one sequence and sorted, which the block-by-block
    // scan in renderOffline relies on.
    for (int t = 0; t < midiFile.getNumTracks(); ++t)
        p.midi.addSequence(*midiFile.getTrack(t), 0.0);
    p.midi.sort();
    return p;
}

void writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    file.getParentDirectory().createDirectory();
    // A FileOutputStream would append to an older file, so it is deleted first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        fail("cannot write " + file.getFullPathName());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(
        stream.get(), rate, static_cast<unsigned>(audio.getNumChannels()), bits, {}, 0));
    if (writer == nullptr)
        fail("cannot write a WAV file at this rate and depth");
    // createWriterFor took ownership of the stream once it returned a writer, so the local pointer
    // must let go to avoid deleting it twice.
    stream.release(); // the writer owns it now
    if (!writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples()))
        fail("writing " + file.getFullPathName() + " failed");
}
} // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    // An empty File means no MIDI file was given, so the demo phrase plays instead.
    const Performance performance = o.midi == juce::File() ? demoPhrase() : readMidiFile(o.midi);

    QuillomereAudioProcessor processor(o.seed);
    if (o.state != juce::File())
    {
        juce::MemoryBlock state;
        if (!o.state.loadFileAsData(state))
            fail("cannot read " + o.state.getFullPathName());
        // A host hands the processor whatever it saved, and a short blob reads as zeros there,
        // volume included; a file given here by hand that is too short is a mistake instead.
        if (state.getSize() < static_cast<size_t>(QuillomereAudioProcessor::stateSizeInBytes))
            fail(o.state.getFullPathName() + " holds " + juce::String(state.getSize()) +
                 " bytes; a saved state holds " +
                 juce::String(QuillomereAudioProcessor::stateSizeInBytes));
        // This state is restored before renderOffline stores the performance's settings, so the
        // demo phrase's voice mode overrides the one in a saved state.
        processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }

    const auto audio = renderOffline(processor, performance, o.render);

    float peak = 0.0f;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            const float x = audio.getSample(ch, i);
            // Any NaN or infinity stops the run with status 1 before anything is written, so a bad
            // render never reaches the WAV file.
            if (!std::isfinite(x))
            {
                std::cerr << "quillomere-render: sample " << i << " of channel " << ch
                          << " is not finite\n";
                return 1;
            }
            peak = std::max(peak, std::abs(x));
        }

    writeWav(o.out, audio, o.render.sampleRate, o.bits);
    // The length is samples over rate; 132300 samples at 44100 Hz prints 3.00 s. A silent render
    // has a peak of 0, which gainToDecibels reports at its floor of -100 dB.
    std::cout << "Wrote " << o.out.getFullPathName() << ": "
              << juce::String(audio.getNumSamples() / o.render.sampleRate, 2) << " s at "
              << o.render.sampleRate << " Hz, " << o.bits << "-bit, peak "
              << juce::String(juce::Decibels::gainToDecibels(peak), 1) << " dBFS\n";
    return 0;
}
