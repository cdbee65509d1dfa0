#pragma once
// Float to int conversions that cannot go out of range: sizes and scales
// come from scripts and data files, and a value past int's range (or an
// infinite scale) must not make the conversion undefined.
#include "clib/base/saturate.h"

namespace sui {

// Truncates toward zero; values beyond int's range saturate, NaN gives 0.
inline int saturated_int(double v) { return clib::saturate_int(v); }

}  // namespace sui
