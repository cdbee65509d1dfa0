#pragma once
// Device acceleration for the layers that ask for it. Desktops have no
// sensor, so nothing delivers readings on its own; a reading handed to
// `deliver` reaches the delegate with its axes turned to the screen's
// orientation.
namespace engine {

struct Acceleration {
    double x = 0;  // in g
    double y = 0;
    double z = 0;
    double timestamp = 0;  // seconds
};

class AccelerometerDelegate {
public:
    virtual ~AccelerometerDelegate() = default;
    virtual void didAccelerate(Acceleration* pAccelerationValue) = 0;
};

// Screen orientations of `deliver`.
enum DeviceOrientation {
    kOrientationPortrait = 1,
    kOrientationPortraitUpsideDown = 2,
    kOrientationLandscapeRight = 3,
    kOrientationLandscapeLeft = 4,
};

class Accelerometer {
public:
    // Null clears the delegate.
    void setDelegate(AccelerometerDelegate* pDelegate) { m_pDelegate = pDelegate; }
    AccelerometerDelegate* getDelegate() const { return m_pDelegate; }
    // Copies the reading, turns x and y for the orientation (upside down:
    // x = -y, y = -x; landscape right: x = -y, y = x; landscape left: x = y,
    // y = -x) and calls the delegate. Nothing without a delegate.
    void deliver(const Acceleration& reading, int orientation);
    const Acceleration& lastAcceleration() const { return m_obAcceleration; }

private:
    AccelerometerDelegate* m_pDelegate = nullptr;
    Acceleration m_obAcceleration;
};

}  // namespace engine
