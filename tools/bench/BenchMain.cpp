#include "CompareRenderPaths.h"
#include "InstanceThreads.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>

// `--compare [seconds [level]]` prints the side-by-side table, and `--instances [seconds
// [level]]` the table of instances on threads, at the best SIMD level or the one named (AVX2,
// SSE4, ...); anything else goes to Google Benchmark.
int main(int argc, char** argv)
{
    const double seconds = argc >= 3 ? std::atof(argv[2]) : 5.0;
    const char* level = argc >= 4 ? argv[3] : "";
    if (argc >= 2 && std::strcmp(argv[1], "--compare") == 0)
        return compareRenderPaths(seconds, level);
    if (argc >= 2 && std::strcmp(argv[1], "--instances") == 0)
        return compareInstanceThreads(seconds, level);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
