#pragma once
// The element of the scene graph: a transform (position, rotation, scale,
// skew, anchor point), a content size, children sorted by z order, and
// enter/exit notifications while the node belongs to the running scene.
//
// Layout from the top left: besides its position (points, up from the
// parent's bottom-left corner) every node keeps a top-left position, x right
// and y down from the parent's top-left corner. When the node gets a parent,
// when the parent's content size changes and when the top-left position is
// set, the position is recomputed from it. The default anchor point (0, 1) is
// the node's own top-left corner.
//
// The translation of the transform is divided by the director's content
// scale factor when it is multiplied into the model-view matrix.
//
// Main thread only.
#include <cstdint>

#include "engine/base/object.h"
#include "engine/math/affine_transform.h"
#include "engine/math/geometry.h"

namespace engine {

class Array;
class Camera;
class GLProgram;
class Scheduler;

class Node : public Object {
public:
    // Takes the director's scheduler (creating the director on first use).
    Node();
    ~Node() override;

    // A new node, autoreleased.
    static Node* create();

    virtual std::int32_t getZOrder() const { return m_nZOrder; }
    virtual float getVertexZ() const { return m_fVertexZ; }
    virtual void setVertexZ(float z) { m_fVertexZ = z; }
    // Degrees, clockwise.
    virtual float getRotation() const { return m_fRotation; }
    virtual void setRotation(float degrees);
    virtual float getScaleX() const { return m_fScaleX; }
    virtual void setScaleX(float scale);
    virtual float getScaleY() const { return m_fScaleY; }
    virtual void setScaleY(float scale);
    virtual const Point& getPosition() const { return m_obPosition; }
    virtual void setPosition(const Point& position);
    virtual const Point& getTopLeftPosition() const { return m_obTopLeftPosition; }
    virtual void setTopLeftPosition(const Point& position);
    virtual std::uint8_t getNodeOpacity() const { return m_nodeOpacity; }
    // Also given to every child.
    virtual void setNodeOpacity(std::uint8_t opacity);
    // Recomputes the position from the top-left position and the parent's
    // height; returns whether the position changed.
    virtual bool updateTopLeftLayout();
    // The key by which the UI orders some items; set from the top-left
    // position (y * 65536 + x) for nodes that carry user data.
    virtual std::int64_t getSortKey() const { return m_nSortKey; }
    virtual void setSortKey(std::int64_t key) { m_nSortKey = key; }
    virtual float getSkewX() const { return m_fSkewX; }
    virtual void setSkewX(float degrees);
    virtual float getSkewY() const { return m_fSkewY; }
    virtual void setSkewY(float degrees);
    // Null until the first child.
    virtual Array* getChildren() const { return m_pChildren; }
    // Created on first use.
    virtual Camera* getCamera();
    virtual bool isVisible() const { return m_bVisible; }
    virtual void setVisible(bool visible) { m_bVisible = visible; }
    // Sprites draw with their gray program while set.
    virtual bool isGray() const { return m_bGray; }
    virtual void setGray(bool gray) { m_bGray = gray; }
    // Unit coordinates of the content size.
    virtual const Point& getAnchorPoint() const { return m_obAnchorPoint; }
    virtual void setAnchorPoint(const Point& point);
    virtual const Point& getAnchorPointInPoints() const { return m_obAnchorPointInPoints; }
    virtual const Size& getContentSize() const { return m_obContentSize; }
    // Lays the children out again, then this node.
    virtual void setContentSize(const Size& size);
    virtual Node* getParent() const { return m_pParent; }
    // Not retained; lays this node out from its top-left position.
    virtual void setParent(Node* parent);
    virtual std::int32_t getTag() const { return m_nTag; }
    virtual void setTag(std::int32_t tag) { m_nTag = tag; }
    // Never interpreted; not owned.
    virtual void* getUserData() const { return m_pUserData; }
    virtual void setUserData(void* data) { m_pUserData = data; }
    // Retained.
    virtual Object* getUserObject() const { return m_pUserObject; }
    virtual void setUserObject(Object* object);
    virtual GLProgram* getShaderProgram() const { return m_pShaderProgram; }
    virtual void setShaderProgram(GLProgram* program);
    virtual GLProgram* getGrayShaderProgram() const { return m_pGrayShaderProgram; }
    virtual void setGrayShaderProgram(GLProgram* program);
    virtual std::uint32_t getOrderOfArrival() const { return m_uOrderOfArrival; }
    virtual void setOrderOfArrival(std::uint32_t order) { m_uOrderOfArrival = order; }
    virtual std::uint32_t getGLServerState() const { return m_glServerState; }
    virtual void setGLServerState(std::uint32_t state) { m_glServerState = state; }
    virtual Scheduler* getScheduler() const { return m_pScheduler; }
    // A different scheduler takes over: this node is unscheduled from the old one.
    virtual void setScheduler(Scheduler* scheduler);

    // Children first, then the scheduler resumes this node.
    virtual void onEnter();
    virtual void onEnterTransitionDidFinish();
    // The scheduler pauses this node, then the children exit.
    virtual void onExit();
    virtual void onExitTransitionDidStart();

    // z order and tag taken from the child.
    virtual void addChild(Node* child);
    virtual void addChild(Node* child, std::int32_t zOrder);
    // Retains the child; it must not have a parent.
    virtual void addChild(Node* child, std::int32_t zOrder, std::int32_t tag);
    // Nothing when the node is not a child.
    virtual void removeChild(Node* child, bool cleanup);
    virtual void removeAllChildrenWithCleanup(bool cleanup);
    // The new z order takes effect at the next visit.
    virtual void reorderChild(Node* child, std::int32_t zOrder);
    // Stable sort by z order, then order of arrival; only when marked.
    virtual void sortAllChildren();
    // Unschedules this node and its subtree.
    virtual void cleanup();
    // A plain node draws nothing.
    virtual void draw() {}
    // Pushes the model-view matrix, applies the transform, visits the
    // negative-z children, draws, visits the rest, pops.
    virtual void visit();
    virtual AffineTransform nodeToParentTransform();
    virtual AffineTransform parentToNodeTransform();
    virtual AffineTransform nodeToWorldTransform();
    virtual AffineTransform worldToNodeTransform();

    void setScale(float scale);
    // Stores the z order without marking the parent for sorting.
    void _setZOrder(std::int32_t z) { m_nZOrder = z; }
    bool isIgnoreAnchorPointForPosition() const { return m_bIgnoreAnchorPointForPosition; }
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isRunning() const { return m_bRunning; }
    // Multiplies this node's transform (and camera) into the model-view matrix.
    void transform();

    // The sort key of a top-left position: y * 65536 + x, truncated toward
    // zero, computed in double precision and saturated to the 64-bit range.
    static std::int64_t sortKeyForPosition(const Point& topLeft);

protected:
    void markTransformDirty() { m_bTransformDirty = m_bInverseDirty = true; }

    std::int32_t m_nZOrder = 0;
    float m_fVertexZ = 0.0f;
    float m_fRotation = 0.0f;
    float m_fScaleX = 1.0f;
    float m_fScaleY = 1.0f;
    Point m_obPosition;
    Point m_obTopLeftPosition;
    std::uint8_t m_nodeOpacity = 255;
    std::int64_t m_nSortKey = 0;
    float m_fSkewX = 0.0f;
    float m_fSkewY = 0.0f;
    Array* m_pChildren = nullptr;
    Camera* m_pCamera = nullptr;
    bool m_bVisible = true;
    bool m_bGray = false;
    Point m_obAnchorPoint{0.0f, 1.0f};
    Point m_obAnchorPointInPoints;
    Size m_obContentSize;
    bool m_bRunning = false;
    Node* m_pParent = nullptr;
    bool m_bIgnoreAnchorPointForPosition = false;
    std::int32_t m_nTag = -1;
    void* m_pUserData = nullptr;
    Object* m_pUserObject = nullptr;
    GLProgram* m_pShaderProgram = nullptr;
    GLProgram* m_pGrayShaderProgram = nullptr;
    std::uint32_t m_uOrderOfArrival = 0;
    std::uint32_t m_glServerState = 8;
    Scheduler* m_pScheduler = nullptr;
    AffineTransform m_sTransform{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    AffineTransform m_sInverse{1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    bool m_bTransformDirty = true;
    bool m_bInverseDirty = true;
    bool m_bReorderChildDirty = false;

private:
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
};

}  // namespace engine
