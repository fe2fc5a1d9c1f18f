#pragma once

// Blocks of raw MIDI that hit every path of the note handling at once: floods of notes far past
// the 24 voices (so voices are stolen), re-struck and released notes, pedal cycles, bends,
// offsets before, inside and past the block, and blocks of 0, 1 and 4096 samples.

#include <cstdint>
#include <vector>

namespace workout
{

struct RawMessage
{
    int offset;
    uint8_t bytes[3];
};

struct Block
{
    int numSamples;
    std::vector<RawMessage> messages;
};

// Deterministic and independent of the standard library's distributions.
struct Lcg
{
    uint32_t state;
    uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

inline std::vector<Block> makeWorkout(uint32_t seed)
{
    static const int sizes[] = {4096, 0, 1, 4096, 64, 0, 0, 1, 333, 4096, 2, 4096};
    Lcg rng{seed};
    std::vector<Block> blocks;
    for (int b = 0; b < 36; ++b)
    {
        Block block{sizes[b % 12], {}};
        const int span = block.numSamples > 0 ? block.numSamples : 1;
        const auto at = [&]
        {
            // Mostly inside the block, some before it and some past its end.
            const int r = rng.below(20);
            return r == 0 ? -1 - rng.below(50) : (r == 1 ? span + rng.below(500) : rng.below(span));
        };
        const auto add = [&](int s, int d1, int d2)
        {
            block.messages.push_back(
                {at(),
                 {static_cast<uint8_t>(s), static_cast<uint8_t>(d1), static_cast<uint8_t>(d2)}});
        };
        const int flood = b % 6 == 5 ? 5000 : 300; // one in six overflows the event queue
        for (int k = 0; k < flood; ++k)
        {
            const int kind = rng.below(10);
            const int ch = rng.below(16);
            if (kind < 5)
                add(0x90 | ch, rng.below(128), 1 + rng.below(127));
            else if (kind < 8)
                add(0x80 | ch, rng.below(128), rng.below(128));
            else if (kind == 8)
                add(0xE0 | ch, rng.below(128), rng.below(128));
            else
                add(0x90 | ch, rng.below(128), 0); // a note-off spelled as a note-on
        }
        if (b % 4 == 1)
            add(0xB0, 64, 127);
        if (b % 4 == 3)
            add(0xB0, 64, 0);
        blocks.push_back(std::move(block));
    }
    // Everything up, then long enough for the releases to run out and voices to finish.
    Block up{4096, {}};
    for (int n = 0; n < 128; ++n)
        up.messages.push_back({0, {0x80, static_cast<uint8_t>(n), 0}});
    up.messages.push_back({0, {0xB0, 64, 0}});
    blocks.push_back(std::move(up));
    for (int k = 0; k < 40; ++k)
        blocks.push_back({4096, {}});
    return blocks;
}

} // namespace workout
