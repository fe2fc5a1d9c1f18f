#include "LaneMathTestSupport.h"

// Tests for the vector pow come with its vector version.
