#pragma once

// glibc's sine/cosine table for its double-precision sincos. Step k (0..109) holds four
// doubles at sincosTable[4 * k]: sin(k/128) rounded, the error of that rounding, cos(k/128)
// rounded and its error.

namespace lanemath::detail
{

constexpr int sincosTableSteps = 110;

extern const double sincosTable[4 * sincosTableSteps];

} // namespace lanemath::detail
