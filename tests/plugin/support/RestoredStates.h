#pragma once

// Saved states the processor and host tests restore, as the processor's values.

#include "QuillomereAudioProcessor.h"

#include <vector>

namespace testsupport
{

inline std::vector<float> defaultValues()
{
    return {std::begin(QuillomereAudioProcessor::defaultParameterValues),
            std::end(QuillomereAudioProcessor::defaultParameterValues)};
}

// The defaults with one value changed: "everything else the same".
inline std::vector<float> defaultsWith(int index, float value)
{
    auto v = defaultValues();
    v[static_cast<size_t>(index)] = value;
    return v;
}

// A sound far from the defaults: quiet, slow to rise and fall, polyphonic, other formants.
inline std::vector<float> farFromDefaults()
{
    using namespace EngineParameter;
    auto v = defaultValues();
    v[volume] = 0.1f;
    v[attack] = 0.6f;
    v[decay] = 0.05f;
    v[sustain] = 0.35f;
    v[release] = 0.02f;
    v[voiceMode] = 0.0f; // poly, where the defaults glide from note to note
    v[formantSharpness] = 0.85f;
    v[formantDepth] = 0.15f;
    v[voicing] = 0.3f;
    v[jitter] = 0.8f;
    v[glideTime] = 0.4f;
    v[space] = 0.1f;
    return v;
}

} // namespace testsupport
