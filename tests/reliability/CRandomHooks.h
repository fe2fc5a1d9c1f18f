#pragma once

// Counts calls into the C library's random number generators (rand, random, srand and their
// kin), made by any code linked into this binary. Each call still reaches the C library, so
// the generators behave as without the hooks.

namespace crandomhooks
{

void reset();
long calls();

} // namespace crandomhooks
