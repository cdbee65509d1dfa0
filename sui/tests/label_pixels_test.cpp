// Labels drawn to the pixel: a grid of labels of every kind (plain, outlined,
// clipped by their own box, scaled, CJK, wrapped, unclipped and
// overflowing, inside a clipping and scaling parent, faded and grey,
// rotated, overlapping each other and a solid widget) at content scale 1
// and 2, with sprite batching on and off, read back from headless Mesa and
// compared byte for byte with a picture of the same grid kept with the
// tests. The drawing path may change how it gets there (batches, buffers,
// clipping) but not one byte of what reaches the screen.
//
// The pictures are gzip-compressed PAM files (sui/tests/fixtures/). They
// belong to the pinned fonts and to this Mesa: after a deliberate change of
// either, a failing run leaves the frame it drew as
// <build>/label_grid_<scale>.actual.pam, and `gzip -9n` of that file is the
// new picture.
#include <gtest/gtest.h>

#include <GLES2/gl2.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "clib/memory/memory_manager.h"
#include "engine/sprites/sprite.h"
#include "engine/sprites/sprite_batch.h"
#include "engine/textures/texture2d.h"
#include "engine/support/zip_utils.h"
#include "sui/widgets/slabel.h"
#include "sui_fixture.h"
#include "test_support.h"
#include "test_widget.h"
#include "text_fixture.h"
#include "ui_fixture.h"

namespace {

const auto* const g_fonts = ::testing::AddGlobalTestEnvironment(sui_test::make_font_environment());

using sui_test::test_widget;
using Label = clib::ref_ptr<sui::slabel>;
using Widget = clib::ref_ptr<test_widget>;

// RGBA rows, top row first.
struct picture {
    int width = 0, height = 0;
    std::string bytes;
};

std::string pam_header(int width, int height) {
    return "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
           "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
}

// The picture of a gzip-compressed PAM file; width 0 when there is none.
picture read_golden(const std::string& path) {
    picture p;
    unsigned char* data = nullptr;
    const int length = engine::inflateGZipFile(path.c_str(), &data);
    if (length <= 0) return p;
    const std::string file(reinterpret_cast<const char*>(data), std::size_t(length));
    clib::pool().free(data);
    int w = 0, h = 0;
    if (std::sscanf(file.c_str(), "P7\nWIDTH %d\nHEIGHT %d\n", &w, &h) != 2 || w <= 0 || h <= 0) return p;
    const std::string header = pam_header(w, h);
    if (file.compare(0, header.size(), header) != 0 || file.size() != header.size() + std::size_t(w) * h * 4)
        return p;
    p.width = w;
    p.height = h;
    p.bytes = file.substr(header.size());
    return p;
}

// The UI fixture with sprite batching back on, the widgets a test placed
// hidden and let go, and the glyph atlases released after each test.
class shown_widgets_fixture : public sui_test::ui_fixture {
protected:
    void TearDown() override {
        engine::setSpriteBatching(true);
        for (sui::sbase* w : shown_) {
            w->hide();
            w->del_ref();
        }
        shown_.clear();
        sui_test::ui_fixture::TearDown();
        sui::font_resources_manager::get_instance().release_all();
    }

    // Shows a widget at (x, y); the fixture holds it until the end.
    template <class T>
    T* place(T* w, int x, int y) {
        w->set_position(x, y);
        w->show();
        shown_.push_back(w);
        return w;
    }

private:
    std::vector<sui::sbase*> shown_;
};

// Content scale; sprite batching on.
class LabelPixelsTest : public shown_widgets_fixture, public ::testing::WithParamInterface<std::tuple<float, bool>> {
protected:
    float scale() const { return std::get<0>(GetParam()); }
    // 320 x 200 pixels at either scale: positions and sizes are pixels.
    int design_width() const override { return int(320 / scale()); }
    int design_height() const override { return int(200 / scale()); }
    float content_scale() const override { return scale(); }
    void SetUp() override {
        sui_test::ui_fixture::SetUp();
        engine::setSpriteBatching(std::get<1>(GetParam()));
    }
    sui::slabel* label(const char* text, int x, int y, std::uint32_t color = 0xFFFFFFFFu) {
        auto* l = new sui::slabel();
        l->set_text_utf8(text);
        l->set_font_color(color);
        return place(l, x, y);
    }

    void build_grid() {
        label("Plain text 123", 2, 2);
        sui::slabel* outlined = label("Outlined", 170, 2, 0xFFFFE040u);
        outlined->set_border_color(0xFF3040FFu);
        outlined->set_border_weight(1.5f);

        // Its own box is narrower than its text: cut on both sides.
        sui::slabel* clipped = label("Clipped away", 2, 28, 0xFF40FFFFu);
        clipped->set_width_height(36, 12);
        clipped->set_layout(sui::sui_text_layout_center + sui::sui_text_layout_middle);
        label("\xe6\xb1\x89\xe5\xad\x97\xe4\xbd\xa0\xe5\xa5\xbd\xe4\xb8\x96\xe7\x95\x8c", 170, 28, 0xFF80FF80u);

        label("Scaled", 2, 54, 0xFFFF80FFu)->set_scale(1.5f, 1.25f);
        sui::slabel* cjk_outlined = label("\xe8\xbe\xb9\xe6\xa1\x86\xe6\x96\x87\xe5\xad\x97", 170, 54);
        cjk_outlined->set_border_color(0xC0FF0000u);
        cjk_outlined->set_border_weight(1.0f);

        sui::slabel* wrapped = label("wrap these few words", 2, 92, 0xFFFFFF00u);
        wrapped->set_is_multiline(true);
        wrapped->set_width_height(64, 70);
        wrapped->set_layout(sui::sui_text_layout_left + sui::sui_text_layout_top);
        wrapped->set_text_utf8("wrap these few words");
        // Not clipped: the text runs out of its small box to the left.
        sui::slabel* overflowing = label("Overflow", 150, 92, 0xFFFFA0A0u);
        overflowing->set_width_height(20, 8);
        overflowing->set_layout(sui::sui_text_layout_right + sui::sui_text_layout_bottom);
        overflowing->set_is_need_scissor(false);

        // A scaled parent clipping a label that reaches out of it, and one
        // wholly outside it.
        auto* parent = place(new sui_test::clip_widget(), 200, 96);
        parent->rgb = {0, 0, 60};
        parent->set_width_height(44, 24);
        parent->set_scale(1.25f, 1.25f);
        Label inside = Label::adopt(new sui::slabel());
        inside->set_text_utf8("Inside the parent");
        inside->set_position(4, 4);
        Label outside = Label::adopt(new sui::slabel());
        outside->set_text_utf8("Out");
        outside->set_position(60, 4);
        parent->add_child(inside.get());
        parent->add_child(outside.get());
        inside->show();
        outside->show();

        sui::slabel* faded = label("Half alpha, grey", 2, 170, 0xFFFF8000u);
        faded->set_alpha(128);
        faded->set_enable_gray(true);
        sui::slabel* rotated = label("Rotated", 100, 140, 0xFFA0FFA0u);
        rotated->set_rotation(15.0f);
        rotated->set_border_color(0xFF000000u);

        // Overlaps: a label, a solid widget across it, a second label
        // across both; and one running off the right edge of the screen.
        sui::slabel* under = label("Overlap", 180, 166, 0xFFFF0000u);
        under->set_border_color(0xFFFFFFFFu);
        place(test_widget::make(12, 10, {0, 0, 255}), 196, 168);
        sui::slabel* over = label("Overlap", 184, 169, 0x8000FF00u);
        over->set_border_color(0x800000FFu);
        label("Off the edge", 262, 144);
    }

    picture read_frame() const {
        picture p;
        p.width = pixel_width();
        p.height = pixel_height();
        std::string bottom_up(std::size_t(p.width) * p.height * 4, '\0');
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, &bottom_up[0]);
        const std::size_t row = std::size_t(p.width) * 4;
        for (int y = p.height - 1; y >= 0; --y) p.bytes.append(bottom_up, std::size_t(y) * row, row);
        return p;
    }

    // Byte-identical, or where the first difference lies, how many pixels
    // differ and the box around them.
    ::testing::AssertionResult same_as_golden(const picture& got, const std::string& name) const {
        const picture want = read_golden(test_support::source_dir() + "/sui/tests/fixtures/" + name + ".pam.gz");
        if (want.width == got.width && want.height == got.height && want.bytes == got.bytes)
            return ::testing::AssertionSuccess();
        const std::string actual = test_support::binary_dir() + "/" + name + ".actual.pam";
        test_support::write_file(actual, pam_header(got.width, got.height) + got.bytes);
        ::testing::AssertionResult failure = ::testing::AssertionFailure();
        if (want.width != got.width || want.height != got.height) {
            failure << "no picture " << name << " of " << got.width << " x " << got.height;
        } else {
            int differ = 0, x0 = got.width, y0 = got.height, x1 = -1, y1 = -1;
            for (int y = 0; y < got.height; ++y) {
                for (int x = 0; x < got.width; ++x) {
                    const std::size_t at = (std::size_t(y) * got.width + x) * 4;
                    if (got.bytes.compare(at, 4, want.bytes, at, 4) == 0) continue;
                    ++differ;
                    x0 = std::min(x0, x);
                    y0 = std::min(y0, y);
                    x1 = std::max(x1, x);
                    y1 = std::max(y1, y);
                }
            }
            failure << differ << " pixels differ from " << name << ", within (" << x0 << ", " << y0 << ") - (" << x1
                    << ", " << y1 << ")";
        }
        return failure << "; the frame drawn is " << actual;
    }

    std::string golden_name() const { return scale() == 1.0f ? "label_grid_1x" : "label_grid_2x"; }
};

TEST_P(LabelPixelsTest, GridMatchesItsPicture) {
    build_grid();
    frame();
    EXPECT_TRUE(same_as_golden(read_frame(), golden_name())) << "first frame: batches built";
    frame();
    EXPECT_TRUE(same_as_golden(read_frame(), golden_name())) << "second frame: batches kept";
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST)) << "the scissor test is off after the frame";
}

INSTANTIATE_TEST_SUITE_P(ScaleAndBatching, LabelPixelsTest,
                         ::testing::Combine(::testing::Values(1.0f, 2.0f), ::testing::Bool()));

// A widget drawing a solid sprite (through the sprite batch) from its
// top-left corner.
class sprite_widget : public sui::sbase {
public:
    sprite_widget(int width, int height, std::array<int, 4> rgba) : sui::sbase(sui::sui_type_custom) {
        std::vector<std::uint8_t> texels;
        for (int i = 0; i < width * height; ++i) texels.insert(texels.end(), rgba.begin(), rgba.end());
        auto* texture = new engine::Texture2D();
        texture->initWithData(texels.data(), engine::kTexture2DPixelFormat_RGBA8888, std::uint32_t(width),
                              std::uint32_t(height), engine::Size(float(width), float(height)));
        sprite_ = new engine::Sprite();
        sprite_->initWithTexture(texture);
        texture->release();
        sprite_->setAnchorPoint(engine::Point(0, 1));
    }
    ~sprite_widget() override { sprite_->release(); }
    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override {
        bool g = false;
        if (!begin_draw(x, y, alpha, scale_x, scale_y, gray, &g)) return;
        push_transform();
        sprite_->visit();
        pop_transform();
    }

private:
    engine::Sprite* sprite_ = nullptr;
};

class LabelOrderTest : public shown_widgets_fixture {
protected:
    int design_width() const override { return 96; }
    int design_height() const override { return 48; }
    sui::slabel* label(const char* text, int x, int y, std::uint32_t color) {
        auto* l = new sui::slabel();
        l->set_text_utf8(text);
        l->set_font_color(color);
        return place(l, x, y);
    }
    std::vector<std::uint8_t> pixels() const {
        std::vector<std::uint8_t> p(std::size_t(pixel_width()) * pixel_height() * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, pixel_width(), pixel_height(), GL_RGBA, GL_UNSIGNED_BYTE, p.data());
        return p;
    }
};

// UI text may join an earlier draw of its atlas only past what it overlaps:
// a sprite drawn between two overlapping labels of one atlas stays between
// them in the pixels, while a third label that touches nothing joins the
// first label's draw.
TEST_F(LabelOrderTest, ASpriteBetweenTwoLabelsOfOneAtlasStaysBetweenThem) {
    // Red; a blue sprite over its middle; green over both; red apart from
    // the rest.
    label("MMMM", 4, 6, 0xFFFF0000u);
    place(new sprite_widget(24, 14, {0, 0, 255, 255}), 18, 10);
    label("MMMM", 10, 12, 0xFF00FF00u);
    label("MMMM", 4, 30, 0xFFFF0000u);
    engine::setSpriteBatching(false);
    frame();  // glyphs rendered
    frame();
    const std::vector<std::uint8_t> alone = pixels();
    engine::setSpriteBatching(true);
    frame();
    const std::uint64_t draws = engine::spriteBatchDrawCalls();
    frame();
    EXPECT_EQ(engine::spriteBatchDrawCalls() - draws, 3u)
        << "the first label with the last, the sprite, the second label";
    const std::vector<std::uint8_t> batched = pixels();
    EXPECT_TRUE(batched == alone) << "the pixels of drawing each widget in turn";

    // The scene shows the order: inside the sprite, green glyphs over it and
    // no red under it; red outside.
    int green_on_sprite = 0, red_on_sprite = 0, red_elsewhere = 0;
    for (int y = 0; y < pixel_height(); ++y) {
        for (int x = 0; x < pixel_width(); ++x) {
            const sui_test::rgba p = at(x, y);
            const bool on_sprite = x >= 18 && x < 18 + 24 && y >= 10 && y < 10 + 14;
            const bool red = p[0] > 200 && p[1] < 60, green = p[1] > 200 && p[0] < 60 && p[2] < 60;
            green_on_sprite += on_sprite && green;
            red_on_sprite += on_sprite && red;
            red_elsewhere += !on_sprite && red;
        }
    }
    EXPECT_GT(green_on_sprite, 10);
    EXPECT_EQ(red_on_sprite, 0);
    EXPECT_GT(red_elsewhere, 10);
}

}  // namespace
