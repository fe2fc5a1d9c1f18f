#pragma once

#include "formant/RandomSource.h"

#include <cstdint>
#include <memory>

// Process-wide sine table, built by the first acquire and freed by the last release.
struct WaveTables
{
    static constexpr int size = 4096;
    static constexpr int mask = size - 1;

    static void acquire();
    static void release();

    // The table held for as long as this lives.
    struct Hold
    {
        Hold() { acquire(); }
        ~Hold() { release(); }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

    static float* sine;
    static int useCount;
};

// Low-passed noise drawn from one seed, read through a wrapping 16-bit index. Channels with the
// same seed share one table, built by the first and never written after; it goes with the last.
// A table is never shared between seeds, so no channel hears another's seed.
class NoiseTable
{
public:
    static constexpr int size = 65536;
    // A build takes this many draws; a channel's own draws start after them.
    static constexpr long drawsPerBuild = size;

    // The table drawn from `seed`: the one a living holder already has, else a new one.
    static std::shared_ptr<const NoiseTable> forSeed(uint32_t seed);
    // For tests: how many seeds' tables are held.
    static int tablesInUse();

    NoiseTable(const NoiseTable&) = delete;
    NoiseTable& operator=(const NoiseTable&) = delete;

    float operator[](uint16_t index) const { return samples[index]; }

private:
    explicit NoiseTable(uint32_t seed);

    float samples[size];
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
