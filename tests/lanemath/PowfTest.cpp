#include "LaneMathTestSupport.h"

// Tests for the vector powf come with its vector version.
