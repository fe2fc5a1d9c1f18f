#include "simd/SimdLevel.h"
#include "simd/lanemath/LaneMath.h"

#include <gtest/gtest.h>
#include <hwy/highway.h>

// Forcing a level runs that level's code: the dispatch tables and the CPU check agree.
TEST(SimdLevel, ForcingALevelRunsThatLevelsCode)
{
    const auto levels = simd::availableLevels();
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.back().slot, simd::baseline) << "the baseline always runs";
    for (const simd::Level& level : levels)
    {
        simd::forceLevel(level.slot);
        EXPECT_EQ(simd::currentLevel().slot, level.slot);
        EXPECT_STREQ(hwy::TargetName(lanemath::chosenTarget()), level.name.c_str());
    }
    simd::useBestLevel();
    EXPECT_EQ(simd::currentLevel().slot, levels.front().slot) << "the best level comes first";
}
