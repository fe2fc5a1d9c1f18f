#pragma once

// The C library's maths functions over arrays. Each result has exactly the bits that the
// C library's scalar call gives on this machine: where a vector version has been proven to
// agree (glibc's FMA build on x86-64, checked again at start-up), it runs a vector at a time;
// everywhere else it calls the C library once per element.

#include <cstddef>
#include <cstdint>
#include <string>

namespace lanemath
{

// Arrays shorter than this go to the C library element by element even where a vector version
// runs: its calls then cost less than a vector's fixed work.
constexpr size_t fewestForVectors = 4;

// out[i] = cosf(in[i])
void cosf(const float* in, float* out, size_t n);
// out[i] = powf(x[i], y[i])
void powf(const float* x, const float* y, float* out, size_t n);
// out[i] = exp(in[i])
void exp(const double* in, double* out, size_t n);
// out[i] = pow(x[i], y[i])
void pow(const double* x, const double* y, double* out, size_t n);
// out[i] = pow(10, y[i]), cheaper than pow with a constant x
void powOfTen(const double* y, double* out, size_t n);
// sines[i], cosines[i] = sincos(in[i]), the combined call where the C library has one
void sincos(const double* in, double* sines, double* cosines, size_t n);

enum class Function : int
{
    cosf,
    powf,
    exp,
    pow,
    sincos,
    count
};

const char* functionName(Function fn);

// Checks the vector version of every function at the chosen SIMD level against the C library
// on inputs chosen to be hard, and enables those that agree. Does the work once per level;
// call it before rendering, never first on the audio thread.
void verify();

// The Highway target whose code runs at the chosen SIMD level.
int64_t chosenTarget();

// Whether fn runs as vector code at the chosen SIMD level (after verify()).
bool usesVectorCode(Function fn);

// The C library and the variant of its maths functions that this machine runs, e.g.
// "glibc 2.36 x86-64 fma"; the vector versions are written for one of them only.
std::string cLibraryVariant();

// True where the vector versions can apply: glibc on x86-64 running its FMA build.
bool cLibraryRunsFmaBuild();

} // namespace lanemath
