#pragma once

// Runs the lanes at the SIMD level named (as simd::Level names them), or leaves the best one
// for an empty name. Prints the levels this CPU has and returns false for a name it lacks.
bool useBenchLevel(const char* levelName);
