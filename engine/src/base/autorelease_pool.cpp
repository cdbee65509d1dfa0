#include "engine/base/autorelease_pool.h"

#include "engine/base/assert.h"
#include "engine/containers/array.h"

namespace engine {

AutoreleasePool::AutoreleasePool() : m_pManagedObjectArray(new Array(1)) {}

AutoreleasePool::~AutoreleasePool() {
    // Members lose their managed flag before they are released, so none of
    // them looks for a pool while this one goes away.
    clear();
    m_pManagedObjectArray->release();
}

void AutoreleasePool::addObject(Object* pObject) {
    m_pManagedObjectArray->addObject(pObject);
    ENGINE_ASSERT(pObject->m_uReference > 1);
    pObject->release();
}

void AutoreleasePool::removeObject(Object* pObject) { m_pManagedObjectArray->removeObject(pObject, false); }

bool AutoreleasePool::removeAllOccurrences(Object* pObject) {
    bool found = false;
    ObjectArray* arr = m_pManagedObjectArray->data;
    for (std::uint32_t i = arr->num; i-- > 0;) {
        if (arr->arr[i] == pObject) {
            objectArrayRemoveObjectAtIndex(arr, i, false);
            found = true;
        }
    }
    return found;
}

void AutoreleasePool::clear() {
    ObjectArray* arr = m_pManagedObjectArray->data;
    if (arr->num == 0) return;
    for (std::uint32_t i = arr->num; i-- > 0;) arr->arr[i]->m_bManaged = false;
    // Last added first. A destructor run here may autorelease more objects
    // into this pool; they are taken off and released in the same loop.
    while (arr->num > 0) {
        Object* last = arr->arr[arr->num - 1];
        objectArrayRemoveObjectAtIndex(arr, arr->num - 1, false);
        last->m_bManaged = false;
        last->release();
    }
}

unsigned AutoreleasePool::count() const { return m_pManagedObjectArray->count(); }

bool AutoreleasePool::containsObject(Object* pObject) const { return m_pManagedObjectArray->containsObject(pObject); }

namespace {
PoolManager* s_pPoolManager = nullptr;
}  // namespace

PoolManager* PoolManager::sharedPoolManager() {
    if (!s_pPoolManager) s_pPoolManager = new PoolManager();
    return s_pPoolManager;
}

void PoolManager::purgePoolManager() {
    delete s_pPoolManager;
    s_pPoolManager = nullptr;
}

PoolManager::PoolManager() : m_pReleasePoolStack(new Array(1)), m_pCurReleasePool(nullptr) {}

PoolManager::~PoolManager() {
    finalize();
    m_pCurReleasePool = nullptr;
    if (m_pReleasePoolStack->count() > 0) m_pReleasePoolStack->removeObjectAtIndex(0);
    m_pReleasePoolStack->release();
}

void PoolManager::finalize() {
    ObjectArray* arr = m_pReleasePoolStack->data;
    for (std::uint32_t i = 0; i < arr->num; ++i) static_cast<AutoreleasePool*>(arr->arr[i])->clear();
}

void PoolManager::push() {
    AutoreleasePool* pool = new AutoreleasePool();
    m_pCurReleasePool = pool;
    m_pReleasePoolStack->addObject(pool);
    pool->release();  // the stack holds the only reference
}

void PoolManager::pop() {
    if (!m_pCurReleasePool) return;
    m_pCurReleasePool->clear();
    unsigned n = m_pReleasePoolStack->count();
    if (n > 1) {
        m_pReleasePoolStack->removeObjectAtIndex(n - 1);
        m_pCurReleasePool = static_cast<AutoreleasePool*>(m_pReleasePoolStack->objectAtIndex(n - 2));
    }
}

void PoolManager::removeObject(Object* pObject) {
    ENGINE_ASSERT(m_pCurReleasePool);
    // Every pool on the stack, not only the current one: a pool that still
    // held a deleted object would release it when it is cleared.
    ObjectArray* arr = m_pReleasePoolStack->data;
    for (std::uint32_t i = arr->num; i-- > 0;) static_cast<AutoreleasePool*>(arr->arr[i])->removeAllOccurrences(pObject);
}

void PoolManager::addObject(Object* pObject) { getCurReleasePool()->addObject(pObject); }

AutoreleasePool* PoolManager::getCurReleasePool() {
    if (!m_pCurReleasePool) push();
    ENGINE_ASSERT(m_pCurReleasePool);
    return m_pCurReleasePool;
}

unsigned PoolManager::poolCount() const { return m_pReleasePoolStack->count(); }

}  // namespace engine
