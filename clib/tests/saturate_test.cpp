// Saturating conversions to integer types.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "clib/base/saturate.h"

namespace {

using clib::saturate_cast;

// Limits used both as inputs and as the expected clamped results.
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr int imax = std::numeric_limits<int>::max();
constexpr int imin = std::numeric_limits<int>::min();

struct double_case {
    const char* what;
    double in;
    int want;
};

TEST(saturate_test, doubles_to_int_truncate_toward_zero_and_clamp) {
    const double_case cases[] = {
        {"zero", 0.0, 0},
        {"positive fraction", 2.9, 2},
        {"negative fraction", -2.9, -2},
        {"largest int", 2147483647.0, imax},
        {"just below the largest int", 2147483646.5, 2147483646},
        {"one past the largest int", 2147483648.0, imax},
        {"smallest int", -2147483648.0, imin},
        {"fraction above the smallest int", -2147483647.9, -2147483647},
        {"fraction below the smallest int", -2147483648.5, imin},
        {"huge", 1e30, imax},
        {"huge negative", -1e300, imin},
        {"infinity", inf, imax},
        {"negative infinity", -inf, imin},
        {"NaN", nan, 0},
        {"negative NaN", -nan, 0},
    };
    for (const double_case& c : cases) {
        EXPECT_EQ(saturate_cast<int>(c.in), c.want) << c.what;
        // saturate_int must agree with saturate_cast<int> on every case.
        EXPECT_EQ(clib::saturate_int(c.in), c.want) << c.what;
    }
}

TEST(saturate_test, floats_reach_every_width) {
    EXPECT_EQ(saturate_cast<int>(std::numeric_limits<float>::max()), imax);
    EXPECT_EQ(saturate_cast<int>(1e13f), imax);  // a content scale of 1e30 times a touch
    EXPECT_EQ(saturate_cast<std::int64_t>(1e19), std::numeric_limits<std::int64_t>::max());
    // -2^63 is exactly representable and is the minimum itself, not a clamp.
    EXPECT_EQ(saturate_cast<std::int64_t>(-9223372036854775808.0), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(saturate_cast<std::int64_t>(-1e300), std::numeric_limits<std::int64_t>::min());
    // 2^64 is one past the uint64 maximum and clamps to it.
    EXPECT_EQ(saturate_cast<std::uint64_t>(18446744073709551616.0), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(saturate_cast<std::uint32_t>(4294967295.5), 4294967295u);
    // Truncating -0.5 toward zero already gives 0, so no clamp is involved.
    EXPECT_EQ(saturate_cast<std::uint32_t>(-0.5), 0u);
    EXPECT_EQ(saturate_cast<std::uint32_t>(-1e9), 0u);
    EXPECT_EQ(saturate_cast<std::uint8_t>(255.9), 255);
    EXPECT_EQ(saturate_cast<std::uint8_t>(256.0), 255);
    EXPECT_EQ(saturate_cast<std::int16_t>(-40000.0f), -32768);
}

TEST(saturate_test, integers_narrow_to_the_nearest_bound) {
    EXPECT_EQ(saturate_cast<int>(std::int64_t{1} << 40), imax);
    EXPECT_EQ(saturate_cast<int>(-(std::int64_t{1} << 40)), imin);
    EXPECT_EQ(saturate_cast<int>(std::int64_t{-5}), -5);
    // A plain conversion would wrap 4294967295u to -1; here it clamps to int's maximum.
    EXPECT_EQ(saturate_cast<int>(4294967295u), imax);
    EXPECT_EQ(saturate_cast<int>(7u), 7);
    // -1 clamps to 0 instead of wrapping to 4294967295.
    EXPECT_EQ(saturate_cast<unsigned>(-1), 0u);
    EXPECT_EQ(saturate_cast<unsigned>(std::int64_t{1} << 40), 4294967295u);
    EXPECT_EQ(saturate_cast<std::uint64_t>(std::int64_t{-1}), 0u);
    EXPECT_EQ(saturate_cast<std::int64_t>(std::numeric_limits<std::uint64_t>::max()),
              std::numeric_limits<std::int64_t>::max());
}

}  // namespace
