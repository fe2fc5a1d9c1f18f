/*
 * Checks, bit for bit, that each lane's derived groups still equal what the voice's scalar
 * formulas give for the keys kept beside them. For every lane, checkLanes expands
 * VOICE_LANE_COLUMNS so that each column whose part is known calls checkGroup for its group.
 * checkGroup gathers that group's values, keys and flag as bytes and compares them with the lane's
 * snapshot. Only when they moved does it store them and, if the flag says made, ask the group's
 * Recompute whether the values hold. A mismatch goes to found, which keeps only the first.
 */
#include "lanes/LaneCoherence.h"

#include "formant/VoiceFormulas.h"

#include <cmath>
#include <cstring>

using namespace voiceformulas;

namespace
{
// Compares bytes, not with ==: 0.0 and -0.0 differ, and a NaN matches an identical NaN, which a
// bit-for-bit check needs.
template <typename T> bool same(T a, T b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// How each derived group is computed afresh from its keys, by the voice's own scalar formulas.
// Every group of VOICE_LANE_COLUMNS needs one: a group without it does not compile.
template <DerivedGroup G> struct Recompute;

template <> struct Recompute<DerivedGroup::noisePole>
{
    static constexpr const char* what = "noise pole";
    static bool holds(const VoiceLanes& L, int lane)
    {
        // The pole is exp of its key; a result off by even the last bit counts as stale.
        return same(std::exp(L.noisePoleKey[lane]), L.noisePole[lane]);
    }
};

template <> struct Recompute<DerivedGroup::formants>
{
    static constexpr const char* what = "formant centres and gains";
    static bool holds(const VoiceLanes& L, int lane)
    {
        double frequency[numFormants], gain[numFormants];
        // Recomputes from the vowel this group kept as its key, not from the lane's live vowel.
        interpolateVowel(L.formantsVowel[lane], frequency, gain);
        for (int k = 0; k < numFormants; ++k)
            if (!same(frequency[k], L.formantFrequency[k][lane]) ||
                !same(gain[k], L.formantGain[k][lane]))
                return false;
        return true;
    }
};

template <> struct Recompute<DerivedGroup::centres>
{
    static constexpr const char* what = "centre sines and cosines";
    static bool holds(const VoiceLanes& L, int lane)
    {
        double frequency[numFormants], gain[numFormants];
        interpolateVowel(L.centresVowel[lane], frequency, gain);
        for (int k = 0; k < numFormants; ++k)
        {
            double sinW, cosW;
            // Only the centres feed the angle; the gains come along from interpolateVowel unread.
            sineAndCosine(centreAngle(frequency[k], L.centresRate[lane]), &sinW, &cosW);
            if (!same(sinW, L.centreSine[k][lane]) || !same(cosW, L.centreCosine[k][lane]))
                return false;
        }
        return true;
    }
};

template <> struct Recompute<DerivedGroup::amplitudes>
{
    static constexpr const char* what = "stage amplitudes";
    static bool holds(const VoiceLanes& L, int lane)
    {
        double frequency[numFormants], gain[numFormants];
        interpolateVowel(L.amplitudesVowel[lane], frequency, gain);
        for (int k = 0; k < numFormants; ++k)
            if (!same(stageAmplitude(gain[k], L.amplitudesDepth[lane]), L.amplitude[k][lane]))
                return false;
        return true;
    }
};

template <> struct Recompute<DerivedGroup::design>
{
    static constexpr const char* what = "filter design";
    static bool holds(const VoiceLanes& L, int lane)
    {
        double frequency[numFormants], gain[numFormants];
        interpolateVowel(L.designVowel[lane], frequency, gain);
        for (int k = 0; k < numFormants; ++k)
        {
            const PeakingCoefficients c =
                designStage(frequency[k], gain[k], L.designF0[lane], L.designSharpness[lane],
                            L.designDepth[lane], L.designRate[lane]);
            // The five coefficients each stage keeps are compared one by one, and the first that
            // differs ends the check for this lane.
            if (!same(c.b0, L.b0[k][lane]) || !same(c.b1, L.b1[k][lane]) ||
                !same(c.b2, L.b2[k][lane]) || !same(c.a0, L.a0[k][lane]) ||
                !same(c.a2, L.a2[k][lane]))
                return false;
        }
        return true;
    }
};
} // namespace

void LaneCoherenceCheck::found(const char* what, int lane)
{
    // Later findings are dropped, so firstFound reports the earliest sample and what was stale
    // then.
    if (hasFound)
        return;
    hasFound = true;
    first = {sample, what, lane};
}

namespace
{
// Everything one lane holds of a group, as bytes in list order, and whether its flag says it was
// made.
struct LaneGroupBytes
{
    int lane;
    unsigned char* out;
    bool made = false;

    template <class Column, class Source> void value(const Column& column, const Source&)
    {
        out = voicelanes::entryBytes(column, lane, out);
    }
    template <class Column, class Source> void key(const Column& column, const Source&)
    {
        out = voicelanes::entryBytes(column, lane, out);
    }
    template <class Column> void known(const Column& column, voicelanes::NoSource)
    {
        out = voicelanes::entryBytes(column, lane, out);
        // The flag column's nonzero value marks the group as made; its bytes still join the
        // snapshot.
        made = column[lane] != 0;
    }
};
} // namespace

template <DerivedGroup G> void LaneCoherenceCheck::checkGroup(const VoiceLanes& L, int lane)
{
    constexpr size_t bytes = VoiceLanes::groupBytes(G);
    // groupBytes is constexpr, so the buffer is a fixed-size array on the stack.
    unsigned char now[bytes];
    LaneGroupBytes visit{lane, now};
    // The keys' sources go unread: the check recomputes from the keys kept.
    const LaneInputs unread{};
    voicelanes::visitGroup<G>(L, unread, visit);
    unsigned char* snapshot = checked[lane] + snapshotOffset(G);
    // Unmoved bytes were already judged, whatever that judgement was, so nothing is recomputed.
    if (std::memcmp(snapshot, now, bytes) == 0)
        return;
    // The snapshot is updated before recomputing, so the same bytes are not checked again next
    // sample.
    std::memcpy(snapshot, now, bytes);
    // A group never made holds meaningless values, so only made groups are recomputed.
    if (visit.made && !Recompute<G>::holds(L, lane))
        found(Recompute<G>::what, lane);
}

void LaneCoherenceCheck::checkLanes(const VoiceLanes& L)
{
    for (int lane = 0; lane < VoiceLanes::capacity; ++lane)
    {
// Value and key columns expand to nothing, so each group is checked only through its known column.
#define LANE_COHERENCE_CHECK_value(group)
#define LANE_COHERENCE_CHECK_key(group)
#define LANE_COHERENCE_CHECK_known(group) checkGroup<DerivedGroup::group>(L, lane);
#define LANE_COHERENCE_CHECK(T, name, rows, group, part, source) LANE_COHERENCE_CHECK_##part(group)
        VOICE_LANE_COLUMNS(VOICE_LANES_IGNORE, VOICE_LANES_IGNORE, LANE_COHERENCE_CHECK)
#undef LANE_COHERENCE_CHECK
    }
}
