#pragma once
// Conversions to an integer type that cannot go out of range. Sizes, scales,
// positions and counts come from scripts and data files; a value past the
// target's range, an infinity or a NaN must give a defined answer instead of
// undefined behaviour.
#include <cmath>
#include <limits>
#include <type_traits>

namespace clib {

// v as the integer type To: a float is truncated toward zero and NaN gives 0;
// anything beyond To's range gives To's nearest bound.
template <class To, class From>
To saturate_cast(From v) {
    static_assert(std::is_integral<To>::value && !std::is_same<To, bool>::value, "integer targets only");
    static_assert(std::is_arithmetic<From>::value, "numbers only");
    using limits = std::numeric_limits<To>;
    if constexpr (std::is_floating_point<From>::value) {
        const double d = static_cast<double>(v);
        if (std::isnan(d)) return 0;
        // 2^digits (at most 2^64) is exact in a double: the first value above
        // the maximum; for a signed type its negative is the minimum.
        const double above = std::ldexp(1.0, limits::digits);
        const double lowest = std::is_signed<To>::value ? -above : 0.0;
        if (d >= above) return limits::max();
        if (d <= lowest) return limits::min();
        return static_cast<To>(d);
    } else if constexpr (std::is_signed<From>::value == std::is_signed<To>::value) {
        if (v > limits::max()) return limits::max();
        if (v < limits::min()) return limits::min();
        return static_cast<To>(v);
    } else if constexpr (std::is_signed<From>::value) {
        // Signed to unsigned: negatives give 0.
        if (v < 0) return 0;
        if (static_cast<std::make_unsigned_t<From>>(v) > limits::max()) return limits::max();
        return static_cast<To>(v);
    } else {
        // Unsigned to signed.
        if (v > static_cast<std::make_unsigned_t<To>>(limits::max())) return limits::max();
        return static_cast<To>(v);
    }
}

// The int of a float (the common case): truncated toward zero, saturated,
// NaN as 0.
inline int saturate_int(double v) { return saturate_cast<int>(v); }

}  // namespace clib
