// The sign-in notice on screen: a real director drawing a scene on headless
// Mesa, frames stepped by hand on a fake clock, pixels read back. The notice
// is drawn over the dimmed scene with its text inside its box, its button
// closes it on a tap, an unbuttoned one closes itself after 2 seconds, a
// second notice reuses the layer, new touches stay away from the scene while
// it is up, and the scene is exactly as before once it closes.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/notice_layer.h"
#include "engine/containers/array.h"
#include "engine/director/director.h"
#include "engine/draw/primitives.h"
#include "engine/input/touch_dispatcher.h"
#include "engine/platform/clock.h"
#include "engine/platform/director_caller.h"
#include "engine/platform/frame_driver.h"
#include "engine/platform/gl_view.h"
#include "engine/platform/render_view.h"
#include "engine/scene/scene.h"
#include "engine/shaders/gl_state_cache.h"
#include "pinned_fonts.h"
#include "test_support.h"

namespace pf = engine::platform;

namespace {

const auto* const g_fonts = ::testing::AddGlobalTestEnvironment(new test_support::pinned_fonts());

constexpr int kWidth = 320, kHeight = 240;
std::int64_t g_now = 0;

// Four opaque quadrants over the whole window: red, green, blue, white.
class backdrop : public engine::Node {
public:
    void draw() override {
        engine::glStateBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        const float w = kWidth / 2.0f, h = kHeight / 2.0f;
        quad(0, h, w, h, 1, 0, 0);
        quad(w, h, w, h, 0, 1, 0);
        quad(0, 0, w, h, 0, 0, 1);
        quad(w, 0, w, h, 1, 1, 1);
    }

private:
    static void quad(float x, float y, float w, float h, float r, float g, float b) {
        const engine::Point p[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        engine::drawSolidPoly(p, 4, r, g, b, 1, nullptr);
    }
};

// What reaches the scene's touch dispatcher.
struct touch_recorder : engine::TouchDelegate {
    int began = 0, ended = 0;
    void touchesBegan(engine::Set*, engine::Event*) override { ++began; }
    void touchesEnded(engine::Set*, engine::Event*) override { ++ended; }
};

using rgba = std::array<int, 4>;

struct frame_pixels {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(std::size_t(kWidth) * kHeight * 4);
    // x right, y up (GL rows).
    rgba at(int x, int y) const {
        const std::uint8_t* p = &bytes[(std::size_t(y) * kWidth + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

bool near(const rgba& a, const rgba& b, int tolerance = 2) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance) return false;
    return true;
}

float mid_x(const engine::Rect& r) { return r.getMinX() + r.size.width / 2; }
float mid_y(const engine::Rect& r) { return r.getMinY() + r.size.height / 2; }

bool bright(const rgba& p) { return p[0] > 180 && p[1] > 180 && p[2] > 180; }

class NoticeLayer : public ::testing::Test {
protected:
    void SetUp() override {
        g_now = 1'000'000;
        pf::setClockSource([] { return g_now; });
        pf::SurfaceConfig config;
        config.width = kWidth;
        config.height = kHeight;
        std::string error;
        auto surface = pf::createHeadlessSurface(config, &error);
        if (!surface) CLIENT_SKIP_WITHOUT_GL("no headless GL: " + error);
        view_ = engine::RenderView::createWithSurface(std::move(surface));
        driver_ = std::make_shared<pf::ManualFrameDriver>();
        engine::DirectorCaller::setFrameDriver(driver_);
        director_ = engine::Director::sharedDirector();
        director_->setOpenGLView(engine::GLView::sharedOpenGLView());
        director_->setAnimationInterval(1.0 / 60);
        director_->setProjection(engine::kDirectorProjection2D);
        director_->getTouchDispatcher()->addStandardDelegate(&scene_touches_, 0);
        scene_ = engine::Scene::create();
        auto* back = new backdrop();
        scene_->addChild(back);
        back->setAnchorPoint(engine::Point(0, 0));
        back->setPosition(engine::Point(0, 0));
        back->release();
    }

    void TearDown() override {
        if (engine::Director* director = engine::Director::currentDirector()) {
            director->getTouchDispatcher()->removeDelegate(&scene_touches_);
            director->end();
            director->mainLoop();
        }
        engine::DirectorCaller::setFrameDriver(nullptr);
        engine::RenderView::destroySharedView();
        pf::setClockSource(nullptr);
        // The layer went with its scene and the director.
        EXPECT_EQ(notice_layer::current(), nullptr);
    }

    // Runs the scene and keeps its first frame as the picture without notice.
    void run_scene() {
        director_->runWithScene(scene_);
        frame();
        baseline_ = read();
    }

    // One display-link call, micros after the last.
    void frame(std::int64_t micros = 16667) {
        g_now += micros;
        ASSERT_EQ(driver_->step(1), 1);
    }

    frame_pixels read() {
        frame_pixels f;
        view_->surface()->bindFramebuffer();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, f.bytes.data());
        return f;
    }

    // A tap (or one phase of it) at window point (x, y down).
    static void touch(int phase, float x, float y, int id = 1) {
        int ids[1] = {id};
        float xs[1] = {x}, ys[1] = {y};
        engine::GLView* view = engine::GLView::sharedOpenGLView();
        if (phase == 0) view->handleTouchesBegin(1, ids, xs, ys);
        if (phase == 1) view->handleTouchesMove(1, ids, xs, ys);
        if (phase == 2) view->handleTouchesEnd(1, ids, xs, ys);
        if (phase == 3) view->handleTouchesCancel(1, ids, xs, ys);
    }
    static void tap(float x, float y) {
        touch(0, x, y);
        touch(2, x, y);
    }
    // Centre of a rect (y up) as a view point (y down).
    static engine::Point centre_in_view(const engine::Rect& r) {
        return engine::Point(mid_x(r), kHeight - mid_y(r));
    }

    // Every pixel outside the box is the scene under a 40 % black veil.
    ::testing::AssertionResult dimmed_outside(const frame_pixels& f, const engine::Rect& box) {
        for (int y = 0; y < kHeight; y += 3)
            for (int x = 0; x < kWidth; x += 3) {
                if (x >= box.getMinX() - 1 && x <= box.getMaxX() + 1 && y >= box.getMinY() - 1 && y <= box.getMaxY() + 1)
                    continue;
                const rgba under = baseline_.at(x, y);
                const rgba want = {under[0] * 6 / 10, under[1] * 6 / 10, under[2] * 6 / 10, 255};
                if (!near(f.at(x, y), want))
                    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << f.at(x, y)[0] << ","
                                                         << f.at(x, y)[1] << "," << f.at(x, y)[2];
            }
        return ::testing::AssertionSuccess();
    }

    static int bright_in(const frame_pixels& f, const engine::Rect& r) {
        int n = 0;
        for (int y = int(r.getMinY()); y < int(r.getMaxY()); ++y)
            for (int x = int(r.getMinX()); x < int(r.getMaxX()); ++x) n += bright(f.at(x, y));
        return n;
    }

    ::testing::AssertionResult same_as_baseline(const frame_pixels& f) {
        if (f.bytes == baseline_.bytes) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the scene differs from the frame before the notice";
    }

    engine::RenderView* view_ = nullptr;
    std::shared_ptr<pf::ManualFrameDriver> driver_;
    engine::Director* director_ = nullptr;
    engine::Scene* scene_ = nullptr;
    touch_recorder scene_touches_;
    frame_pixels baseline_;
};

TEST_F(NoticeLayer, IsDrawnAboveTheSceneWithItsTextInItsBox) {
    run_scene();
    ASSERT_TRUE(notice_layer::show("提示", "登陆失败，请重新登陆", true));
    notice_layer* notice = notice_layer::current();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->getParent(), scene_);
    EXPECT_EQ(notice->getZOrder(), notice_layer::z_order);
    frame();
    const frame_pixels f = read();

    const engine::Rect box = notice->box_rect(), button = notice->button_rect();
    EXPECT_NEAR(mid_x(box), kWidth / 2.0, 1);
    EXPECT_NEAR(mid_y(box), kHeight / 2.0, 1);
    EXPECT_TRUE(box.containsPoint(button.origin));
    EXPECT_TRUE(dimmed_outside(f, box));
    // The box is dark and opaque enough to hide the scene's colours.
    const rgba edge = f.at(int(box.getMinX()) + 3, int(mid_y(box)));
    EXPECT_LT(std::max({edge[0], edge[1], edge[2]}), 80) << edge[0] << "," << edge[1] << "," << edge[2];
    // White glyphs in the title's band, the message's band and on the button
    // (ten CJK characters of the message at 16 points: many pixels).
    const float top = box.getMaxY();
    const engine::Rect title_band(box.getMinX(), top - 44, box.size.width, 44);
    const engine::Rect message_band(box.getMinX(), button.getMaxY(), box.size.width, title_band.getMinY() - button.getMaxY());
    EXPECT_GT(bright_in(f, title_band), 40);
    EXPECT_GT(bright_in(f, message_band), 200);
    EXPECT_GT(bright_in(f, button), 40);
    // The message is one line wider than the title, as its text is.
    EXPECT_GT(bright_in(f, message_band), bright_in(f, title_band));
}

TEST_F(NoticeLayer, TheButtonClosesItOnATapAndTheSceneIsAsBefore) {
    run_scene();
    // A touch that began on the scene before the notice ends there.
    touch(0, 10, 10, 7);
    ASSERT_EQ(scene_touches_.began, 1);
    ASSERT_TRUE(notice_layer::show("提示", "登陆失败，请重新登陆", true));
    notice_layer* notice = notice_layer::current();
    frame();
    touch(2, 10, 10, 7);
    EXPECT_EQ(scene_touches_.ended, 1);

    const engine::Point on_button = centre_in_view(notice->button_rect());
    const engine::Point in_box(mid_x(notice->box_rect()), kHeight - notice->box_rect().getMaxY() + 10);
    struct step {
        const char* what;
        engine::Point from, to;
        bool cancel;
    };
    const step stays[] = {
        {"tap outside the box", {5, 5}, {5, 5}, false},
        {"tap in the box, off the button", in_box, in_box, false},
        {"pressed on the button, released off it", on_button, in_box, false},
        {"pressed off the button, released on it", in_box, on_button, false},
        {"pressed on the button, cancelled", on_button, on_button, true},
    };
    for (const step& s : stays) {
        touch(0, s.from.x, s.from.y);
        touch(1, s.to.x, s.to.y);
        touch(s.cancel ? 3 : 2, s.to.x, s.to.y);
        frame();
        EXPECT_TRUE(notice->is_shown()) << s.what;
    }
    // None of those reached the scene.
    EXPECT_EQ(scene_touches_.began, 1);

    // Held down on the button, the notice is still up; released, it closes.
    touch(0, on_button.x, on_button.y);
    frame();
    EXPECT_TRUE(notice->is_shown());
    touch(2, on_button.x, on_button.y);
    EXPECT_FALSE(notice->is_shown());
    frame();
    EXPECT_TRUE(same_as_baseline(read()));
    // Taps reach the scene again.
    tap(5, 5);
    EXPECT_EQ(scene_touches_.began, 2);
}

TEST_F(NoticeLayer, WithoutAButtonItClosesItselfAfterTwoSeconds) {
    run_scene();
    ASSERT_TRUE(notice_layer::show("提示", "登陆失败，请重新登陆", false));
    notice_layer* notice = notice_layer::current();
    EXPECT_FALSE(notice->has_button());
    EXPECT_EQ(notice->button_rect().size.width, 0);
    frame();
    // No button to tap: a tap where it would be changes nothing.
    tap(kWidth / 2.0f, kHeight / 2.0f);
    EXPECT_EQ(scene_touches_.began, 0);
    // Frames go on while it is up; 2 seconds after it was shown it goes.
    for (int i = 0; i < 19; ++i) frame(100'000);
    frame(83'332);
    EXPECT_TRUE(notice->is_shown());
    const frame_pixels up = read();
    EXPECT_TRUE(dimmed_outside(up, notice->box_rect()));
    frame(1);
    EXPECT_FALSE(notice->is_shown());
    EXPECT_TRUE(same_as_baseline(read()));
}

TEST_F(NoticeLayer, ASecondNoticeReusesTheLayer) {
    run_scene();
    auto notices_in_scene = [this] {
        int n = 0;
        engine::Array* children = scene_->getChildren();
        for (unsigned i = 0; children && i < children->count(); ++i)
            n += dynamic_cast<notice_layer*>(children->objectAtIndex(i)) != nullptr;
        return n;
    };
    ASSERT_TRUE(notice_layer::show("提示", "first", true));
    notice_layer* first = notice_layer::current();
    frame(1'500'000);
    // The second replaces the first: same layer, its texts, no button, and
    // the 2 seconds counted from the second.
    ASSERT_TRUE(notice_layer::show("提示", "登陆失败，请重新登陆", false));
    EXPECT_EQ(notice_layer::current(), first);
    EXPECT_EQ(notices_in_scene(), 1);
    EXPECT_EQ(first->message(), "登陆失败，请重新登陆");
    EXPECT_FALSE(first->has_button());
    frame(1'999'999);
    EXPECT_TRUE(first->is_shown());
    frame(1);
    EXPECT_FALSE(first->is_shown());

    // Timed, then timed again: the clock starts over.
    ASSERT_TRUE(notice_layer::show("提示", "a", false));
    frame(1'500'000);
    ASSERT_TRUE(notice_layer::show("提示", "b", false));
    frame(1'000'000);
    EXPECT_TRUE(first->is_shown());
    // And a buttoned one after a timed one stays.
    ASSERT_TRUE(notice_layer::show("提示", "c", true));
    frame(5'000'000);
    EXPECT_TRUE(first->is_shown());
    EXPECT_EQ(notices_in_scene(), 1);
    first->close();
    frame();
    EXPECT_TRUE(same_as_baseline(read()));
}

// The application's root scene is scaled and anchored at its top-left; the
// notice still covers the window and sits in its middle.
TEST_F(NoticeLayer, AScaledSceneDoesNotMoveTheNotice) {
    scene_->setAnchorPoint(engine::Point(0, 1));
    scene_->setScale(0.5f);
    run_scene();
    ASSERT_TRUE(notice_layer::show("提示", "登陆失败，请重新登陆", true));
    frame();
    const frame_pixels f = read();
    const engine::Rect box = notice_layer::current()->box_rect();
    EXPECT_NEAR(mid_x(box), kWidth / 2.0, 1);
    EXPECT_NEAR(mid_y(box), kHeight / 2.0, 1);
    EXPECT_TRUE(dimmed_outside(f, box));
    EXPECT_GT(bright_in(f, notice_layer::current()->button_rect()), 40);
    const engine::Point on_button = centre_in_view(notice_layer::current()->button_rect());
    tap(on_button.x, on_button.y);
    EXPECT_FALSE(notice_layer::current()->is_shown());
}

TEST_F(NoticeLayer, NothingIsShownWithoutAScene) {
    EXPECT_FALSE(notice_layer::show("提示", "登陆失败，请重新登陆", true));
    EXPECT_EQ(notice_layer::current(), nullptr);
}

// The director ends while a timed notice is up: the layer goes with it
// (checked when the fixture ends the director).
TEST_F(NoticeLayer, ANoticeStillUpGoesWithTheDirector) {
    run_scene();
    ASSERT_TRUE(notice_layer::show("提示", "登陆失败，请重新登陆", false));
    frame();
    EXPECT_TRUE(notice_layer::current()->is_shown());
}

}  // namespace
