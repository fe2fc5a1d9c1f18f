#include "EngineScenario.h"

#include <algorithm>

namespace
{
void feedMidi(FormantChannel& channel, const EngineScenario& s, int block)
{
    const int offset = (block * 37) % s.blockSize;
    if (block == 0)
    {
        for (int v = 0; v < s.numVoices; ++v)
            channel.handleMidiMessage(0x90, static_cast<uint8_t>(40 + v * 2),
                                      static_cast<uint8_t>(60 + (v * 13) % 67), v % s.blockSize,
                                      true);
        return;
    }
    // The pedal goes down after the first chord (so a pedal glide captures it) and is lifted
    // now and then, releasing what it held.
    if (s.pedalAndReleases && block % 64 == 1)
        channel.handleMidiMessage(0xB0, 64, 127, offset, true);
    if (s.pedalAndReleases && block % 64 == 48)
        channel.handleMidiMessage(0xB0, 64, 0, offset, true);
    // Re-strike held notes so their voices glide to a new intensity (in the steady workload,
    // each voice about every two seconds), and keep the bend moving.
    const int blocksPerTwoSeconds = static_cast<int>(2.0 * s.sampleRate / s.blockSize);
    const int restrikeEvery =
        s.pedalAndReleases ? 4 : std::max(1, blocksPerTwoSeconds / s.numVoices);
    if (block % restrikeEvery == 0)
    {
        const int v = (block / restrikeEvery) % s.numVoices;
        channel.handleMidiMessage(0x90, static_cast<uint8_t>(40 + v * 2),
                                  static_cast<uint8_t>(30 + (block * 7) % 97), offset, true);
    }
    if (s.pedalAndReleases && block % 4 == 2)
    {
        const int v = (block / 4 + 7) % s.numVoices;
        channel.handleMidiMessage(0x80, static_cast<uint8_t>(40 + v * 2), 64, offset, true);
    }
    if (block % 3 == 0)
        channel.handleMidiMessage(0xE0, static_cast<uint8_t>((block * 11) % 128),
                                  static_cast<uint8_t>(48 + (block * 5) % 32), offset, true);
}
} // namespace

void renderScenario(FormantChannel& channel, const EngineScenario& s, int numBlocks,
                    const std::function<void(const float* frame)>& sink)
{
    channel.setSampleRate(s.sampleRate);
    int64_t position = 0;
    for (int block = 0; block < numBlocks; ++block)
    {
        channel.beginBlock(0, s.blockSize);
        feedMidi(channel, s, block);
        for (int j = 0; j < s.blockSize; ++j, ++position)
        {
            float frame[2] = {0.0f, 0.0f};
            channel.renderSample(j, frame);
            if (sink)
                sink(frame);
        }
    }
}
