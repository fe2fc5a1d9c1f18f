#include "CompareRenderPaths.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>

// `--compare [seconds]` prints the side-by-side table; anything else goes to Google Benchmark.
int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--compare") == 0)
        return compareRenderPaths(argc >= 3 ? std::atof(argv[2]) : 5.0);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
