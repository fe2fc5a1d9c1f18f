#pragma once

// The mouth's motion, kept apart from the editor so it can be stepped and checked
// without a window.
namespace MouthAnimation
{

constexpr int numOpenings = 12; // 0 closed ... 11 widest
constexpr int numImageSlots = 25;
constexpr int ticksPerCycle = 8;

struct State
{
    int tickCounter = 0;    // 0..7; the last three ticks of a cycle show the other inking
    float peakLevel = 0.0f; // follows the voice level up at once, falls by 80% a tick
    int frameIndex = 0;     // mouth opening on screen, 0..11
};

// Widest opening the current intensity allows: 1 at intensity 0, 12 at intensity 1.
int openingLimit(float intensity);

// One 33 ms tick: the mouth heads for the opening the level asks for, in steps of at
// most two, so it never snaps wide open or shut.
State step(const State& state, float intensity, float level);

// Image slot showing `frameIndex` on this tick: the two inkings alternate so the
// outlines waver while the voice sounds; a closed mouth holds still.
int chooseFrameSlot(int frameIndex, int tickCounter);

// Float to int by truncation toward zero, as a cast does, but defined for every
// input: NaN gives 0 and anything beyond +-2^24 saturates there.
int truncateToInt(float value);

} // namespace MouthAnimation
