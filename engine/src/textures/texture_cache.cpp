/*
 * Keeps one shared cache of Texture2D objects in a Dictionary keyed by path, created on first use
 * by sharedTextureCache, which also registers purgeSharedTextureCache with the Director. addImage
 * resolves the path and returns a cached texture when there is one. It hands PVR files to
 * addPVRImage and otherwise reads, decodes and uploads the file. Each new texture is released
 * right after it is stored, so the dictionary's reference keeps it alive, and returned pointers
 * are not retained for the caller.
 */
#include "engine/textures/texture_cache.h"

#include <cctype>
#include <cstring>
#include <string>

#include "clib/base/log.h"
#include "clib/memory/memory_manager.h"
#include "engine/base/assert.h"
#include "engine/containers/dictionary.h"
#include "engine/director/director.h"
#include "engine/platform/file_utils.h"
#include "engine/textures/texture2d.h"
#include "file_suffix.h"

namespace engine {

namespace {

TextureCache* g_sharedTextureCache = nullptr;

}  // namespace

TextureCache* TextureCache::sharedTextureCache() {
    if (!g_sharedTextureCache) {
        g_sharedTextureCache = new TextureCache();
        Director::addSharedCachePurger(&TextureCache::purgeSharedTextureCache);
    }
    return g_sharedTextureCache;
}

TextureCache* TextureCache::currentTextureCache() { return g_sharedTextureCache; }

// The global is cleared before the release, so currentTextureCache returns null afterwards and the
// next sharedTextureCache call builds a new cache.
void TextureCache::purgeSharedTextureCache() {
    TextureCache* cache = g_sharedTextureCache;
    g_sharedTextureCache = nullptr;
    if (cache) cache->release();
}

TextureCache::TextureCache() : m_pTextures(new Dictionary()), m_uFilesRead(0) {
    ENGINE_ASSERT(g_sharedTextureCache == nullptr);
}

TextureCache::~TextureCache() {
    if (m_pTextures) m_pTextures->release();
}

unsigned TextureCache::count() const { return m_pTextures->count(); }

// Example: "ui.pvr.ccz" gives -1, which addImage treats as PVR; a name with no known suffix gives
// kFmtUnknown.
int TextureCache::imageTypeForPath(const char* path) {
    // The file's suffix decides, so a folder or base name that merely
    // contains ".png" or ".pvr" does not pick the wrong decoder.
    if (hasFileSuffix(path, ".pvr") || hasFileSuffix(path, ".pvr.ccz") || hasFileSuffix(path, ".pvr.gz")) return -1;
    if (hasFileSuffix(path, ".png")) return Image::kFmtPng;
    if (hasFileSuffix(path, ".jpg") || hasFileSuffix(path, ".jpeg")) return Image::kFmtJpg;
    if (hasFileSuffix(path, ".tif") || hasFileSuffix(path, ".tiff")) return Image::kFmtTiff;
    return Image::kFmtUnknown;
}

Texture2D* TextureCache::addImage(const char* path) {
    ENGINE_ASSERT(path != nullptr);
    FileUtils* files = FileUtils::sharedFileUtils();
    const std::string fullPath = files->fullPathFromRelativePath(path);
    if (Object* cached = m_pTextures->objectForKey(fullPath)) return static_cast<Texture2D*>(cached);

    const int type = imageTypeForPath(path);
    // Passing the full path makes the PVR entry's key match the one checked above; a direct
    // addPVRImage call keys its entry by the path as given.
    if (type < 0) return addPVRImage(fullPath.c_str());

    unsigned long size = 0;
    // Counts every read attempt, failed ones included.
    ++m_uFilesRead;
    unsigned char* bytes = files->getFileData(fullPath.c_str(), "rb", &size);
    if (!bytes) return nullptr;
    Image* image = new Image();
    // The size cap keeps the cast to int from overflowing; a larger file counts as undecodable.
    const bool decoded = size <= 0x7fffffffUL &&
                         image->initWithImageData(bytes, static_cast<int>(size),
                                                  static_cast<Image::EImageFormat>(type), 0, 0, 8);
    clib::memory_manager::get_mutable_instance().free(bytes);
    if (!decoded) {
        clib::warning_log("cannot decode the texture %s", fullPath.c_str());
        image->release();
        return nullptr;
    }
    Texture2D* texture = new Texture2D();
    Texture2D* result = nullptr;
    if (texture->initWithImage(image)) {  // on failure the texture is already gone
        m_pTextures->setObject(texture, fullPath);
        texture->release();
        result = texture;
    }
    image->release();
    return result;
}

Texture2D* TextureCache::addPVRImage(const char* path) {
    ENGINE_ASSERT(path != nullptr);
    if (Object* cached = m_pTextures->objectForKey(std::string(path))) return static_cast<Texture2D*>(cached);
    FileUtils* files = FileUtils::sharedFileUtils();
    const std::string fullPath = files->fullPathFromRelativePath(path);
    ++m_uFilesRead;
    Texture2D* texture = new Texture2D();
    if (!texture->initWithPVRFile(fullPath.c_str())) {
        clib::warning_log("cannot load the texture %s", fullPath.c_str());
        texture->release();
        return nullptr;
    }
    m_pTextures->setObject(texture, std::string(path));
    texture->release();
    return texture;
}

}  // namespace engine
