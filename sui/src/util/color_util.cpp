#include "sui/util/color_util.h"

#include <cmath>

namespace sui {
namespace {

std::uint32_t saturated_magnitude(double v) {
    constexpr double max = 4294967295.0;
    return v >= max ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

}  // namespace

std::uint32_t double_to_color(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 0.0) return saturated_magnitude(value);
    return 0u - saturated_magnitude(-value);
}

}  // namespace sui
