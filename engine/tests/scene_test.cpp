// The scene graph without a GL context: layout from the top left, visit
// order, transforms pushed on the model-view stack, enter/exit and the
// scheduler, and the node's ownership rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/base/scheduler.h"
#include "engine/director/director.h"
#include "engine/base/scheduler.h"
#include "engine/containers/array.h"
#include "engine/containers/set.h"
#include "engine/input/keypad_dispatcher.h"
#include "engine/input/touch.h"
#include "engine/input/touch_dispatcher.h"
#include "engine/math/matrix_stack.h"
#include "engine/platform/accelerometer.h"
#include "engine/scene/camera.h"
#include "engine/scene/layer.h"
#include "engine/scene/node.h"
#include "engine/scene/scene.h"

using namespace engine;

namespace {

// unique_ptr never calls its deleter for a null pointer, so release needs no check here; each Ref
// drops exactly the one reference it was constructed with.
struct Releaser {
    void operator()(Object* o) const { o->release(); }
};
template <class T>
using Ref = std::unique_ptr<T, Releaser>;

// Records its draws (name and the model-view matrix at that moment), its
// enter/exit calls and its scheduled updates.
class Recorder : public Node {
public:
    // The log is shared with the fixture and not owned, so it must outlive the recorder.
    Recorder(std::string n, std::vector<std::string>* log) : name(std::move(n)), log(log) {}
    // Lets the ownership test observe the exact call that destroys the node.
    ~Recorder() override {
        if (destroyed) *destroyed = true;
    }
    // Copies the model-view top at draw time, so tests can read the matrix that visit built for
    // this node.
    void draw() override {
        log->push_back(name);
        matrixStackGetMatrix(MATRIX_MODELVIEW, &drawn);
    }
    // Logs before calling the base, so a parent's entry appears ahead of its children's entries.
    void onEnter() override {
        log->push_back("enter " + name);
        Node::onEnter();
    }
    void onExit() override {
        log->push_back("exit " + name);
        Node::onExit();
    }
    // Counts ticks only; the delta is ignored.
    void update(float) override { ++updates; }

    std::string name;
    std::vector<std::string>* log;
    Mat4 drawn{};
    int updates = 0;
    // Null unless a test asks to be told of destruction.
    bool* destroyed = nullptr;
};

Scheduler* directorScheduler() { return Director::sharedDirector()->getScheduler(); }
// Node positions are in points; the matrices are in pixels.
constexpr float kContentScale = 2.0f;
// The content scale is global director state, so the fixture resets it in both SetUp and TearDown
// to keep one test from leaking into the next.
void setContentScale(float factor) { Director::sharedDirector()->setContentScaleFactor(factor); }

// Commas go only between entries: {"a","b"} gives "a,b", and an empty vector gives an empty
// string.
std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& e : v) s += (s.empty() ? "" : ",") + e;
    return s;
}

// Compares all six fields with an absolute tolerance of 1e-4 and labels each failure with the case
// name.
void expectTransform(const AffineTransform& t, const AffineTransform& e, const char* what) {
    const float tol = 1e-4f;
    EXPECT_NEAR(t.a, e.a, tol) << what;
    EXPECT_NEAR(t.b, e.b, tol) << what;
    EXPECT_NEAR(t.c, e.c, tol) << what;
    EXPECT_NEAR(t.d, e.d, tol) << what;
    EXPECT_NEAR(t.tx, e.tx, tol) << what;
    EXPECT_NEAR(t.ty, e.ty, tol) << what;
}

class SceneGraphTest : public ::testing::Test {
protected:
    // Frees the matrix stacks so each test starts from empty stacks whatever the previous test
    // pushed.
    void SetUp() override {
        matrixStackFreeAll();
        setContentScale(1.0f);
    }
    void TearDown() override {
        setContentScale(1.0f);
        matrixStackFreeAll();
    }

    // The Ref takes over the reference from new, and all recorders share the fixture's log.
    Ref<Recorder> make(const std::string& name) { return Ref<Recorder>(new Recorder(name, &log)); }

    std::vector<std::string> log;
};

}  // namespace

TEST_F(SceneGraphTest, NewNodeDefaults) {
    Ref<Node> n(new Node());
    EXPECT_EQ(n->getZOrder(), 0);
    EXPECT_EQ(n->getScaleX(), 1.0f);
    // The default anchor (0, 1) is the top-left corner, which the top-left layout tests rely on.
    EXPECT_TRUE(n->getAnchorPoint().equals(Point(0, 1)));
    EXPECT_EQ(n->getTag(), -1);
    EXPECT_EQ(n->getNodeOpacity(), 255);
    EXPECT_EQ(n->getGLServerState(), 8u);
    // A node has no children array until its first child is added.
    EXPECT_EQ(n->getChildren(), nullptr);
    EXPECT_EQ(n->getScheduler(), directorScheduler());
    EXPECT_TRUE(n->isVisible());
    EXPECT_FALSE(n->isRunning());

    Ref<Scene> scene(new Scene());
    EXPECT_TRUE(scene->isIgnoreAnchorPointForPosition());
    EXPECT_TRUE(scene->getAnchorPoint().equals(Point(0.5f, 0.5f)));

    // A layer is placed by its bottom-left corner whatever its size.
    Ref<Layer> layer(new Layer());
    EXPECT_TRUE(layer->isIgnoreAnchorPointForPosition());
    EXPECT_FALSE(layer->isTouchEnabled() || layer->isAccelerometerEnabled() || layer->isKeypadEnabled());
    layer->setContentSize(Size(40, 30));
    layer->setPosition(Point(5, 6));
    // With the anchor ignored, the translation equals the position even though the size is
    // non-zero.
    const AffineTransform t = layer->nodeToParentTransform();
    EXPECT_EQ(t.tx, 5.0f);
    EXPECT_EQ(t.ty, 6.0f);
}

TEST_F(SceneGraphTest, AccelerometerLayerIsTheDelegateWhileRunning) {
    struct Tilt : Layer {
        void didAccelerate(Acceleration* a) override { lastX = a->x; }
        double lastX = 0;
    };
    Accelerometer* accelerometer = Director::sharedDirector()->getAccelerometer();
    ASSERT_NE(accelerometer, nullptr);
    Ref<Scene> scene(new Scene());
    Ref<Tilt> plain(new Tilt());
    Ref<Tilt> tilt(new Tilt());
    tilt->setAccelerometerEnabled(true);
    scene->addChild(plain.get());
    scene->addChild(tilt.get());

    // The delegate is checked only after both entry calls.
    scene->onEnter();
    scene->onEnterTransitionDidFinish();
    EXPECT_EQ(accelerometer->getDelegate(), static_cast<AccelerometerDelegate*>(tilt.get()));
    Acceleration reading;
    reading.x = 0.5;
    // Delivery reaches only the registered delegate, so the layer that was not enabled keeps 0.
    accelerometer->deliver(reading, kOrientationPortrait);
    EXPECT_EQ(tilt->lastX, 0.5);
    EXPECT_EQ(plain->lastX, 0);

    scene->onExit();
    EXPECT_EQ(accelerometer->getDelegate(), nullptr);
}

TEST_F(SceneGraphTest, TouchAndKeypadLayersRegisterWhileRunning) {
    struct Pad : Layer {
        void touchesBegan(Set* touches, Event*) override { began += static_cast<int>(touches->count()); }
        int began = 0;
    };
    TouchDispatcher* touch = Director::sharedDirector()->getTouchDispatcher();
    KeypadDispatcher* keypad = Director::sharedDirector()->getKeypadDispatcher();
    ASSERT_NE(touch, nullptr);
    ASSERT_NE(keypad, nullptr);
    // The dispatchers belong to the shared director and may already hold handlers, so counts are
    // compared against these baselines.
    const unsigned touchBefore = touch->getStandardHandlers()->count();
    const unsigned keypadBefore = keypad->getDelegates()->count();

    Ref<Scene> scene(new Scene());
    Ref<Pad> pad(new Pad());
    Ref<Pad> deaf(new Pad());
    pad->setTouchEnabled(true);
    pad->setKeypadEnabled(true);
    scene->addChild(pad.get());
    scene->addChild(deaf.get());
    scene->onEnter();
    EXPECT_EQ(touch->getStandardHandlers()->count(), touchBefore + 1);
    EXPECT_EQ(keypad->getDelegates()->count(), keypadBefore + 1);

    Ref<Set> touches(new Set());
    Ref<Touch> finger(new Touch());
    touches->addObject(finger.get());
    // Only the enabled pad receives the began event; the second pad was never registered.
    touch->touches(touches.get(), nullptr, 0);
    EXPECT_EQ(pad->began, 1);
    EXPECT_EQ(deaf->began, 0);

    scene->onExit();
    EXPECT_EQ(touch->getStandardHandlers()->count(), touchBefore);
    EXPECT_EQ(keypad->getDelegates()->count(), keypadBefore);
    // After exit the dispatch reaches no handler, so the count stays at 1.
    touch->touches(touches.get(), nullptr, 0);
    EXPECT_EQ(pad->began, 1);
}

TEST_F(SceneGraphTest, ChangedCameraMultipliesItsLookAt) {
    Ref<Camera> camera(new Camera());
    camera->setEye(1, 2, 3);
    camera->setCenter(0, 0, 0);
    camera->setUp(0, 1, 0);
    matrixStackMatrixMode(MATRIX_MODELVIEW);
    matrixStackLoadIdentity();
    // With identity loaded first, the model-view top afterwards equals the camera's look-at matrix
    // itself.
    camera->locate();
    Mat4 out, expected;
    matrixStackGetMatrix(MATRIX_MODELVIEW, &out);
    const Vec3 eye{1, 2, 3}, center{0, 0, 0}, up{0, 1, 0};
    mat4LookAt(&expected, &eye, &center, &up);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(out.mat[i], expected.mat[i], 1e-6) << i;
}

TEST_F(SceneGraphTest, TopLeftLayoutFollowsParentHeights) {
    // Each row: a child (plain node or layer of some height) at a top-left
    // position, in a parent whose height then changes.
    struct Case {
        const char* what;
        bool layer;
        float childHeight;
        Point topLeft;
        float parentHeight, expectY;
        float newParentHeight, expectNewY;
    };
    // Plain nodes keep the default top anchor, so y is the parent height minus top-left y: 100 -
    // 20 = 80, whatever the child's height. Layers are placed by their bottom-left corner, so
    // their height is also subtracted: 100 - 15 - 30 = 55. A top-left y beyond the parent's height
    // gives a negative y, as in 100 - 150 = -50.
    const Case cases[] = {
        {"node", false, 0, {10, 20}, 100, 80, 200, 180},
        {"tall node", false, 50, {10, 20}, 100, 80, 40, 20},
        {"layer", true, 30, {0, 0}, 100, 70, 200, 170},
        {"layer offset", true, 30, {7, 15}, 100, 55, 60, 15},
        {"node below parent", false, 0, {0, 150}, 100, -50, 150, 0},
    };
    for (const Case& c : cases) {
        Ref<Node> parent(new Node());
        parent->setContentSize(Size(300, c.parentHeight));
        // Both kinds are held as Node so one code path drives them.
        Ref<Node> child(c.layer ? static_cast<Node*>(new Layer()) : new Node());
        child->setContentSize(Size(10, c.childHeight));
        child->setPosition(Point(5, 5));  // replaced by the layout when parented
        child->setTopLeftPosition(c.topLeft);
        EXPECT_TRUE(child->getPosition().equals(Point(5, 5))) << c.what << ": no parent, no layout";

        parent->addChild(child.get());
        EXPECT_TRUE(child->getPosition().equals(Point(c.topLeft.x, c.expectY)))
            << c.what << " got " << child->getPosition().x << "," << child->getPosition().y;

        // Resizing the parent lays its children out again; for "layer offset" this gives 60 - 15 -
        // 30 = 15.
        parent->setContentSize(Size(300, c.newParentHeight));
        EXPECT_TRUE(child->getPosition().equals(Point(c.topLeft.x, c.expectNewY)))
            << c.what << " got " << child->getPosition().x << "," << child->getPosition().y;

        // Moving the top-left position while parented lays out at once.
        child->setTopLeftPosition(Point(c.topLeft.x + 1, c.topLeft.y + 1));
        // One more unit down from the top means one unit lower in y-up coordinates.
        EXPECT_TRUE(child->getPosition().equals(Point(c.topLeft.x + 1, c.expectNewY - 1))) << c.what;
        // Returns false when the layout would not move the node.
        EXPECT_FALSE(child->updateTopLeftLayout()) << c.what << ": already in place";

        // Cleanup clears the parent link, and the Ref still holds the child for the next
        // iteration's destruction.
        parent->removeChild(child.get(), true);
        EXPECT_EQ(child->getParent(), nullptr);
    }
}

TEST_F(SceneGraphTest, NestedLayoutUsesEachParentsOwnHeight) {
    Ref<Node> root(new Node());
    root->setAnchorPoint(Point(0, 0));  // the root's origin is the world's
    root->setContentSize(Size(480, 320));
    auto panel = make("panel");
    panel->setContentSize(Size(200, 100));
    panel->setTopLeftPosition(Point(40, 30));
    auto button = make("button");
    button->setContentSize(Size(50, 20));
    button->setTopLeftPosition(Point(10, 10));
    panel->addChild(button.get());
    root->addChild(panel.get());
    // 320 - 30 = 290 in the root; the button gets 100 - 10 = 90 in the panel.
    EXPECT_TRUE(panel->getPosition().equals(Point(40, 290)));
    EXPECT_TRUE(button->getPosition().equals(Point(10, 90)));

    // The button's top-left corner in the root, y measured up: the panel's
    // top edge (290) minus 10. The anchor (0, 1) puts the node's origin one
    // height below that.
    const Point topLeft = PointApplyAffineTransform(Point(0, 20), button->nodeToWorldTransform());
    // The panel origin is one panel height below 290, at (40, 190); the button origin is 20 below
    // 90, at (10, 70) in the panel. The sum is (50, 260), and local (0, 20) adds 20, giving 280.
    EXPECT_NEAR(topLeft.x, 50, 1e-4);
    EXPECT_NEAR(topLeft.y, 280, 1e-4);

    // A taller panel moves its own children down with its top edge.
    panel->setContentSize(Size(200, 150));
    // 150 - 10: the button follows the panel's new height, not the root's.
    EXPECT_TRUE(button->getPosition().equals(Point(10, 140)));
}

TEST_F(SceneGraphTest, AnchorPointInPointsFollowsEitherOrder) {
    Ref<Node> a(new Node());
    a->setAnchorPoint(Point(0.5f, 0.25f));
    a->setContentSize(Size(100, 40));
    Ref<Node> b(new Node());
    b->setContentSize(Size(100, 40));
    b->setAnchorPoint(Point(0.5f, 0.25f));
    // Anchor times size, (0.5 * 100, 0.25 * 40), whichever setter ran first.
    for (Node* n : {a.get(), b.get()}) EXPECT_TRUE(n->getAnchorPointInPoints().equals(Point(50, 10)));
}

TEST_F(SceneGraphTest, VisitOrderByZThenArrival) {
    auto parent = make("P");
    auto a = make("z1");
    auto b = make("z-1");
    auto c = make("z0");
    parent->addChild(a.get(), 1);
    parent->addChild(b.get(), -1);
    parent->addChild(c.get(), 0);
    parent->visit();
    // Children with negative z draw before the parent's own draw; z of 0 and above draw after it.
    EXPECT_EQ(join(log), "z-1,P,z0,z1");

    // Equal z orders keep insertion order through sorts.
    log.clear();
    auto d = make("z0b");
    auto e = make("z0c");
    parent->addChild(d.get(), 0);
    parent->addChild(e.get(), 0);
    parent->visit();
    EXPECT_EQ(join(log), "z-1,P,z0,z0b,z0c,z1");

    // A reordered child goes behind its new z-equal siblings; the sort waits for the visit.
    parent->reorderChild(c.get(), 0);
    parent->reorderChild(a.get(), -2);
    EXPECT_EQ(a->getZOrder(), -2);
    log.clear();
    parent->visit();
    EXPECT_EQ(join(log), "z1,z-1,P,z0b,z0c,z0");

    // An invisible node draws nothing, children included.
    log.clear();
    // Only b disappears, while its siblings and the parent still draw.
    b->setVisible(false);
    parent->visit();
    EXPECT_EQ(join(log), "z1,P,z0b,z0c,z0");
    log.clear();
    parent->setVisible(false);
    parent->visit();
    EXPECT_TRUE(log.empty());
}

TEST_F(SceneGraphTest, NodeTransformsMatchHandComputedMatrices) {
    struct Case {
        const char* what;
        Point position, anchor;
        Size size;
        float rotation, scaleX, scaleY, skewX, skewY;
        bool ignoreAnchor;
        AffineTransform expected;
    };
    // Degrees to radians, approximately pi / 180.
    const float r30 = 30 * 0.017453292f;
    const float c30 = std::cos(r30), s30 = std::sin(r30);
    const float t20 = std::tan(20 * 0.017453292f), t10 = std::tan(10 * 0.017453292f);
    // Fields are a, b, c, d, tx, ty, with tx = a*x + c*y + tx for a point. With an anchor, the
    // translation is the position minus the linear part applied to the anchor in points; for
    // rotation about the anchor that is (20, 10).
    const Case cases[] = {
        {"plain", {10, 20}, {0, 0}, {0, 0}, 0, 1, 1, 0, 0, false, {1, 0, 0, 1, 10, 20}},
        // Clockwise: local (1, 0) maps to (0, -1) relative to the position.
        {"rotation 90", {5, 5}, {0, 0}, {0, 0}, 90, 1, 1, 0, 0, false, {0, -1, 1, 0, 5, 5}},
        {"scale", {0, 0}, {0, 0}, {0, 0}, 0, 2, 3, 0, 0, false, {2, 0, 0, 3, 0, 0}},
        // Default anchor (0, 1) with height 40: the origin sits 40 below the position.
        {"top-left anchor", {10, 100}, {0, 1}, {30, 40}, 0, 1, 1, 0, 0, false, {1, 0, 0, 1, 10, 60}},
        // Rotate 30 degrees and scale 2 about the centre (20, 10) of a 40x20 node:
        // position - R*S*anchor, with R the clockwise rotation.
        {"rotation about anchor", {100, 50}, {0.5f, 0.5f}, {40, 20}, 30, 2, 2, 0, 0, false,
         {2 * c30, -2 * s30, 2 * s30, 2 * c30, 100 - (2 * c30 * 20 + 2 * s30 * 10),
          50 - (-2 * s30 * 20 + 2 * c30 * 10)}},
        // Ignoring the anchor for position: the anchor lands on position + anchor.
        {"ignore anchor", {10, 10}, {0.5f, 0.5f}, {40, 20}, 0, 1, 1, 0, 0, true, {1, 0, 0, 1, 10, 10}},
        // Skew first, then the transform, then the anchor offset.
        {"skew", {30, 40}, {0, 0}, {0, 0}, 0, 1, 1, 20, 10, false, {1, t10, t20, 1, 30, 40}},
        {"skew with anchor", {30, 40}, {0.5f, 0.5f}, {10, 20}, 0, 1, 1, 20, 10, false,
         {1, t10, t20, 1, 30 - 5 - t20 * 10, 40 - t10 * 5 - 10}},
    };
    // Every property is set in each case, so defaults from an earlier case cannot leak in.
    for (const Case& c : cases) {
        Ref<Node> n(new Node());
        n->setContentSize(c.size);
        n->setAnchorPoint(c.anchor);
        n->setPosition(c.position);
        n->setRotation(c.rotation);
        n->setScaleX(c.scaleX);
        n->setScaleY(c.scaleY);
        n->setSkewX(c.skewX);
        n->setSkewY(c.skewY);
        n->setIgnoreAnchorPointForPosition(c.ignoreAnchor);
        const AffineTransform t = n->nodeToParentTransform();
        expectTransform(t, c.expected, c.what);
        // The forward transform times the inverse must give the identity, which checks that the
        // cached inverse matches the forward transform.
        expectTransform(AffineTransformConcat(t, n->parentToNodeTransform()), AffineTransformIdentity, c.what);
    }
}

TEST_F(SceneGraphTest, EverySetterInvalidatesTheCachedTransform) {
    struct Case {
        const char* what;
        void (*change)(Node*);
    };
    // From a 20x10 node with anchor (0, 1), whose transform has ty = -10, each change moves some
    // field. An anchor of (0.5, 0.5) gives tx -10 and ty -5, a size of 60x80 gives ty -80, and
    // ignoring the anchor gives ty 0.
    const Case cases[] = {
        {"position", [](Node* n) { n->setPosition(Point(7, 8)); }},
        {"rotation", [](Node* n) { n->setRotation(45); }},
        {"scale x", [](Node* n) { n->setScaleX(2); }},
        {"scale y", [](Node* n) { n->setScaleY(2); }},
        {"scale", [](Node* n) { n->setScale(3); }},
        {"skew x", [](Node* n) { n->setSkewX(15); }},
        {"skew y", [](Node* n) { n->setSkewY(15); }},
        {"anchor", [](Node* n) { n->setAnchorPoint(Point(0.5f, 0.5f)); }},
        {"content size", [](Node* n) { n->setContentSize(Size(60, 80)); }},
        {"ignore anchor", [](Node* n) { n->setIgnoreAnchorPointForPosition(true); }},
    };
    for (const Case& c : cases) {
        Ref<Node> n(new Node());
        n->setContentSize(Size(20, 10));
        const AffineTransform before = n->nodeToParentTransform();
        // Queried before the change so the inverse is cached and must be recomputed afterwards,
        // not served stale.
        const AffineTransform inverseBefore = n->parentToNodeTransform();
        c.change(n.get());
        const AffineTransform after = n->nodeToParentTransform();
        // Compares raw bytes, so any changed field counts as a difference.
        EXPECT_NE(std::memcmp(&before, &after, sizeof(before)), 0) << c.what;
        expectTransform(AffineTransformConcat(after, n->parentToNodeTransform()), AffineTransformIdentity, c.what);
        const AffineTransform inverseAfter = n->parentToNodeTransform();
        EXPECT_NE(std::memcmp(&inverseBefore, &inverseAfter, sizeof(before)), 0) << c.what;
    }
}

TEST_F(SceneGraphTest, VisitPushesTheProductOfTheAncestorsInPixels) {
    // Translations in the pushed matrices are the point positions divided by this factor; scale,
    // rotation and vertex z are not divided.
    setContentScale(kContentScale);
    const float k = kContentScale;
    auto parent = make("P");
    auto child = make("C");
    parent->setAnchorPoint(Point(0, 0));
    child->setAnchorPoint(Point(0, 0));
    parent->setPosition(Point(100, 40));
    parent->setScale(2);
    child->setPosition(Point(10, 6));
    child->setRotation(90);
    child->setVertexZ(3);
    parent->addChild(child.get());
    // The layout run by addChild replaced the position, so it is set again.
    child->setPosition(Point(10, 6));  // after the layout that addChild ran

    matrixStackMatrixMode(MATRIX_MODELVIEW);
    // Identity underneath, so the recorded matrices are exactly what visit multiplied on.
    matrixStackLoadIdentity();
    parent->visit();

    // Parent: scale 2 at (100, 40) points = (100, 40) / k pixels.
    EXPECT_FLOAT_EQ(parent->drawn.mat[0], 2);
    EXPECT_FLOAT_EQ(parent->drawn.mat[12], 100 / k);
    EXPECT_FLOAT_EQ(parent->drawn.mat[13], 40 / k);
    // Child: rotated clockwise at (10, 6) points of the parent, scaled by it:
    // x' = 2*(y + 10/k) + 100/k, y' = 2*(-x + 6/k) + 40/k.
    const Mat4& m = child->drawn;
    EXPECT_NEAR(m.mat[0], 0, 1e-5);
    EXPECT_NEAR(m.mat[1], -2, 1e-5);
    EXPECT_NEAR(m.mat[4], 2, 1e-5);
    EXPECT_NEAR(m.mat[5], 0, 1e-5);
    // At the child's origin: 2 * 10/k + 100/k = 120/k and 2 * 6/k + 40/k = 52/k.
    EXPECT_NEAR(m.mat[12], 120 / k, 1e-4);
    EXPECT_NEAR(m.mat[13], 52 / k, 1e-4);
    EXPECT_NEAR(m.mat[14], 3, 1e-5);  // vertex z

    // Visits leave the stack as they found it.
    EXPECT_EQ(matrixStackPeek(MATRIX_MODELVIEW)->item_count, 1);

    // A camera that was never changed leaves the matrix alone.
    child->getCamera();
    parent->visit();
    EXPECT_NEAR(child->drawn.mat[12], 120 / k, 1e-4);
    EXPECT_NEAR(child->drawn.mat[13], 52 / k, 1e-4);
}

TEST_F(SceneGraphTest, EnterAndExitPauseAndResumeScheduledNodes) {
    Scheduler* scheduler = directorScheduler();
    Ref<Scene> scene(new Scene());
    auto layerChild = make("child");
    auto grandchild = make("grandchild");
    layerChild->addChild(grandchild.get());
    scene->addChild(layerChild.get());
    // The layer child is scheduled paused and the grandchild unpaused; entering must leave both
    // running.
    scheduler->scheduleUpdateForTarget(grandchild.get(), 0, false);
    scheduler->scheduleUpdateForTarget(layerChild.get(), 0, true);

    scene->onEnter();
    scene->onEnterTransitionDidFinish();
    EXPECT_EQ(join(log), "enter child,enter grandchild");
    EXPECT_TRUE(grandchild->isRunning());
    scheduler->update(0.016f);
    EXPECT_EQ(layerChild->updates, 1);  // scheduled paused, resumed by onEnter
    EXPECT_EQ(grandchild->updates, 1);

    log.clear();
    scene->onExit();
    // Exit pauses both nodes, so the next tick below leaves both counts at 1.
    EXPECT_EQ(join(log), "exit child,exit grandchild");
    EXPECT_FALSE(layerChild->isRunning());
    scheduler->update(0.016f);
    EXPECT_EQ(layerChild->updates, 1);
    EXPECT_EQ(grandchild->updates, 1);

    // Re-entering resumes both; the layer child's second tick shows up in the check after removal.
    scene->onEnter();
    scheduler->update(0.016f);
    EXPECT_EQ(grandchild->updates, 2);

    // A child added to a running node enters at once.
    log.clear();
    auto late = make("late");
    scene->addChild(late.get());
    EXPECT_EQ(join(log), "enter late");
    EXPECT_TRUE(late->isRunning());

    // Removing with cleanup exits the subtree and unschedules it.
    log.clear();
    // Cleanup unschedules the whole subtree, so the next tick leaves both counts at 2.
    scene->removeChild(layerChild.get(), true);
    EXPECT_EQ(join(log), "exit child,exit grandchild");
    scheduler->update(0.016f);
    EXPECT_EQ(grandchild->updates, 2);
    EXPECT_EQ(layerChild->updates, 2);
    scene->onExit();
    scene->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(late->getParent(), nullptr);
}

TEST_F(SceneGraphTest, ChildrenOwnershipAndParentLinks) {
    bool destroyed = false;
    auto parent = make("P");
    Recorder* child = new Recorder("C", &log);
    child->destroyed = &destroyed;
    parent->addChild(child, 3, 77);
    EXPECT_EQ(child->getTag(), 77);
    EXPECT_EQ(child->getZOrder(), 3);
    // One reference from new and one taken by the parent.
    EXPECT_EQ(child->retainCount(), 2u);
    child->release();  // the parent's reference keeps it

    // Removing a node that is not a child changes nothing.
    auto stranger = make("S");
    parent->removeChild(stranger.get(), true);
    // A node that is not a child, and a null node, are both ignored.
    parent->removeChild(nullptr, true);
    EXPECT_EQ(parent->getChildren()->count(), 1u);
    EXPECT_FALSE(destroyed);

    // The parent held the last reference, so removal with cleanup destroys the node here.
    parent->removeChild(child, true);
    EXPECT_TRUE(destroyed);

    // Children that outlive their parent lose the link to it.
    auto survivor = make("survivor");
    parent->addChild(survivor.get());
    // The survivor's own Ref keeps it alive while the parent's destruction clears its parent link.
    parent.reset();
    EXPECT_EQ(survivor->getParent(), nullptr);
}

TEST_F(SceneGraphTest, OpacityReachesEveryDescendant) {
    auto parent = make("P");
    auto child = make("C");
    auto grandchild = make("G");
    child->addChild(grandchild.get());
    parent->setNodeOpacity(100);
    // Opacity set before the child is added still reaches the child and its existing descendants
    // on add.
    parent->addChild(child.get());
    EXPECT_EQ(child->getNodeOpacity(), 100);
    EXPECT_EQ(grandchild->getNodeOpacity(), 100);
    parent->setNodeOpacity(7);
    EXPECT_EQ(grandchild->getNodeOpacity(), 7);
}

TEST_F(SceneGraphTest, SortKeyFromTopLeftNeverOverflows) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        Point topLeft;
        std::int64_t expected;
    };
    // The key is y * 65536 + x truncated, computed without float rounding, so 300 * 65536 + 3
    // keeps the 3 even though a float cannot. It is clamped to the int64 limits, so 3e38 * 65536
    // gives the maximum. NaN gives 0. For example, (5, -1) gives -65536 + 5 = -65531.
    const Case cases[] = {
        {{3, 2}, 2 * 65536 + 3},
        {{5.9f, 0}, 5},                           // truncated toward zero
        {{5, -1}, -65531},
        {{3, 300}, 300LL * 65536 + 3},            // past float precision: x kept
        {{12, 40000}, 40000LL * 65536 + 12},      // past the signed 32-bit range
        {{0, -40000}, -40000LL * 65536},
        {{0, 3e38f}, std::numeric_limits<std::int64_t>::max()},
        {{0, -3e38f}, std::numeric_limits<std::int64_t>::min()},
        {{nan, 1}, 0},
    };
    int data = 0;
    for (const Case& c : cases) {
        Ref<Node> n(new Node());
        // The key is kept only for nodes with user data; the pointed-to value is never read by the
        // test.
        n->setUserData(&data);
        n->setTopLeftPosition(c.topLeft);
        EXPECT_EQ(n->getSortKey(), c.expected) << c.topLeft.x << "," << c.topLeft.y;
    }
    // Without user data the key is left alone.
    Ref<Node> plain(new Node());
    plain->setTopLeftPosition(Point(1, 1));
    EXPECT_EQ(plain->getSortKey(), 0);
}

TEST_F(SceneGraphTest, RetainedMembers) {
    Ref<Node> n(new Node());
    Ref<Node> obj(new Node());
    n->setUserObject(obj.get());
    // Retained once; setting the same object again takes no second reference, and null releases
    // it.
    EXPECT_EQ(obj->retainCount(), 2u);
    n->setUserObject(obj.get());
    EXPECT_EQ(obj->retainCount(), 2u);
    n->setUserObject(nullptr);
    EXPECT_EQ(obj->retainCount(), 1u);

    // Moving to another scheduler takes the node off the old one.
    Scheduler* main = directorScheduler();
    Ref<Scheduler> other(new Scheduler());
    auto rec = make("R");
    main->scheduleUpdateForTarget(rec.get(), 0, false);
    // The update scheduled on the director's scheduler no longer reaches the node.
    rec->setScheduler(other.get());
    EXPECT_EQ(rec->getScheduler(), other.get());
    main->update(0.01f);
    EXPECT_EQ(rec->updates, 0);
    // Puts the node back on the director's scheduler before the Refs release it.
    rec->setScheduler(main);
}

TEST(SceneGraphDeathTest, ContractViolationsStop) {
    // Each block runs in a child process that must die with an assertion message containing the
    // given text.
    EXPECT_DEATH(
        {
            Layer layer;
            layer.touchBegan(nullptr, nullptr);
        },
        "function touchBegan");
    EXPECT_DEATH(
        {
            Node parent;
            parent.reorderChild(nullptr, 1);
        },
        "function reorderChild");
    EXPECT_DEATH(
        {
            Node parent;
            parent.addChild(nullptr, 0, 0);
        },
        "child != __null");
    EXPECT_DEATH(
        {
            Node* a = new Node();
            Node* b = new Node();
            Node* c = new Node();
            a->addChild(c);
            b->addChild(c);
        },
        "child->m_pParent == __null");
}

// Random z orders, reorders and removals: the visit order always equals the
// children sorted by z, then by order of arrival (a reorder is a new
// arrival), whether one child or many are out of place.
TEST_F(SceneGraphTest, RandomChildOrdersFollowTheReferenceOrder) {
    // The reference model: z and an arrival counter mirror what the parent should hold for each
    // node.
    struct Entry {
        Ref<Recorder> node;
        int z;
        long arrival;
    };
    std::mt19937 rng(11);
    auto parent = make("P");
    std::vector<Entry> children;
    long arrivals = 0;
    int names = 0;
    for (int round = 0; round < 30; ++round) {
        SCOPED_TRACE(round);
        // op cycles every three rounds and burst every two, so within six rounds each operation
        // runs both as a single step and as a burst of 40.
        const int op = round % 3;
        const int burst = round % 2 == 0 ? 1 : 40;  // one late arrival, or many
        for (int k = 0; k < burst; ++k) {
            // Below five children, the round adds instead of reordering or removing, so random
            // picks always have enough children to choose from.
            if (op == 0 || children.size() < 5) {
                Entry e{make("n" + std::to_string(names++)), static_cast<int>(rng() % 11) - 5, arrivals++};
                parent->addChild(e.node.get(), e.z);
                children.push_back(std::move(e));
            } else if (op == 1) {
                Entry& e = children[rng() % children.size()];
                e.z = static_cast<int>(rng() % 11) - 5;
                // A reorder counts as a new arrival, so the node moves behind its z-equal
                // siblings.
                e.arrival = arrivals++;
                parent->reorderChild(e.node.get(), e.z);
            } else {
                const size_t i = rng() % children.size();
                parent->removeChild(children[i].node.get(), true);
                EXPECT_EQ(children[i].node->getParent(), nullptr);
                children.erase(children.begin() + i);
            }
        }
        std::vector<const Entry*> expected;
        for (const Entry& e : children) expected.push_back(&e);
        std::stable_sort(expected.begin(), expected.end(), [](const Entry* a, const Entry* b) {
            // Arrival numbers are unique, so this ordering has no ties.
            return a->z < b->z || (a->z == b->z && a->arrival < b->arrival);
        });
        std::vector<std::string> names_in_order;
        bool parentDrawn = false;
        for (const Entry* e : expected) {
            // The parent's own draw goes before the first child with z of 0 or above, or last if
            // every child is negative.
            if (e->z >= 0 && !parentDrawn) names_in_order.push_back("P"), parentDrawn = true;
            names_in_order.push_back(e->node->name);
        }
        if (!parentDrawn) names_in_order.push_back("P");
        log.clear();
        parent->visit();
        // Stops the round at the first mismatch so later rounds do not repeat the same failure.
        ASSERT_EQ(join(log), join(names_in_order));
        ASSERT_EQ(parent->getChildren()->count(), children.size());
    }
}

// Arrays from a few dozen to thousands of children, with z orders and orders
// of arrival anywhere in the signed 32-bit range: each visit draws the
// children in the order of a stable sort of the array by (z, order of
// arrival), both compared as signed values, and leaves the array in it.
TEST_F(SceneGraphTest, LargeChildArraysSortLikeAStableSort) {
    // Each case sets the size, the z range, the number of reorders, and whether arrival numbers
    // straddle the sign bit.
    struct sort_case {
        const char* what;
        int children;
        std::int64_t zLow, zHigh;  // z orders drawn from this range
        int reorders;              // children reordered after being added
        bool farArrivals;          // orders of arrival set across the sign bit
    };
    const sort_case cases[] = {
        {"few, equal z in runs", 40, -3, 3, 0, false},
        {"few, reordered", 60, -3, 3, 20, false},
        {"many, narrow z", 3000, -1000, 1000, 0, false},
        {"many, reordered", 2000, -50, 50, 300, false},
        {"many, whole z range", 1500, INT32_MIN, INT32_MAX, 100, false},
        {"many, arrivals across the sign bit", 1200, -20, 20, 0, true},
    };
    std::mt19937 rng(23);
    for (const sort_case& c : cases) {
        SCOPED_TRACE(c.what);
        auto parent = make("P");
        std::vector<Ref<Recorder>> kids;
        // Picks an end of the range 2 times in 64; otherwise it hashes the random value into the
        // span. The span is computed in 64 bits because the whole int32 range has 2^32 values. For
        // example, -3..3 gives a span of 7 and z = -3 + (hash % 7).
        auto z = [&] {
            // The ends of the range now and then.
            const unsigned pick = rng() % 64;
            if (pick < 2) return static_cast<std::int32_t>(pick == 0 ? c.zLow : c.zHigh);
            const std::uint64_t span = static_cast<std::uint64_t>(c.zHigh - c.zLow) + 1;
            return static_cast<std::int32_t>(c.zLow + static_cast<std::int64_t>(rng() * std::uint64_t(2654435761u) % span));
        };
        for (int i = 0; i < c.children; ++i) {
            kids.push_back(make("c" + std::to_string(i)));
            parent->addChild(kids.back().get(), z());
            // 0x7FFFFF00 plus up to 511 passes 0x80000000, so some arrivals read as negative int32
            // values and must sort before those still below the sign bit.
            if (c.farArrivals) kids.back()->setOrderOfArrival(0x7FFFFF00u + static_cast<std::uint32_t>(rng() % 512));
        }
        for (int i = 0; i < c.reorders; ++i) parent->reorderChild(kids[rng() % kids.size()].get(), z());

        for (int visit = 0; visit < 2; ++visit) {
            SCOPED_TRACE(visit);
            std::vector<Recorder*> expected;
            // The expected order starts from the array's current order, so the stable sort keeps
            // the array's order for any exact ties.
            for (Object* o : *parent->getChildren()) expected.push_back(static_cast<Recorder*>(o));
            std::stable_sort(expected.begin(), expected.end(), [](const Node* a, const Node* b) {
                const auto arrival = [](const Node* n) { return static_cast<std::int32_t>(n->getOrderOfArrival()); };
                return a->getZOrder() < b->getZOrder() ||
                       (a->getZOrder() == b->getZOrder() && arrival(a) < arrival(b));
            });
            std::vector<std::string> names;
            bool parentDrawn = false;
            for (const Recorder* r : expected) {
                if (r->getZOrder() >= 0 && !parentDrawn) names.push_back("P"), parentDrawn = true;
                names.push_back(r->name);
            }
            if (!parentDrawn) names.push_back("P");
            log.clear();
            parent->visit();
            ASSERT_EQ(join(log), join(names));
            unsigned i = 0;
            // The visit must also leave the children array itself in the sorted order.
            for (Object* o : *parent->getChildren()) ASSERT_EQ(o, expected[i++]);
            // A second round: one late arrival among sorted children.
            parent->reorderChild(kids[rng() % kids.size()].get(), z());
        }
    }
}
