#include "LaneMathTestSupport.h"

// Tests for the vector exp come with its vector version.
