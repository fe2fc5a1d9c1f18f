#pragma once

// glibc's double-precision exp table and constants, shared by exp and the last step of pow:
// exp(x) = 2^(k/128) exp(r), with x = k ln2/128 + r and |r| <= ln2/256.

#include <cstdint>

namespace lanemath::detail
{

constexpr int expTableSize = 128;

// Row j holds two words: the bits of tail, and the bits of scale with j << 45 taken out, where
// 2^(j/128) = scale (1 + tail) to well beyond double precision. Adding k << 45 to the second
// word gives the scale for 2^(k/128) for any k whose low 7 bits are j.
extern const uint64_t expTable[2 * expTableSize];

constexpr double expInvLn2N = 0x1.71547652b82fep+7;     // 128/ln2
constexpr double expNegLn2HiN = -0x1.62e42fefa0000p-8;  // -ln2/128, leading bits
constexpr double expNegLn2LoN = -0x1.cf79abc9e3b3ap-47; // and the rest
// Adding it rounds x 128/ln2 to an integer and leaves that integer in the low bits.
constexpr double expShift = 0x1.8p+52;
// exp(r) - 1 - r = r^2 (c2 + r c3) + r^4 (c4 + r c5)
constexpr double expC2 = 0x1.ffffffffffdbdp-2;
constexpr double expC3 = 0x1.555555555543cp-3;
constexpr double expC4 = 0x1.55555cf172b91p-5;
constexpr double expC5 = 0x1.1111167a4d017p-7;

} // namespace lanemath::detail
