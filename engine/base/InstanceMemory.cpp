#include "base/InstanceMemory.h"

namespace
{
// Blocks start on a page, so that no page holds two instances' objects; one block holds all of
// one instance's.
constexpr std::size_t pageBytes = 4096;
constexpr std::size_t blockBytes = 65536;
} // namespace

InstanceMemory::~InstanceMemory()
{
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
    bytes = (bytes + instanceSeparation - 1) / instanceSeparation * instanceSeparation;
    if (next == nullptr || bytes > static_cast<std::size_t>(end - next))
    {
        const std::size_t size = bytes > blockBytes ? bytes : blockBytes;
        auto* start =
            static_cast<unsigned char*>(::operator new(size, std::align_val_t(pageBytes)));
        blocks.push_back({start, size});
        next = start;
        end = start + size;
    }
    void* p = next;
    next += bytes;
    return p;
}
