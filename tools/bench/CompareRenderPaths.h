#pragma once

// Renders the steady workload through the plain per-voice path and the lanes, prints their
// CPU seconds side by side, and returns non-zero if the outputs differ in any bit. The lanes run
// at the SIMD level named (as simd::Level names them), or the best one for an empty name.
int compareRenderPaths(double seconds, const char* levelName);
