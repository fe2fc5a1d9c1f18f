#include "formant/RandomSource.h"

void RandomSource::reseed(uint32_t seed)
{
    if (seed == 0)
        seed = 1;
    // Park and Miller's minimal standard generator fills the state, in the overflow-free form
    // glibc uses: its 32-bit arithmetic, and the sign fix-up, decide the bits for large seeds.
    auto word = static_cast<int32_t>(seed);
    state[0] = seed;
    for (int i = 1; i < degree; ++i)
    {
        const long hi = word / 127773;
        const long lo = word % 127773;
        word = static_cast<int32_t>(16807 * lo - 2836 * hi);
        if (word < 0)
            word += 2147483647;
        state[i] = static_cast<uint32_t>(word);
    }
    front = separation;
    rear = 0;
    // The early outputs still show the seed; glibc throws away ten rounds of the state.
    discard(10L * degree);
}
