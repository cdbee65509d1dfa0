/*
 * Turns a raw acceleration reading into the frame of the screen's orientation and passes it to the
 * delegate. With no delegate, the reading is not even stored.
 */
#include "engine/platform/accelerometer.h"

namespace engine {

void Accelerometer::deliver(const Acceleration& reading, int orientation) {
    if (!m_pDelegate) return;
    m_obAcceleration = reading;
    const double x = reading.x;
    const double y = reading.y;
    // Portrait and any other orientation keep the reading as it is. For example, landscape right
    // turns (x 0.5, y 0.2) into (-0.2, 0.5).
    switch (orientation) {
    case kOrientationPortraitUpsideDown:
        m_obAcceleration.x = -y;
        m_obAcceleration.y = -x;
        break;
    case kOrientationLandscapeRight:
        m_obAcceleration.x = -y;
        m_obAcceleration.y = x;
        break;
    case kOrientationLandscapeLeft:
        m_obAcceleration.x = y;
        m_obAcceleration.y = -x;
        break;
    default:
        break;
    }
    m_pDelegate->didAccelerate(&m_obAcceleration);
}

}  // namespace engine
