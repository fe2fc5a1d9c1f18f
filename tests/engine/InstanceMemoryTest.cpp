#include "base/InstanceMemory.h"
#include "formant/FormantChannel.h"
#include "formant/FormantVoice.h"
#include "lanes/LaneRenderer.h"

#include "EngineScenario.h"
#include "TestChannel.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <limits>
#include <new>
#include <stdexcept>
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

// What an instance's memory holds stays where it was built; a copy or a move would not compile.
static_assert(staysWhereBuilt<ParameterBank>);
static_assert(staysWhereBuilt<FormantVoice>);
static_assert(staysWhereBuilt<SeparateVector<int32_t>>);

// Logs its number when destroyed, and holds heap memory of its own, so that a sanitizer sees
// one never destroyed as a leak and one destroyed twice as a double free.
struct Logged
{
    Logged(std::vector<int>& destroyedLog, int number, int throwAt)
        : log(destroyedLog), id(number), payload(64, number)
    {
        if (number == throwAt)
            throw std::runtime_error("refused");
    }
    ~Logged() { log.push_back(id); }
    Logged(const Logged&) = delete;
    Logged& operator=(const Logged&) = delete;

    std::vector<int>& log;
    int id;
    std::vector<int> payload;
};

// An owner that builds its objects in memory of its own, as a channel builds its voices.
struct Owner
{
    Owner(std::vector<int>& log, int count, int throwAt)
    {
        for (int i = 0; i < count; ++i)
            memory.make<Logged>(log, i, throwAt);
    }
    InstanceMemory memory;
};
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

// Whatever was built is destroyed once, last built first, when its owner goes or when the
// owner's construction throws half-way.
TEST(InstanceMemory, DestroysWhatItMadeLastFirstAlsoWhenConstructionThrows)
{
    struct Case
    {
        const char* what;
        int throwAt;
        std::vector<int> destroyed;
    };
    const Case cases[] = {{"built whole", -1, {3, 2, 1, 0}},
                          {"the third throws", 2, {1, 0}},
                          {"the first throws", 0, {}}};
    for (const Case& c : cases)
    {
        std::vector<int> log;
        bool threw = false;
        try
        {
            Owner owner(log, 4, c.throwAt);
            EXPECT_TRUE(log.empty()) << c.what << ": nothing is destroyed while the owner lives";
        }
        catch (const std::runtime_error&)
        {
            threw = true;
        }
        EXPECT_EQ(threw, c.throwAt >= 0) << c.what;
        EXPECT_EQ(log, c.destroyed) << c.what;
    }
}

// A size whose rounding overflows is refused; it never wraps round to a small allocation.
TEST(InstanceMemory, RefusesSizesThatOverflow)
{
    constexpr size_t most = std::numeric_limits<size_t>::max();
    for (size_t bytes : {most, most - 50, most - instanceSeparation + 2})
    {
        InstanceMemory memory;
        EXPECT_THROW(memory.allocate(bytes), std::bad_alloc) << bytes;
    }
    InstanceMemory memory;
    SeparateAllocator<double> doubles(&memory);
    EXPECT_THROW(doubles.allocate(most / sizeof(double) + 2), std::bad_alloc);
}

// A type aligned to a whole step, the widest the allocator takes (a wider one does not compile),
// starts on its boundary from an instance's memory and from the heap alike, whatever odd sizes
// were taken before it.
TEST(InstanceMemory, SeparateAllocatorAlignsTheWidestTypeItTakes)
{
    struct alignas(instanceSeparation) Widest
    {
        char bytes[instanceSeparation + 1];
    };
    InstanceMemory memory;
    for (InstanceMemory* source : {&memory, static_cast<InstanceMemory*>(nullptr)})
    {
        SeparateAllocator<char> bytes(source);
        SeparateAllocator<Widest> widest(source);
        std::vector<std::pair<char*, size_t>> odd;
        std::vector<std::pair<Widest*, size_t>> taken;
        for (size_t n : {1u, 3u, 2u})
        {
            odd.push_back({bytes.allocate(n * 37), n * 37});
            taken.push_back({widest.allocate(n), n});
            EXPECT_EQ(address(taken.back().first) % alignof(Widest), 0u)
                << (source != nullptr ? "memory, " : "heap, ") << n;
        }
        for (const auto& [p, n] : odd)
            bytes.deallocate(p, n);
        for (const auto& [p, n] : taken)
            widest.deallocate(p, n);
    }
}

// Once a channel is built its memory is sealed: a later allocation fails loudly, on any thread,
// rather than taking a block from the heap.
TEST(InstanceMemory, RefusesAllocationsOnceTheChannelIsBuilt)
{
    FormantChannel formant(&noLock, nullptr, std::make_unique<LaneRenderer>());
    EXPECT_THROW(formant.memory.allocate(64), std::logic_error);
    TestChannel frame(2);
    EXPECT_THROW(frame.memory.allocate(1), std::logic_error);
    std::vector<int> destroyed;
    EXPECT_THROW(frame.memory.make<Logged>(destroyed, 0, -1), std::logic_error);
    EXPECT_TRUE(destroyed.empty()) << "nothing was built";
}

// The render takes all it needs while the channel is built: the memory is sealed by then, so
// playing, gliding, stealing and ending notes must never ask it for more, on either path.
TEST(InstanceMemory, ABusyRenderTakesNothingMore)
{
    for (const RenderPath path : {RenderPath::lanes, RenderPath::plain})
        for (const bool turnover : {false, true})
        {
            FormantChannel channel(&noLock, nullptr, rendererFor(path));
            ASSERT_TRUE(channel.memory.isSealed());
            EngineScenario scenario{24, 48000.0, 256, true};
            scenario.turnover = turnover;
            EXPECT_NO_THROW(renderScenario(channel, scenario, 200, {}))
                << (path == RenderPath::lanes ? "lanes" : "plain")
                << (turnover ? ", turnover" : "");
        }
}
