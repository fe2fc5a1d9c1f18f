#pragma once

#include <cstdint>

// The C library's rand() as glibc computes it (random() with its 31-word additive feedback
// state, seeded as srand seeds it), with the state kept here instead of behind the library's
// process-wide lock. Each channel owns one, so instances on parallel threads never wait on each
// other and never interleave their draws; every platform gets glibc's sequence. (glibc's random_r
// runs the same steps on a caller's state, but as a call: measured, it took over twice as long.)
class RandomSource
{
public:
    // The seed glibc's generator behaves as if given when nobody seeds it.
    static constexpr uint32_t defaultSeed = 1;

    explicit RandomSource(uint32_t seed = defaultSeed) { reseed(seed); }

    // As srand(seed): 0 counts as 1.
    void reseed(uint32_t seed);

    // As rand(): the next value in [0, 2^31).
    int next()
    {
        const uint32_t value = state[front] += state[rear];
        front = front == degree - 1 ? 0 : front + 1;
        rear = rear == degree - 1 ? 0 : rear + 1;
        return static_cast<int>(value >> 1);
    }

    void discard(long count)
    {
        for (long i = 0; i < count; ++i)
            next();
    }

private:
    static constexpr int degree = 31;
    static constexpr int separation = 3;

    uint32_t state[degree];
    int front = separation;
    int rear = 0;
};
