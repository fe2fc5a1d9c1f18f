#include "EngineScenario.h"

#include <algorithm>

namespace
{
// Key v's cycle: struck at its start and let go 2 to 4 blocks before its end. Keys start one
// block apart and their cycles differ in length, so notes end and begin in an ever-changing
// order. Each strike takes the next velocity of a fixed list, which has 127 more than once and
// 126 next to it.
void feedTurnover(FormantChannel& channel, const EngineScenario& s, int block)
{
    static constexpr uint8_t velocities[] = {127, 126, 127, 90, 127, 40};
    constexpr int numVelocities = static_cast<int>(sizeof velocities);
    for (int v = 0; v < s.numVoices && v <= block; ++v)
    {
        const int cycle = 7 + (v * 5) % 6;
        const int rest = 2 + v % 3;
        const int n = (block - v) / cycle;
        const int phase = (block - v) % cycle;
        const int offset = (block * 37 + v * 53) % s.blockSize;
        const auto key = static_cast<uint8_t>(40 + v * 2);
        if (phase == 0)
            channel.handleMidiMessage(0x90, key, velocities[(n + v) % numVelocities], offset, true);
        else if (phase == cycle - rest)
            channel.handleMidiMessage(0x80, key, 64, offset, true);
    }
}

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
// The scripted messages that fall in the block starting at `blockStart`.
void feedScript(FormantChannel& channel, const EngineScenario& s, int64_t blockStart, size_t& next)
{
    for (; next < s.script.size() && s.script[next].sample < blockStart + s.blockSize; ++next)
    {
        const TimedMidi& m = s.script[next];
        const auto offset = static_cast<int>(std::max<int64_t>(0, m.sample - blockStart));
        channel.handleMidiMessage(m.status, m.data1, m.data2, offset, true);
    }
}
} // namespace

void renderScenario(FormantChannel& channel, const EngineScenario& s, int numBlocks,
                    const std::function<void(const float* frame)>& sink)
{
    channel.setSampleRate(s.sampleRate);
    int64_t position = 0;
    size_t next = 0;
    for (int block = 0; block < numBlocks; ++block)
    {
        channel.beginBlock(0, s.blockSize);
        if (!s.script.empty())
            feedScript(channel, s, position, next);
        else if (s.turnover)
            feedTurnover(channel, s, block);
        else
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
