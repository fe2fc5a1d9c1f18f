/*
 * Defines the C library's random functions in this binary, so every call goes through next(),
 * which bumps a shared atomic counter and looks up the C library's own definition before
 * forwarding the arguments to it. reset() zeroes the counter and calls() reads it, so a test
 * resets, runs the code under test, then reads.
 */
#include "CRandomHooks.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>

namespace
{
std::atomic<long> callCount{0};

// The C library's own definition, which these hooks hide from the rest of the binary.
template <typename Function> Function next(const char* name)
{
    ++callCount;
    static_assert(sizeof(Function) == sizeof(void*), "a plain function pointer");
    // RTLD_NEXT finds the next definition after this object in lookup order, so the lookup skips
    // these hooks instead of calling them again.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
} // namespace

void crandomhooks::reset()
{
    callCount = 0;
}

long crandomhooks::calls()
{
    return callCount.load();
}

extern "C"
{
    int rand() noexcept
    {
        return next<int (*)()>("rand")();
    }

    int rand_r(unsigned int* seed) noexcept
    {
        return next<int (*)(unsigned int*)>("rand_r")(seed);
    }

    void srand(unsigned int seed) noexcept
    {
        next<void (*)(unsigned int)>("srand")(seed);
    }

    long random() noexcept
    {
        return next<long (*)()>("random")();
    }

    int random_r(struct random_data* buffer, int32_t* result) noexcept
    {
        return next<int (*)(struct random_data*, int32_t*)>("random_r")(buffer, result);
    }

    void srandom(unsigned int seed) noexcept
    {
        next<void (*)(unsigned int)>("srandom")(seed);
    }

    double drand48() noexcept
    {
        return next<double (*)()>("drand48")();
    }

    long lrand48() noexcept
    {
        return next<long (*)()>("lrand48")();
    }
}
