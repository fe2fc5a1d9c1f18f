/*
 * Bump allocation for InstanceMemory. Each request is rounded to whole instanceSeparation steps
 * and cut from the current page-aligned block. When the rest of that block is too short, a new
 * block of at least blockBytes is opened. The destructor destroys every object that make built,
 * newest first, and only then frees the blocks.
 */
#include "base/InstanceMemory.h"

#include <stdexcept>

namespace
{
// Blocks start on a page, so that no page holds two instances' objects.
constexpr std::size_t pageBytes = 4096;
constexpr std::size_t blockBytes = 65536;
} // namespace

InstanceMemory::~InstanceMemory()
{
    // Objects are destroyed before their blocks are freed, because they live inside those blocks.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        it->destroy(it->object);
    for (const Block& block : blocks)
        ::operator delete(block.start, std::align_val_t(pageBytes));
}

bool InstanceMemory::holds(const void* p, std::size_t bytes) const
{
    const auto* first = static_cast<const unsigned char*>(p);
    for (const Block& block : blocks)
        if (first >= block.start && first + bytes <= block.start + block.bytes)
            return true;
    return false;
}

void* InstanceMemory::allocate(std::size_t bytes)
{
    if (sealed)
        throw std::logic_error("an instance's memory is sealed once its channel is built");
    if (bytes > std::numeric_limits<std::size_t>::max() - (instanceSeparation - 1))
        throw std::bad_array_new_length();
    // For a step of S, a request of S+1 bytes takes 2S.
    bytes = (bytes + instanceSeparation - 1) / instanceSeparation * instanceSeparation;
    // A new block abandons whatever is left of the old one. A request larger than blockBytes gets
    // a block of exactly its rounded size.
    if (next == nullptr || bytes > static_cast<std::size_t>(end - next))
    {
        const std::size_t size = bytes > blockBytes ? bytes : blockBytes;
        // Reserving first means push_back cannot throw after the block exists, so a failure never
        // leaves an allocated block unrecorded.
        blocks.reserve(blocks.size() + 1);
        auto* start =
            static_cast<unsigned char*>(::operator new(size, std::align_val_t(pageBytes)));
        blocks.push_back({start, size});
        next = start;
        end = start + size;
    }
    void* p = next;
    next += bytes;
    handedOut += bytes;
    return p;
}
