// Touches from the platform layer to the handlers: slot bookkeeping of the
// view, design-resolution conversion, the dispatcher's priority order and
// deferred changes, the keypad dispatcher, and real SDL events through the
// input layer (dummy video driver).
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/autorelease_pool.h"
#include "engine/containers/array.h"
#include "engine/containers/set.h"
#include "engine/director/director.h"
#include "engine/input/keypad_dispatcher.h"
#include "engine/input/touch.h"
#include "engine/input/touch_dispatcher.h"
#include "engine/platform/director_caller.h"
#include "engine/platform/frame_driver.h"
#include "engine/platform/gl_view.h"
#include "engine/platform/render_view.h"
#include "engine/platform/sdl_input.h"
#include "gl_fixture.h"

namespace {

using engine::Set;
using engine::Touch;

// One delivery as a handler or the view saw it: the receiver's name, the phase as text, and its
// touches.
struct Seen {
    std::string who;
    std::string phase;
    // (slot, x, y) of each touch, sorted by slot.
    std::vector<std::vector<float>> touches;
};

// Lists each touch as (id, x, y) in view coordinates and sorts them, so set iteration order never
// matters. The vectors compare lexicographically, so the list is ordered by id first.
std::vector<std::vector<float>> describe(Set* set) {
    std::vector<std::vector<float>> out;
    for (engine::Object* o : *set) {
        Touch* t = static_cast<Touch*>(o);
        out.push_back({static_cast<float>(t->getID()), t->getLocationInView().x, t->getLocationInView().y});
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The view's own delegate slot, recording every set.
class ViewRecorder : public engine::EGLTouchDelegate {
public:
    // The view hands a void* where handlers get an engine::Event*, so this recorder overrides the
    // EGLTouchDelegate signatures.
    void touchesBegan(Set* s, void*) override { seen.push_back({"view", "began", describe(s)}); }
    void touchesMoved(Set* s, void*) override { seen.push_back({"view", "moved", describe(s)}); }
    void touchesEnded(Set* s, void*) override { seen.push_back({"view", "ended", describe(s)}); }
    void touchesCancelled(Set* s, void*) override { seen.push_back({"view", "cancelled", describe(s)}); }
    std::vector<Seen> seen;
};

// Shared log of every Handler delivery. Each test or fixture clears it before use, because Handler
// instances from any test write here.
std::vector<Seen> g_log;

// A registered handler: an engine object, so the dispatcher retains it.
class Handler : public engine::Object, public engine::StandardTouchDelegate {
public:
    // The name is what names() prints before the colon, for example "a" in "a:began".
    explicit Handler(std::string name) : name(std::move(name)) {}
    void touchesBegan(Set* s, engine::Event*) override { hit("began", s); }
    void touchesMoved(Set* s, engine::Event*) override { hit("moved", s); }
    void touchesEnded(Set* s, engine::Event*) override { hit("ended", s); }
    void touchesCancelled(Set* s, engine::Event*) override { hit("cancelled", s); }
    // Logs first and only then runs onTouch. A callback reading g_log.back() therefore sees the
    // delivery that triggered it.
    void hit(const char* phase, Set* s) {
        g_log.push_back({name, phase, describe(s)});
        // Lets a test add, remove or dispatch from inside a delivery, while the dispatcher is
        // walking its handlers.
        if (onTouch) onTouch(this);
    }
    std::string name;
    std::function<void(Handler*)> onTouch;
};

// Joins entries as "who:phase" with single spaces, so two entries give "d:began c:began" and an
// empty log gives "".
std::string names(const std::vector<Seen>& log) {
    std::string s;
    for (const Seen& e : log) s += (s.empty() ? "" : " ") + e.who + ":" + e.phase;
    return s;
}

// A frame of 100x100 pixels with a design area of the same size: pixels are design units.
struct PlainView {
    // No design resolution is set here, so view coordinates equal frame pixels.
    PlainView() {
        view.setFrameSize(100, 100);
        view.setTouchDelegate(&recorder);
    }
    // Checks that all five slots are free: five fresh ids must arrive as one began set of five
    // touches. Any other count makes the ternary yield 0 and fails. The matching end frees the
    // slots again for the next test.
    ~PlainView() {
        // The slots are shared by the process: a test leaves every one free.
        view.setTouchDelegate(&recorder);
        recorder.seen.clear();
        begin({9001, 9002, 9003, 9004, 9005});
        EXPECT_EQ(recorder.seen.size() == 1 ? recorder.seen[0].touches.size() : 0u, 5u) << "a slot stayed taken";
        end({9001, 9002, 9003, 9004, 9005});
    }
    // Each phase has its own default point, so a delivered location shows which call produced it.
    void begin(std::vector<int> ids, float x = 10, float y = 20) { call(&engine::GLView::handleTouchesBegin, ids, x, y); }
    void move(std::vector<int> ids, float x = 30, float y = 40) { call(&engine::GLView::handleTouchesMove, ids, x, y); }
    void end(std::vector<int> ids, float x = 50, float y = 60) { call(&engine::GLView::handleTouchesEnd, ids, x, y); }
    // Every id in one call shares the same x and y. The member pointer lets begin, move and end
    // share this one path into the view.
    void call(void (engine::GLViewProtocol::*fn)(int, int[], float[], float[]), std::vector<int> ids, float x,
              float y) {
        std::vector<float> xs(ids.size(), x), ys(ids.size(), y);
        (view.*fn)(static_cast<int>(ids.size()), ids.data(), xs.data(), ys.data());
    }
    engine::GLView view;
    ViewRecorder recorder;
};

// The first element of each described touch is its id, which the view sets to the slot index.
std::vector<int> slotsOf(const Seen& s) {
    std::vector<int> out;
    for (const auto& t : s.touches) out.push_back(static_cast<int>(t[0]));
    return out;
}

// Each step clears the recorder, runs one view call, then checks either that nothing was delivered
// or that exactly one set arrived with the given phase and slots.
TEST(TouchSlots, FiveSlotsLowestFreeFirstAndUnknownIdsSkipped) {
    PlainView v;
    struct Step {
        const char* op;
        std::vector<int> ids;
        const char* phase;       // expected set delivered, "" for none
        std::vector<int> slots;  // slots in that set
    };
    // Trace of the slot reuse: ending 100 and 104 frees slots 0 and 4, so 300 and 301 take them
    // and 302 is dropped. The last end then covers 300 (0), 101 (1), 200 (2), 103 (3) and 301 (4).
    const Step steps[] = {
        // Six fingers at once: the sixth gets no slot.
        {"begin", {100, 101, 102, 103, 104, 105}, "began", {0, 1, 2, 3, 4}},
        // Its moves are skipped; so is a move of an id never seen.
        {"move", {105}, "", {}},
        {"move", {999}, "", {}},
        {"move", {101, 105, 103}, "moved", {1, 3}},
        // A begin for an id that is down already is ignored.
        {"begin", {100}, "", {}},
        // Its end is delivered even with nothing in it.
        {"end", {105}, "ended", {}},
        {"end", {102}, "ended", {2}},
        {"begin", {200}, "began", {2}},
        {"end", {100, 104}, "ended", {0, 4}},
        {"begin", {300, 301, 302}, "began", {0, 4}},  // 302 finds no slot
        {"end", {101, 103, 200, 300, 301, 302}, "ended", {0, 1, 2, 3, 4}},
        {"begin", {7}, "began", {0}},
        {"end", {7}, "ended", {0}},
    };
    for (const Step& s : steps) {
        // The operation and the first id label any failure, so a failing row can be found in the
        // table.
        SCOPED_TRACE(std::string(s.op) + " " + std::to_string(s.ids.front()));
        v.recorder.seen.clear();
        if (std::string(s.op) == "begin") v.begin(s.ids);
        if (std::string(s.op) == "move") v.move(s.ids);
        if (std::string(s.op) == "end") v.end(s.ids);
        // An empty expected phase means the view must call its delegate not at all, not even with
        // an empty set.
        if (*s.phase == '\0') {
            EXPECT_TRUE(v.recorder.seen.empty());
            continue;
        }
        ASSERT_EQ(v.recorder.seen.size(), 1u);
        EXPECT_EQ(v.recorder.seen[0].phase, s.phase);
        EXPECT_EQ(slotsOf(v.recorder.seen[0]), s.slots);
    }
}

TEST(TouchSlots, MovesKeepThePreviousPointAndEndedTouchesOutliveTheirSlot) {
    PlainView v;
    Touch* seenTouch = nullptr;
    // Takes the touch out of the ended set and retains it, so it can be inspected after the view
    // has dropped it.
    struct Keeper : engine::EGLTouchDelegate {
        Touch** out;
        void touchesBegan(Set*, void*) override {}
        void touchesMoved(Set*, void*) override {}
        void touchesEnded(Set* s, void*) override {
            *out = static_cast<Touch*>(s->anyObject());
            (*out)->retain();
        }
        void touchesCancelled(Set*, void*) override {}
    } keeper;
    keeper.out = &seenTouch;
    v.view.setTouchDelegate(&keeper);
    v.begin({5}, 1, 2);
    v.move({5}, 3, 4);
    v.end({5}, 7, 8);
    ASSERT_NE(seenTouch, nullptr);
    EXPECT_EQ(seenTouch->getLocationInView(), engine::Point(7, 8));
    // The previous location is the last move (3, 4), not the begin point (1, 2).
    EXPECT_EQ(seenTouch->getPreviousLocationInView(), engine::Point(3, 4));
    // A count of 1 means only Keeper's retain remains, so ending the touch released the view's
    // hold on it.
    EXPECT_EQ(seenTouch->retainCount(), 1u);  // only ours: the slot let go
    seenTouch->release();
}

// Expected values for 480x320 design units on a 1136x640 frame. ShowAll scales both axes by
// min(2.367, 2) = 2 and centres 960 pixels: (1136 - 960) / 2 = 88. NoBorder uses max = 2.367, so
// the viewport height is 757.3, its y origin is -58.7, and the visible area is 480x270.4 at y
// 24.8. ExactFit scales each axis on its own.
TEST(DesignResolution, PoliciesOnAWideFrame) {
    struct Case {
        engine::ResolutionPolicy policy;
        float scaleX, scaleY;
        float vx, vy, vw, vh;
        float visibleW, visibleH, originX, originY;
    };
    // 480x320 design units on a 1136x640 pixel frame.
    const float wide = 1136.0f / 480.0f;
    const Case cases[] = {
        {engine::kResolutionShowAll, 2, 2, 88, 0, 960, 640, 480, 320, 0, 0},
        {engine::kResolutionNoBorder, wide, wide, 0, (640 - 320 * wide) / 2, 1136, 320 * wide, 1136 / wide, 640 / wide,
         (480 - 1136 / wide) / 2, (320 - 640 / wide) / 2},
        {engine::kResolutionExactFit, wide, 2, 0, 0, 1136, 640, 480, 320, 0, 0},
    };
    for (const Case& c : cases) {
        // The policy value labels failures from each case.
        SCOPED_TRACE(c.policy);
        engine::GLView view;
        view.setFrameSize(1136, 640);
        view.setDesignResolutionSize(480, 320, c.policy);
        EXPECT_FLOAT_EQ(view.getScaleX(), c.scaleX);
        EXPECT_FLOAT_EQ(view.getScaleY(), c.scaleY);
        const engine::Rect& r = view.getViewPortRect();
        EXPECT_FLOAT_EQ(r.origin.x, c.vx);
        // Values derived through division are compared within 1e-3, because float rounding makes
        // exact equality unreliable.
        EXPECT_NEAR(r.origin.y, c.vy, 1e-3);
        EXPECT_FLOAT_EQ(r.size.width, c.vw);
        EXPECT_NEAR(r.size.height, c.vh, 1e-3);
        EXPECT_NEAR(view.getVisibleSize().width, c.visibleW, 1e-3);
        EXPECT_NEAR(view.getVisibleSize().height, c.visibleH, 1e-3);
        EXPECT_NEAR(view.getVisibleOrigin().x, c.originX, 1e-3);
        EXPECT_NEAR(view.getVisibleOrigin().y, c.originY, 1e-3);
    }
    // Pins the NoBorder numbers as literals as well, not only through the same formulas the table
    // uses.
    engine::GLView wideView;
    wideView.setFrameSize(1136, 640);
    wideView.setDesignResolutionSize(480, 320, engine::kResolutionNoBorder);
    EXPECT_NEAR(wideView.getScaleX(), 2.3666666f, 1e-6);
    EXPECT_NEAR(wideView.getViewPortRect().origin.y, -58.666656f, 1e-3);
}

// With ShowAll at scale 2 and an 88-pixel border, design x is (px - 88) / 2 and design y is py /
// 2. Pixels (88, 0), (1048, 640) and (568, 320) become (0, 0), (480, 320) and (240, 160), in slots
// 0 to 2.
TEST(DesignResolution, TouchesArriveInDesignUnits) {
    engine::GLView view;
    ViewRecorder recorder;
    view.setTouchDelegate(&recorder);
    view.setFrameSize(1136, 640);
    view.setDesignResolutionSize(480, 320, engine::kResolutionShowAll);
    int ids[3] = {1, 2, 3};
    float xs[3] = {88, 1048, 568};
    float ys[3] = {0, 640, 320};
    view.handleTouchesBegin(3, ids, xs, ys);
    // Ending the touches frees their slots, which are shared by the whole process.
    view.handleTouchesEnd(3, ids, xs, ys);
    ASSERT_EQ(recorder.seen.size(), 2u);
    const std::vector<std::vector<float>> want = {{0, 0, 0}, {1, 480, 320}, {2, 240, 160}};
    EXPECT_EQ(recorder.seen[0].touches, want);
}

TEST(DesignResolutionDeathTest, UnknownPolicyFails) {
    // The threadsafe style re-executes the binary for the death check, so the parent process's
    // state does not leak into the child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern matches the text of the failed assertion the view raises for kResolutionUnKnown.
    EXPECT_DEATH(
        {
            engine::GLView view;
            view.setFrameSize(100, 100);
            view.setDesignResolutionSize(50, 50, engine::kResolutionUnKnown);
        },
        "resolutionPolicy != kResolutionUnKnown");
}

// Gives every test four unregistered handlers named a to d, and one touch in a one-element set
// that every dispatch reuses.
class DispatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        // The dispatcher is used only after init().
        dispatcher = new engine::TouchDispatcher();
        dispatcher->init();
        for (const char* n : {"a", "b", "c", "d"}) handlers.push_back(new Handler(n));
        touch = new Touch();
        touch->setTouchInfo(0, 1, 2);
        set = new Set();
        set->addObject(touch);
    }
    // The dispatcher is released first, then the test's own references.
    void TearDown() override {
        dispatcher->release();
        for (Handler* h : handlers) h->release();
        touch->release();
        set->release();
    }
    Handler* h(int i) { return handlers[i]; }
    engine::TouchDispatcher* dispatcher = nullptr;
    std::vector<Handler*> handlers;
    Touch* touch = nullptr;
    Set* set = nullptr;
};

// Order is ascending priority: d (-5), then the two at 0 with c, the newer one, ahead of b, then a
// (9).
TEST_F(DispatcherTest, AscendingPriorityNewestFirstAmongEquals) {
    dispatcher->addStandardDelegate(h(0), 9);
    dispatcher->addStandardDelegate(h(1), 0);
    dispatcher->addStandardDelegate(h(2), 0);
    dispatcher->addStandardDelegate(h(3), -5);
    dispatcher->touchesBegan(set, nullptr);
    dispatcher->touchesCancelled(set, nullptr);
    EXPECT_EQ(names(g_log), "d:began c:began b:began a:began d:cancelled c:cancelled b:cancelled a:cancelled");
    // Dispatching switched off delivers nothing; an empty set reaches nobody.
    g_log.clear();
    // Dispatch is switched off only around this move, and turned back on before the empty-set
    // check so that check tests emptiness alone.
    dispatcher->setDispatchEvents(false);
    dispatcher->touchesMoved(set, nullptr);
    dispatcher->setDispatchEvents(true);
    Set* empty = new Set();
    dispatcher->touchesEnded(empty, nullptr);
    empty->release();
    EXPECT_TRUE(g_log.empty());
}

// Delegates are retained while registered.
TEST_F(DispatcherTest, HandlerRetainsItsDelegateWhileRegistered) {
    dispatcher->addStandardDelegate(h(0), 0);
    engine::PoolManager::sharedPoolManager()->pop();  // drain the handler's autorelease
    // After the pool drain, the count of 2 is the test's own reference plus the one taken at
    // registration. Removal drops it back to 1.
    EXPECT_EQ(h(0)->retainCount(), 2u);
    dispatcher->removeDelegate(h(0));
    EXPECT_EQ(h(0)->retainCount(), 1u);
}

// Priorities are a 1, b 2, c 3, so a runs first and makes its changes while b and c are still to
// come.
TEST_F(DispatcherTest, ChangesDuringDispatchApplyAfterTheSet) {
    dispatcher->addStandardDelegate(h(0), 1);
    dispatcher->addStandardDelegate(h(1), 2);
    dispatcher->addStandardDelegate(h(2), 3);
    // a removes itself and b; b still gets this set (it is later in the order).
    // a also adds d, which hears from the next set on.
    h(0)->onTouch = [this](Handler* self) {
        dispatcher->removeDelegate(self);
        dispatcher->removeDelegate(h(1));
        dispatcher->addStandardDelegate(h(3), 0);
    };
    dispatcher->touchesBegan(set, nullptr);
    EXPECT_EQ(names(g_log), "a:began b:began c:began");
    g_log.clear();
    dispatcher->touchesMoved(set, nullptr);
    // The next set sees the applied changes: d at 0 runs ahead of c, and a and b are gone, leaving
    // two handlers.
    EXPECT_EQ(names(g_log), "d:moved c:moved");
    EXPECT_EQ(dispatcher->getStandardHandlers()->count(), 2u);
}

// With a at 5 and b at 1, b runs first and queues its changes during a's pending delivery.
TEST_F(DispatcherTest, ReAddingAWaitingRemovalKeepsTheOldHandlerAndRemoveAllWaits) {
    dispatcher->addStandardDelegate(h(0), 5);
    dispatcher->addStandardDelegate(h(1), 1);
    h(1)->onTouch = [this](Handler*) {
        dispatcher->removeDelegate(h(0));
        dispatcher->addStandardDelegate(h(0), -1);  // cancels the removal; priority stays 5
        dispatcher->addStandardDelegate(h(2), 0);
        dispatcher->removeDelegate(h(2));  // never registered
    };
    dispatcher->touchesBegan(set, nullptr);
    g_log.clear();
    h(1)->onTouch = nullptr;
    dispatcher->touchesMoved(set, nullptr);
    // b still comes before a, so a's re-add did not move it to -1.
    EXPECT_EQ(names(g_log), "b:moved a:moved");

    // Clearing every delegate from inside a delivery is deferred too.
    h(1)->onTouch = [this](Handler*) { dispatcher->removeAllDelegates(); };
    g_log.clear();
    dispatcher->touchesEnded(set, nullptr);
    // a still gets the ended set; the handler list is empty only afterwards.
    EXPECT_EQ(names(g_log), "b:ended a:ended");
    EXPECT_EQ(dispatcher->getStandardHandlers()->count(), 0u);
}

// The nested cancel reaches a, b and c while the outer began walk is still open. b's self-removal
// during the nested walk is left to the outer walk, so b still receives began.
TEST_F(DispatcherTest, ASetDispatchedFromAHandlerLeavesChangesToTheOuterWalk) {
    dispatcher->addStandardDelegate(h(0), 1);
    dispatcher->addStandardDelegate(h(1), 2);
    dispatcher->addStandardDelegate(h(2), 3);
    // a cancels the touches from inside its began, and b drops itself then.
    h(0)->onTouch = [this](Handler*) {
        // Only began triggers the nested dispatch, because hit has already logged the phase. The
        // cancelled call arriving at a therefore does not recurse.
        if (g_log.back().phase == "began") dispatcher->touchesCancelled(set, nullptr);
    };
    h(1)->onTouch = [this](Handler* self) { dispatcher->removeDelegate(self); };
    dispatcher->touchesBegan(set, nullptr);
    EXPECT_EQ(names(g_log), "a:began a:cancelled b:cancelled c:cancelled b:began c:began");
    // Once the outer walk finishes, the dispatcher is unlocked and has applied the pending
    // removal, leaving a and c.
    EXPECT_FALSE(dispatcher->isLocked());
    EXPECT_EQ(dispatcher->getStandardHandlers()->count(), 2u);
}

// Each pattern is a regular expression matched against the failure output: a second registration
// of the same delegate, a phase index outside 0..3, a null delegate, and a lookup for a null
// delegate.
TEST_F(DispatcherTest, ContractViolations) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    dispatcher->addStandardDelegate(h(0), 0);
    EXPECT_DEATH(dispatcher->addStandardDelegate(h(0), 3), "0.*forceAddHandler");
    EXPECT_DEATH(dispatcher->touches(set, nullptr, 4), "uIndex >= 0 && uIndex < 4");
    EXPECT_DEATH(dispatcher->addStandardDelegate(nullptr, 0), "pDelegate != __null");
    EXPECT_DEATH(dispatcher->findHandler(dispatcher->getStandardHandlers(), nullptr), "findHandler");
}

// An engine object that is also a keypad delegate, so the dispatcher can retain it.
class Keys : public engine::Object, public engine::KeypadDelegate {};

TEST(KeypadDispatcher, KeepsAndReleasesDelegates) {
    engine::KeypadDispatcher* dispatcher = new engine::KeypadDispatcher();
    Keys* a = new Keys();
    Keys* b = new Keys();
    // Null is neither added nor removed, which the count of 2 confirms.
    dispatcher->addDelegate(nullptr);
    dispatcher->addDelegate(a);
    dispatcher->addDelegate(b);
    dispatcher->removeDelegate(nullptr);
    ASSERT_EQ(dispatcher->getDelegates()->count(), 2u);
    dispatcher->removeDelegate(a);
    ASSERT_EQ(dispatcher->getDelegates()->count(), 1u);
    // The list holds KeypadHandler wrappers; the one left wraps b.
    EXPECT_EQ(static_cast<engine::KeypadHandler*>(dispatcher->getDelegates()->objectAtIndex(0))->getDelegate(), b);
    dispatcher->release();
    engine::PoolManager::sharedPoolManager()->pop();  // the autoreleased handlers go
    // With the dispatcher and its handlers gone, each delegate is back to the test's single
    // reference.
    EXPECT_EQ(a->retainCount(), 1u);
    EXPECT_EQ(b->retainCount(), 1u);
    a->release();
    b->release();
}

// Real SDL events, pushed into SDL's queue and handled by the input layer.
class SdlInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The dummy driver must be selected before SDL_Init, so video starts with no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
        g_log.clear();
        dispatcher = new engine::TouchDispatcher();
        dispatcher->init();
        handler = new Handler("h");
        dispatcher->addStandardDelegate(handler, 0);
        // Touches go from the view to the dispatcher and then to handler "h".
        view.setTouchDelegate(dispatcher);
        // A window of 568x320 points drawn at 2 pixels a point; design 480x320.
        view.setFrameSize(1136, 640);
        view.setDesignResolutionSize(480, 320, engine::kResolutionShowAll);
        input.setView(&view);
        // A window of 568x320 points at 2 pixels a point, so SDL point (x, y) becomes frame pixel
        // (2x, 2y).
        input.setViewGeometry(1136, 640, 2, 2);
        // Clears events left from initialisation, so pump sees only what the test pushed.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }
    void TearDown() override {
        // Frees the input layer's touches and the view's slots before the view is detached,
        // because the slots outlive this fixture.
        input.cancelAllTouches();
        view.setTouchDelegate(nullptr);
        dispatcher->release();
        handler->release();
        SDL_Quit();
    }
    void push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
        // Motion events carry a button mask, not a button number. The left default is converted,
        // and passing 0 means no button is held.
        if (type == SDL_MOUSEMOTION && button == SDL_BUTTON_LEFT) button = SDL_BUTTON_LMASK;
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.x = x;
            e.motion.y = y;
            e.motion.which = which;
            e.motion.state = button;  // buttons held: the left one unless told otherwise
        } else {
            e.button.x = x;
            e.button.y = y;
            e.button.button = button;
            e.button.which = which;
        }
        push(e);
    }
    // Finger positions are fractions of the frame: 0.5 on x is pixel 568. Device 7 differs from
    // SDL_MOUSE_TOUCHID, which the input layer ignores.
    void finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID device = 7) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.touchId = device;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        push(e);
    }
    void window(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        push(e);
    }
    void pump() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) input.handleEvent(e);
    }
    engine::GLView view;
    engine::platform::SdlInput input;
    engine::TouchDispatcher* dispatcher = nullptr;
    Handler* handler = nullptr;
};

TEST_F(SdlInputTest, MouseIsOneTouchInDesignUnits) {
    // Both hints must read "0", so SDL synthesises neither touches from the mouse nor mouse events
    // from touches.
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_TOUCH_MOUSE_EVENTS), "0");
    EXPECT_STREQ(SDL_GetHint(SDL_HINT_MOUSE_TOUCH_EVENTS), "0");
    mouse(SDL_MOUSEMOTION, 5, 5, 0);                  // no button down: nothing
    mouse(SDL_MOUSEBUTTONDOWN, 44, 0);                // point (44, 0) = pixel (88, 0) = design (0, 0)
    mouse(SDL_MOUSEBUTTONDOWN, 50, 50, SDL_BUTTON_RIGHT);
    // Point (284, 160) is pixel (568, 320), which is design (240, 160).
    mouse(SDL_MOUSEMOTION, 284, 160);                 // the centre
    mouse(SDL_MOUSEBUTTONDOWN, 10, 10, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID);  // synthetic: ignored
    // Point (524, 320) is pixel (1048, 640), which is design (480, 320).
    mouse(SDL_MOUSEBUTTONUP, 524, 320);               // bottom-right corner
    // Motion after the release has no touch to move, so nothing is delivered.
    mouse(SDL_MOUSEMOTION, 1, 1);
    // A release the window never saw: the next motion without the button ends the touch.
    mouse(SDL_MOUSEBUTTONDOWN, 44, 0);
    mouse(SDL_MOUSEMOTION, 284, 160, 0);
    // The touch has already ended, so this release adds nothing.
    mouse(SDL_MOUSEBUTTONUP, 284, 160);
    pump();
    EXPECT_EQ(names(g_log), "h:began h:moved h:ended h:began h:ended");
    ASSERT_EQ(g_log.size(), 5u);
    EXPECT_EQ(g_log[0].touches, (std::vector<std::vector<float>>{{0, 0, 0}}));
    EXPECT_EQ(g_log[1].touches, (std::vector<std::vector<float>>{{0, 240, 160}}));
    EXPECT_EQ(g_log[2].touches, (std::vector<std::vector<float>>{{0, 480, 320}}));
    // g_log[3] is the second began at design (0, 0), like the first.
    EXPECT_EQ(g_log[4].touches, (std::vector<std::vector<float>>{{0, 240, 160}}));
    EXPECT_EQ(input.activeTouchCount(), 0);
}

TEST_F(SdlInputTest, FingersGetSmallIdsOfTheirOwn) {
    // An id far beyond any slot still becomes id 0. Its point (0.5, 0.5) is pixel (568, 320),
    // which is design (240, 160).
    finger(SDL_FINGERDOWN, 0x7fff12345678LL, 0.5f, 0.5f);
    // The second finger gets id 1. Pixel (88, 0) is design (0, 0).
    finger(SDL_FINGERDOWN, 42, 88.0f / 1136, 0.0f);
    finger(SDL_FINGERDOWN, 3, 0.1f, 0.1f, SDL_MOUSE_TOUCHID);  // made from the mouse: ignored
    finger(SDL_FINGERUP, 0x7fff12345678LL, 0.5f, 0.5f);
    finger(SDL_FINGERDOWN, 99, 1048.0f / 1136, 1.0f);  // reuses the freed id and slot
    pump();
    EXPECT_EQ(names(g_log), "h:began h:began h:ended h:began");
    ASSERT_EQ(g_log.size(), 4u);
    EXPECT_EQ(g_log[0].touches, (std::vector<std::vector<float>>{{0, 240, 160}}));
    EXPECT_EQ(g_log[1].touches, (std::vector<std::vector<float>>{{1, 0, 0}}));
    EXPECT_EQ(g_log[3].touches, (std::vector<std::vector<float>>{{0, 480, 320}}));
    // Fingers 42 and 99 are still down after the pump.
    EXPECT_EQ(input.activeTouchCount(), 2);
}

TEST_F(SdlInputTest, FocusLossMinimiseAndBackgroundCancelEveryTouch) {
    // A cause of 0 marks the case that pushes SDL_APP_DIDENTERBACKGROUND instead of a window
    // event.
    const Uint8 causes[] = {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_HIDDEN, 0};
    for (Uint8 cause : causes) {
        SCOPED_TRACE(int(cause));
        g_log.clear();
        // The mouse takes slot 0 and the finger slot 1 in every round, which shows the cancel
        // freed both slots each time.
        mouse(SDL_MOUSEBUTTONDOWN, 100, 100);
        finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f);
        finger(SDL_FINGERMOTION, 1, 0.25f, 0.5f);
        if (cause != 0) {
            window(cause);
        } else {
            SDL_Event e{};
            e.type = SDL_APP_DIDENTERBACKGROUND;
            push(e);
        }
        // The releases that never come back, or come late, change nothing.
        mouse(SDL_MOUSEBUTTONUP, 100, 100);
        finger(SDL_FINGERUP, 1, 0.5f, 0.5f);
        pump();
        EXPECT_EQ(names(g_log), "h:began h:began h:moved h:cancelled");
        ASSERT_EQ(g_log.size(), 4u);
        // Cancelled where they were last seen: pixel (200, 200) and (284, 320).
        EXPECT_EQ(g_log[3].touches, (std::vector<std::vector<float>>{{0, 56, 100}, {1, 98, 160}}));
        EXPECT_EQ(input.activeTouchCount(), 0);
    }
    // The slots are free again: a new touch takes slot 0.
    g_log.clear();
    mouse(SDL_MOUSEBUTTONDOWN, 44, 0);
    pump();
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].touches, (std::vector<std::vector<float>>{{0, 0, 0}}));
}

// The director owns the dispatcher and hands it to the view it is given.
TEST(DirectorTouches, ViewTouchesReachTheDirectorsDispatcher) {
    namespace pf = engine::platform;
    std::string error;
    // The render view is made on a 64x48 headless surface; a failure reports why.
    auto surface = engine_test::makeHeadlessSurface(64, 48, &error);
    ASSERT_NE(surface, nullptr) << error;
    engine::RenderView::createWithSurface(std::move(surface));
    auto driver = std::make_shared<pf::ManualFrameDriver>();
    // The frame driver is installed before the director is first asked for.
    engine::DirectorCaller::setFrameDriver(driver);
    engine::Director* director = engine::Director::sharedDirector();
    engine::GLView* view = engine::GLView::sharedOpenGLView();
    // Setting the view is what hands the director's dispatcher to it, as the check on
    // getTouchDelegate below shows.
    director->setOpenGLView(view);
    ASSERT_NE(director->getTouchDispatcher(), nullptr);
    ASSERT_NE(director->getKeypadDispatcher(), nullptr);
    EXPECT_TRUE(director->getTouchDispatcher()->isDispatchEvents());

    g_log.clear();
    Handler* handler = new Handler("h");
    director->getTouchDispatcher()->addStandardDelegate(handler, 9);
    int ids[1] = {3};
    // A point inside the 64x48 surface, sent through the shared view.
    float xs[1] = {32}, ys[1] = {24};
    view->handleTouchesBegin(1, ids, xs, ys);
    view->handleTouchesEnd(1, ids, xs, ys);
    EXPECT_EQ(names(g_log), "h:began h:ended");

    director->end();
    // After end(), one mainLoop pass purges the director. This is why the view then has no
    // delegate and the handler is back to the test's reference alone.
    director->mainLoop();  // purges: delegates removed, the view forgets the dispatcher
    EXPECT_EQ(view->getTouchDelegate(), nullptr);
    EXPECT_EQ(handler->retainCount(), 1u);
    handler->release();
    // Removes the frame driver and the shared view, so later tests do not inherit them.
    engine::DirectorCaller::setFrameDriver(nullptr);
    engine::RenderView::destroySharedView();
}

}  // namespace
