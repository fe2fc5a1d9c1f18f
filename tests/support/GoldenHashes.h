#pragma once

// Hashes of fixed renders, pinned per platform: a change to any constant, precision or order of
// operations in the sound shows up here even when both render paths change alike. The values
// depend on the C library's maths, so each platform (the C library, its version and the
// variant of its maths functions) pins its own; a platform without values skips the check.
// Run the tests with QUILLOMERE_PRINT_GOLDEN=1 to print the lines that pin this platform.

#include "simd/lanemath/LaneMath.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace golden
{

struct PinnedHash
{
    const char* platform;
    const char* render;
    uint64_t hash;
};

// FNV-1a over the samples' bytes.
inline uint64_t hashSamples(const std::vector<float>& samples)
{
    uint64_t h = 14695981039346656037ull;
    for (const float s : samples)
    {
        uint32_t bits;
        std::memcpy(&bits, &s, sizeof bits);
        for (int b = 0; b < 4; ++b)
        {
            h ^= (bits >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

inline bool printing()
{
    return std::getenv("QUILLOMERE_PRINT_GOLDEN") != nullptr;
}

// The pinned hash of `render` on this platform, or null if it has none.
inline const PinnedHash* find(const std::vector<PinnedHash>& table, const char* render)
{
    const std::string platform = lanemath::cLibraryVariant();
    for (const auto& entry : table)
        if (platform == entry.platform && std::strcmp(render, entry.render) == 0)
            return &entry;
    return nullptr;
}

inline void print(const char* render, uint64_t hash)
{
    std::printf("    {\"%s\", \"%s\", 0x%016llxull},\n", lanemath::cLibraryVariant().c_str(),
                render, static_cast<unsigned long long>(hash));
}

} // namespace golden
