#include "QuillomereAudioProcessor.h"

#include <benchmark/benchmark.h>

namespace
{
// The whole block as a host sees it: engine, output copy and reverb, 512 samples at 48 kHz,
// with every voice sounding and MIDI arriving every few blocks.
void processorBlock(benchmark::State& state)
{
    const int voices = static_cast<int>(state.range(0));
    const juce::ScopedJuceInitialiser_GUI juce;
    QuillomereAudioProcessor processor;
    // Poly voice mode, so that every note keeps a voice of its own.
    juce::MemoryBlock stateData;
    processor.getStateInformation(stateData);
    auto* values = static_cast<float*>(stateData.getData());
    values[EngineParameter::voiceMode] = 0.0f;
    processor.setStateInformation(stateData.getData(), static_cast<int>(stateData.getSize()));
    processor.prepareToPlay(48000.0, 512);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer chord, none, restrike;
    for (int v = 0; v < voices; ++v)
        chord.addEvent(juce::MidiMessage::noteOn(1, 40 + 2 * v, static_cast<juce::uint8>(90)), v);
    processor.processBlock(buffer, chord);
    for (int i = 0; i < 8; ++i)
        processor.processBlock(buffer, none);

    int block = 0;
    for (auto _ : state)
    {
        juce::MidiBuffer& midi = (++block % 16 == 0) ? restrike : none;
        restrike.clear();
        if (block % 16 == 0)
            restrike.addEvent(juce::MidiMessage::noteOn(1, 40 + 2 * ((block / 16) % voices),
                                                        static_cast<juce::uint8>(60 + block % 60)),
                              block % 512);
        processor.processBlock(buffer, midi);
        benchmark::DoNotOptimize(buffer.getReadPointer(0)[0]);
    }
    state.counters["realtime-x"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * 512.0 / 48000.0, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(processorBlock)
    ->ArgName("voices")
    ->Arg(1)
    ->Arg(8)
    ->Arg(24)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
