#include "AllocationHooks.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <pthread.h>

// glibc's own entry points: the definitions below take the public names for this binary.
extern "C"
{
    void* __libc_malloc(std::size_t);
    void* __libc_calloc(std::size_t, std::size_t);
    void* __libc_realloc(void*, std::size_t);
    void* __libc_memalign(std::size_t, std::size_t);
    void __libc_free(void*);

    // The C library's own lock, under the name the definition below does not take. glibc
    // exports it only at each architecture's first symbol version.
    int realMutexLock(pthread_mutex_t*);
#if defined(__x86_64__)
    __asm__(".symver realMutexLock,__pthread_mutex_lock@GLIBC_2.2.5");
#elif defined(__aarch64__)
    __asm__(".symver realMutexLock,__pthread_mutex_lock@GLIBC_2.17");
#else
#error "name glibc's first symbol version on this architecture"
#endif
}

namespace
{
// Plain thread_locals of the executable sit in static TLS: reading them never allocates.
thread_local bool armed = false;
thread_local allocationhooks::Counts counts;

inline void noteAllocation(std::size_t size)
{
    if (armed && counts.allocations++ == 0)
        counts.firstSize = size;
}

inline void noteRelease(void* p)
{
    if (armed && p != nullptr)
        ++counts.releases;
}
} // namespace

namespace allocationhooks
{
void arm()
{
    counts = Counts{};
    armed = true;
}

Counts disarm()
{
    armed = false;
    return counts;
}
} // namespace allocationhooks

extern "C"
{
    void* malloc(std::size_t size) noexcept
    {
        noteAllocation(size);
        return __libc_malloc(size);
    }

    void* calloc(std::size_t n, std::size_t size) noexcept
    {
        noteAllocation(n * size);
        return __libc_calloc(n, size);
    }

    void* realloc(void* p, std::size_t size) noexcept
    {
        noteAllocation(size);
        return __libc_realloc(p, size);
    }

    void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation(size);
        return __libc_memalign(alignment, size);
    }

    void* memalign(std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation(size);
        return __libc_memalign(alignment, size);
    }

    int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation(size);
        void* p = __libc_memalign(alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *out = p;
        return 0;
    }

    void free(void* p) noexcept
    {
        noteRelease(p);
        __libc_free(p);
    }

    int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept
    {
        if (armed)
            ++counts.locks;
        return realMutexLock(mutex);
    }
}

// libstdc++'s operator new reaches malloc anyway; replacing it keeps that independent of how
// the library was built.
void* operator new(std::size_t size)
{
    if (void* p = malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept
{
    free(p);
}
void operator delete[](void* p) noexcept
{
    free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    free(p);
}
