#pragma once
// A decoded bitmap in memory (8-bit RGBA, rows top first), filled from image
// file bytes, from raw pixels or from rendered text; and the TGA loader.
#include <cstdint>

#include "engine/base/object.h"

namespace engine {

class Image : public Object {
public:
    // Argument of the decoders. Every kind but RawData goes through the
    // platform decoder, which recognises PNG, JPEG and TIFF from the bytes.
    enum EImageFormat {
        kFmtJpg = 0,
        kFmtPng = 1,
        kFmtTiff = 2,
        kFmtRawData = 3,
        kFmtUnknown = 4,
    };

    // Text alignment codes of initWithString: high four bits vertical
    // (1 top, 2 bottom, 3 centre), low four bits horizontal (1 left,
    // 2 right, 3 centre).
    enum ETextAlign {
        kAlignCenter = 0x33,
        kAlignTop = 0x13,
        kAlignTopRight = 0x12,
        kAlignRight = 0x32,
        kAlignBottomRight = 0x22,
        kAlignBottom = 0x23,
        kAlignBottomLeft = 0x21,
        kAlignLeft = 0x31,
        kAlignTopLeft = 0x11,
    };

    Image();
    ~Image() override;

    // Reads the file at the full path of `path` (file utilities) and decodes
    // the bytes after the first prefixLength bytes.
    bool initWithImageFile(const char* path, EImageFormat imageType = kFmtPng, int prefixLength = 0);
    // width, height and bitsPerComponent matter only for kFmtRawData, whose
    // data must hold width x height x 4 bytes (length says how many it has).
    bool initWithImageData(const void* data, int length, EImageFormat imageType = kFmtPng, int width = 0,
                           int height = 0, int bitsPerComponent = 8);
    // White text, coverage in alpha, premultiplied. width and height 0 mean
    // no limit; the bitmap is at least the text block and at least the
    // requested size.
    bool initWithString(const char* text, int width = 0, int height = 0, ETextAlign alignMask = kAlignCenter,
                        const char* fontName = nullptr, int fontSize = 0);

    virtual unsigned short getWidth() const { return m_nWidth; }
    virtual unsigned short getHeight() const { return m_nHeight; }
    virtual int getBitsPerComponent() const { return m_nBitsPerComponent; }

    // width x height x 4 bytes, R, G, B, A, rows top first (null when empty).
    unsigned char* getData() { return m_pData; }
    const unsigned char* getData() const { return m_pData; }
    std::size_t getDataLength() const { return std::size_t(m_nWidth) * m_nHeight * 4; }
    bool hasAlpha() const { return m_bHasAlpha; }
    bool isPremultipliedAlpha() const { return m_bPreMulti; }

private:
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    void reset();
    // Takes a pixel block of clib::memory_manager.
    void adopt(unsigned char* pixels, std::uint32_t width, std::uint32_t height, bool hasAlpha, bool premultiplied);

    unsigned short m_nWidth;
    unsigned short m_nHeight;
    int m_nBitsPerComponent;
    unsigned char* m_pData;
    bool m_bHasAlpha;
    bool m_bPreMulti;
};

// TGA loading ----------------------------------------------------------------

enum {
    TGA_OK = 0,
    TGA_ERROR_FILE_OPEN = 1,
    TGA_ERROR_READING_FILE = 2,  // pixel data shorter than the file promises
    TGA_ERROR_INDEXED_COLOR = 3,
    TGA_ERROR_MEMORY = 4,        // header too short, bad size or out of memory
    TGA_ERROR_COMPRESSED_FILE = 5,  // any other image type, or a pixel depth other than 8, 24 or 32
};

// A loaded TGA: pixels of pixelDepth / 8 bytes, RGB(A) order for 24 and 32
// bits, rows bottom first (flipped is always false once loaded). The record
// and its pixels come from clib::memory_manager; release both with tgaDestroy.
struct tImageTGA {
    int status;
    unsigned char type;
    unsigned char pixelDepth;
    unsigned short width;
    unsigned short height;
    unsigned char* imageData;
    bool flipped;
};

// Null when the file cannot be read; otherwise a record whose status says
// how far loading got (pixels only with status TGA_OK).
tImageTGA* tgaLoad(const char* path);
// The same from bytes in memory.
tImageTGA* tgaLoadBuffer(const unsigned char* data, std::size_t length);
void tgaDestroy(tImageTGA* record);

}  // namespace engine
