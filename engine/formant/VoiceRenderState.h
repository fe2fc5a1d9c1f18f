#pragma once

#include "formant/VoiceFormulas.h"

// Everything a voice carries from one sample to the next, each field declared once here as
// CARRIED(type, name, rows), rows being 1 or numFormants for a field per formant stage. A batch
// renderer that keeps the state of many voices (the lanes) takes a column for every field.
#define VOICE_CARRIED_STATE(CARRIED)                                                               \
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
    CARRIED(double, y2, numFormants)

// A carried field: one value, or one per formant stage.
template <typename T, int rows> struct CarriedField
{
    using type = T[rows];
};
template <typename T> struct CarriedField<T, 1>
{
    using type = T;
};

// The state a voice carries from sample to sample.
struct VoiceRenderState
{
    static constexpr int numFormants = voiceformulas::numFormants;
#define VOICE_CARRIED_FIELD(T, name, rows) CarriedField<T, rows>::type name{};
    VOICE_CARRIED_STATE(VOICE_CARRIED_FIELD)
#undef VOICE_CARRIED_FIELD
};
