#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

namespace quillomere::artwork
{

// Returns `path` resampled and pushed sideways by a small smooth offset, so a
// stroke looks hand-inked. The offset depends only on `seed`, which keeps the
// output reproducible; two seeds give two slightly different inkings of the
// same shape. Closed subpaths stay closed without a kink at the seam.
juce::Path wobble(const juce::Path& path, std::uint32_t seed, float amplitude);

} // namespace quillomere::artwork
