#pragma once
// The scene every UI test runs in: a headless GL ES 2.0 surface of
// width x height design points (times the content scale in pixels), the
// director with a manual frame driver and a 2D projection, a running scene
// holding the UI root's node, the root's touch delegate registered with
// the engine dispatcher, a settable millisecond tick, and a recording
// script bridge. frame() runs one director frame: the UI root's update
// (with the frame's milliseconds), then the draw. Pixels read back with
// at() (x right, y down from the top-left, in surface pixels).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <set>

#include "recording_bridge.h"
#include "sui/core/smanager.h"
#include "test_widget.h"

namespace engine {
class Scene;
class Object;
namespace platform {
class ManualFrameDriver;
}
}  // namespace engine

namespace sui_test {

using rgba = std::array<int, 4>;

// Replaces the millisecond tick while it lives.
class tick_control {
public:
    explicit tick_control(std::int64_t start_ms = 1000);
    ~tick_control();
    void set(std::int64_t ms);
    void advance(std::int64_t ms);
    std::int64_t now() const;
};

class ui_fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Overridden by fixtures that need another size or scale before SetUp.
    virtual int design_width() const { return 64; }
    virtual int design_height() const { return 64; }
    virtual float content_scale() const { return 1.0f; }

    // One frame: the tick advances by ms, the root updates with ms, the
    // scene draws.
    void frame(std::uint32_t ms = 16);
    // Only the UI root's update, with the tick advanced by ms (no drawing).
    void update_only(std::uint32_t ms = 16);

    // Touches through the GL view and the engine dispatcher, at surface
    // pixels.
    void touch_begin(int id, float x, float y);
    void touch_move(int id, float x, float y);
    void touch_end(int id, float x, float y);
    void touch_cancel(int id, float x, float y);
    void tap(int id, float x, float y) {
        touch_begin(id, x, y);
        touch_end(id, x, y);
    }

    // The pixel at (x, y) of the last frame, y down from the top-left.
    rgba at(int x, int y) const;
    int pixel_width() const;
    int pixel_height() const;

    sui::smanager& root() { return sui::smanager::get_instance(); }
    engine::Scene* scene() const { return scene_; }

    tick_control clock;
    recording_bridge bridge;

private:
    std::shared_ptr<engine::platform::ManualFrameDriver> driver_;
    engine::Scene* scene_ = nullptr;
    engine::Object* updater_ = nullptr;
    std::set<int> active_touches_;
};

// Per-channel comparison with the tolerance of 8-bit rendering.
::testing::AssertionResult pixel_near(const rgba& actual, const rgba& expected, int tolerance = 2);

}  // namespace sui_test
