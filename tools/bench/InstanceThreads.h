#pragma once

// Renders the 24-voice workload on 1, 2 and 4 channels at once, each on its own thread of this
// process as a host runs its tracks, and prints the CPU time per instance against one alone.
// Returns non-zero if any instance's output differs from a lone instance's.
int compareInstanceThreads(double seconds, const char* levelName);
