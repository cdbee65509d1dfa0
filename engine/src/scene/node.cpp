#include "engine/scene/node.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "clib/base/saturate.h"
#include "clib/memory/memory_allocator.h"

#include "engine/base/assert.h"
#include "engine/base/scheduler.h"
#include "engine/containers/array.h"
#include "engine/math/matrix.h"
#include "engine/math/matrix_stack.h"
#include "engine/scene/camera.h"
#include "engine/shaders/gl_program.h"
#include "engine/sprites/sprite_batch.h"
#include "math/contract.h"
#include "scene/node_director.h"

namespace engine {

namespace {

// Degrees to radians for rotation and skew.
constexpr float kDegreesToRadians = 0.017453292f;

// Order of arrival handed to each added or reordered child.
std::uint32_t s_globalOrderOfArrival = 1;

inline Node* childAt(const Array* children, unsigned i) { return static_cast<Node*>(children->data->arr[i]); }

// Retains the new object and releases the old one when they differ.
template <typename T>
void replaceRetained(T*& slot, T* object) {
    if (slot == object) return;
    if (object != nullptr) object->retain();
    if (slot != nullptr) slot->release();
    slot = object;
}

}  // namespace

Node::Node() {
    m_pScheduler = nodeDefaultScheduler();
    if (m_pScheduler != nullptr) m_pScheduler->retain();
}

Node::~Node() {
    if (m_pScheduler != nullptr) m_pScheduler->release();
    if (m_pCamera != nullptr) m_pCamera->release();
    if (m_pShaderProgram != nullptr) m_pShaderProgram->release();
    if (m_pGrayShaderProgram != nullptr) m_pGrayShaderProgram->release();
    if (m_pUserObject != nullptr) m_pUserObject->release();
    if (m_pChildren != nullptr) {
        // The children may outlive this node: they must not point back to it.
        for (unsigned i = 0; i < m_pChildren->count(); ++i) {
            Node* child = childAt(m_pChildren, i);
            if (child != nullptr) child->m_pParent = nullptr;
        }
        m_pChildren->release();
    }
}

Node* Node::create() {
    Node* node = new Node();
    node->autorelease();
    return node;
}

void Node::setRotation(float degrees) {
    m_fRotation = degrees;
    markTransformDirty();
}

void Node::setScaleX(float scale) {
    m_fScaleX = scale;
    markTransformDirty();
}

void Node::setScaleY(float scale) {
    m_fScaleY = scale;
    markTransformDirty();
}

void Node::setScale(float scale) {
    m_fScaleX = m_fScaleY = scale;
    markTransformDirty();
}

void Node::setPosition(const Point& position) {
    m_obPosition = position;
    markTransformDirty();
}

void Node::setSkewX(float degrees) {
    m_fSkewX = degrees;
    markTransformDirty();
}

void Node::setSkewY(float degrees) {
    m_fSkewY = degrees;
    markTransformDirty();
}

std::int64_t Node::sortKeyForPosition(const Point& topLeft) {
    // Double precision keeps x exact next to y * 65536 (a float would round it
    // away once y passes 256), and the 64-bit key cannot overflow for any y a
    // layout produces; anything beyond the range saturates, NaN gives 0.
    const double key = static_cast<double>(topLeft.y) * 65536.0 + static_cast<double>(topLeft.x);
    return clib::saturate_cast<std::int64_t>(key);  // truncates toward zero
}

void Node::setTopLeftPosition(const Point& position) {
    if (position.equals(m_obTopLeftPosition)) return;
    m_obTopLeftPosition = position;
    if (m_pParent != nullptr) updateTopLeftLayout();
    if (m_pUserData != nullptr) setSortKey(sortKeyForPosition(position));
}

bool Node::updateTopLeftLayout() {
    if (m_pParent == nullptr) return false;
    const Point target(m_obTopLeftPosition.x, m_pParent->getContentSize().height - m_obTopLeftPosition.y);
    if (target.equals(m_obPosition)) return false;
    setPosition(target);
    return true;
}

void Node::setNodeOpacity(std::uint8_t opacity) {
    if (opacity == m_nodeOpacity) return;
    m_nodeOpacity = opacity;
    if (m_pChildren == nullptr) return;
    for (unsigned i = 0; i < m_pChildren->count(); ++i) {
        Node* child = childAt(m_pChildren, i);
        if (child != nullptr) child->setNodeOpacity(opacity);
    }
}

Camera* Node::getCamera() {
    if (m_pCamera == nullptr) m_pCamera = new Camera();
    return m_pCamera;
}

void Node::setAnchorPoint(const Point& point) {
    if (point.equals(m_obAnchorPoint)) return;
    m_obAnchorPoint = point;
    m_obAnchorPointInPoints =
        Point(m_obContentSize.width * m_obAnchorPoint.x, m_obContentSize.height * m_obAnchorPoint.y);
    markTransformDirty();
}

void Node::setContentSize(const Size& size) {
    if (size.equals(m_obContentSize)) return;
    m_obContentSize = size;
    m_obAnchorPointInPoints =
        Point(m_obContentSize.width * m_obAnchorPoint.x, m_obContentSize.height * m_obAnchorPoint.y);
    markTransformDirty();
    // The children's positions are measured from this node's top edge.
    if (m_pChildren != nullptr) {
        for (unsigned i = 0; i < m_pChildren->count(); ++i) {
            Node* child = childAt(m_pChildren, i);
            if (child != nullptr) child->updateTopLeftLayout();
        }
    }
    updateTopLeftLayout();
}

void Node::setParent(Node* parent) {
    m_pParent = parent;
    updateTopLeftLayout();
}

void Node::setUserObject(Object* object) { replaceRetained(m_pUserObject, object); }

void Node::setShaderProgram(GLProgram* program) { replaceRetained(m_pShaderProgram, program); }

void Node::setGrayShaderProgram(GLProgram* program) { replaceRetained(m_pGrayShaderProgram, program); }

void Node::setScheduler(Scheduler* scheduler) {
    if (scheduler == m_pScheduler) return;
    if (m_pScheduler != nullptr) m_pScheduler->unscheduleAllForTarget(this);
    if (scheduler != nullptr) scheduler->retain();
    if (m_pScheduler != nullptr) m_pScheduler->release();
    m_pScheduler = scheduler;
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    if (ignore == m_bIgnoreAnchorPointForPosition) return;
    m_bIgnoreAnchorPointForPosition = ignore;
    markTransformDirty();
}

void Node::onEnter() {
    if (m_pChildren != nullptr) {
        for (unsigned i = 0; i < m_pChildren->count(); ++i) {
            Node* child = childAt(m_pChildren, i);
            if (child != nullptr) child->onEnter();
        }
    }
    if (m_pScheduler != nullptr) m_pScheduler->resumeTarget(this);
    m_bRunning = true;
}

void Node::onEnterTransitionDidFinish() {
    if (m_pChildren == nullptr) return;
    for (unsigned i = 0; i < m_pChildren->count(); ++i) {
        Node* child = childAt(m_pChildren, i);
        if (child != nullptr) child->onEnterTransitionDidFinish();
    }
}

void Node::onExit() {
    if (m_pScheduler != nullptr) m_pScheduler->pauseTarget(this);
    m_bRunning = false;
    if (m_pChildren == nullptr) return;
    for (unsigned i = 0; i < m_pChildren->count(); ++i) {
        Node* child = childAt(m_pChildren, i);
        if (child != nullptr) child->onExit();
    }
}

void Node::onExitTransitionDidStart() {
    if (m_pChildren == nullptr) return;
    for (unsigned i = 0; i < m_pChildren->count(); ++i) {
        Node* child = childAt(m_pChildren, i);
        if (child != nullptr) child->onExitTransitionDidStart();
    }
}

void Node::addChild(Node* child) {
    ENGINE_CONTRACT(child != nullptr, "child != __null", "addChild");
    addChild(child, child->m_nZOrder, child->m_nTag);
}

void Node::addChild(Node* child, std::int32_t zOrder) {
    ENGINE_CONTRACT(child != nullptr, "child != __null", "addChild");
    addChild(child, zOrder, child->m_nTag);
}

void Node::addChild(Node* child, std::int32_t zOrder, std::int32_t tag) {
    ENGINE_CONTRACT(child != nullptr, "child != __null", "addChild");
    ENGINE_CONTRACT(child->m_pParent == nullptr, "child->m_pParent == __null", "addChild");
    if (m_pChildren == nullptr) m_pChildren = new Array(4);
    m_bReorderChildDirty = true;
    m_pChildren->addObject(child);
    child->m_nZOrder = zOrder;
    child->m_nTag = tag;
    child->setNodeOpacity(m_nodeOpacity);
    child->setParent(this);
    child->setOrderOfArrival(s_globalOrderOfArrival++);
    if (m_bRunning) {
        child->onEnter();
        child->onEnterTransitionDidFinish();
    }
}

void Node::removeChild(Node* child, bool cleanup) {
    if (m_pChildren == nullptr || child == nullptr) return;
    unsigned index = m_pChildren->indexOfObject(child);
    if (index == Array::npos) return;
    if (m_bRunning) {
        child->onExitTransitionDidStart();
        child->onExit();
    }
    if (cleanup) child->cleanup();
    child->setParent(nullptr);
    // The callbacks above may have added or removed siblings: the index is
    // looked up again only when it no longer holds the child.
    if (index >= m_pChildren->count() || m_pChildren->objectAtIndex(index) != child)
        index = m_pChildren->indexOfObject(child);
    if (index != Array::npos) m_pChildren->removeObjectAtIndex(index, true);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    if (m_pChildren == nullptr || m_pChildren->count() == 0) return;
    for (unsigned i = 0; i < m_pChildren->count(); ++i) {
        Node* child = childAt(m_pChildren, i);
        if (child == nullptr) continue;
        if (m_bRunning) {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        if (cleanup) child->cleanup();
        child->setParent(nullptr);
    }
    m_pChildren->removeAllObjects();
}

void Node::reorderChild(Node* child, std::int32_t zOrder) {
    ENGINE_CONTRACT(child != nullptr, "child != __null", "reorderChild");
    m_bReorderChildDirty = true;
    child->setOrderOfArrival(s_globalOrderOfArrival++);
    child->_setZOrder(zOrder);
}

namespace {

// A child's place in the sort: z order, then order of arrival, with the child
// it stands for. The sort moves these small records in one array instead of
// reading every comparison's two children from wherever they lie in memory.
struct ChildKey {
    std::uint64_t key;
    Object* child;
};

bool keyBefore(const ChildKey& a, const ChildKey& b) { return a.key < b.key; }

// Stable least-significant-digit radix sort of keys below 2^bits, in as few
// passes of at most 11-bit digits as cover them. `scratch` holds as many
// keys; returns whichever of the two arrays holds the sorted keys.
ChildKey* radixSort(ChildKey* keys, ChildKey* scratch, std::size_t n, unsigned bits) {
    constexpr unsigned kMaxDigitBits = 11;
    const unsigned passes = (bits + kMaxDigitBits - 1) / kMaxDigitBits;
    if (passes == 0) return keys;
    const unsigned digitBits = (bits + passes - 1) / passes;
    const std::uint64_t mask = (std::uint64_t(1) << digitBits) - 1;
    std::uint32_t at[std::size_t(1) << kMaxDigitBits];
    ChildKey* from = keys;
    ChildKey* to = scratch;
    for (unsigned shift = 0; shift < digitBits * passes; shift += digitBits) {
        std::fill(at, at + mask + 1, 0);
        for (std::size_t i = 0; i < n; ++i) ++at[(from[i].key >> shift) & mask];
        std::uint32_t sum = 0;
        for (std::size_t d = 0; d <= mask; ++d) {
            const std::uint32_t count = at[d];
            at[d] = sum;
            sum += count;
        }
        for (std::size_t i = 0; i < n; ++i) to[at[(from[i].key >> shift) & mask]++] = from[i];
        std::swap(from, to);
    }
    return from;
}

unsigned bitWidth(std::uint64_t v) { return v == 0 ? 0 : 64 - static_cast<unsigned>(__builtin_clzll(v)); }

// Below this many children the array is sorted in place; the keys pay off
// beyond it.
constexpr std::size_t kKeyedSortFrom = 32;
// Below this many keys a comparison sort beats the radix passes.
constexpr std::size_t kRadixSortFrom = 256;

}  // namespace

void Node::sortAllChildren() {
    if (!m_bReorderChildDirty) return;
    if (m_pChildren != nullptr && m_pChildren->count() > 1) {
        // Z, then order of arrival, both compared as signed 32-bit; equal
        // keys keep their places. Flipping the sign bits orders them as
        // unsigned numbers, z in the high half.
        const auto keyOf = [](const Object* o) {
            const Node* node = static_cast<const Node*>(o);
            const std::uint32_t z = static_cast<std::uint32_t>(node->m_nZOrder) ^ 0x80000000u;
            const std::uint32_t arrival = node->m_uOrderOfArrival ^ 0x80000000u;
            return (std::uint64_t(z) << 32) | arrival;
        };
        Object** first = m_pChildren->begin();
        Object** last = m_pChildren->end();
        const std::size_t n = static_cast<std::size_t>(last - first);
        // A run of sorted children with one late arrival (the common case) is
        // merged in linear time, anything else is sorted stably.
        if (n < kKeyedSortFrom) {
            const auto before = [&](const Object* a, const Object* b) { return keyOf(a) < keyOf(b); };
            Object** descent = std::is_sorted_until(first, last, before);
            if (descent != last) {
                if (std::is_sorted(descent, last, before))
                    std::inplace_merge(first, descent, last, before);
                else
                    std::stable_sort(first, last, before);
            }
        } else {
            // The keys and as many again for the radix passes; kept for the
            // next sort on this thread.
            static thread_local clib::vector<ChildKey> buffer;
            if (buffer.size() < 2 * n) buffer.resize(2 * n);
            ChildKey* keys = buffer.data();
            std::size_t descent = n;
            bool arrivalsAscend = true;
            std::uint32_t zLow = UINT32_MAX, zHigh = 0, aLow = UINT32_MAX, aHigh = 0;
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t key = keyOf(first[i]);
                keys[i] = {key, first[i]};
                if (i > 0) {
                    if (descent == n && key < keys[i - 1].key) descent = i;
                    if (static_cast<std::uint32_t>(key) < static_cast<std::uint32_t>(keys[i - 1].key))
                        arrivalsAscend = false;
                }
                const auto z = static_cast<std::uint32_t>(key >> 32);
                const auto a = static_cast<std::uint32_t>(key);
                zLow = std::min(zLow, z);
                zHigh = std::max(zHigh, z);
                aLow = std::min(aLow, a);
                aHigh = std::max(aHigh, a);
            }
            if (descent != n) {
                ChildKey* begin = keys;
                ChildKey* end = keys + n;  // also the start of the scratch half
                if (std::is_sorted(begin + descent, end, keyBefore)) {
                    std::inplace_merge(begin, begin + descent, end, keyBefore);
                } else if (n < kRadixSortFrom) {
                    std::stable_sort(begin, end, keyBefore);
                } else {
                    // Relative to the smallest z and arrival, and packed just
                    // above the arrival's bits: the same order in fewer
                    // digits. Arrivals that already ascend along the array
                    // (children added and not reordered since) need no digits
                    // of their own: the stable passes over z keep their order.
                    const unsigned arrivalBits = arrivalsAscend ? 0 : bitWidth(aHigh - aLow);
                    for (ChildKey* k = begin; k != end; ++k) {
                        const std::uint64_t z = static_cast<std::uint32_t>(k->key >> 32) - zLow;
                        const std::uint64_t a = arrivalsAscend ? 0 : static_cast<std::uint32_t>(k->key) - aLow;
                        k->key = (z << arrivalBits) | a;
                    }
                    begin = radixSort(begin, end, n, bitWidth(zHigh - zLow) + arrivalBits);
                }
                for (std::size_t i = 0; i < n; ++i) first[i] = begin[i].child;
            }
        }
    }
    m_bReorderChildDirty = false;
}

void Node::cleanup() {
    if (m_pScheduler != nullptr) m_pScheduler->unscheduleAllForTarget(this);
    if (m_pChildren == nullptr) return;
    for (unsigned i = 0; i < m_pChildren->count(); ++i) {
        Node* child = childAt(m_pChildren, i);
        if (child != nullptr) child->cleanup();
    }
}

namespace {
// Depth of nested Node::visit calls: the outermost one ends by drawing the
// sprites still batched, so a visited tree is on screen when visit returns.
int g_visitDepth = 0;
}  // namespace

void Node::visit() {
    if (!m_bVisible) return;
    struct Depth {
        Depth() { ++g_visitDepth; }
        ~Depth() {
            if (--g_visitDepth == 0) flushSpriteBatch();
        }
    } depth;
    matrixStackPushMatrix();
    transform();
    if (m_pChildren != nullptr && m_pChildren->count() > 0) {
        sortAllChildren();
        // The count is read again on every step: a draw may remove children.
        unsigned i = 0;
        for (; i < m_pChildren->count(); ++i) {
            Node* child = childAt(m_pChildren, i);
            if (child == nullptr || child->m_nZOrder >= 0) break;
            child->visit();
        }
        draw();
        for (; i < m_pChildren->count(); ++i) {
            Node* child = childAt(m_pChildren, i);
            if (child != nullptr) child->visit();
        }
    } else {
        draw();
    }
    m_uOrderOfArrival = 0;
    matrixStackPopMatrix();
}

void Node::transform() {
    AffineTransform t = nodeToParentTransform();
    // Positions are in points; the matrices work in pixels.
    const float scale = nodeContentScaleFactor();
    t.tx /= scale;
    t.ty /= scale;
    Mat4 m;
    CGAffineToGL(&t, m.mat);
    m.mat[14] = m_fVertexZ;
    matrixStackMultMatrix(&m);

    if (m_pCamera != nullptr) {
        const bool translate = !m_obAnchorPointInPoints.equals(PointZero);
        if (translate) matrixStackTranslatef(m_obAnchorPointInPoints.x, m_obAnchorPointInPoints.y, 0.0f);
        m_pCamera->locate();
        if (translate) matrixStackTranslatef(-m_obAnchorPointInPoints.x, -m_obAnchorPointInPoints.y, 0.0f);
    }
}

AffineTransform Node::nodeToParentTransform() {
    if (!m_bTransformDirty) return m_sTransform;

    float x = m_obPosition.x;
    float y = m_obPosition.y;
    if (m_bIgnoreAnchorPointForPosition) {
        x += m_obAnchorPointInPoints.x;
        y += m_obAnchorPointInPoints.y;
    }

    float c = 1.0f;
    float s = 0.0f;
    if (m_fRotation != 0.0f) {
        const float r = m_fRotation * kDegreesToRadians;
        c = std::cos(r);
        s = std::sin(-r);
    }

    const bool needsSkew = m_fSkewX != 0.0f || m_fSkewY != 0.0f;
    const float ax = m_obAnchorPointInPoints.x;
    const float ay = m_obAnchorPointInPoints.y;
    const bool hasAnchor = !m_obAnchorPointInPoints.equals(PointZero);
    if (!needsSkew && hasAnchor) {
        x += -c * ax * m_fScaleX + s * ay * m_fScaleY;
        y += -s * ax * m_fScaleX - c * ay * m_fScaleY;
    }

    m_sTransform = AffineTransformMake(c * m_fScaleX, s * m_fScaleX, -s * m_fScaleY, c * m_fScaleY, x, y);

    if (needsSkew) {
        const AffineTransform skew = AffineTransformMake(1.0f, std::tan(m_fSkewY * kDegreesToRadians),
                                                         std::tan(m_fSkewX * kDegreesToRadians), 1.0f, 0.0f, 0.0f);
        m_sTransform = AffineTransformConcat(skew, m_sTransform);
        if (hasAnchor) m_sTransform = AffineTransformTranslate(m_sTransform, -ax, -ay);
    }

    m_bTransformDirty = false;
    return m_sTransform;
}

AffineTransform Node::parentToNodeTransform() {
    if (m_bInverseDirty) {
        m_sInverse = AffineTransformInvert(nodeToParentTransform());
        m_bInverseDirty = false;
    }
    return m_sInverse;
}

AffineTransform Node::nodeToWorldTransform() {
    AffineTransform t = nodeToParentTransform();
    for (Node* p = m_pParent; p != nullptr; p = p->getParent()) t = AffineTransformConcat(t, p->nodeToParentTransform());
    return t;
}

AffineTransform Node::worldToNodeTransform() { return AffineTransformInvert(nodeToWorldTransform()); }

}  // namespace engine
