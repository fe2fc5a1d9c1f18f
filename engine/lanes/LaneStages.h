#pragma once

#include "lanes/FormantCaches.h"
#include "lanes/LaneRenderer.h"
#include "lanes/VoiceLanes.h"

// The steps of one sample that run across lanes 0..count-1 at once: oscillators, pitch, the
// glottal pulse, the noise filter, the source mix, the formant cascade and the output level,
// at the best SIMD level this CPU runs.
void renderLaneStages(VoiceLanes& lanes, FormantCaches& caches, const LaneInputs& in, int count);
