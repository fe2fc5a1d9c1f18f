#pragma once

// A busy, repeatable engine workload shared by the benchmark and the equality tests:
// held and gliding voices, bends and pedal, fed as raw MIDI block by block.

#include "FormantChannel.h"

#include <cstdint>
#include <functional>
#include <vector>

struct EngineScenario
{
    int numVoices = 24;
    double sampleRate = 48000.0;
    int blockSize = 512;
    // Adds note-offs and sustain-pedal cycles; without them exactly numVoices voices sound.
    bool pedalAndReleases = true;
};

// Renders `numBlocks` blocks of the scenario; `sink` receives every frame.
void renderScenario(FormantChannel& channel, const EngineScenario& scenario, int numBlocks,
                    const std::function<void(const float* frame)>& sink);
