#include "engine/base/object.h"

#include "engine/base/assert.h"
#include "engine/base/autorelease_pool.h"

namespace engine {

namespace {
// Engine object ids: main thread only, so no lock.
std::uint32_t g_uObjectCount = 0;
}  // namespace

Object* Copying::copyWithZone(Zone*) {
    ENGINE_ASSERT(0);
    return nullptr;
}

Object::Object() : m_uID(++g_uObjectCount), m_uReference(1), m_bManaged(false) {}

Object::Object(const Object&) : clib::object(), Copying(), m_uID(++g_uObjectCount), m_uReference(1), m_bManaged(false) {}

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
