#pragma once

#include "OfflineRender.h"

// A short phrase that shows the instrument off: a sung line, a chord held by the sustain pedal,
// then a note bent up and back, all in the poly voice mode.
Performance demoPhrase();
