#pragma once
// One active touch as the engine hands it on: its slot index (0 to 4) and its
// current and previous positions in design units, x to the right and y down
// from the top-left of the design area.
#include <cstdint>

#include "engine/base/object.h"
#include "engine/math/geometry.h"

namespace engine {

// The platform's event object; always null on this platform.
class Event;

class Touch : public Object {
public:
    Touch() : m_nId(0) {}

    std::int32_t getID() const { return m_nId; }
    Point getLocationInView() const { return m_point; }
    Point getPreviousLocationInView() const { return m_prevPoint; }

    // The old point becomes the previous point first.
    void setTouchInfo(std::int32_t id, float x, float y) {
        m_nId = id;
        m_prevPoint = m_point;
        m_point.x = x;
        m_point.y = y;
    }

private:
    std::int32_t m_nId;
    Point m_point;
    Point m_prevPoint;
};

}  // namespace engine
