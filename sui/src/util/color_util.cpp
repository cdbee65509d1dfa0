/*
 * Converts a double to a 32-bit colour value: NaN gives 0, large values saturate, and negatives
 * wrap, so -1.0 gives 0xFFFFFFFF.
 */
#include "sui/util/color_util.h"

#include <cmath>

#include "clib/base/saturate.h"

namespace sui {

std::uint32_t double_to_color(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 0.0) return clib::saturate_cast<std::uint32_t>(value);
    return 0u - clib::saturate_cast<std::uint32_t>(-value);
}

}  // namespace sui
