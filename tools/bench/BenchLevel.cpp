/*
 * Forces the SIMD level that useBenchLevel is given by name before any lanes run.
 */
#include "BenchLevel.h"

#include "simd/SimdLevel.h"

#include <cstdio>
#include <string>

bool useBenchLevel(const char* levelName)
{
    // An empty name accepts the level already in use.
    if (levelName[0] == '\0')
        return true;
    std::string names;
    for (const simd::Level& level : simd::availableLevels())
    {
        names += " " + level.name;
        if (level.name == levelName)
        {
            simd::forceLevel(level.slot);
            return true;
        }
    }
    std::fprintf(stderr, "no SIMD level %s here; this CPU runs:%s\n", levelName, names.c_str());
    return false;
}
