/*
 * Reads the GL limits and extension support once and keeps them in a lazily created global
 * configuration. init queries the current context for the maximum texture size and the extension
 * string, passes both to parseGLCapabilities and copies the resulting flags into members.
 * sharedConfiguration runs init only on first creation, so a GL context must be current at that
 * first call.
 */
#include "engine/support/configuration.h"

#include <GLES2/gl2.h>

#include <cstring>

namespace engine {

namespace {

Configuration* s_sharedConfiguration = nullptr;

bool contains(const char* extensions, const char* name) {
    // This is a plain substring search: a name that is the start of a longer extension name also
    // matches, and a null extension string matches nothing.
    return extensions && std::strstr(extensions, name) != nullptr;
}

}  // namespace

GLCapabilities parseGLCapabilities(const char* extensions, int maxTextureSize) {
    GLCapabilities caps;
    caps.maxTextureSize = maxTextureSize;
    caps.supportsPVRTC = contains(extensions, "GL_IMG_texture_compression_pvrtc");
    caps.supportsS3TC = contains(extensions, "GL_OES_texture_compression_S3TC") ||
                        contains(extensions, "GL_EXT_texture_compression_s3tc");
    caps.supportsATITC = contains(extensions, "GL_AMD_compressed_ATC_texture") ||
                         contains(extensions, "GL_ATI_texture_compression_atitc");
    caps.supportsBGRA8888 = contains(extensions, "GL_IMG_texture_format_BGRA888");
    // ETC and NPOT are not read from the string: ETC is always reported as unsupported and NPOT as
    // supported.
    caps.supportsETC = false;
    caps.supportsNPOT = true;
    return caps;
}

Configuration* Configuration::sharedConfiguration() {
    if (!s_sharedConfiguration) {
        s_sharedConfiguration = new Configuration();
        s_sharedConfiguration->init();
    }
    return s_sharedConfiguration;
}

void Configuration::purgeConfiguration() {
    if (s_sharedConfiguration) {
        Configuration* configuration = s_sharedConfiguration;
        // Clearing the global before the release makes the next sharedConfiguration call build and
        // query a fresh configuration.
        s_sharedConfiguration = nullptr;
        configuration->release();
    }
}

Configuration::Configuration()
    : m_nMaxTextureSize(0),
      m_bSupportsPVRTC(false),
      m_bSupportsS3TC(false),
      m_bSupportsATITC(false),
      m_bSupportsETC(false),
      m_bSupportsNPOT(true),
      m_bSupportsBGRA8888(false) {}

bool Configuration::init() {
    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    const char* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    // A null string from glGetString is stored as empty and passed on as null, so every extension
    // check comes out false.
    m_sGLExtensions = extensions ? extensions : "";
    const GLCapabilities caps = parseGLCapabilities(extensions, maxTextureSize);
    m_nMaxTextureSize = caps.maxTextureSize;
    m_bSupportsPVRTC = caps.supportsPVRTC;
    m_bSupportsS3TC = caps.supportsS3TC;
    m_bSupportsATITC = caps.supportsATITC;
    m_bSupportsETC = caps.supportsETC;
    m_bSupportsNPOT = caps.supportsNPOT;
    m_bSupportsBGRA8888 = caps.supportsBGRA8888;
    return true;
}

}  // namespace engine
