// Script numbers to colours: truncation, negative numbers, and values that
// do not fit 32 bits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sui/util/color_util.h"

namespace {

TEST(DoubleToColor, Table) {
    const double inf = std::numeric_limits<double>::infinity();
    // As the rows show, values are truncated toward zero (255.9 gives 255 and -0.5 gives 0), and
    // negative values wrap as unsigned (-1 gives all ones). Values at or above 2^32 and +inf give
    // 0xFFFFFFFF, values at or below -2^32 and -inf give 1, and NaN gives 0.
    const struct {
        double value;
        std::uint32_t color;
    } rows[] = {
        {0.0, 0u},
        {0xFF336699, 0xFF336699u},
        {255.9, 255u},
        {-1.0, 0xFFFFFFFFu},
        {-16777216.0, 0xFF000000u},
        {-0.5, 0u},
        {4294967295.0, 0xFFFFFFFFu},
        {4294967296.0, 0xFFFFFFFFu},
        {inf, 0xFFFFFFFFu},
        {-4294967296.0, 1u},
        {-8589934592.0, 1u},
        {-inf, 1u},
        {std::nan(""), 0u},
    };
    // The input value is streamed into the failure message so that a failing row can be
    // identified.
    for (const auto& r : rows) EXPECT_EQ(sui::double_to_color(r.value), r.color) << r.value;
}

}  // namespace
