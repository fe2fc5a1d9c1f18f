#pragma once

// Renders the steady workload through the plain per-voice path and the lanes, prints their
// CPU seconds side by side, and returns non-zero if the outputs differ in any bit.
int compareRenderPaths(double seconds);
