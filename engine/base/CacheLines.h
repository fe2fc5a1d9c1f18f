#pragma once

#include <cstddef>

// Objects that an instance writes while it renders start on this boundary and fill whole blocks
// of it, so that no cache line of one instance's lies beside another's, or beside the line that
// CPUs prefetch along with it (hence two lines): instances on parallel threads would slow each
// other down.
constexpr std::size_t instanceSeparation = 128;
