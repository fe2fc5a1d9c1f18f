/*
 * Turns a timed MIDI performance into one stereo buffer by driving the processor as a host would.
 * Stored settings are written first and the processor is prepared once, so they take effect from
 * the first sample. The loop then walks the sorted sequence with one cursor, handing each block
 * only the events whose sample falls inside it, at their offset within the block. The last block
 * may be short.
 */
#include "OfflineRender.h"

#include "QuillomereAudioProcessor.h"

#include <algorithm>
#include <cmath>

juce::AudioBuffer<float> renderOffline(QuillomereAudioProcessor& processor,
                                       const Performance& performance, const RenderOptions& options)
{
    const double rate = options.sampleRate;
    const int blockSize = options.blockSize;
    // Seconds map to the sample at or before them, with negative times clamped to 0; 0.1 s at
    // 44100 Hz gives sample 4410.
    const auto toSample = [rate](double seconds)
    { return static_cast<int64_t>(std::floor(std::max(0.0, seconds) * rate)); };

    const int64_t totalSamples = toSample(performance.midi.getEndTime() + options.tailSeconds);

    // These must be stored before prepareToPlay, since the engine only takes stored values when
    // prepared.
    for (const auto& s : performance.settings)
        processor.parameterValues[s.index].store(s.value);
    processor.setRateAndBufferSizeDetails(rate, blockSize);
    processor.prepareToPlay(rate, blockSize);

    juce::AudioBuffer<float> result(2, static_cast<int>(totalSamples));
    juce::AudioBuffer<float> block(2, blockSize);
    juce::MidiBuffer midi;
    int nextEvent = 0;

    for (int64_t start = 0; start < totalSamples; start += blockSize)
    {
        const int n = static_cast<int>(std::min<int64_t>(blockSize, totalSamples - start));

        midi.clear();
        // The sequence must be sorted, because the first event at or past the block's end stops
        // the scan and waits for a later block; an event at sample 1000 with 512-sample blocks
        // goes to the block starting at 512, at offset 488.
        while (nextEvent < performance.midi.getNumEvents())
        {
            const auto& message = performance.midi.getEventPointer(nextEvent)->message;
            const int64_t at = toSample(message.getTimeStamp());
            if (at >= start + n)
                break;
            // Meta events are skipped but still consumed, so the cursor moves past them.
            if (!message.isMetaEvent())
                midi.addEvent(message, static_cast<int>(at - start));
            ++nextEvent;
        }

        // The view shares the block's memory but reports n samples, so a short final block is
        // processed at its true length, and cleared so the processor never sees the previous
        // block's output as input.
        juce::AudioBuffer<float> view(block.getArrayOfWritePointers(), 2, n);
        view.clear();
        processor.processBlock(view, midi);
        for (int ch = 0; ch < 2; ++ch)
            result.copyFrom(ch, static_cast<int>(start), view, ch, 0, n);
    }

    processor.releaseResources();
    return result;
}
