/*
 * Shared read-only tables for every instance in the process: a reference-counted sine table, one
 * low-passed noise table per seed, MIDI note frequencies and three vowels' formant sets. Callers
 * pair each WaveTables::acquire with one release (Hold does it by scope) and read sine only in
 * between. Noise tables are handed out as shared pointers, while a map keeps only weak ones, so a
 * table lives exactly as long as some caller holds it. Both kinds change only under tableLock.
 */
#include "formant/SharedTables.h"

#include <cmath>
#include <map>
#include <mutex>

float* WaveTables::sine = nullptr;
int WaveTables::useCount = 0;

namespace
{
// A host may create or destroy instances on several threads at once; the counts and the tables
// they guard must change under one lock. Never taken on the audio thread.
std::mutex& tableLock()
{
    static std::mutex lock;
    return lock;
}

// The noise tables in use, by seed; an entry whose table has gone is dropped at the next look.
std::map<uint32_t, std::weak_ptr<const NoiseTable>>& noiseTables()
{
    static std::map<uint32_t, std::weak_ptr<const NoiseTable>> tables;
    return tables;
}
} // namespace

void WaveTables::acquire()
{
    const std::lock_guard<std::mutex> guard(tableLock());
    // Only the call that takes the count from 0 to 1 builds the table; later callers just count.
    if (useCount++ > 0)
        return;
    sine = new float[size];
    for (int k = 0; k < size; ++k)
    {
        // The multiplier is 1/4096, so x = k / size and the table spans one full turn: k = 1024
        // gives x = 0.25 and a sine of 1.
        const float x = static_cast<float>(k) * 0.000244140625f;
        // The angle is worked out in double, then narrowed to float, so std::sin takes its float
        // overload.
        const auto angle = static_cast<float>(static_cast<double>(x) * 3.141592653589793 * 2.0);
        sine[k] = std::sin(angle);
    }
}

void WaveTables::release()
{
    const std::lock_guard<std::mutex> guard(tableLock());
    if (--useCount == 0)
    {
        // The last release frees the table and nulls the pointer, so a later acquire builds it
        // again.
        delete[] sine;
        sine = nullptr;
    }
}

std::shared_ptr<const NoiseTable> NoiseTable::forSeed(uint32_t seed)
{
    const std::lock_guard<std::mutex> guard(tableLock());
    auto& tables = noiseTables();
    for (auto it = tables.begin(); it != tables.end();)
        it = it->second.expired() ? tables.erase(it) : std::next(it);
    // operator[] inserts an empty weak pointer for a new seed; its lock() gives null and falls
    // through to the build.
    if (auto held = tables[seed].lock())
        return held;
    // Not make_shared: its one allocation would keep the table's memory until the last weak
    // reference went too.
    std::shared_ptr<const NoiseTable> table(new NoiseTable(seed));
    // Only a weak reference is kept here: the table goes when the last returned pointer is
    // dropped.
    tables[seed] = table;
    return table;
}

int NoiseTable::tablesInUse()
{
    const std::lock_guard<std::mutex> guard(tableLock());
    int held = 0;
    for (const auto& entry : noiseTables())
        held += entry.second.expired() ? 0 : 1;
    return held;
}

// Private, so tables are built only through forSeed; the build takes exactly size draws from a
// fresh generator.
NoiseTable::NoiseTable(uint32_t seed)
{
    // One-pole low-pass with unity gain at DC, starting from rest.
    RandomSource random(seed);
    double s = 0.0;
    for (int i = 0; i < size; ++i)
    {
        const int r = random.next();
        // r % 100000 maps the draw onto [-1, 1) in steps of 1/50000: r = 75000 gives x = 0.5.
        const float x = static_cast<float>(r % 100000) / 50000.0f + -1.0f;
        // The two coefficients sum to 1, which gives the unity DC gain; from rest, x = 0.5 yields
        // s ≈ 0.04097 and a stored sample ≈ 0.1229.
        s = s * 0.9180664433243436 + static_cast<double>(x) * 0.08193355667565638;
        samples[i] = static_cast<float>(s) * 3.0f;
    }
}

// 440 * 2^((n - 69) / 12), rounded to ten decimals.
const double noteFrequencies[128] = {
    8.1757989156,     8.661957218,
    9.1770239974,     9.7227182413,
    10.3008611535,    10.9133822323,
    11.5623257097,    12.2498573744,
    12.9782717994,    13.75,
    14.5676175474,    15.4338531643,
    16.3515978313,    17.3239144361,
    18.3540479948,    19.4454364826,
    20.6017223071,    21.8267644646,
    23.1246514195,    24.4997147489,
    25.9565435987,    27.5,
    29.1352350949,    30.8677063285,
    32.7031956626,    34.6478288721,
    36.7080959897,    38.8908729653,
    41.2034446141,    43.6535289291,
    46.249302839,     48.9994294977,
    51.9130871975,    55.0,
    58.2704701898,    61.735412657,
    65.4063913251,    69.2956577442,
    73.4161919794,    77.7817459305,
    82.4068892282,    87.3070578583,
    92.4986056779,    97.9988589954,
    103.826174395,    110.0,
    116.5409403795,   123.470825314,
    130.8127826503,   138.5913154884,
    146.8323839587,   155.563491861,
    164.8137784564,   174.6141157165,
    184.9972113558,   195.9977179909,
    207.65234879,     220.0,
    233.081880759,    246.9416506281,
    261.6255653006,   277.1826309769,
    293.6647679174,   311.1269837221,
    329.6275569129,   349.228231433,
    369.9944227116,   391.9954359817,
    415.3046975799,   440.0,
    466.1637615181,   493.8833012561,
    523.2511306012,   554.3652619537,
    587.3295358348,   622.2539674442,
    659.2551138257,   698.456462866,
    739.9888454233,   783.9908719635,
    830.6093951599,   880.0,
    932.3275230362,   987.7666025122,
    1046.5022612024,  1108.7305239075,
    1174.6590716696,  1244.5079348883,
    1318.5102276515,  1396.912925732,
    1479.9776908465,  1567.981743927,
    1661.2187903198,  1760.0,
    1864.6550460724,  1975.5332050245,
    2093.0045224048,  2217.461047815,
    2349.3181433393,  2489.0158697766,
    2637.020455303,   2793.825851464,
    2959.9553816931,  3135.963487854,
    3322.4375806396,  3520.0,
    3729.3100921447,  3951.066410049,
    4186.0090448096,  4434.92209563,
    4698.6362866785,  4978.0317395533,
    5274.0409106059,  5587.6517029281,
    5919.9107633862,  6271.926975708,
    6644.8751612791,  7040.0,
    7458.6201842894,  7902.132820098,
    8372.0180896192,  8869.8441912599,
    9397.272573357,   9956.0634791066,
    10548.0818212118, 11175.3034058561,
    11839.8215267723, 12543.853951416,
};

const VowelFormants vowelA = {{360, 750, 2400, 2675, 2950, 0, 30, 18, 1, 4, 0.5, 0}};
const VowelFormants vowelB = {{415, 1400, 2200, 2800, 3300, 0, 32, 20, 16, 14, 3, 0}};
const VowelFormants vowelC = {{609, 1000, 2450, 2700, 3240, 0, 32, 26, 20, 21, 8, 0}};
