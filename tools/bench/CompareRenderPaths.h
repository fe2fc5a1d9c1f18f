#pragma once

// Renders the steady workload through the plain and the memoised voice paths, prints their
// CPU seconds side by side, and returns non-zero if the outputs differ in any bit.
int compareRenderPaths(double seconds);
