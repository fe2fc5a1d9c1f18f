#pragma once

#include <cstddef>
#include <new>
#include <vector>

// Objects that an instance writes while it renders start on this boundary and fill whole blocks
// of it. A host builds its instances one after another on one thread, so their objects lie side
// by side on the heap; a cache line of one instance's beside another's (or beside the line that
// CPUs prefetch along with it, hence two lines) makes instances on parallel threads slow each
// other down.
constexpr std::size_t instanceSeparation = 128;

// std::allocator, but every block starts on an instanceSeparation boundary and fills whole blocks
// of it.
template <typename T> struct SeparateAllocator
{
    using value_type = T;

    SeparateAllocator() = default;
    template <typename U> SeparateAllocator(const SeparateAllocator<U>&) {}

    T* allocate(std::size_t n)
    {
        const std::size_t blocks = (n * sizeof(T) + instanceSeparation - 1) / instanceSeparation;
        const std::size_t bytes = blocks * instanceSeparation;
        return static_cast<T*>(::operator new(bytes, std::align_val_t(instanceSeparation)));
    }
    void deallocate(T* p, std::size_t)
    {
        ::operator delete(p, std::align_val_t(instanceSeparation));
    }

    template <typename U> bool operator==(const SeparateAllocator<U>&) const { return true; }
    template <typename U> bool operator!=(const SeparateAllocator<U>&) const { return false; }
};

template <typename T> using SeparateVector = std::vector<T, SeparateAllocator<T>>;
