#pragma once
// A headless GL surface with a 2D projection in pixels (y up, origin at the
// bottom-left), a root node the size of the surface for top-left layout,
// and helpers that make textures from pixel rows and PNG files. Shared by
// the texture, sprite and label tests.
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <zlib.h>

#include "engine/base/autorelease_pool.h"
#include "engine/director/director.h"
#include "engine/math/matrix.h"
#include "engine/math/matrix_stack.h"
#include "engine/platform/file_utils.h"
#include "engine/scene/node.h"
#include "engine/shaders/gl_state_cache.h"
#include "engine/shaders/shader_cache.h"
#include "engine/sprites/sprite_frame.h"
#include "engine/support/configuration.h"
#include "engine/textures/texture2d.h"
#include "engine/textures/texture_cache.h"
#include "gl_fixture.h"
#include "test_support.h"

namespace engine_test {

struct Releaser {
    void operator()(engine::Object* o) const {
        if (o) o->release();
    }
};
template <class T>
using Ref = std::unique_ptr<T, Releaser>;

// RGBA pixels, rows top first.
struct Pixels {
    int width = 0, height = 0;
    std::vector<std::uint8_t> bytes;
    Pixels(int w, int h) : width(w), height(h), bytes(std::size_t(w) * h * 4, 0) {}
    void set(int x, int y, Rgba c) {
        std::uint8_t* p = &bytes[(std::size_t(y) * width + x) * 4];
        for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(c[i]);
    }
    void fill(int x0, int y0, int w, int h, Rgba c) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) set(x, y, c);
    }
};

// Four solid quadrants: top-left red, top-right green, bottom-left blue,
// bottom-right white.
inline Pixels quadrants(int size) {
    Pixels p(size, size);
    const int h = size / 2;
    p.fill(0, 0, h, h, {255, 0, 0, 255});
    p.fill(h, 0, h, h, {0, 255, 0, 255});
    p.fill(0, h, h, h, {0, 0, 255, 255});
    p.fill(h, h, h, h, {255, 255, 255, 255});
    return p;
}

// An RGBA8888 texture of the pixels, not premultiplied.
inline Ref<engine::Texture2D> textureFrom(const Pixels& p) {
    Ref<engine::Texture2D> t(new engine::Texture2D());
    t->initWithData(p.bytes.data(), engine::kTexture2DPixelFormat_RGBA8888, p.width, p.height,
                    engine::Size(float(p.width), float(p.height)));
    return t;
}

// Writes an 8-bit RGBA PNG of the pixels (zlib for the data and the
// checksums; the engine's decoder is libpng, so a bad file would show).
inline void writePng(const std::string& path, const Pixels& p) {
    auto be32 = [](std::string& out, std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(char((v >> s) & 0xff));
    };
    auto chunk = [&](std::string& out, const char* type, const std::string& data) {
        be32(out, static_cast<std::uint32_t>(data.size()));
        const std::string body = std::string(type, 4) + data;
        out += body;
        be32(out, static_cast<std::uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
    };
    std::string raw;
    for (int y = 0; y < p.height; ++y) {
        raw.push_back('\0');
        raw.append(reinterpret_cast<const char*>(&p.bytes[std::size_t(y) * p.width * 4]), std::size_t(p.width) * 4);
    }
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(&packed[0]), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                       static_cast<uLong>(raw.size())),
              Z_OK);
    packed.resize(packedSize);
    std::string header;
    be32(header, static_cast<std::uint32_t>(p.width));
    be32(header, static_cast<std::uint32_t>(p.height));
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA
    std::string out("\x89PNG\r\n\x1a\n", 8);
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", "");
    test_support::write_file(path, out);
}

class RenderTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 64;

    void SetUp() override {
        std::string error;
        surface_ = makeHeadlessSurface(kWidth, kHeight, &error);
        ASSERT_NE(surface_, nullptr) << error;
        surface_->bindFramebuffer();
        engine::glStateInvalidateStateCache();
        engine::Director::sharedDirector()->setContentScaleFactor(1.0f);
        glViewport(0, 0, kWidth, kHeight);
        engine::matrixStackFreeAll();
        engine::matrixStackMatrixMode(engine::MATRIX_PROJECTION);
        engine::matrixStackLoadIdentity();
        engine::Mat4 ortho;
        engine::mat4OrthographicProjection(&ortho, 0, kWidth, 0, kHeight, -1024, 1024);
        engine::matrixStackMultMatrix(&ortho);
        engine::matrixStackMatrixMode(engine::MATRIX_MODELVIEW);
        engine::matrixStackLoadIdentity();
        engine::setProjectionMatrixDirty();
        root_.reset(new engine::Node());
        root_->setContentSize(engine::Size(kWidth, kHeight));
        root_->setAnchorPoint(engine::Point(0, 0));  // fills the surface from its origin
        clear();
    }

    void TearDown() override {
        root_.reset();
        engine::PoolManager::sharedPoolManager()->pop();
        engine::SpriteFrameCache::purgeSharedSpriteFrameCache();
        engine::TextureCache::purgeSharedTextureCache();
        engine::ShaderCache::purgeSharedShaderCache();
        engine::Configuration::purgeConfiguration();
        engine::glStateInvalidateStateCache();
        engine::matrixStackFreeAll();
        surface_.reset();
    }

    static void clear(float r = 0, float g = 0, float b = 0, float a = 1) {
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // Pixel at x right and y down from the top-left corner.
    static Rgba at(int x, int yDown) { return readPixel(x, kHeight - 1 - yDown); }

    void render() {
        clear();
        root_->visit();
        glFinish();
    }

    std::unique_ptr<engine::platform::GLSurface> surface_;
    Ref<engine::Node> root_;
};

}  // namespace engine_test
