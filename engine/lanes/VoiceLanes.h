#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// Every column of the lanes, each with its role. This list is the one place a column is
// declared: the lanes' arrays, the voice's carried state and every copy between them
// (claiming, moving, handing back) are made from it.
//
//   CARRIED(type, name, rows)    the voice's own state from sample to sample: a claimed lane
//                                takes it from its voice, and a lane hands it back
//   PER_SAMPLE(type, name, rows) written each sample before a live lane reads it
//   DERIVED(type, name, rows)    made from a key kept beside it in the same list; each group's
//                                `...Known` flag is zero until it is made, and claiming a lane
//                                zeroes them all, so no voice inherits its lane's past
//
// rows is 1, or numFormants for a column per formant stage.
#define VOICE_LANE_COLUMNS(CARRIED, PER_SAMPLE, DERIVED)                                           \
    /* Oscillators, glottal phase, noise filter and the formant cascade's history. */              \
    CARRIED(double, driftPhase, 1)                                                                 \
    CARRIED(double, driftStep, 1)                                                                  \
    CARRIED(double, vibratoPhase, 1)                                                               \
    CARRIED(double, vibratoStep, 1)                                                                \
    CARRIED(double, glottalPhase, 1)                                                               \
    CARRIED(double, invSampleRate, 1)                                                              \
    CARRIED(double, noiseState, 1)                                                                 \
    CARRIED(double, x1, numFormants)                                                               \
    CARRIED(double, x2, numFormants)                                                               \
    CARRIED(double, y1, numFormants)                                                               \
    CARRIED(double, y2, numFormants)                                                               \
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
    /* exp(noisePoleKey). */                                                                       \
    DERIVED(double, noisePole, 1)                                                                  \
    DERIVED(double, noisePoleKey, 1)                                                               \
    DERIVED(uint8_t, noisePoleKnown, 1)                                                            \
    /* Centres and gains at the vowel position formantsVowel. */                                   \
    DERIVED(double, formantFrequency, numFormants)                                                 \
    DERIVED(double, formantGain, numFormants)                                                      \
    DERIVED(float, formantsVowel, 1)                                                               \
    DERIVED(uint8_t, formantsKnown, 1)                                                             \
    /* The sine and cosine of each centre's angle, at centresVowel and the rate centresRate. */    \
    DERIVED(double, centreSine, numFormants)                                                       \
    DERIVED(double, centreCosine, numFormants)                                                     \
    DERIVED(float, centresVowel, 1)                                                                \
    DERIVED(double, centresRate, 1)                                                                \
    DERIVED(uint8_t, centresKnown, 1)                                                              \
    /* Each stage's amplitude, at amplitudesVowel and the depth amplitudesDepth. */                \
    DERIVED(double, amplitude, numFormants)                                                        \
    DERIVED(float, amplitudesVowel, 1)                                                             \
    DERIVED(double, amplitudesDepth, 1)                                                            \
    DERIVED(uint8_t, amplitudesKnown, 1)                                                           \
    /* The filter design, from these inputs; designKnown is a vector mask, 1.0 or 0. */            \
    DERIVED(double, b0, numFormants)                                                               \
    DERIVED(double, b1, numFormants)                                                               \
    DERIVED(double, b2, numFormants)                                                               \
    DERIVED(double, a0, numFormants)                                                               \
    DERIVED(double, a2, numFormants)                                                               \
    DERIVED(double, designF0, 1)                                                                   \
    DERIVED(float, designVowel, 1)                                                                 \
    DERIVED(double, designSharpness, 1)                                                            \
    DERIVED(double, designRate, 1)                                                                 \
    DERIVED(double, designDepth, 1)                                                                \
    DERIVED(double, designKnown, 1)

namespace voicelanes
{
constexpr int capacity = 24; // a multiple of every vector width in doubles
constexpr int numFormants = 5;

// A column's array: one entry per lane, or one row of lanes per formant stage.
template <typename T, int rows> struct ColumnOf
{
    using type = T[rows][capacity];
};
template <typename T> struct ColumnOf<T, 1>
{
    using type = T[capacity];
};

// A carried column's field in the voice: one value, or one per formant stage.
template <typename T, int rows> struct FieldOf
{
    using type = T[rows];
};
template <typename T> struct FieldOf<T, 1>
{
    using type = T;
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
} // namespace voicelanes

#define VOICE_LANES_IGNORE(T, name, rows)
#define VOICE_LANES_FIELD(T, name, rows) voicelanes::FieldOf<T, rows>::type name{};

// The state a voice carries from sample to sample: its own while it renders alone, its lane's
// copy while the lanes render it.
struct VoiceRenderState
{
    static constexpr int numFormants = voicelanes::numFormants;
    VOICE_LANE_COLUMNS(VOICE_LANES_FIELD, VOICE_LANES_IGNORE, VOICE_LANES_IGNORE)
};

// The render state of up to `capacity` voices, one lane each, laid out so that every step of a
// sample can run for all voices at once with vector instructions. Lanes 0 to count-1 are live;
// the rest pad the last vector and are computed with it, but nothing they hold is heard.
struct VoiceLanes
{
    static constexpr int capacity = voicelanes::capacity;
    static constexpr int numFormants = voicelanes::numFormants;

#define VOICE_LANES_COLUMN(T, name, rows) alignas(64) voicelanes::ColumnOf<T, rows>::type name;
    VOICE_LANE_COLUMNS(VOICE_LANES_COLUMN, VOICE_LANES_COLUMN, VOICE_LANES_COLUMN)
#undef VOICE_LANES_COLUMN

    // A voice takes `lane`: its carried state comes in and nothing derived stays.
    void claim(int lane, const VoiceRenderState& state);
    // The carried state of `lane`, as the voice holding it would have it.
    void handBack(int lane, VoiceRenderState& state) const;
    // Everything lane `from` holds, into lane `to`.
    void copyLane(int from, int to);
};
