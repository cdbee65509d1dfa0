#pragma once
// Float to int conversions that cannot go out of range: sizes and scales
// come from scripts and data files, and a value past int's range (or an
// infinite scale) must not make the conversion undefined.
#include <cmath>
#include <limits>

namespace sui {

// Truncates toward zero; values beyond int's range saturate, NaN gives 0.
inline int saturated_int(double v) {
    constexpr double lo = static_cast<double>(std::numeric_limits<int>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<int>::max());
    if (std::isnan(v)) return 0;
    if (v <= lo) return std::numeric_limits<int>::min();
    if (v >= hi) return std::numeric_limits<int>::max();
    return static_cast<int>(v);
}

}  // namespace sui
