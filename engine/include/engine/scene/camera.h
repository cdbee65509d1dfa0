#pragma once
// The per-node view matrix that a node multiplies into the model-view matrix
// when it has one. A fresh camera looks from (0, 0, FLT_EPSILON) at the
// origin with y up, which is the identity view.
#include "engine/base/object.h"
#include "engine/math/matrix.h"

namespace engine {

class Camera : public Object {
public:
    Camera();

    // Multiplies the view matrix into the current matrix, rebuilding it
    // first when eye, centre or up changed.
    void locate();

    void setEye(float x, float y, float z);
    void setCenter(float x, float y, float z);
    void setUp(float x, float y, float z);
    const Mat4& getViewMatrix();

private:
    float m_fEyeX, m_fEyeY, m_fEyeZ;
    float m_fCenterX, m_fCenterY, m_fCenterZ;
    float m_fUpX, m_fUpY, m_fUpZ;
    bool m_bDirty;
    Mat4 m_lookupMatrix;
};

}  // namespace engine
