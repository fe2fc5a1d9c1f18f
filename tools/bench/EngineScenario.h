#pragma once

// A busy, repeatable engine workload shared by the benchmark and the equality tests:
// held and gliding voices, bends and pedal, fed as raw MIDI block by block. Its turnover
// variant instead ends notes and strikes them again, so that voices leave their lanes and
// new ones take lanes that others had.

#include "formant/FormantChannel.h"

#include <cstdint>
#include <functional>
#include <vector>

// One raw MIDI message at a sample position counted from the start of the render.
struct TimedMidi
{
    int64_t sample;
    uint8_t status, data1, data2;
};

struct EngineScenario
{
    int numVoices = 24;
    double sampleRate = 48000.0;
    int blockSize = 512;
    // Adds note-offs and sustain-pedal cycles; without them exactly numVoices voices sound.
    bool pedalAndReleases = true;
    // Each of numVoices keys is struck, held, let go and struck again after a rest, at
    // velocities taken in turn from a fixed list; no pedal, bends or glides.
    bool turnover = false;
    // When not empty, exactly these messages are played, in order, instead of the workload.
    std::vector<TimedMidi> script{};
};

// Renders `numBlocks` blocks of the scenario; `sink` receives every frame.
void renderScenario(FormantChannel& channel, const EngineScenario& scenario, int numBlocks,
                    const std::function<void(const float* frame)>& sink);
