#pragma once

#include "lanes/KeyedValue.h"
#include "lanes/VoiceLanes.h"

#include <cstdint>

// A derived value that no longer equals what its key computes to.
struct LaneIncoherence
{
    uint64_t sample; // counted from when the check began
    const char* what;
    int lane; // -1 for a value the lanes share
};

// Where each group's bytes start in a lane's snapshot: the groups' bytes end to end.
constexpr size_t snapshotOffset(DerivedGroup g)
{
    size_t offset = 0;
    for (int earlier = 0; earlier < static_cast<int>(g); ++earlier)
        offset += VoiceLanes::groupBytes(static_cast<DerivedGroup>(earlier));
    return offset;
}

// Compares every derived value of the lanes, bit for bit, with a fresh computation from the key
// kept beside it, by the voice's own scalar formulas: a test-time check that no cache has
// outlived its key. A group whose keys and values hold the bytes it last checked is not computed
// again, whatever that check found (the first fault found is kept); any change to either is.
class LaneCoherenceCheck
{
public:
    void checkLanes(const VoiceLanes& lanes);

    template <typename Key, typename Value, typename Compute>
    void checkKeyed(const char* what, const KeyedValue<Key, Value>& keyed, Compute compute)
    {
        if (!keyed.holds(compute))
            found(what, -1);
    }

    void endSample() { ++sample; }
    const LaneIncoherence* firstFound() const { return hasFound ? &first : nullptr; }

private:
    void found(const char* what, int lane);

    template <DerivedGroup G> void checkGroup(const VoiceLanes& lanes, int lane);

    static constexpr size_t snapshotBytes = snapshotOffset(DerivedGroup::count);

    // Each lane's derived columns as last checked, right or not: a group whose bytes have not
    // moved needs no fresh computation.
    unsigned char checked[VoiceLanes::capacity][snapshotBytes] = {};
    uint64_t sample = 0;
    bool hasFound = false;
    LaneIncoherence first{};
};
