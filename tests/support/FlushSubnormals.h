#pragma once

// Flushes subnormal operands and results to zero on the calling thread while in scope, as the
// plug-in renders (the bits JUCE's ScopedNoDenormals sets), and gives the caller's mode back.
// Where this CPU's way is not known here, `available` is false and it does nothing: a test that
// means to run flushed skips there, rather than pass without flushing.

#include <cstdint>
#if defined(__SSE__) || defined(_M_X64)
#include <xmmintrin.h>
#endif

namespace testsupport
{

class FlushSubnormals
{
public:
#if defined(__SSE__) || defined(_M_X64)
    static constexpr bool available = true;
    static constexpr const char* how = "MXCSR flush-to-zero and denormals-are-zero";

    explicit FlushSubnormals(bool on = true) : saved_(_mm_getcsr())
    {
        if (on)
            _mm_setcsr(saved_ | 0x8040u);
    }
    ~FlushSubnormals()
    {
        _mm_setcsr(saved_);
    }

private:
    unsigned saved_;
#elif defined(__aarch64__)
    static constexpr bool available = true;
    static constexpr const char* how = "FPCR flush-to-zero";

    // FZ flushes subnormal inputs and results alike, as FTZ and DAZ together do on x86.
    explicit FlushSubnormals(bool on = true) : saved_(readFpcr())
    {
        if (on)
            writeFpcr(saved_ | (uint64_t{1} << 24));
    }
    ~FlushSubnormals()
    {
        writeFpcr(saved_);
    }

private:
    static uint64_t readFpcr()
    {
        uint64_t fpcr;
        __asm__ __volatile__("mrs %0, fpcr" : "=r"(fpcr));
        return fpcr;
    }
    // The clobber keeps the compiler from moving loads and stores of operands across the change.
    static void writeFpcr(uint64_t fpcr)
    {
        __asm__ __volatile__("msr fpcr, %0" : : "r"(fpcr) : "memory");
    }

    uint64_t saved_;
#else
    static constexpr bool available = false;
    static constexpr const char* how = "no known way to flush subnormals on this CPU";

    explicit FlushSubnormals(bool = true) {}
    ~FlushSubnormals() {}
#endif

public:
    FlushSubnormals(const FlushSubnormals&) = delete;
    FlushSubnormals& operator=(const FlushSubnormals&) = delete;
};

} // namespace testsupport
