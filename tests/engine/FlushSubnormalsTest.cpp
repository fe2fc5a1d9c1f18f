#include "../support/FlushSubnormals.h"

#include <gtest/gtest.h>
#include <limits>

namespace
{
using testsupport::FlushSubnormals;

// Each produces a subnormal from normal or subnormal operands; volatile, so that the CPU
// computes it under the mode in force rather than the compiler ahead of time.
struct SubnormalCase
{
    const char* name;
    bool (*isZero)();
};

const SubnormalCase subnormalCases[] = {
    {"float subnormal operand",
     []
     {
         volatile float tiny = std::numeric_limits<float>::denorm_min();
         return tiny * 1.0f == 0.0f;
     }},
    {"float subnormal result",
     []
     {
         volatile float small = 0x1p-100f;
         return small * 0x1p-30f == 0.0f;
     }},
    {"double subnormal operand",
     []
     {
         volatile double tiny = std::numeric_limits<double>::denorm_min();
         return tiny * 1.0 == 0.0;
     }},
    {"double subnormal result",
     []
     {
         volatile double small = 0x1p-1000;
         return small * 0x1p-30 == 0.0;
     }},
};

// The lanemath and the parameter tests count on it: were it to do nothing, their flushed runs
// would pass unflushed.
TEST(FlushSubnormals, FlushesInScopeAndGivesTheModeBack)
{
    if (!FlushSubnormals::available)
        GTEST_SKIP() << FlushSubnormals::how;
    for (const SubnormalCase& c : subnormalCases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.isZero()) << "flushed before any scope";
        {
            const FlushSubnormals flushing;
            EXPECT_TRUE(c.isZero()) << "not flushed in scope";
            {
                const FlushSubnormals kept(false);
                EXPECT_TRUE(c.isZero()) << "an inner scope that adds nothing changed the mode";
            }
            EXPECT_TRUE(c.isZero()) << "the inner scope did not give the outer mode back";
        }
        EXPECT_FALSE(c.isZero()) << "still flushed after the scope";
    }
}

} // namespace
