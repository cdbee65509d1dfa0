#include "engine/base/object.h"

#include <atomic>

#include "engine/base/assert.h"
#include "engine/base/autorelease_pool.h"

namespace engine {

namespace {
// Engine object ids. Images and compressed-texture holders are made on the
// task worker while the main thread makes others, so the counter is atomic.
std::atomic<std::uint32_t> g_uObjectCount{0};
std::uint32_t next_object_id() { return g_uObjectCount.fetch_add(1, std::memory_order_relaxed) + 1; }
}  // namespace

Object* Copying::copyWithZone(Zone*) {
    ENGINE_ASSERT(0);
    return nullptr;
}

Object::Object() : m_uID(next_object_id()), m_uReference(1), m_bManaged(false) {}

Object::Object(const Object&) : clib::object(), Copying(), m_uID(next_object_id()), m_uReference(1), m_bManaged(false) {}

Object::~Object() {
    // Deleted early while still pooled: the pool must not release it later.
    if (m_bManaged) PoolManager::sharedPoolManager()->removeObject(this);
}

bool Object::isEqual(const Object* pObject) const { return this == pObject; }

void Object::update(float) {}

void Object::retain() {
    ENGINE_ASSERT(m_uReference > 0);
    ++m_uReference;
}

void Object::release() {
    ENGINE_ASSERT(m_uReference > 0);
    --m_uReference;
    if (m_uReference == 0) delete this;
}

Object* Object::autorelease() {
    PoolManager::sharedPoolManager()->addObject(this);
    m_bManaged = true;
    return this;
}

}  // namespace engine
