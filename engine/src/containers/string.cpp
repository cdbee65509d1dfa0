/*
 * Makes autoreleased strings and copies strings and integers; copies are new objects returned
 * without an autorelease, and only a null zone is accepted.
 */
#include "engine/containers/string.h"

#include "engine/base/assert.h"

namespace engine {

String* String::create(const std::string& s) {
    String* str = new String(s);
    str->autorelease();
    return str;
}

Object* String::copyWithZone(Zone* pZone) {
    ENGINE_ASSERT(pZone == nullptr);
    return new String(m_sString);
}

Object* Integer::copyWithZone(Zone* pZone) {
    ENGINE_ASSERT(pZone == nullptr);
    return new Integer(m_nValue);
}

}  // namespace engine
