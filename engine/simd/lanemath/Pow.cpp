/*
 * Computes double pow(x, y) and pow(10, y) over arrays, each result bit-equal to the C library's.
 * On FMA targets, logOfX takes log(x) as a hi + lo pair from the 128-row table, yTimesLog
 * multiplies by y and keeps the product's rounding error, and expcore's main path raises e to
 * that. Lanes the main path does not cover are recomputed with ::pow. PowLanes and PowOfTenLanes
 * use the vector code only after VerifyPow has recorded that powVectorMatches found no difference
 * on this target; before that, and on every other target, each element goes to ::pow.
 */
#undef HWY_TARGET_INCLUDE
// foreach_target includes the file named here once per SIMD target, so everything up to the
// HWY_ONCE block is compiled once for each target.
#define HWY_TARGET_INCLUDE "simd/lanemath/Pow.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include "simd/SimdDispatch.h"
#include "simd/lanemath/ExpCore-inl.h"
#include "simd/lanemath/LaneMathTarget-inl.h"

#include <cstring>
#include <limits>

// The log table, defined once however many targets this file is compiled for.
#ifndef QUILLOMERE_LANEMATH_POW_LOG_TABLE
#define QUILLOMERE_LANEMATH_POW_LOG_TABLE
namespace lanemath::detail
{

// glibc's pow takes log(x) = k ln2 + log(c) + log1p(z/c - 1), with x = 2^k z and z in
// [0x1.69555p-1, 0x1.69555p0) cut into 128 rows. Row i: 1/c, log(c) rounded to a multiple of
// 2^-43 (so k ln2hi + log(c) is exact), the rest of log(c), and padding to 32 bytes so a row
// is one load. The values are the C library's bytes.
alignas(64) constexpr double powLogTable[128][4] = {
    // clang-format off
    {0x1.6a00000000000p+0, -0x1.62c82f2b9c800p-2, 0x1.ab42428375680p-48, 0.0},
    {0x1.6800000000000p+0, -0x1.5d1bdbf580800p-2, -0x1.ca508d8e0f720p-46, 0.0},
    {0x1.6600000000000p+0, -0x1.5767717455800p-2, -0x1.362a4d5b6506dp-45, 0.0},
    {0x1.6400000000000p+0, -0x1.51aad872df800p-2, -0x1.684e49eb067d5p-49, 0.0},
    {0x1.6200000000000p+0, -0x1.4be5f95777800p-2, -0x1.41b6993293ee0p-47, 0.0},
    {0x1.6000000000000p+0, -0x1.4618bc21c6000p-2, 0x1.3d82f484c84ccp-46, 0.0},
    {0x1.5e00000000000p+0, -0x1.404308686a800p-2, 0x1.c42f3ed820b3ap-50, 0.0},
    {0x1.5c00000000000p+0, -0x1.3a64c55694800p-2, 0x1.0b1c686519460p-45, 0.0},
    {0x1.5a00000000000p+0, -0x1.347dd9a988000p-2, 0x1.5594dd4c58092p-45, 0.0},
    {0x1.5800000000000p+0, -0x1.2e8e2bae12000p-2, 0x1.67b1e99b72bd8p-45, 0.0},
    {0x1.5600000000000p+0, -0x1.2895a13de8800p-2, 0x1.5ca14b6cfb03fp-46, 0.0},
    {0x1.5600000000000p+0, -0x1.2895a13de8800p-2, 0x1.5ca14b6cfb03fp-46, 0.0},
    {0x1.5400000000000p+0, -0x1.22941fbcf7800p-2, -0x1.65a242853da76p-46, 0.0},
    {0x1.5200000000000p+0, -0x1.1c898c1699800p-2, -0x1.fafbc68e75404p-46, 0.0},
    {0x1.5000000000000p+0, -0x1.1675cababa800p-2, 0x1.f1fc63382a8f0p-46, 0.0},
    {0x1.4e00000000000p+0, -0x1.1058bf9ae4800p-2, -0x1.6a8c4fd055a66p-45, 0.0},
    {0x1.4c00000000000p+0, -0x1.0a324e2739000p-2, -0x1.c6bee7ef4030ep-47, 0.0},
    {0x1.4a00000000000p+0, -0x1.0402594b4d000p-2, -0x1.036b89ef42d7fp-48, 0.0},
    {0x1.4a00000000000p+0, -0x1.0402594b4d000p-2, -0x1.036b89ef42d7fp-48, 0.0},
    {0x1.4800000000000p+0, -0x1.fb9186d5e4000p-3, 0x1.d572aab993c87p-47, 0.0},
    {0x1.4600000000000p+0, -0x1.ef0adcbdc6000p-3, 0x1.b26b79c86af24p-45, 0.0},
    {0x1.4400000000000p+0, -0x1.e27076e2af000p-3, -0x1.72f4f543fff10p-46, 0.0},
    {0x1.4200000000000p+0, -0x1.d5c216b4fc000p-3, 0x1.1ba91bbca681bp-45, 0.0},
    {0x1.4000000000000p+0, -0x1.c8ff7c79aa000p-3, 0x1.7794f689f8434p-45, 0.0},
    {0x1.4000000000000p+0, -0x1.c8ff7c79aa000p-3, 0x1.7794f689f8434p-45, 0.0},
    {0x1.3e00000000000p+0, -0x1.bc286742d9000p-3, 0x1.94eb0318bb78fp-46, 0.0},
    {0x1.3c00000000000p+0, -0x1.af3c94e80c000p-3, 0x1.a4e633fcd9066p-52, 0.0},
    {0x1.3a00000000000p+0, -0x1.a23bc1fe2b000p-3, -0x1.58c64dc46c1eap-45, 0.0},
    {0x1.3a00000000000p+0, -0x1.a23bc1fe2b000p-3, -0x1.58c64dc46c1eap-45, 0.0},
    {0x1.3800000000000p+0, -0x1.9525a9cf45000p-3, -0x1.ad1d904c1d4e3p-45, 0.0},
    {0x1.3600000000000p+0, -0x1.87fa06520d000p-3, 0x1.bbdbf7fdbfa09p-45, 0.0},
    {0x1.3400000000000p+0, -0x1.7ab890210e000p-3, 0x1.bdb9072534a58p-45, 0.0},
    {0x1.3400000000000p+0, -0x1.7ab890210e000p-3, 0x1.bdb9072534a58p-45, 0.0},
    {0x1.3200000000000p+0, -0x1.6d60fe719d000p-3, -0x1.0e46aa3b2e266p-46, 0.0},
    {0x1.3000000000000p+0, -0x1.5ff3070a79000p-3, -0x1.e9e439f105039p-46, 0.0},
    {0x1.3000000000000p+0, -0x1.5ff3070a79000p-3, -0x1.e9e439f105039p-46, 0.0},
    {0x1.2e00000000000p+0, -0x1.526e5e3a1b000p-3, -0x1.0de8b90075b8fp-45, 0.0},
    {0x1.2c00000000000p+0, -0x1.44d2b6ccb8000p-3, 0x1.70cc16135783cp-46, 0.0},
    {0x1.2c00000000000p+0, -0x1.44d2b6ccb8000p-3, 0x1.70cc16135783cp-46, 0.0},
    {0x1.2a00000000000p+0, -0x1.371fc201e9000p-3, 0x1.178864d27543ap-48, 0.0},
    {0x1.2800000000000p+0, -0x1.29552f81ff000p-3, -0x1.48d301771c408p-45, 0.0},
    {0x1.2600000000000p+0, -0x1.1b72ad52f6000p-3, -0x1.e80a41811a396p-45, 0.0},
    {0x1.2600000000000p+0, -0x1.1b72ad52f6000p-3, -0x1.e80a41811a396p-45, 0.0},
    {0x1.2400000000000p+0, -0x1.0d77e7cd09000p-3, 0x1.a699688e85bf4p-47, 0.0},
    {0x1.2400000000000p+0, -0x1.0d77e7cd09000p-3, 0x1.a699688e85bf4p-47, 0.0},
    {0x1.2200000000000p+0, -0x1.fec9131dbe000p-4, -0x1.575545ca333f2p-45, 0.0},
    {0x1.2000000000000p+0, -0x1.e27076e2b0000p-4, 0x1.a342c2af0003cp-45, 0.0},
    {0x1.2000000000000p+0, -0x1.e27076e2b0000p-4, 0x1.a342c2af0003cp-45, 0.0},
    {0x1.1e00000000000p+0, -0x1.c5e548f5bc000p-4, -0x1.d0c57585fbe06p-46, 0.0},
    {0x1.1c00000000000p+0, -0x1.a926d3a4ae000p-4, 0x1.53935e85baac8p-45, 0.0},
    {0x1.1c00000000000p+0, -0x1.a926d3a4ae000p-4, 0x1.53935e85baac8p-45, 0.0},
    {0x1.1a00000000000p+0, -0x1.8c345d631a000p-4, 0x1.37c294d2f5668p-46, 0.0},
    {0x1.1a00000000000p+0, -0x1.8c345d631a000p-4, 0x1.37c294d2f5668p-46, 0.0},
    {0x1.1800000000000p+0, -0x1.6f0d28ae56000p-4, -0x1.69737c93373dap-45, 0.0},
    {0x1.1600000000000p+0, -0x1.51b073f062000p-4, 0x1.f025b61c65e57p-46, 0.0},
    {0x1.1600000000000p+0, -0x1.51b073f062000p-4, 0x1.f025b61c65e57p-46, 0.0},
    {0x1.1400000000000p+0, -0x1.341d7961be000p-4, 0x1.c5edaccf913dfp-45, 0.0},
    {0x1.1400000000000p+0, -0x1.341d7961be000p-4, 0x1.c5edaccf913dfp-45, 0.0},
    {0x1.1200000000000p+0, -0x1.16536eea38000p-4, 0x1.47c5e768fa309p-46, 0.0},
    {0x1.1000000000000p+0, -0x1.f0a30c0118000p-5, 0x1.d599e83368e91p-45, 0.0},
    {0x1.1000000000000p+0, -0x1.f0a30c0118000p-5, 0x1.d599e83368e91p-45, 0.0},
    {0x1.0e00000000000p+0, -0x1.b42dd71198000p-5, 0x1.c827ae5d6704cp-46, 0.0},
    {0x1.0e00000000000p+0, -0x1.b42dd71198000p-5, 0x1.c827ae5d6704cp-46, 0.0},
    {0x1.0c00000000000p+0, -0x1.77458f632c000p-5, -0x1.cfc4634f2a1eep-45, 0.0},
    {0x1.0c00000000000p+0, -0x1.77458f632c000p-5, -0x1.cfc4634f2a1eep-45, 0.0},
    {0x1.0a00000000000p+0, -0x1.39e87b9fec000p-5, 0x1.502b7f526feaap-48, 0.0},
    {0x1.0a00000000000p+0, -0x1.39e87b9fec000p-5, 0x1.502b7f526feaap-48, 0.0},
    {0x1.0800000000000p+0, -0x1.f829b0e780000p-6, -0x1.980267c7e09e4p-45, 0.0},
    {0x1.0800000000000p+0, -0x1.f829b0e780000p-6, -0x1.980267c7e09e4p-45, 0.0},
    {0x1.0600000000000p+0, -0x1.7b91b07d58000p-6, -0x1.88d5493faa639p-45, 0.0},
    {0x1.0400000000000p+0, -0x1.fc0a8b0fc0000p-7, -0x1.f1e7cf6d3a69cp-50, 0.0},
    {0x1.0400000000000p+0, -0x1.fc0a8b0fc0000p-7, -0x1.f1e7cf6d3a69cp-50, 0.0},
    {0x1.0200000000000p+0, -0x1.fe02a6b100000p-8, -0x1.9e23f0dda40e4p-46, 0.0},
    {0x1.0200000000000p+0, -0x1.fe02a6b100000p-8, -0x1.9e23f0dda40e4p-46, 0.0},
    {0x1.0000000000000p+0, 0.0, 0.0, 0.0},
    {0x1.0000000000000p+0, 0.0, 0.0, 0.0},
    {0x1.fc00000000000p-1, 0x1.0101575890000p-7, -0x1.0c76b999d2be8p-46, 0.0},
    {0x1.f800000000000p-1, 0x1.0205658938000p-6, -0x1.3dc5b06e2f7d2p-45, 0.0},
    {0x1.f400000000000p-1, 0x1.8492528c90000p-6, -0x1.aa0ba325a0c34p-45, 0.0},
    {0x1.f000000000000p-1, 0x1.0415d89e74000p-5, 0x1.111c05cf1d753p-47, 0.0},
    {0x1.ec00000000000p-1, 0x1.466aed42e0000p-5, -0x1.c167375bdfd28p-45, 0.0},
    {0x1.e800000000000p-1, 0x1.894aa149fc000p-5, -0x1.97995d05a267dp-46, 0.0},
    {0x1.e400000000000p-1, 0x1.ccb73cdddc000p-5, -0x1.a68f247d82807p-46, 0.0},
    {0x1.e200000000000p-1, 0x1.eea31c006c000p-5, -0x1.e113e4fc93b7bp-47, 0.0},
    {0x1.de00000000000p-1, 0x1.1973bd1466000p-4, -0x1.5325d560d9e9bp-45, 0.0},
    {0x1.da00000000000p-1, 0x1.3bdf5a7d1e000p-4, 0x1.cc85ea5db4ed7p-45, 0.0},
    {0x1.d600000000000p-1, 0x1.5e95a4d97a000p-4, -0x1.c69063c5d1d1ep-45, 0.0},
    {0x1.d400000000000p-1, 0x1.700d30aeac000p-4, 0x1.c1e8da99ded32p-49, 0.0},
    {0x1.d000000000000p-1, 0x1.9335e5d594000p-4, 0x1.3115c3abd47dap-45, 0.0},
    {0x1.cc00000000000p-1, 0x1.b6ac88dad6000p-4, -0x1.390802bf768e5p-46, 0.0},
    {0x1.ca00000000000p-1, 0x1.c885801bc4000p-4, 0x1.646d1c65aacd3p-45, 0.0},
    {0x1.c600000000000p-1, 0x1.ec739830a2000p-4, -0x1.dc068afe645e0p-45, 0.0},
    {0x1.c400000000000p-1, 0x1.fe89139dbe000p-4, -0x1.534d64fa10afdp-45, 0.0},
    {0x1.c000000000000p-1, 0x1.1178e8227e000p-3, 0x1.1ef78ce2d07f2p-45, 0.0},
    {0x1.be00000000000p-1, 0x1.1aa2b7e23f000p-3, 0x1.ca78e44389934p-45, 0.0},
    {0x1.ba00000000000p-1, 0x1.2d1610c868000p-3, 0x1.39d6ccb81b4a1p-47, 0.0},
    {0x1.b800000000000p-1, 0x1.365fcb0159000p-3, 0x1.62fa8234b7289p-51, 0.0},
    {0x1.b400000000000p-1, 0x1.4913d8333b000p-3, 0x1.5837954fdb678p-45, 0.0},
    {0x1.b200000000000p-1, 0x1.527e5e4a1b000p-3, 0x1.633e8e5697dc7p-45, 0.0},
    {0x1.ae00000000000p-1, 0x1.6574ebe8c1000p-3, 0x1.9cf8b2c3c2e78p-46, 0.0},
    {0x1.ac00000000000p-1, 0x1.6f0128b757000p-3, -0x1.5118de59c21e1p-45, 0.0},
    {0x1.aa00000000000p-1, 0x1.7898d85445000p-3, -0x1.c661070914305p-46, 0.0},
    {0x1.a600000000000p-1, 0x1.8beafeb390000p-3, -0x1.73d54aae92cd1p-47, 0.0},
    {0x1.a400000000000p-1, 0x1.95a5adcf70000p-3, 0x1.7f22858a0ff6fp-47, 0.0},
    {0x1.a000000000000p-1, 0x1.a93ed3c8ae000p-3, -0x1.8724350562169p-45, 0.0},
    {0x1.9e00000000000p-1, 0x1.b31d8575bd000p-3, -0x1.c358d4eace1aap-47, 0.0},
    {0x1.9c00000000000p-1, 0x1.bd087383be000p-3, -0x1.d4bc4595412b6p-45, 0.0},
    {0x1.9a00000000000p-1, 0x1.c6ffbc6f01000p-3, -0x1.1ec72c5962bd2p-48, 0.0},
    {0x1.9600000000000p-1, 0x1.db13db0d49000p-3, -0x1.aff2af715b035p-45, 0.0},
    {0x1.9400000000000p-1, 0x1.e530effe71000p-3, 0x1.212276041f430p-51, 0.0},
    {0x1.9200000000000p-1, 0x1.ef5ade4dd0000p-3, -0x1.a211565bb8e11p-51, 0.0},
    {0x1.9000000000000p-1, 0x1.f991c6cb3b000p-3, 0x1.bcbecca0cdf30p-46, 0.0},
    {0x1.8c00000000000p-1, 0x1.07138604d5800p-2, 0x1.89cdb16ed4e91p-48, 0.0},
    {0x1.8a00000000000p-1, 0x1.0c42d67616000p-2, 0x1.7188b163ceae9p-45, 0.0},
    {0x1.8800000000000p-1, 0x1.1178e8227e800p-2, -0x1.c210e63a5f01cp-45, 0.0},
    {0x1.8600000000000p-1, 0x1.16b5ccbacf800p-2, 0x1.b9acdf7a51681p-45, 0.0},
    {0x1.8400000000000p-1, 0x1.1bf99635a6800p-2, 0x1.ca6ed5147bdb7p-45, 0.0},
    {0x1.8200000000000p-1, 0x1.214456d0eb800p-2, 0x1.a87deba46baeap-47, 0.0},
    {0x1.7e00000000000p-1, 0x1.2bef07cdc9000p-2, 0x1.a9cfa4a5004f4p-45, 0.0},
    {0x1.7c00000000000p-1, 0x1.314f1e1d36000p-2, -0x1.8e27ad3213cb8p-45, 0.0},
    {0x1.7a00000000000p-1, 0x1.36b6776be1000p-2, 0x1.16ecdb0f177c8p-46, 0.0},
    {0x1.7800000000000p-1, 0x1.3c25277333000p-2, 0x1.83b54b606bd5cp-46, 0.0},
    {0x1.7600000000000p-1, 0x1.419b423d5e800p-2, 0x1.8e436ec90e09dp-47, 0.0},
    {0x1.7400000000000p-1, 0x1.4718dc271c800p-2, -0x1.f27ce0967d675p-45, 0.0},
    {0x1.7200000000000p-1, 0x1.4c9e09e173000p-2, -0x1.e20891b0ad8a4p-45, 0.0},
    {0x1.7000000000000p-1, 0x1.522ae0738a000p-2, 0x1.ebe708164c759p-45, 0.0},
    {0x1.6e00000000000p-1, 0x1.57bf753c8d000p-2, 0x1.fadedee5d40efp-46, 0.0},
    {0x1.6c00000000000p-1, 0x1.5d5bddf596000p-2, -0x1.a0b2a08a465dcp-47, 0.0},
    // clang-format on
};

// x minus this has the row in bits 45..51 and k in its top 12 bits.
constexpr uint64_t powLogOff = 0x3fe6955500000000;
// ln 2 is split in two. The low bits of Hi are zero, so k times it is exact for any exponent k,
// and Lo holds the remainder. Each part is summed into its own hi or lo term in logOfX.
constexpr double powLn2Hi = 0x1.62e42fefa3800p-1;
constexpr double powLn2Lo = 0x1.ef35793c76730p-45;
// log1p(r) - r = a0 r^2 + r^3 (a1 + r a2 + a0 r^2 (a3 + r a4 + a0 r^2 (a5 + r a6))), with the
// coefficients scaled the way the C library evaluates them.
constexpr double powA0 = -0x1p-1;
// logOfX pairs these by r as the formula groups them: a12, a34 and a56 are each one fused step.
constexpr double powA1 = -0x1.5555555555560p-1;
constexpr double powA2 = 0x1.0000000000006p-1;
constexpr double powA3 = 0x1.999999959554ep-1;
constexpr double powA4 = -0x1.555555529a47ap-1;
constexpr double powA5 = -0x1.2495b9b4845e9p+0;
constexpr double powA6 = 0x1.0002b8b263fc3p+0;

} // namespace lanemath::detail
#endif

// Compiles the following code with the current target's instruction set, up to
// HWY_AFTER_NAMESPACE.
HWY_BEFORE_NAMESPACE();
namespace lanemath
{
namespace HWY_NAMESPACE
{

#if QUILLOMERE_LANEMATH_FMA_TARGET
namespace powdetail
{

using D = hn::ScalableTag<double>;
using V = hn::Vec<D>;

// The log table's row i for each lane, by one 32-byte load per lane and a transpose, which
// runs faster than three gathers.
HWY_INLINE void logRows(D d, hn::Vec<hn::RebindToUnsigned<D>> i, V* invc, V* logc, V* logctail)
{
    // The indices go through memory because each lane's row is loaded from its own scalar address.
    HWY_ALIGN uint64_t rows[HWY_LANES(uint64_t)];
    hn::Store(i, hn::RebindToUnsigned<D>(), rows);
    const hn::Full256<double> d4;
    // One row is four doubles: 1/c, log(c), the tail of log(c) and padding.
    const auto row = [&](size_t lane) { return hn::LoadU(d4, detail::powLogTable[rows[lane]]); };
#if HWY_TARGET == HWY_AVX2
    // AVX2 vectors hold four doubles, so four rows fill one transpose.
    const auto r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
    // [invc0 invc1 | tail0 tail1] and [logc0 logc1 | pad pad], likewise for lanes 2 and 3.
    const auto ac01 = hn::InterleaveLower(d, r0, r1);
    const auto b01 = hn::InterleaveUpper(d, r0, r1);
    const auto ac23 = hn::InterleaveLower(d, r2, r3);
    // ConcatLowerLower puts the lower half of its last argument first. This makes invc = [invc0
    // invc1 invc2 invc3] from ac01 then ac23, and the upper halves give the tails in the same
    // order.
    const auto b23 = hn::InterleaveUpper(d, r2, r3);
    *invc = hn::ConcatLowerLower(d, ac23, ac01);
    *logctail = hn::ConcatUpperUpper(d, ac23, ac01);
    *logc = hn::ConcatLowerLower(d, b23, b01);
#else
    static_assert(HWY_LANES(double) == 8, "AVX3: eight lanes");
    // Lanes 0 and 2 share a vector, 1 and 3 the next, so that 128-bit blocks 0 and 2 of the
    // interleaved pairs hold lanes 0-3 in order.
    const auto r02 = hn::Combine(d, row(2), row(0));
    const auto r13 = hn::Combine(d, row(3), row(1));
    const auto r46 = hn::Combine(d, row(6), row(4));
    const auto r57 = hn::Combine(d, row(7), row(5));
    const auto acLow = hn::InterleaveLower(d, r02, r13);
    const auto bLow = hn::InterleaveUpper(d, r02, r13);
    const auto acHigh = hn::InterleaveLower(d, r46, r57);
    // As a trace, acLow's blocks are [invc0 invc1][tail0 tail1][invc2 invc3][tail2 tail3].
    // Selector 2,0,2,0 takes blocks 0 and 2 of acLow and then blocks 0 and 2 of acHigh, giving
    // invc0..invc7 in order; selector 3,1,3,1 takes blocks 1 and 3 for the tails. The upper
    // interleaves give log(c) the same way.
    const auto bHigh = hn::InterleaveUpper(d, r46, r57);
    *invc = V{_mm512_shuffle_f64x2(acLow.raw, acHigh.raw, _MM_SHUFFLE(2, 0, 2, 0))};
    *logctail = V{_mm512_shuffle_f64x2(acLow.raw, acHigh.raw, _MM_SHUFFLE(3, 1, 3, 1))};
    *logc = V{_mm512_shuffle_f64x2(bLow.raw, bHigh.raw, _MM_SHUFFLE(2, 0, 2, 0))};
#endif
}

// log(x) as hi + lo for positive normal x, by the C library's log with its extra 15 bits, in
// the form its FMA build compiles (r = z/c - 1 in one fused step, the exact a0 r^2 tail from a
// fused multiply-subtract).
HWY_INLINE void logOfX(D d, V x, V* logHi, V* logLo)
{
    const hn::RebindToUnsigned<D> du;
    const auto ix = hn::BitCast(du, x);
    // For x = 1.0, tmp = 0x00096aab00000000: the top 12 bits give k = 0, and bits 45..51 give row
    // 75, whose 1/c is 1 and whose logs are 0. For x = 2.0, the top bits give k = 1 with the same
    // row.
    const auto tmp = hn::Sub(ix, hn::Set(du, detail::powLogOff));
    // The row index is bits 45..51 of tmp, so it stays within 0..127 for any input.
    const auto i = hn::And(hn::ShiftRight<45>(tmp), hn::Set(du, 127));
    // k is tmp's top 12 bits as a signed number; made a double exactly through 2^52 + 2048 + k.
    const auto biasedK = hn::Xor(hn::ShiftRight<52>(tmp), hn::Set(du, 0x800));
    // The unsigned top 12 bits with their sign bit flipped equal k + 2048. OR-ing these into
    // 2^52's bits gives the double 2^52 + 2048 + k. For k = -1, the field 0xfff becomes 0x7ff =
    // 2047, and subtracting 2^52 + 2048 leaves -1.
    const auto kd = hn::Sub(hn::BitCast(d, hn::Or(biasedK, hn::Set(du, 0x4330000000000000))),
                            hn::Set(d, 0x1p52 + 2048.0));
    // Subtracting k from the exponent field leaves z = x / 2^k in the reduction interval; for x =
    // 2.0 this gives z = 1.0.
    const auto z = hn::BitCast(d, hn::Sub(ix, hn::And(tmp, hn::Set(du, 0xfff0000000000000))));

    V invc, logc, logctail;
    logRows(d, i, &invc, &logc, &logctail);

    const auto r = hn::MulAdd(z, invc, hn::Set(d, -1.0));
    // t1 and lo1 add k ln 2 to log(c), the high parts with each other and the low parts with each
    // other.
    const auto t1 = hn::MulAdd(kd, hn::Set(d, detail::powLn2Hi), logc);
    const auto lo1 = hn::MulAdd(kd, hn::Set(d, detail::powLn2Lo), logctail);
    const auto t2 = hn::Add(r, t1);
    // lo2 is what rounding dropped from r + t1 into t2, found with the usual sum-and-error
    // sequence.
    const auto lo2 = hn::Add(hn::Sub(t1, t2), r);

    const auto ar = hn::Mul(r, hn::Set(d, detail::powA0));
    // With ar = -r/2, ar2 is the a0 r^2 term and ar3 is -r^3/2, which scales the higher terms.
    const auto ar2 = hn::Mul(r, ar);
    const auto ar3 = hn::Mul(r, ar2);
    const auto hi = hn::Add(t2, ar2);
    // A fused multiply-subtract makes lo3 the rounding error of ar2 = r * ar; lo4 is the rounding
    // error of hi = t2 + ar2.
    const auto lo3 = hn::MulSub(ar, r, ar2);
    const auto lo4 = hn::Add(hn::Sub(t2, hi), ar2);

    const auto a12 = hn::MulAdd(r, hn::Set(d, detail::powA2), hn::Set(d, detail::powA1));
    const auto a34 = hn::MulAdd(r, hn::Set(d, detail::powA4), hn::Set(d, detail::powA3));
    const auto a56 = hn::MulAdd(r, hn::Set(d, detail::powA6), hn::Set(d, detail::powA5));
    const auto q = hn::MulAdd(ar2, hn::MulAdd(a56, ar2, a34), a12);
    auto lo = hn::Add(hn::Add(hn::Add(lo1, lo2), lo3), lo4);
    // The degree-3-and-up terms of log1p go into lo, together with every rounding error collected
    // above, before the final split into logHi and logLo.
    lo = hn::MulAdd(ar3, q, lo);

    *logHi = hn::Add(hi, lo);
    *logLo = hn::Add(hn::Sub(hi, *logHi), lo);
}

// y log(x) as hi + lo.
HWY_INLINE void yTimesLog(V y, V logHi, V logLo, V* hiOut, V* loOut)
{
    // ehi is y * logHi rounded. The fused MulSub gives that product's exact rounding error, which
    // is added to y * logLo to form the low part.
    const auto ehi = hn::Mul(y, logHi);
    *hiOut = ehi;
    *loOut = hn::MulAdd(y, logLo, hn::MulSub(logHi, y, ehi));
}

// One vector of pow(x, y) for x positive and normal and 2^-65 <= |y| < 2^63, where the C
// library goes straight to its main path; the C library itself for the other lanes (zero,
// subnormal, negative or non-finite x, y out of that range, results near overflow or
// underflow), none of which the synth's pow(10, y) reaches.
// logHi and logLo are log(x) by logOfX, passed in so that a constant x takes its log once.
HWY_INLINE void oneVector(V x, V logHi, V logLo, const double* yp, double* out)
{
    const D d;
    const hn::RebindToSigned<D> di;
    const auto y = hn::LoadU(d, yp);
    const auto ix = hn::BitCast(di, x);
    // Clearing the sign bit lets one pair of signed compares test both signs of y.
    const auto absY = hn::And(hn::BitCast(di, y), hn::Set(di, 0x7fffffffffffffff));
    // As signed integers, negative x falls below the smallest normal's bits, and so do zero and
    // subnormals; infinity and NaN reach 0x7ff0000000000000. All of these fail xOk.
    const auto xOk = hn::And(hn::Not(hn::Lt(ix, hn::Set(di, 0x0010000000000000))),
                             hn::Lt(ix, hn::Set(di, 0x7ff0000000000000)));
    // These limits are the bits of 2^-65 and 2^63, the bounds of y given above.
    const auto yOk = hn::And(hn::Not(hn::Lt(absY, hn::Set(di, 0x3be0000000000000))),
                             hn::Lt(absY, hn::Set(di, 0x43e0000000000000)));
    const auto inputsOk = hn::RebindMask(d, hn::And(xOk, yOk));

    V ehi, elo;
    yTimesLog(y, logHi, logLo, &ehi, &elo);
    // Both masks are and-ed with inputsOk, so a lane with bad inputs can be neither tiny nor main.
    const auto tiny = hn::And(inputsOk, expcore::isTiny(d, ehi));
    const auto main = hn::And(inputsOk, expcore::onMainPath(d, ehi));
    // The main path runs on every lane. The tiny lanes and the remaining lanes are overwritten
    // afterwards, so the values it gives there are never kept.
    auto result = expcore::mainPath<true>(d, ehi, elo);
    // The lanes that expcore::isTiny picks take 1 + ehi instead of the main path's result.
    result = hn::IfThenElse(tiny, hn::Add(ehi, hn::Set(d, 1.0)), result);
    hn::StoreU(result, d, out);

    // rest holds every lane that is neither tiny nor main, including every lane that failed
    // inputsOk.
    const auto rest = hn::Not(hn::Or(tiny, main));
    if (HWY_UNLIKELY(!hn::AllFalse(d, rest)))
    {
        // From the loaded copies, since out may be the input.
        HWY_ALIGN double xs[HWY_LANES(double)];
        HWY_ALIGN double ys[HWY_LANES(double)];
        hn::Store(x, d, xs);
        hn::Store(y, d, ys);
        // Eight bytes hold the mask bits for up to 64 lanes; bit j of byte j / 8 marks lane j.
        uint8_t bits[8] = {};
        hn::StoreMaskBits(d, rest, bits);
        for (size_t j = 0; j < hn::Lanes(d); ++j)
            if ((bits[j / 8] >> (j % 8)) & 1)
                out[j] = ::pow(xs[j], ys[j]);
    }
}

// Takes log(x) separately for each vector of x; PowOfTenVector instead calls the other overload
// with one precomputed log.
HWY_INLINE void oneVector(const double* xp, const double* yp, double* out)
{
    const D d;
    const auto x = hn::LoadU(d, xp);
    V logHi, logLo;
    logOfX(d, x, &logHi, &logLo);
    oneVector(x, logHi, logLo, yp, out);
}

} // namespace powdetail

void PowVector(const double* x, const double* y, double* out, size_t n)
{
    const size_t lanes = hn::Lanes(powdetail::D());
    size_t i = 0;
    // Whole vectors only. For example, with four lanes and n = 10, this covers elements 0..7 and
    // leaves i = 8.
    for (; i + lanes <= n; i += lanes)
        powdetail::oneVector(x + i, y + i, out + i);
    // Covers n = 0 and any n that is a multiple of the lane count.
    if (i == n)
        return;
    // The tail runs as one more vector, padded with pow(1, 1), which takes the main path.
    HWY_ALIGN double xs[HWY_LANES(double)];
    HWY_ALIGN double ys[HWY_LANES(double)];
    HWY_ALIGN double results[HWY_LANES(double)];
    for (size_t j = 0; j < lanes; ++j)
        xs[j] = ys[j] = 1.0;
    // Only the n - i real inputs are read and only n - i results are written back, so nothing past
    // n is touched on either side. In the n = 10 example, lanes 2 and 3 keep the padding.
    std::memcpy(xs, x + i, (n - i) * sizeof(double));
    std::memcpy(ys, y + i, (n - i) * sizeof(double));
    powdetail::oneVector(xs, ys, results);
    std::memcpy(out + i, results, (n - i) * sizeof(double));
}

// pow(10, y): the same operations as PowVector, with log(10) taken once per call.
void PowOfTenVector(const double* y, double* out, size_t n)
{
    const powdetail::D d;
    const auto ten = hn::Set(d, 10.0);
    powdetail::V logHi, logLo;
    // log(10) is taken on a vector of tens, so every lane has the same log and x passes xOk in
    // each lane.
    powdetail::logOfX(d, ten, &logHi, &logLo);
    const size_t lanes = hn::Lanes(d);
    size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        powdetail::oneVector(ten, logHi, logLo, y + i, out + i);
    if (i == n)
        return;
    HWY_ALIGN double ys[HWY_LANES(double)];
    HWY_ALIGN double results[HWY_LANES(double)];
    // Padding with y = 1 gives 10^1 in the unused lanes; those results are not copied out.
    for (size_t j = 0; j < lanes; ++j)
        ys[j] = 1.0;
    std::memcpy(ys, y + i, (n - i) * sizeof(double));
    powdetail::oneVector(ten, logHi, logLo, ys, results);
    std::memcpy(out + i, results, (n - i) * sizeof(double));
}

bool powVectorMatches()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    static constexpr double fixed[][2] = {
        // clang-format off
        // the synth's pow(10, y)
        {10.0, 0.0125}, {10.0, 0.05}, {10.0, 0.6180339887}, {10.0, 1.0}, {10.0, 1.7},
        {10.0, 0x1.3333333333333p+1}, {10.0, 0x1.3333333333332p+1}, {10.0, 0.5},
        // x near 1, where y log(x) drops under 2^-54 and 1 + y log(x) is returned
        {1.0, 0.5}, {1.0, 1e300}, {0x1.0000000000001p+0, 0x1p-3}, {0x1.0000000000001p+0, 0x1p-1},
        {0x1.fffffffffffffp-1, 0.125}, {0x1.0000000000001p+0, 1e10}, {0x1.fffffffffffffp-1, 0x1p70},
        // where y log(x) reaches 512 and 1024, overflow and underflow
        {2.0, 738.5}, {2.0, 738.7}, {2.0, -738.5}, {2.0, -738.7}, {2.0, 1023.9999}, {2.0, 1024.0},
        {2.0, -1022.5}, {2.0, -1074.0}, {2.0, -1075.0}, {2.0, 1477.0}, {10.0, 308.25},
        {10.0, 309.0}, {10.0, -323.5}, {10.0, -330.0},
        // y's thresholds
        {3.0, 0x1.fffffffffffffp-66}, {3.0, 0x1p-65}, {3.0, -0x1p-65}, {3.0, 0x1.fffffffffffffp+62},
        {3.0, 0x1p+63}, {0.5, -0x1p+63}, {0.5, 0x1.fffffffffffffp+62},
        // x's thresholds
        {0x1p-1022, 0.5}, {0x0.fffffffffffffp-1022, 0.5}, {0x1p-1074, 0.25},
        {0x1.fffffffffffffp+1023, 0.5}, {0x1.fffffffffffffp+1023, 1.0},
        {0x1.69554ffffffffp-1, 3.0}, {0x1.6955500000000p-1, 3.0}, {0x1.6955500000001p-1, 3.0},
        {0x1.69554ffffffffp+0, 3.0}, {0x1.6955500000000p+0, 3.0}, {0x1.6955500000001p+0, 3.0},
        // negative x, zeros, infinities, NaN
        {-2.0, 3.0}, {-2.0, 2.0}, {-2.0, 0.5}, {-0x1p-1074, 3.0}, {-10.0, 1.0}, {-inf, 3.0},
        {-0.0, -1.0}, {0.0, -1.0}, {0.0, 2.0}, {-0.0, 3.0}, {inf, -1.0}, {inf, 0.5}, {nan, 0.0},
        {nan, 1.0}, {1.0, nan}, {1.5, inf}, {0.5, inf}, {1.5, -inf}, {-1.0, inf}, {2.0, 0.0},
        {2.0, -0.0},
        // clang-format on
    };
    // Where the log table's row changes: the first, middle and last rows, either side.
    static constexpr uint64_t rowEdges[] = {1, 63, 64, 127};
    // That is 68 fixed pairs plus two x values at each of the four row edges, 76 in all. With
    // eight lanes, this leaves a four-element tail, so PowVector's padded path is also checked.
    constexpr size_t fixedCount = sizeof(fixed) / sizeof(fixed[0]);
    constexpr size_t count = fixedCount + 2 * (sizeof(rowEdges) / sizeof(rowEdges[0]));
    double xs[count];
    double ys[count];
    double out[count];
    size_t n = 0;
    for (const auto& pair : fixed)
    {
        xs[n] = pair[0];
        ys[n++] = pair[1];
    }
    for (const uint64_t edge : rowEdges)
    {
        // This x has k = 0 and its row index equal to edge; one bit less borrows into the row
        // before it. For edge = 64 the two values land in rows 63 and 64.
        const uint64_t bits = detail::powLogOff + (edge << 45);
        for (const uint64_t b : {bits - 1, bits})
        {
            std::memcpy(&xs[n], &b, sizeof b);
            ys[n++] = -2.5;
        }
    }
    // The pairs run through PowVector directly, bypassing the verdict and the length threshold in
    // PowLanes.
    PowVector(xs, ys, out, count);
    for (size_t i = 0; i < count; ++i)
    {
        const double expected = ::pow(xs[i], ys[i]);
        // The comparison is bitwise, so a NaN must match in its bits, and -0 must match -0 rather
        // than +0.
        if (std::memcmp(&expected, &out[i], sizeof expected) != 0)
            return false;
    }
    // Every y again as a power of ten.
    PowOfTenVector(ys, out, count);
    for (size_t i = 0; i < count; ++i)
    {
        const double expected = ::pow(10.0, ys[i]);
        if (std::memcmp(&expected, &out[i], sizeof expected) != 0)
            return false;
    }
    return true;
}
#endif

void PowLanes(const double* x, const double* y, double* out, size_t n)
{
#if QUILLOMERE_LANEMATH_FMA_TARGET
    // Vector code runs only after the check has passed on this target and when n is at least
    // fewestForVectors; n = 3 always goes element by element.
    if (useVectors(Function::pow, n))
    {
        PowVector(x, y, out, n);
        return;
    }
#endif
    for (size_t i = 0; i < n; ++i)
        out[i] = ::pow(x[i], y[i]);
}

void PowOfTenLanes(const double* y, double* out, size_t n)
{
#if QUILLOMERE_LANEMATH_FMA_TARGET
    // pow(10, y) shares the pow verdict, which powVectorMatches earns only if both PowVector and
    // PowOfTenVector agree.
    if (useVectors(Function::pow, n))
    {
        PowOfTenVector(y, out, n);
        return;
    }
#endif
    for (size_t i = 0; i < n; ++i)
        out[i] = ::pow(10.0, y[i]);
}

void VerifyPow()
{
    // A target without FMA passes null, so it records a differing verdict. A repeated call changes
    // nothing once a verdict is recorded.
    verifyOnce(Function::pow, QUILLOMERE_LANEMATH_CHECK(powVectorMatches));
}

} // namespace HWY_NAMESPACE
} // namespace lanemath
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace lanemath
{
// The block below is compiled once, after every target; it exports the per-target functions for
// dispatch.
SIMD_EXPORT(PowLanes);
SIMD_EXPORT(PowOfTenLanes);
SIMD_EXPORT(VerifyPow);

void pow(const double* x, const double* y, double* out, size_t n)
{
    // Runs the PowLanes of the target that SIMD_DISPATCH chooses, which then makes the per-verdict
    // choice itself.
    SIMD_DISPATCH(PowLanes)(x, y, out, n);
}
void powOfTen(const double* y, double* out, size_t n)
{
    SIMD_DISPATCH(PowOfTenLanes)(y, out, n);
}
void verifyPow(int slot)
{
    // slot must be a valid index of VerifyPowForSlot; each slot runs that target's VerifyPow.
    VerifyPowForSlot[slot]();
}
} // namespace lanemath
#endif
