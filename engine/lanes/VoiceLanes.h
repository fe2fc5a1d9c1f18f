#pragma once

#include "formant/VoiceFormulas.h"
#include "formant/VoiceRenderState.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <hwy/base.h>

// The values of one sample that every voice of a channel shares.
struct LaneInputs
{
    float bendFactor;
    float voicing;
    double jitter;
    double sharpness;
    double depth;
    double formantRate;
    double sampleRate;
    double shapingGain;
};

// Every column of the lanes, each with its role. This list is the one place a column is
// declared: the lanes' arrays, every copy between a lane and its voice (claiming, moving, handing
// back), the derived groups' staleness checks and the coherence check are made from it.
//
//   CARRIED(type, name, rows)     the voice's carried state (VOICE_CARRIED_STATE): a claimed lane
//                                 takes it from its voice, and a lane hands it back
//   PER_SAMPLE(type, name, rows)  written each sample before a live lane reads it
//   DERIVED(type, name, rows, group, part, source)
//                                 a column of a derived group, whose values are made from the keys
//                                 kept beside them. part is `value`; `key`, with the source it is
//                                 compared with each sample (a lane column L.x or a shared input
//                                 in.x, from LaneInputs); or `known`, the flag that is zero until
//                                 the group is made. A group is made again when a key's bits
//                                 differ from its source's or it is not known; claiming a lane
//                                 zeroes every flag, so no voice inherits its lane's past.
//
// rows is 1, or numFormants for a column per formant stage. Code made from the list names the
// lanes L and the shared inputs in, so that a key's source reads as it would there.
#define VOICE_LANE_COLUMNS(CARRIED, PER_SAMPLE, DERIVED)                                           \
    VOICE_CARRIED_STATE(CARRIED)                                                                   \
    /* From each voice, in list order. */                                                          \
    PER_SAMPLE(float, frequency, 1)                                                                \
    PER_SAMPLE(float, intensity, 1)                                                                \
    PER_SAMPLE(float, envelope, 1)                                                                 \
    PER_SAMPLE(float, pitchScale, 1)  /* the rise or fall factor; 1 where neither applies */       \
    PER_SAMPLE(double, randomDraw, 1) /* this sample's draw % 10000, divided on the lanes */       \
    PER_SAMPLE(float, noiseSample, 1)                                                              \
    /* Steps of the sample, across lanes. */                                                       \
    PER_SAMPLE(double, drift, 1)   /* the drift oscillator's sine */                               \
    PER_SAMPLE(double, vibrato, 1) /* the vibrato oscillator's sine */                             \
    PER_SAMPLE(float, vowel, 1)                                                                    \
    PER_SAMPLE(double, f0, 1)                                                                      \
    PER_SAMPLE(float, pulseBase, 1) /* 1 - the phase's fraction */                                 \
    PER_SAMPLE(float, pulseExponent, 1)                                                            \
    PER_SAMPLE(float, pulseShape, 1) /* pulseBase to the power pulseExponent */                    \
    PER_SAMPLE(float, pulseAngle, 1)                                                               \
    PER_SAMPLE(float, pulseCosine, 1)                                                              \
    PER_SAMPLE(double, noisePoleArgument, 1)                                                       \
    PER_SAMPLE(double, source, 1)                                                                  \
    PER_SAMPLE(float, output, 1)                                                                   \
    /* The noise filter's pole. */                                                                 \
    DERIVED(double, noisePole, 1, noisePole, value, none)                                          \
    DERIVED(double, noisePoleKey, 1, noisePole, key, L.noisePoleArgument)                          \
    DERIVED(uint8_t, noisePoleKnown, 1, noisePole, known, none)                                    \
    /* The formants' centres and gains at the vowel position. */                                   \
    DERIVED(double, formantFrequency, numFormants, formants, value, none)                          \
    DERIVED(double, formantGain, numFormants, formants, value, none)                               \
    DERIVED(float, formantsVowel, 1, formants, key, L.vowel)                                       \
    DERIVED(uint8_t, formantsKnown, 1, formants, known, none)                                      \
    /* The sine and cosine of each centre's angle at the formant rate. */                          \
    DERIVED(double, centreSine, numFormants, centres, value, none)                                 \
    DERIVED(double, centreCosine, numFormants, centres, value, none)                               \
    DERIVED(float, centresVowel, 1, centres, key, L.vowel)                                         \
    DERIVED(double, centresRate, 1, centres, key, in.formantRate)                                  \
    DERIVED(uint8_t, centresKnown, 1, centres, known, none)                                        \
    /* Each stage's amplitude. */                                                                  \
    DERIVED(double, amplitude, numFormants, amplitudes, value, none)                               \
    DERIVED(float, amplitudesVowel, 1, amplitudes, key, L.vowel)                                   \
    DERIVED(double, amplitudesDepth, 1, amplitudes, key, in.depth)                                 \
    DERIVED(uint8_t, amplitudesKnown, 1, amplitudes, known, none)                                  \
    /* The filter design; its flag is a vector mask, 1.0 or 0. */                                  \
    DERIVED(double, b0, numFormants, design, value, none)                                          \
    DERIVED(double, b1, numFormants, design, value, none)                                          \
    DERIVED(double, b2, numFormants, design, value, none)                                          \
    DERIVED(double, a0, numFormants, design, value, none)                                          \
    DERIVED(double, a2, numFormants, design, value, none)                                          \
    DERIVED(double, designF0, 1, design, key, L.f0)                                                \
    DERIVED(float, designVowel, 1, design, key, L.vowel)                                           \
    DERIVED(double, designSharpness, 1, design, key, in.sharpness)                                 \
    DERIVED(double, designRate, 1, design, key, in.formantRate)                                    \
    DERIVED(double, designDepth, 1, design, key, in.depth)                                         \
    DERIVED(double, designKnown, 1, design, known, none)

// For the roles an expansion of the list passes over.
#define VOICE_LANES_IGNORE(...)

namespace voicelanes
{
// Every SIMD target's vector of doubles divides it (checked where the vectors are compiled), so
// padded loops never read past the lanes.
constexpr int capacity = 24;
using voiceformulas::numFormants;

// A column's array: one entry per lane, or one row of lanes per formant stage.
template <typename T, int rows> struct ColumnOf
{
    using type = T[rows][capacity];
};
template <typename T> struct ColumnOf<T, 1>
{
    using type = T[capacity];
};

// What a column's lane entry is, read or written as a whole.
template <typename T, size_t n> void copyEntry(T (&column)[n], int from, int to)
{
    column[to] = column[from];
}
template <typename T, size_t rows, size_t n> void copyEntry(T (&column)[rows][n], int from, int to)
{
    for (auto& row : column)
        row[to] = row[from];
}
template <typename T, size_t n> void clearEntry(T (&column)[n], int lane)
{
    column[lane] = T{};
}
template <typename T, size_t rows, size_t n> void clearEntry(T (&column)[rows][n], int lane)
{
    for (auto& row : column)
        row[lane] = T{};
}
template <typename T, size_t n> void loadEntry(T (&column)[n], int lane, const T& field)
{
    column[lane] = field;
}
template <typename T, size_t rows, size_t n>
void loadEntry(T (&column)[rows][n], int lane, const T (&field)[rows])
{
    for (size_t k = 0; k < rows; ++k)
        column[k][lane] = field[k];
}
template <typename T, size_t n> void storeEntry(const T (&column)[n], int lane, T& field)
{
    field = column[lane];
}
template <typename T, size_t rows, size_t n>
void storeEntry(const T (&column)[rows][n], int lane, T (&field)[rows])
{
    for (size_t k = 0; k < rows; ++k)
        field[k] = column[k][lane];
}
// The bytes of a lane's entry, appended at `out`.
template <typename T, size_t n>
unsigned char* entryBytes(const T (&column)[n], int lane, unsigned char* out)
{
    std::memcpy(out, &column[lane], sizeof(T));
    return out + sizeof(T);
}
template <typename T, size_t rows, size_t n>
unsigned char* entryBytes(const T (&column)[rows][n], int lane, unsigned char* out)
{
    for (const auto& row : column)
        out = entryBytes(row, lane, out);
    return out;
}
// A key's source at one lane: a lane column's entry, or the value every lane shares.
template <typename T, size_t n> T sourceAt(const T (&column)[n], int lane)
{
    return column[lane];
}
template <typename T> T sourceAt(T shared, int)
{
    return shared;
}
} // namespace voicelanes

// The derived groups, in the order of their known flags in VOICE_LANE_COLUMNS.
enum class DerivedGroup : int
{
#define VOICE_LANES_ENUM_value(group)
#define VOICE_LANES_ENUM_key(group)
#define VOICE_LANES_ENUM_known(group) group,
#define VOICE_LANES_GROUP_ENUM(T, name, rows, group, part, source) VOICE_LANES_ENUM_##part(group)
    VOICE_LANE_COLUMNS(VOICE_LANES_IGNORE, VOICE_LANES_IGNORE, VOICE_LANES_GROUP_ENUM)
#undef VOICE_LANES_GROUP_ENUM
        count
};

// The render state of up to `capacity` voices, one lane each, laid out so that every step of a
// sample can run for all voices at once with vector instructions. Lanes 0 to count-1 are live;
// the rest pad the last vector and are computed with it, but nothing they hold is heard.
struct VoiceLanes
{
    static constexpr int capacity = voicelanes::capacity;
    static constexpr int numFormants = voicelanes::numFormants;

#define VOICE_LANES_COLUMN(T, name, rows, ...) alignas(64) voicelanes::ColumnOf<T, rows>::type name;
    VOICE_LANE_COLUMNS(VOICE_LANES_COLUMN, VOICE_LANES_COLUMN, VOICE_LANES_COLUMN)
#undef VOICE_LANES_COLUMN

    // A voice takes `lane`: its carried state comes in and nothing derived stays.
    void claim(int lane, const VoiceRenderState& state);
    // The carried state of `lane`, as the voice holding it would have it.
    void handBack(int lane, VoiceRenderState& state) const;
    // Everything lane `from` holds, into lane `to`.
    void copyLane(int from, int to);

    // The number of bytes a lane holds of group g: its values, keys and flag.
    static constexpr size_t groupBytes(DerivedGroup g)
    {
        size_t bytes = 0;
#define VOICE_LANES_GROUP_BYTES(T, name, rows, group, part, source)                                \
    bytes += g == DerivedGroup::group ? sizeof(T) * rows : 0;
        VOICE_LANE_COLUMNS(VOICE_LANES_IGNORE, VOICE_LANES_IGNORE, VOICE_LANES_GROUP_BYTES)
#undef VOICE_LANES_GROUP_BYTES
        return bytes;
    }
    // Group G made for `lane` from this sample's sources: its keys set from them, its flag set.
    template <DerivedGroup G> void markMade(int lane, const LaneInputs& in);

    // Counts `count` lanes made of group g, in the cache tests' build alone: built with
    // QUILLOMERE_COUNT_DERIVED_MAKES, the engine keeps the count; without, this is nothing.
    void countMade(DerivedGroup g, size_t count)
    {
#ifdef QUILLOMERE_COUNT_DERIVED_MAKES
        lanesMade[static_cast<int>(g)] += count;
#else
        (void)g;
        (void)count;
#endif
    }
#ifdef QUILLOMERE_COUNT_DERIVED_MAKES
    uint64_t lanesMade[static_cast<int>(DerivedGroup::count)];
#endif
};

namespace voicelanes
{
// The source of a column that is compared with none: a value or a flag.
struct NoSource
{
};
constexpr NoSource none{};

// Calls visit.value(column, none), visit.key(column, source) or visit.known(column, none) for
// every column of group G, in list order: each use of a group's columns is made from here.
// Always inlined: compiled outside the SIMD targets' code, it could not inline their visitors.
template <DerivedGroup G, class Lanes, class Visitor>
HWY_INLINE void visitGroup(Lanes& L, const LaneInputs& in, Visitor& visit)
{
#define VOICE_LANES_VISIT(T, name, rows, group, part, source)                                      \
    if constexpr (G == DerivedGroup::group)                                                        \
        visit.part(L.name, source);
    VOICE_LANE_COLUMNS(VOICE_LANES_IGNORE, VOICE_LANES_IGNORE, VOICE_LANES_VISIT)
#undef VOICE_LANES_VISIT
    (void)in;
}

// Marks one lane's group made: its keys set from their sources, its flag set.
struct MarkLaneMade
{
    int lane;

    template <class... Ignored> void value(const Ignored&...) {}
    template <class Column, class Source> void key(Column& column, const Source& source)
    {
        column[lane] = sourceAt(source, lane);
    }
    template <class Column> void known(Column& column, NoSource) { column[lane] = 1; }
};
} // namespace voicelanes

template <DerivedGroup G> void VoiceLanes::markMade(int lane, const LaneInputs& in)
{
    voicelanes::MarkLaneMade mark{lane};
    voicelanes::visitGroup<G>(*this, in, mark);
    countMade(G, 1);
}
