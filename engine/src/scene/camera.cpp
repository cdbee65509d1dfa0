/*
 * Holds the eye, center and up vectors and caches the view matrix built from them. Each setter
 * marks the cache dirty, and getViewMatrix rebuilds the matrix with mat4LookAt only when it is
 * dirty. locate multiplies the current matrix-stack top by that matrix.
 */
#include "engine/scene/camera.h"

#include <cfloat>

#include "engine/math/matrix_stack.h"

namespace engine {

Camera::Camera()
    : m_fEyeX(0.0f),
      m_fEyeY(0.0f),
      m_fEyeZ(FLT_EPSILON),
      m_fCenterX(0.0f),
      m_fCenterY(0.0f),
      m_fCenterZ(0.0f),
      m_fUpX(0.0f),
      m_fUpY(1.0f),
      m_fUpZ(0.0f),
      m_bDirty(false) {
    mat4Identity(&m_lookupMatrix);
}

const Mat4& Camera::getViewMatrix() {
    if (m_bDirty) {
        Vec3 eye, center, up;
        vec3Fill(&eye, m_fEyeX, m_fEyeY, m_fEyeZ);
        vec3Fill(&center, m_fCenterX, m_fCenterY, m_fCenterZ);
        vec3Fill(&up, m_fUpX, m_fUpY, m_fUpZ);
        mat4LookAt(&m_lookupMatrix, &eye, &center, &up);
        m_bDirty = false;
    }
    return m_lookupMatrix;
}

void Camera::locate() { matrixStackMultMatrix(&getViewMatrix()); }

void Camera::setEye(float x, float y, float z) {
    m_fEyeX = x;
    m_fEyeY = y;
    m_fEyeZ = z;
    m_bDirty = true;
}

void Camera::setCenter(float x, float y, float z) {
    m_fCenterX = x;
    m_fCenterY = y;
    m_fCenterZ = z;
    m_bDirty = true;
}

void Camera::setUp(float x, float y, float z) {
    m_fUpX = x;
    m_fUpY = y;
    m_fUpZ = z;
    m_bDirty = true;
}

}  // namespace engine
