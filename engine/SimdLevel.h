#pragma once

// The SIMD instruction sets this build can run on this CPU, best first, chosen at start-up.
// Tests and benchmarks may force a lower one.

#include <cstdint>
#include <string>
#include <vector>

namespace simd
{

struct Level
{
    int64_t target; // a Highway target bit
    std::string name;
};

std::vector<Level> availableLevels();
Level currentLevel();
// Forces a level for the whole process, or restores the best one with target 0.
void forceLevel(int64_t target);

} // namespace simd
