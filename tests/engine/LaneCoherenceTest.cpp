#include "lanes/LaneCoherence.h"
#include "lanes/VoiceLanes.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{
struct GroupCase
{
    const char* what;
    void (VoiceLanes::*markMade)(int, const LaneInputs&);
};

std::unique_ptr<VoiceLanes> zeroedLanes()
{
    auto lanes = std::make_unique<VoiceLanes>();
    std::memset(lanes.get(), 0, sizeof(VoiceLanes));
    return lanes;
}
} // namespace

// A group marked made whose values are not what its keys give (all zero here, which no formula
// gives from zero keys) is reported with its lane; one never made is not, whatever it holds.
TEST(LaneCoherence, FindsEveryGroupWhoseValuesItsKeysDoNotGive)
{
    const GroupCase groups[] = {
        {"noise pole", &VoiceLanes::markMade<DerivedGroup::noisePole>},
        {"formant centres and gains", &VoiceLanes::markMade<DerivedGroup::formants>},
        {"centre sines and cosines", &VoiceLanes::markMade<DerivedGroup::centres>},
        {"stage amplitudes", &VoiceLanes::markMade<DerivedGroup::amplitudes>},
        {"filter design", &VoiceLanes::markMade<DerivedGroup::design>},
    };
    static_assert(sizeof groups / sizeof groups[0] == static_cast<size_t>(DerivedGroup::count),
                  "a case for every group");
    const LaneInputs in{1.0f, 0.5f, 0.0, 1.0, 1.0, 48000.0, 48000.0, 1.0};
    for (const GroupCase& group : groups)
    {
        auto lanes = zeroedLanes();
        LaneCoherenceCheck check;
        check.checkLanes(*lanes);
        EXPECT_EQ(check.firstFound(), nullptr) << group.what << ": nothing made yet";

        ((*lanes).*group.markMade)(7, in);
        check.endSample();
        check.checkLanes(*lanes);
        const LaneIncoherence* found = check.firstFound();
        ASSERT_NE(found, nullptr) << group.what;
        EXPECT_EQ(std::string(found->what), group.what);
        EXPECT_EQ(found->lane, 7) << group.what;
        EXPECT_EQ(found->sample, 1u) << group.what;
    }
}
