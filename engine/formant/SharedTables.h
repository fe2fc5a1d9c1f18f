#pragma once

#include "formant/RandomSource.h"

// Process-wide sine table, built by the first acquire and freed by the last release.
struct WaveTables
{
    static constexpr int size = 4096;
    static constexpr int mask = size - 1;

    static void acquire();
    static void release();

    static float* sine;
    static int useCount;
};

// Process-wide low-passed noise, read through a wrapping 16-bit index. The owner that builds it
// draws it from a RandomSource seeded with its seed (later owners only count), so the table is
// the same whenever it is built from the same seed.
struct NoiseTable
{
    static constexpr int size = 65536;
    // A build takes this many draws; a channel's own draws start after them.
    static constexpr long drawsPerBuild = size;

    static void acquire(uint32_t seed = RandomSource::defaultSeed);
    static void release();

    static float* noise;
    static int useCount;
};

extern const double noteFrequencies[128];

// Entries 0-4: formant centre frequencies in Hz; 6-10: formant gains in dB; 5 and 11 unused.
struct VowelFormants
{
    double entries[12];

    double frequency(int k) const { return entries[k]; }
    double gain(int k) const { return entries[6 + k]; }
};

extern const VowelFormants vowelA;
extern const VowelFormants vowelB;
extern const VowelFormants vowelC;
