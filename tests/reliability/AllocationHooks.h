#pragma once

// Counts calls into the C allocator (and so every operator new and delete), and mutex locks,
// made by the calling thread between arm() and disarm().
// Linked only into binaries without a sanitizer, which would bring allocators of its own.

#include <cstddef>

namespace allocationhooks
{

struct Counts
{
    long allocations = 0;
    long releases = 0;
    std::size_t firstSize = 0; // size of the first allocation seen, to tell what asked
    long locks = 0;            // pthread mutexes locked
};

void arm();
Counts disarm();

} // namespace allocationhooks
