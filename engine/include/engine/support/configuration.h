#pragma once
// What the GL implementation offers, probed once: the largest texture and
// the texture-compression extensions.
#include <string>

#include "engine/base/object.h"

namespace engine {

struct GLCapabilities {
    int maxTextureSize = 0;
    bool supportsPVRTC = false;
    bool supportsS3TC = false;
    bool supportsATITC = false;
    bool supportsETC = false;  // never probed: always false
    bool supportsNPOT = true;  // never probed: always true
    bool supportsBGRA8888 = false;
};

// Reads the flags from an extensions string (null: every probed flag false).
GLCapabilities parseGLCapabilities(const char* extensions, int maxTextureSize);

class Configuration : public Object {
public:
    // Created and probed on the current GL context on first use.
    static Configuration* sharedConfiguration();
    static void purgeConfiguration();

    Configuration();
    // Probes the current GL context.
    bool init();

    int getMaxTextureSize() const { return m_nMaxTextureSize; }
    bool isSupportsPVRTC() const { return m_bSupportsPVRTC; }
    bool isSupportsS3TC() const { return m_bSupportsS3TC; }
    bool isSupportsATITC() const { return m_bSupportsATITC; }
    bool isSupportsETC() const { return m_bSupportsETC; }
    bool isSupportsNPOT() const { return m_bSupportsNPOT; }
    bool isSupportsBGRA8888() const { return m_bSupportsBGRA8888; }
    const std::string& getGLExtensions() const { return m_sGLExtensions; }

private:
    int m_nMaxTextureSize;
    bool m_bSupportsPVRTC;
    bool m_bSupportsS3TC;
    bool m_bSupportsATITC;
    bool m_bSupportsETC;
    bool m_bSupportsNPOT;
    bool m_bSupportsBGRA8888;
    std::string m_sGLExtensions;
};

}  // namespace engine
