#pragma once
// Small value types that positions and sizes come back in (the script
// modules hand them out as owned copies). The rectangle lives with the
// widget base (sui/sbase.h).
namespace sui {

struct ssize {
    float width = 0.0f;
    float height = 0.0f;
};

struct spoint {
    float x = 0.0f;
    float y = 0.0f;
};

}  // namespace sui
