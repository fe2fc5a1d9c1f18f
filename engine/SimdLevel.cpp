/*
 * Reports the SIMD targets that this build has code for and this CPU supports, and the one the
 * lane math chose. It can also narrow the supported set for the whole process.
 */
#include "SimdLevel.h"

#include "lanemath/LaneMath.h"

#include <hwy/targets.h>

namespace lanemath
{
// Defined with the per-target code in LaneMath.cpp.
int64_t chosenTarget();
} // namespace lanemath

namespace simd
{

std::vector<Level> availableLevels()
{
    std::vector<Level> levels;
    for (const int64_t target : hwy::SupportedAndGeneratedTargets())
        levels.push_back({target, hwy::TargetName(target)});
    return levels;
}

Level currentLevel()
{
    const int64_t target = lanemath::chosenTarget();
    return {target, hwy::TargetName(target)};
}

void forceLevel(int64_t target)
{
    hwy::SetSupportedTargetsForTest(target);
    lanemath::verify();
}

} // namespace simd
