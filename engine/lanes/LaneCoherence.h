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

// Compares every derived value of the lanes, bit for bit, with a fresh computation from the key
// kept beside it, by the voice's own scalar formulas: a test-time check that no cache has
// outlived its key. Values whose key and bits are those it last found right are not computed
// again; any change to either is.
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

    // A lane's derived columns as last found right, group by group.
    struct Snapshot
    {
        static constexpr int numFormants = voicelanes::numFormants;
        double noisePole[3];
        double formants[2 * numFormants + 2];
        double centres[2 * numFormants + 3];
        double amplitudes[numFormants + 3];
        double design[5 * numFormants + 6];
    };
    Snapshot checked[voicelanes::capacity] = {};
    uint64_t sample = 0;
    bool hasFound = false;
    LaneIncoherence first{};
};
