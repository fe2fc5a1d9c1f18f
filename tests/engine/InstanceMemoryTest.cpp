#include "base/InstanceMemory.h"
#include "formant/FormantChannel.h"
#include "formant/FormantVoice.h"
#include "lanes/LaneRenderer.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace
{
void noLock(int, void*) {}

uintptr_t address(const void* p)
{
    return reinterpret_cast<uintptr_t>(p);
}

// Every object a channel's render writes outside the channel itself: its voices, the banks and
// their vectors, each as its address and size.
std::vector<std::pair<const void*, size_t>> objectsOf(FormantChannel& channel)
{
    std::vector<std::pair<const void*, size_t>> objects;
    auto addBank = [&objects](const ParameterBank& bank)
    {
        objects.push_back({&bank, sizeof bank});
        objects.push_back({bank.records.data(), bank.records.size() * sizeof(ParameterRecord)});
        objects.push_back({bank.changeList.data(), bank.changeList.size() * sizeof(int32_t)});
        objects.push_back({bank.rampList.data(), bank.rampList.size() * sizeof(int32_t)});
        objects.push_back({bank.scratch.data(), bank.scratch.size() * sizeof(float)});
    };
    addBank(*channel.parameterBank);
    objects.push_back({channel.voices.data(), channel.voices.size() * sizeof(SynthBase::Voice*)});
    for (SynthBase::Voice* v : channel.voices)
    {
        objects.push_back({v, sizeof(FormantVoice)});
        addBank(*static_cast<FormantVoice*>(v)->parameterBank);
    }
    return objects;
}
} // namespace

// Whatever sizes are asked for, no two allocations share a step of instanceSeparation, and one
// larger than a block still gets room of its own.
TEST(InstanceMemory, HandsOutWholeAlignedStepsThatNeverOverlap)
{
    InstanceMemory memory;
    EXPECT_EQ(address(memory.allocate(1)) % 4096, 0u) << "a block starts on a page of its own";
    struct Taken
    {
        uintptr_t start;
        size_t bytes;
    };
    std::vector<Taken> taken;
    for (size_t bytes : {1u, 127u, 128u, 129u, 512u, 8u, 40000u, 100000u, 3u})
    {
        const uintptr_t start = address(memory.allocate(bytes));
        EXPECT_EQ(start % instanceSeparation, 0u) << bytes;
        taken.push_back({start, bytes});
    }
    for (size_t i = 0; i < taken.size(); ++i)
        for (size_t j = i + 1; j < taken.size(); ++j)
        {
            const uintptr_t endI = taken[i].start + taken[i].bytes;
            const uintptr_t endJ = taken[j].start + taken[j].bytes;
            // Rounded out to whole steps, the two must not meet.
            const uintptr_t stepEndI = (endI + instanceSeparation - 1) / instanceSeparation;
            const uintptr_t stepEndJ = (endJ + instanceSeparation - 1) / instanceSeparation;
            EXPECT_TRUE(stepEndI * instanceSeparation <= taken[j].start ||
                        stepEndJ * instanceSeparation <= taken[i].start)
                << taken[i].bytes << " and " << taken[j].bytes;
        }
}

// Channels built one after another, as a host builds its instances: every object a channel's
// render writes lies in that channel's own memory, and in no other's.
TEST(InstanceMemory, EachChannelsObjectsLieInItsOwnMemory)
{
    std::vector<std::unique_ptr<FormantChannel>> channels;
    for (int i = 0; i < 3; ++i)
        channels.push_back(
            std::make_unique<FormantChannel>(&noLock, nullptr, std::make_unique<LaneRenderer>()));
    for (size_t a = 0; a < channels.size(); ++a)
        for (const auto& [p, bytes] : objectsOf(*channels[a]))
            for (size_t b = 0; b < channels.size(); ++b)
                EXPECT_EQ(channels[b]->memory.holds(p, bytes), a == b)
                    << "an object of channel " << a << " in the memory of channel " << b;
}
