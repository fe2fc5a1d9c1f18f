#pragma once

#include "base/CacheLines.h"

#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Whether a T stays where it was built: neither copied nor moved, so that nothing made in an
// instance's memory can end up with a copy that outlives the memory or draws on it.
template <typename T>
constexpr bool staysWhereBuilt =
    !std::is_copy_constructible_v<T> && !std::is_move_constructible_v<T> &&
    !std::is_copy_assignable_v<T> && !std::is_move_assignable_v<T>;

// Memory for the small objects an instance writes while it renders (its voices, its parameter
// banks and their vectors), in page-aligned blocks of its own. A host builds its instances one
// after another on one thread, and on the heap their objects would interleave: instances on
// parallel threads then slowed each other down by a third or more, by how the heap happened to
// lie, although no cache line was written by two. Its owner takes what it needs while it is
// built, then seals it; an allocation after that throws, so the render never grows into the
// heap. Everything it made is destroyed with it, last made first.
class InstanceMemory
{
public:
    InstanceMemory() = default;
    InstanceMemory(const InstanceMemory&) = delete;
    InstanceMemory& operator=(const InstanceMemory&) = delete;
    ~InstanceMemory();

    // `bytes` rounded up to whole steps of instanceSeparation, on a boundary of it. Throws
    // std::bad_array_new_length when the size cannot be rounded, std::logic_error once sealed.
    void* allocate(std::size_t bytes);

    // Ends construction: from here on every allocation throws.
    void seal() { sealed = true; }
    bool isSealed() const { return sealed; }

    // The bytes handed out so far, in whole steps.
    std::size_t bytesHandedOut() const { return handedOut; }
    // For tests: whether the `bytes` at `p` lie in this memory's blocks.
    bool holds(const void* p, std::size_t bytes) const;

    // A T built here, destroyed by the memory when it goes. Its owner never destroys or frees it.
    template <typename T, typename... Args> T* make(Args&&... args)
    {
        static_assert(alignof(T) <= instanceSeparation, "the memory aligns to its steps");
        static_assert(staysWhereBuilt<T>, "what lives in an instance's memory stays there");
        T* object = new (allocate(sizeof(T))) T(std::forward<Args>(args)...);
        try
        {
            made.push_back({object, [](void* p) { std::destroy_at(static_cast<T*>(p)); }});
        }
        catch (...)
        {
            std::destroy_at(object);
            throw;
        }
        return object;
    }

private:
    struct Block
    {
        unsigned char* start;
        std::size_t bytes;
    };
    struct Made
    {
        void* object;
        void (*destroy)(void*);
    };
    std::vector<Block> blocks;
    std::vector<Made> made;
    unsigned char* next = nullptr;
    unsigned char* end = nullptr;
    std::size_t handedOut = 0;
    bool sealed = false;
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
        static_assert(alignof(T) <= instanceSeparation, "the allocator aligns to its steps");
        if (n > (std::numeric_limits<std::size_t>::max() - (instanceSeparation - 1)) / sizeof(T))
            throw std::bad_array_new_length();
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

// A vector from an instance's memory when given one, else from the heap. It stays where it was
// built: a copy would go on drawing on the instance's memory and could outlive it, and swapping
// two instances' vectors is undefined, so neither compiles.
template <typename T> class SeparateVector : private std::vector<T, SeparateAllocator<T>>
{
    using Base = std::vector<T, SeparateAllocator<T>>;

public:
    explicit SeparateVector(InstanceMemory* memory) : Base(SeparateAllocator<T>(memory)) {}
    SeparateVector(std::size_t count, const T& value, InstanceMemory* memory)
        : Base(count, value, SeparateAllocator<T>(memory))
    {
    }
    SeparateVector(const SeparateVector&) = delete;
    SeparateVector& operator=(const SeparateVector&) = delete;

    using Base::assign;
    using Base::back;
    using Base::begin;
    using Base::capacity;
    using Base::data;
    using Base::end;
    using Base::push_back;
    using Base::reserve;
    using Base::size;
    using Base::operator[];
};
