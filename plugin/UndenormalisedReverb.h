#pragma once

// JUCE's reverb adds 0.1 to its filters' values and takes it away again (JUCE_UNDENORMALISE),
// which rounds away their smallest values, but only on x86; on Arm it keeps them, and the same
// notes would leave the reverb with other bits. Here it does so on every CPU: the one file that
// plays the reverb (StereoReverb.cpp) includes this before JUCE's audio headers.

#if defined(JUCE_AUDIO_BASICS_H_INCLUDED)
#error "include UndenormalisedReverb.h before JUCE's audio headers"
#endif

#include <juce_core/juce_core.h>

#undef JUCE_UNDENORMALISE
#define JUCE_UNDENORMALISE(x)                                                                      \
    {                                                                                              \
        (x) += 0.1f;                                                                               \
        (x) -= 0.1f;                                                                               \
    }
