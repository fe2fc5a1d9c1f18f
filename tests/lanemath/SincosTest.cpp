#include "LaneMathTestSupport.h"

// Tests for the vector sincos come with its vector version.
