#pragma once
// A string as an engine object (the sprite-frame cache keeps name aliases so).
#include <string>

#include "engine/base/object.h"

namespace engine {

class String : public Object {
public:
    String() = default;
    explicit String(const std::string& s) : m_sString(s) {}
    // Autoreleased.
    static String* create(const std::string& s);

    const char* getCString() const { return m_sString.c_str(); }
    const std::string& getString() const { return m_sString; }

    Object* copyWithZone(Zone* pZone) override;

    std::string m_sString;
};

// A signed 32-bit integer as an engine object (a dictionary value).
class Integer : public Object {
public:
    explicit Integer(int v) : m_nValue(v) {}
    int getValue() const { return m_nValue; }
    void setValue(int v) { m_nValue = v; }

    Object* copyWithZone(Zone* pZone) override;

private:
    int m_nValue;
};

}  // namespace engine
