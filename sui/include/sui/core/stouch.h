#pragma once
// One touch as the UI passes it to widgets and scripts: the engine touch's
// id, its current and previous position in pixels (view coordinates, y down
// from the top-left, times the content scale factor) and a flag byte.
#include <cstdint>
#include <vector>

namespace sui {

struct stouch {
    std::int32_t id = 0;
    float cur_x = 0.0f;
    float cur_y = 0.0f;
    float pre_x = 0.0f;
    float pre_y = 0.0f;
    std::uint8_t flag = 0;
};

// The touches of one engine touch event, in the event's order. Lives for
// the one call.
using stouch_list = std::vector<stouch>;

}  // namespace sui
