#pragma once
// Colours that scripts pass as numbers, as 0xAARRGGBB values.
#include <cstdint>

namespace sui {

// 0 or more: truncated to 32 bits, saturating at 0xFFFFFFFF. Negative: the
// two's complement of the truncated magnitude, saturated the same way (-1
// is opaque white, -16777216 opaque black). NaN gives 0.
std::uint32_t double_to_color(double value);

}  // namespace sui
