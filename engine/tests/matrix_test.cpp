// Matrices, matrix stacks, affine transforms and geometry, with GLM as the
// independent reference for the 4x4 maths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/math/affine_transform.h"
#include "engine/math/geometry.h"
#include "engine/math/matrix.h"
#include "engine/math/matrix_stack.h"
#include "test_support.h"

using namespace engine;

namespace {

// Element-wise comparison with a tolerance relative to the larger magnitude.
::testing::AssertionResult near(const float* a, const float* b, float tol = 1e-5f) {
    // The scale is at least 1, so near zero the tolerance is absolute; for larger values it grows,
    // e.g. 1000 against 1000.005 differs by 0.005, within 1e-5 times 1000. The negated test makes
    // NaN fail.
    for (int i = 0; i < 16; ++i) {
        const float scale = std::max(1.0f, std::max(std::fabs(a[i]), std::fabs(b[i])));
        if (!(std::fabs(a[i] - b[i]) <= tol * scale)) {
            return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
        }
    }
    return ::testing::AssertionSuccess();
}

Mat4 fromGlm(const glm::mat4& g) {
    Mat4 m;
    // Mat4 and GLM both hold 16 column-major floats, so a plain copy converts one to the other.
    std::memcpy(m.mat, glm::value_ptr(g), sizeof(m.mat));
    return m;
}

Mat4 randomMatrix(std::mt19937& rng) {
    // Entries in [-10, 10); the callers' fixed seed makes every run use the same matrices.
    std::uniform_real_distribution<float> d(-10.0f, 10.0f);
    Mat4 m;
    for (float& v : m.mat) v = d(rng);
    return m;
}

Mat4 identity() {
    Mat4 m;
    mat4Identity(&m);
    return m;
}

// Every stack test starts from no matrix state at all.
class MatrixStackTest : public ::testing::Test {
protected:
    // The matrix stacks are global, so each test frees them before and after to start from
    // nothing.
    void SetUp() override { matrixStackFreeAll(); }
    void TearDown() override { matrixStackFreeAll(); }
};

}  // namespace

TEST(Mat4, OrthographicMatchesGlm) {
    struct Case { float l, r, b, t, n, f; };
    const Case cases[] = {
        {0, 1024, 0, 768, -1024, 1024},  // the director's 2D projection
        {-1, 1, -1, 1, -1, 1},
        {-320, 480, 100, -60, 0.5f, 300},  // flipped y
    };
    for (const Case& c : cases) {
        Mat4 m;
        // On success the projection returns its output pointer.
        ASSERT_EQ(mat4OrthographicProjection(&m, c.l, c.r, c.b, c.t, c.n, c.f), &m);
        const glm::mat4 g = glm::ortho(c.l, c.r, c.b, c.t, c.n, c.f);
        EXPECT_TRUE(near(m.mat, glm::value_ptr(g))) << c.l << " " << c.r;
    }
}

TEST(Mat4, PerspectiveMatchesGlm) {
    struct Case { float fov, aspect, n, f; };
    const Case cases[] = {
        {60, 1024.0f / 768.0f, 0.1f, 2 * 768 / 1.1566f},  // the director's 3D projection
        {90, 1, 1, 100},
        {30, 0.5f, 0.01f, 10},
    };
    for (const Case& c : cases) {
        Mat4 m;
        ASSERT_EQ(mat4PerspectiveProjection(&m, c.fov, c.aspect, c.n, c.f), &m);
        const glm::mat4 g = glm::perspective(glm::radians(c.fov), c.aspect, c.n, c.f);
        // The projection converts degrees with the factor 0.017453, so its
        // cotangent differs from the exact one in the fifth digit.
        EXPECT_TRUE(near(m.mat, glm::value_ptr(g), 1e-4f)) << c.fov;
        // In column-major order element 11 is row 3, column 2: w' = -z and element 15 is zero, as
        // for any perspective projection.
        EXPECT_EQ(m.mat[15], 0.0f);
        EXPECT_EQ(m.mat[11], -1.0f);
    }
}

TEST(Mat4, DegeneratePerspectiveReturnsNullAndKeepsOutput) {
    struct Case { float fov, aspect, n, f; };
    const Case cases[] = {
        {60, 1.5f, 5, 5},   // zNear == zFar
        {60, 0, 1, 10},     // aspect 0
        {0, 1.5f, 1, 10},   // sin(0) == 0
    };
    for (const Case& c : cases) {
        Mat4 m;
        // The output is filled with a marker so any write by a failing call would show.
        for (float& v : m.mat) v = 42.0f;
        EXPECT_EQ(mat4PerspectiveProjection(&m, c.fov, c.aspect, c.n, c.f), nullptr);
        for (float v : m.mat) EXPECT_EQ(v, 42.0f);
    }
}

TEST(Mat4, LookAtMatchesGlm) {
    struct Case { Vec3 eye, center, up; };
    const Case cases[] = {
        {{512, 384, 664}, {512, 384, 0}, {0, 1, 0}},  // the director's 3D camera
        {{0, 0, 1.1920929e-07f}, {0, 0, 0}, {0, 1, 0}},  // a fresh node camera
        {{3, -2, 5}, {-1, 4, 0.5f}, {0.2f, 0.9f, 0.1f}},
    };
    for (const Case& c : cases) {
        Mat4 m;
        ASSERT_EQ(mat4LookAt(&m, &c.eye, &c.center, &c.up), &m);
        const glm::mat4 g = glm::lookAt(glm::vec3(c.eye.x, c.eye.y, c.eye.z),
                                        glm::vec3(c.center.x, c.center.y, c.center.z),
                                        glm::vec3(c.up.x, c.up.y, c.up.z));
        EXPECT_TRUE(near(m.mat, glm::value_ptr(g), 1e-5f)) << c.eye.x;
    }
}

TEST(Mat4, MultiplyMatchesGlmWithAndWithoutAliasing) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        const Mat4 a = randomMatrix(rng);
        const Mat4 b = randomMatrix(rng);
        glm::mat4 ga, gb;
        std::memcpy(glm::value_ptr(ga), a.mat, sizeof(a.mat));
        std::memcpy(glm::value_ptr(gb), b.mat, sizeof(b.mat));
        // With the same layout, mat4Multiply(out, a, b) must equal GLM's a * b; both expectations
        // are computed before any operand can be overwritten.
        const Mat4 expected = fromGlm(ga * gb);
        const Mat4 expectedSquare = fromGlm(ga * ga);

        Mat4 separate;
        EXPECT_EQ(mat4Multiply(&separate, &a, &b), &separate);
        EXPECT_TRUE(near(separate.mat, expected.mat));

        Mat4 left = a;  // out is the left operand
        mat4Multiply(&left, &left, &b);
        EXPECT_TRUE(near(left.mat, expected.mat));

        Mat4 right = b;  // out is the right operand
        mat4Multiply(&right, &a, &right);
        EXPECT_TRUE(near(right.mat, expected.mat));

        Mat4 both = a;  // out is both operands
        // Out aliasing both operands must still give a times a.
        mat4Multiply(&both, &both, &both);
        EXPECT_TRUE(near(both.mat, expectedSquare.mat));
    }
}

TEST(Mat4, ScalingTranslationAndVectors) {
    Mat4 m;
    mat4Translation(&m, 1, 2, 3);
    EXPECT_TRUE(near(m.mat, glm::value_ptr(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)))));
    mat4Scaling(&m, 2, -3, 4);
    EXPECT_TRUE(near(m.mat, glm::value_ptr(glm::scale(glm::mat4(1.0f), glm::vec3(2, -3, 4)))));

    Vec3 a, b, r;
    vec3Fill(&a, 1, 0, 0);
    vec3Fill(&b, 0, 1, 0);
    vec3Cross(&r, &a, &b);
    EXPECT_EQ(r.z, 1.0f);
    vec3Fill(&a, 3, 4, 0);
    EXPECT_FLOAT_EQ(vec3Length(&a), 5.0f);
    vec3Normalize(&a, &a);
    EXPECT_FLOAT_EQ(a.x, 0.6f);
    EXPECT_FLOAT_EQ(a.y, 0.8f);
    // A vector minus itself is zero.
    vec3Subtract(&r, &a, &a);
    EXPECT_EQ(r.x, 0.0f);
    EXPECT_EQ(vec3Assign(&a, &a), &a);  // self-assignment is a no-op
}

TEST(Mat4DeathTest, SelfAssignStops) {
    Mat4 m = identity();
    // Unlike vec3Assign, assigning a matrix to itself stops the program with this message.
    EXPECT_DEATH(mat4Assign(&m, &m), "You have tried to self-assign");
}

TEST_F(MatrixStackTest, FirstUseFindsThreeIdentitiesAndFreeAllStartsOver) {
    // The first stack call creates all three stacks, each holding one identity with room for 30;
    // the push adds a second matrix to the model-view stack only.
    matrixStackPushMatrix();
    const Mat4 id = identity();
    for (std::uint32_t mode : {MATRIX_MODELVIEW, MATRIX_PROJECTION, MATRIX_TEXTURE}) {
        Mat4 out;
        matrixStackGetMatrix(mode, &out);
        EXPECT_TRUE(near(out.mat, id.mat)) << mode;
        EXPECT_EQ(matrixStackPeek(mode)->capacity, 30);
    }
    EXPECT_EQ(matrixStackPeek(MATRIX_MODELVIEW)->item_count, 2);  // identity + the push
    EXPECT_EQ(matrixStackPeek(MATRIX_PROJECTION)->item_count, 1);

    matrixStackTranslatef(5, 6, 7);
    // After freeing, peek returns null and the next stack call builds all three stacks again from
    // identity.
    matrixStackFreeAll();
    EXPECT_EQ(matrixStackPeek(MATRIX_MODELVIEW), nullptr);
    matrixStackPushMatrix();
    Mat4 out;
    matrixStackGetMatrix(MATRIX_MODELVIEW, &out);
    EXPECT_TRUE(near(out.mat, id.mat));
    EXPECT_EQ(matrixStackPeek(MATRIX_MODELVIEW)->item_count, 2);
}

TEST_F(MatrixStackTest, GrowsPastThirtyAndKeepsEveryMatrix) {
    matrixStackMatrixMode(MATRIX_MODELVIEW);
    // Push 40 distinct matrices, each the previous one translated by (1, 0, 0).
    for (int i = 1; i <= 40; ++i) {
        matrixStackPushMatrix();
        matrixStackTranslatef(1, 0, 0);
    }
    const mat4_stack* s = matrixStackPeek(MATRIX_MODELVIEW);
    // The initial identity plus 40 pushes makes 41 matrices, which forced the array to grow from
    // 30 to 80.
    EXPECT_EQ(s->item_count, 41);
    EXPECT_EQ(s->capacity, 80);
    // top points at the last matrix, index 40.
    EXPECT_EQ(s->top, s->stack + 40);
    for (int i = 40; i >= 0; --i) {
        Mat4 out;
        matrixStackGetMatrix(MATRIX_MODELVIEW, &out);
        // Element 12 is the x translation, so level i holds exactly i.
        EXPECT_EQ(out.mat[12], static_cast<float>(i)) << i;
        // Pops stop at the base identity, which may not be popped.
        if (i > 0) matrixStackPopMatrix();
    }
    // Popping never shrinks the array.
    EXPECT_EQ(s->capacity, 80);

    // A stack of its own, apart from the three global ones: 130 pushes end with room for 180.
    mat4_stack local;
    mat4_stack_initialize(&local);
    const Mat4 id = identity();
    for (int i = 0; i < 130; ++i) mat4_stack_push(&local, &id);
    EXPECT_EQ(local.capacity, 180);
    // Releasing frees the array and resets top, capacity and count.
    mat4_stack_release(&local);
    EXPECT_EQ(local.top, nullptr);
    EXPECT_EQ(local.capacity, 0);
    EXPECT_EQ(local.item_count, 0);
}

TEST_F(MatrixStackTest, OperationsMultiplyIntoTheCurrentModeOnly) {
    glm::mat4 expected(1.0f);
    matrixStackMatrixMode(MATRIX_PROJECTION);
    Mat4 ortho;
    mat4OrthographicProjection(&ortho, 0, 1024, 0, 768, -1024, 1024);
    matrixStackLoadIdentity();
    matrixStackMultMatrix(&ortho);
    // Loading identity then multiplying by ortho leaves exactly ortho on the projection stack.
    expected = glm::ortho(0.0f, 1024.0f, 0.0f, 768.0f, -1024.0f, 1024.0f);

    matrixStackMatrixMode(MATRIX_MODELVIEW);
    matrixStackPushMatrix();
    matrixStackTranslatef(10, 20, 0);
    matrixStackScalef(2, 3, 1);
    // Each operation multiplies the top on the right, so translate then scale gives T times S, the
    // same as this GLM chain.
    const glm::mat4 mv = glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(10, 20, 0)), glm::vec3(2, 3, 1));

    Mat4 out;
    matrixStackGetMatrix(MATRIX_PROJECTION, &out);
    EXPECT_TRUE(near(out.mat, glm::value_ptr(expected)));
    matrixStackGetMatrix(MATRIX_MODELVIEW, &out);
    EXPECT_TRUE(near(out.mat, glm::value_ptr(mv)));
    matrixStackGetMatrix(MATRIX_TEXTURE, &out);
    // The texture stack was never touched and still holds identity.
    EXPECT_TRUE(near(out.mat, identity().mat));

    matrixStackPopMatrix();
    matrixStackGetMatrix(MATRIX_MODELVIEW, &out);
    EXPECT_TRUE(near(out.mat, identity().mat));

    // An unknown mode leaves the output alone.
    for (float& v : out.mat) v = 9.0f;
    matrixStackGetMatrix(0x1703, &out);
    for (float v : out.mat) EXPECT_EQ(v, 9.0f);
}

TEST_F(MatrixStackTest, TranslateBeforeAnySetUpDoesNotCrash) {
    // No stack exists yet; the translation builds them first and then applies to the model-view
    // top.
    matrixStackTranslatef(3, 4, 0);
    Mat4 out;
    matrixStackGetMatrix(MATRIX_MODELVIEW, &out);
    EXPECT_EQ(out.mat[12], 3.0f);
    EXPECT_EQ(out.mat[13], 4.0f);
}

TEST_F(MatrixStackTest, ContractViolationsStop) {
    // Each violation ends the program with its own assertion message.
    EXPECT_DEATH(matrixStackMatrixMode(0x1703), "Invalid matrix mode specified");
    EXPECT_DEATH(matrixStackPopMatrix(), "Cannot Pop empty matrix stack");
    EXPECT_DEATH(
        {
            mat4_stack s;
            mat4_stack_initialize(&s);
            mat4_stack_pop(&s);
        },
        "Cannot pop an empty stack");
}

TEST(Affine, ConcatWithInverseIsIdentity) {
    const AffineTransform cases[] = {
        AffineTransformIdentity,
        AffineTransformMake(1, 0, 0, 1, 5, 7),
        AffineTransformMake(0, -1, 1, 0, 10, -3),       // rotation by 90 degrees
        AffineTransformMake(2, 0.5f, -0.25f, 3, -8, 4),  // scale with skew
    };
    for (const AffineTransform& t : cases) {
        const AffineTransform inv = AffineTransformInvert(t);
        for (const AffineTransform& r : {AffineTransformConcat(t, inv), AffineTransformConcat(inv, t)}) {
            // The linear part is checked to 1e-6; translations up to about 10 get 1e-5, since
            // rounding grows with magnitude.
            EXPECT_NEAR(r.a, 1, 1e-6);
            EXPECT_NEAR(r.b, 0, 1e-6);
            EXPECT_NEAR(r.c, 0, 1e-6);
            EXPECT_NEAR(r.d, 1, 1e-6);
            EXPECT_NEAR(r.tx, 0, 1e-5);
            EXPECT_NEAR(r.ty, 0, 1e-5);
        }
    }
    const AffineTransform inv = AffineTransformInvert(AffineTransformIdentity);
    // Inverting identity is exact, not just close.
    EXPECT_TRUE(inv.a == 1 && inv.b == 0 && inv.c == 0 && inv.d == 1 && inv.tx == 0 && inv.ty == 0);
}

TEST(Affine, ConcatIsFirstThenSecondAsGlMatrices) {
    const AffineTransform t1 = AffineTransformMake(2, 0.5f, -0.25f, 3, -8, 4);
    const AffineTransform t2 = AffineTransformMake(0, -1, 1, 0, 10, -3);
    float m1[16], m2[16], m12[16];
    CGAffineToGL(&t1, m1);
    CGAffineToGL(&t2, m2);
    const AffineTransform c = AffineTransformConcat(t1, t2);
    CGAffineToGL(&c, m12);
    // Concat(t1, t2) applies t1 first, then t2, which as GL matrices on column vectors is m2 times
    // m1.
    const glm::mat4 g = glm::make_mat4(m2) * glm::make_mat4(m1);
    EXPECT_TRUE(near(m12, glm::value_ptr(g)));

    // Translate works in the transform's own space.
    const AffineTransform tr = AffineTransformTranslate(t2, 1, 2);
    // The new translation lands where t2 maps (1, 2): the offset is applied before t2.
    const Point p = PointApplyAffineTransform(Point(1, 2), t2);
    EXPECT_FLOAT_EQ(tr.tx, p.x);
    EXPECT_FLOAT_EQ(tr.ty, p.y);
}

TEST(Affine, ToGlMatrix) {
    const AffineTransform t = AffineTransformMake(1, 0, 0, 1, 5, 7);
    float m[16];
    // The output is pre-filled so every one of the 16 elements must be written; the comparison has
    // zero tolerance.
    for (float& v : m) v = 3.0f;
    CGAffineToGL(&t, m);
    Mat4 expected = identity();
    expected.mat[12] = 5;
    expected.mat[13] = 7;
    EXPECT_TRUE(near(m, expected.mat, 0));
}

TEST(Geometry, ExactEquality) {
    // No tolerance: one float step apart is different.
    EXPECT_FALSE(Point(std::nextafter(0.3f, 1.0f), 0).equals(Point(0.3f, 0)));
    EXPECT_TRUE(Point(1, 2).equals(Point(1, 2)));
    Size s;
    s.setSize(3, 4);
    EXPECT_TRUE(s.equals(Size(3, 4)));
    EXPECT_FALSE(s.equals(Size(3, 4.0001f)));
    Rect r(1, 2, 3, 4);
    EXPECT_TRUE(r.equals(Rect(1, 2, 3, 4)));
    EXPECT_FALSE(r.equals(Rect(1, 2, 3, 5)));
    EXPECT_TRUE(RectZero.equals(Rect(0, 0, 0, 0)));
    EXPECT_TRUE(PointZero.equals(Point()));
    EXPECT_TRUE(SizeZero.equals(Size()));
}

TEST(GeometryDeathTest, EngineRectWithBadSizeStops) {
    EXPECT_DEATH(Rect(0, 0, -1, 5), "width >= 0.0f && height >= 0.0f");
    // A NaN size fails the same check, because comparisons with NaN are false.
    EXPECT_DEATH(Rect(0, 0, 5, std::numeric_limits<float>::quiet_NaN()), "function setRect");
    EXPECT_DEATH({ Rect r; r.setRect(0, 0, 1, -0.5f); }, "width >= 0.0f");
}

TEST(Geometry, OutsideRectSizesAreClampedAndLogged) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case { float w, h, expectW, expectH; bool logged; };
    const Case cases[] = {
        {-1, 5, 0, 5, true},
        {5, nan, 5, 0, true},
        {nan, -3, 0, 0, true},
        {0, 0, 0, 0, false},
        {7, 8, 7, 8, false},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so each check sees only that case's message.
        test_support::log_capture log;
        const Rect r = Rect::clamped(1, 2, c.w, c.h);
        EXPECT_EQ(r.origin.x, 1.0f);
        EXPECT_EQ(r.origin.y, 2.0f);
        EXPECT_EQ(r.size.width, c.expectW);
        EXPECT_EQ(r.size.height, c.expectH);
        EXPECT_EQ(log.contains("clamped"), c.logged) << c.w << " x " << c.h;
        Rect s(9, 9, 9, 9);
        // Clamping into an existing rectangle overwrites all four fields with exactly what clamped
        // returns.
        s.setRectClamped(1, 2, c.w, c.h);
        EXPECT_TRUE(s.equals(r));
    }
}
