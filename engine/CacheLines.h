#pragma once

#include <cstddef>

// Objects that an instance writes while it renders start on this boundary and fill whole blocks
// of it. A host builds its instances one after another on one thread, so their objects lie side
// by side on the heap; a cache line of one instance's beside another's (or beside the line that
// CPUs prefetch along with it, hence two lines) makes instances on parallel threads slow each
// other down.
constexpr std::size_t instanceSeparation = 128;
