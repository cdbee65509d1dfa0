#pragma once
// Pixel formats of textures.

namespace engine {

// Fixed to int: a format number read from a file or passed in, even one past
// the kinds below, is a valid value to check and refuse.
enum Texture2DPixelFormat : int {
    kTexture2DPixelFormat_RGBA8888 = 0,  // 32-bit RGBA
    kTexture2DPixelFormat_RGB888 = 1,    // 24-bit RGB
    kTexture2DPixelFormat_RGB565 = 2,    // 16-bit RGB
    kTexture2DPixelFormat_A8 = 3,        // 8-bit alpha
    kTexture2DPixelFormat_I8 = 4,        // 8-bit luminance (PVR files only)
    kTexture2DPixelFormat_AI88 = 5,      // luminance and alpha
    kTexture2DPixelFormat_RGBA4444 = 6,  // 16-bit RGBA
    kTexture2DPixelFormat_RGB5A1 = 7,    // 16-bit RGBA, 1-bit alpha
    kTexture2DPixelFormat_PVRTC4 = 8,    // PVRTC 4 bits per pixel (PVR files only)
    kTexture2DPixelFormat_PVRTC2 = 9,    // PVRTC 2 bits per pixel (PVR files only)
    // 10 to 14: further compressed kinds.
    kTexture2DPixelFormat_ETCAlpha = 15,  // colour texture plus alpha in a second texture
    kTexture2DPixelFormat_Default = kTexture2DPixelFormat_RGBA8888,
};

}  // namespace engine
