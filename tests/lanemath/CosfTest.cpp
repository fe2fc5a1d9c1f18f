#include "LaneMathTestSupport.h"

// Tests for the vector cosf come with its vector version.
