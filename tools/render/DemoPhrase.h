#pragma once

#include "OfflineRender.h"

// A short phrase that shows the instrument off: a legato line sung by one voice, a chord
// held by the sustain pedal, then a note bent up and back.
Performance demoPhrase();
