#include "CompareRenderPaths.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>

// `--compare [seconds [level]]` prints the side-by-side table, at the best SIMD level or the one
// named (AVX2, SSE4, ...); anything else goes to Google Benchmark.
int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--compare") == 0)
        return compareRenderPaths(argc >= 3 ? std::atof(argv[2]) : 5.0, argc >= 4 ? argv[3] : "");

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
