#pragma once

#include "base/CacheLines.h"

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

// Memory for the small objects an instance writes while it renders (its voices, its parameter
// banks and their vectors), in page-aligned blocks of its own. A host builds its instances one
// after another on one thread, and on the heap their objects would interleave: instances on
// parallel threads then slowed each other down by a third or more, by how the heap happened to
// lie, although no cache line was written by two. Everything is handed out at construction in
// whole steps of instanceSeparation and given back all at once when the memory goes.
class InstanceMemory
{
public:
    InstanceMemory() = default;
    InstanceMemory(const InstanceMemory&) = delete;
    InstanceMemory& operator=(const InstanceMemory&) = delete;
    ~InstanceMemory();

    // `bytes` rounded up to whole steps of instanceSeparation, on a boundary of it.
    void* allocate(std::size_t bytes);

    // For tests: whether the `bytes` at `p` lie in this memory's blocks.
    bool holds(const void* p, std::size_t bytes) const;

    // A T built here. Its owner destroys it (std::destroy_at) and never frees it.
    template <typename T, typename... Args> T* make(Args&&... args)
    {
        static_assert(alignof(T) <= instanceSeparation, "the memory aligns to its steps");
        return new (allocate(sizeof(T))) T(std::forward<Args>(args)...);
    }

private:
    struct Block
    {
        unsigned char* start;
        std::size_t bytes;
    };
    std::vector<Block> blocks;
    unsigned char* next = nullptr;
    unsigned char* end = nullptr;
};

// std::allocator, but every block starts on an instanceSeparation boundary and fills whole blocks
// of it: from an instance's memory when given one (and given back with it), else from the heap.
template <typename T> struct SeparateAllocator
{
    using value_type = T;

    SeparateAllocator() = default;
    explicit SeparateAllocator(InstanceMemory* instanceMemory) : memory(instanceMemory) {}
    template <typename U>
    SeparateAllocator(const SeparateAllocator<U>& other) : memory(other.memory)
    {
    }

    T* allocate(std::size_t n)
    {
        const std::size_t blocks = (n * sizeof(T) + instanceSeparation - 1) / instanceSeparation;
        const std::size_t bytes = blocks * instanceSeparation;
        if (memory != nullptr)
            return static_cast<T*>(memory->allocate(bytes));
        return static_cast<T*>(::operator new(bytes, std::align_val_t(instanceSeparation)));
    }
    void deallocate(T* p, std::size_t)
    {
        if (memory == nullptr)
            ::operator delete(p, std::align_val_t(instanceSeparation));
    }

    template <typename U> bool operator==(const SeparateAllocator<U>& other) const
    {
        return memory == other.memory;
    }
    template <typename U> bool operator!=(const SeparateAllocator<U>& other) const
    {
        return memory != other.memory;
    }

    InstanceMemory* memory = nullptr;
};

template <typename T> using SeparateVector = std::vector<T, SeparateAllocator<T>>;
