#pragma once
// The process-wide cache that turns an image path into a shared texture.
// Entries live until the cache is purged (the director purges it); there is
// no removal of single entries and no background loading. Main thread only.
#include "engine/base/object.h"
#include "engine/textures/image.h"

namespace engine {

class Dictionary;
class Texture2D;

class TextureCache : public Object {
public:
    // Created on first use; the director's purge releases it.
    static TextureCache* sharedTextureCache();
    static void purgeSharedTextureCache();
    // The shared cache when one exists; never builds one.
    static TextureCache* currentTextureCache();

    TextureCache();
    ~TextureCache() override;

    // The texture for an image file (keyed by its full path), loaded on the
    // first call. The decoder is chosen by the path's suffix: ".pvr" (also
    // ".pvr.ccz", ".pvr.gz") as PVR, ".png", ".jpg"/".jpeg", ".tif"/".tiff",
    // anything else left to the decoder to recognise. Null when the file
    // cannot be read or decoded or is larger than the maximum texture size;
    // nothing is cached then. The cache keeps the reference.
    Texture2D* addImage(const char* path);
    // A PVR texture under the path as passed; null when it cannot be loaded.
    Texture2D* addPVRImage(const char* path);

    // Textures held, and the files read so far (tests, diagnostics).
    unsigned count() const;
    unsigned long filesRead() const { return m_uFilesRead; }

    // The decoder kind that addImage chooses for a path; -1 for the PVR route.
    static int imageTypeForPath(const char* path);

private:
    Dictionary* m_pTextures;  // full path -> texture
    unsigned long m_uFilesRead;
};

}  // namespace engine
