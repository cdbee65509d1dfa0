// The image widget: lazily loaded element images, paths with their file
// check, sub-rectangles, flips and opacity, read back from real GL.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/sprites/sprite.h"
#include "sui/data/sdata.h"
#include "sui/data/spainter.h"
#include "sui/widgets/simage.h"
#include "sui/core/widget_factory.h"
#include "sui_fixture.h"
#include "ui_fixture.h"

namespace {

using Image = clib::ref_ptr<sui::simage>;

// A 64 x 64 picture of four 32 x 32 blocks (red, green / blue, white), as a
// file with a file header, as a file without one, in a library whose image
// element "pic" shows (10, 20, 30, 40) of it, and as a file that is only a
// PNG header.
const char* const kFiles =
    "{\"files\": {"
    "\"img/blocks.png\": {\"png\": {\"width\": 64, \"height\": 64, \"quadrants\": "
    "  [[255, 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 255], [255, 255, 255, 255]]}, \"header\": true},"
    "\"img/bare.png\": {\"png\": {\"width\": 8, \"height\": 8, \"color\": [255, 0, 0, 255]}},"
    "\"img/fake.png\": {\"png\": {\"width\": 8, \"height\": 8, \"color\": [255, 0, 0, 255], \"fake\": true}},"
    "\"ui/pics.sui\": {\"sui\": {"
    "  \"textures\": [{\"format\": 0, \"png\": {\"width\": 64, \"height\": 64, \"quadrants\": "
    "    [[255, 0, 0, 255], [0, 255, 0, 255], [0, 0, 255, 255], [255, 255, 255, 255]]}}],"
    "  \"elements\": [{\"type\": 1, \"props\": {\"2\": 30, \"3\": 40, \"18\": 0, \"19\": 10, \"20\": 20,"
    "    \"21\": 30, \"22\": 40}}],"
    "  \"names\": [[\"pic\", 0]]}}"
    "}}";

const sui_test::rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

class ImageTest : public sui_test::ui_fixture, public sui_test::ui_files {
protected:
    void SetUp() override {
        sui_test::ui_fixture::SetUp();
        make(kFiles);
    }
    void TearDown() override {
        root().release_all();
        reset_ui();  // UI textures go while the context is current
        sui_test::ui_fixture::TearDown();
    }

    Image load_pic() {
        return Image::adopt(dynamic_cast<sui::simage*>(root().load_lib("ui/pics:pic")));
    }
    // Runs the lazy loader until nothing waits.
    static void load_all() {
        auto& manager = sui::stexture_manager::get_instance();
        for (int i = 0; i < 16 && manager.get_queue_size() > 0; ++i) manager.update();
        ASSERT_EQ(manager.get_queue_size(), 0u);
    }
};

TEST_F(ImageTest, LazyElementImageShowsItsRectangleOnceLoaded) {
    struct Case {
        bool flip_x, flip_y;
        // Window pixels (5, 5), (25, 5), (5, 25), (25, 25) of the image at the origin.
        sui_test::rgba tl, tr, bl, br;
    };
    // (10, 20, 30, 40) of the blocks: x from 10 to 40 crosses the middle at
    // 22, y from 20 to 60 at 12.
    const Case cases[] = {
        {false, false, kRed, kGreen, kBlue, kWhite},
        {true, false, kGreen, kRed, kWhite, kBlue},
        {false, true, kBlue, kWhite, kRed, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.flip_x) + std::to_string(c.flip_y));
        Image pic = load_pic();
        ASSERT_NE(pic.get(), nullptr);
        EXPECT_EQ(pic->get_sprite(), nullptr) << "no sprite before the texture arrives";
        EXPECT_EQ(pic->get_res_width(), 0);
        pic->set_flip_x(c.flip_x);  // set while waiting, applied when built
        pic->set_flip_y(c.flip_y);
        load_all();
        ASSERT_NE(pic->get_sprite(), nullptr);
        EXPECT_EQ(pic->get_res_width(), 30);
        EXPECT_EQ(pic->get_res_height(), 40);
        EXPECT_TRUE(pic->has_explicit_rect());
        pic->set_position(0, 0);
        pic->show();
        frame();
        EXPECT_TRUE(sui_test::pixel_near(at(5, 5), c.tl));
        EXPECT_TRUE(sui_test::pixel_near(at(25, 5), c.tr));
        EXPECT_TRUE(sui_test::pixel_near(at(5, c.flip_y ? 35 : 25), c.bl));
        EXPECT_TRUE(sui_test::pixel_near(at(25, c.flip_y ? 35 : 25), c.br));
        EXPECT_TRUE(sui_test::pixel_near(at(35, 5), {0, 0, 0, 255})) << "nothing right of 30";
        EXPECT_TRUE(sui_test::pixel_near(at(5, 45), {0, 0, 0, 255})) << "nothing below 40";
        pic->hide();
        pic = Image();
        root().release_all();
        reset_ui();  // the next case loads the library and its texture afresh
    }
}

TEST_F(ImageTest, SubRectangleIsRelativeToTheBaseAndAlphaSetsOpacity) {
    Image pic = load_pic();
    ASSERT_NE(pic.get(), nullptr);
    EXPECT_EQ(pic->get_stexture_srect().width, 0.0f) << "zeros without a sprite";
    pic->set_stexture_srect(5, 5, 10, 10);  // ignored while waiting
    load_all();
    float w = 0, h = 0;
    pic->get_stexture_size(&w, &h);
    EXPECT_EQ(w, 30.0f);
    EXPECT_EQ(h, 40.0f);

    pic->set_stexture_srect(5, 5, 10, 10);
    const engine::Rect& shown = pic->get_sprite()->getTextureRect();
    EXPECT_EQ(shown.origin.x, 15.0f);
    EXPECT_EQ(shown.origin.y, 25.0f);
    EXPECT_EQ(shown.size.width, 10.0f);
    const sui::srect back = pic->get_stexture_srect();
    EXPECT_EQ(back.x, 5.0f);
    EXPECT_EQ(back.y, 5.0f);
    EXPECT_EQ(back.width, 10.0f);
    EXPECT_EQ(back.height, 10.0f);
    EXPECT_EQ(pic->get_base_rect().x, 10.0f) << "the base stays";

    pic->set_draw_alpha(0.5f);
    EXPECT_EQ(pic->get_sprite()->getOpacity(), 127);
    // The size is stored, the sprite not scaled.
    pic->set_width_height(90, 90);
    EXPECT_EQ(pic->get_res_width(), 10);
}

TEST_F(ImageTest, SetPathChecksTheFileAndLoadsTheWholeTexture) {
    Image img = Image::adopt(static_cast<sui::simage*>(sui::create_widget(sui::sui_type_image)));
    ASSERT_NE(img.get(), nullptr);
    img->set_path("img/blocks.png");
    EXPECT_EQ(img->get_sprite(), nullptr) << "waits for the lazy loader";
    EXPECT_FALSE(img->has_explicit_rect());
    load_all();
    ASSERT_NE(img->get_sprite(), nullptr);
    EXPECT_EQ(img->get_res_width(), 64);
    EXPECT_EQ(img->get_res_height(), 64);
    img->show();
    frame();
    EXPECT_TRUE(sui_test::pixel_near(at(40, 40), kWhite));
    sui::stexture* shown = img->get_stexture();

    // A missing name, or a file on disk without a valid header, changes nothing.
    for (const char* path : {"img/none.png", "img/bare.png"}) {
        SCOPED_TRACE(path);
        img->set_path(path);
        EXPECT_EQ(img->get_stexture(), shown);
        EXPECT_EQ(img->get_res_width(), 64);
    }
    EXPECT_TRUE(std::filesystem::exists(roots.read_path("img/bare.png"))) << "shipped files stay";

    // An empty path (or none) clears.
    img->set_path("");
    EXPECT_EQ(img->get_stexture(), nullptr);
    EXPECT_EQ(img->get_sprite(), nullptr);
    img->set_path("img/blocks.png");
    load_all();
    img->set_path(nullptr);
    EXPECT_EQ(img->get_stexture(), nullptr);
}

TEST_F(ImageTest, AFailedLoadDrawsNothing) {
    auto& manager = sui::stexture_manager::get_instance();
    // Loaded now and failed, then lazily and failed.
    manager.set_enable_lazy(false);
    sui::stexture* failed = manager.create_stexture("img/fake.png");
    manager.set_enable_lazy(true);
    Image now = Image::adopt(new sui::simage());
    if (failed) {
        sui::srect rect;
        rect.width = rect.height = 8;
        now->set_stexture(failed, rect);
        EXPECT_EQ(now->get_sprite(), nullptr);
        failed->del_ref();
    }
    Image later = Image::adopt(new sui::simage());
    later->set_path("img/fake.png");
    load_all();
    EXPECT_EQ(later->get_sprite(), nullptr);
    for (sui::simage* i : {now.get(), later.get()}) {
        i->set_width_height(20, 20);
        i->show();
    }
    frame();
    EXPECT_TRUE(sui_test::pixel_near(at(4, 4), {0, 0, 0, 255}));
}

TEST_F(ImageTest, PainterFlipsAndReleaseWhileWaiting) {
    sui::spainter_image painter(nullptr);
    painter.flip_x = true;
    painter.flip_y = true;
    Image img = Image::adopt(new sui::simage());
    ASSERT_EQ(img->init_from_lib(&painter), 1);
    EXPECT_TRUE(img->get_flip_x());
    EXPECT_TRUE(img->get_flip_y());
    // Dropped while its texture still waits: the listener goes with it.
    img->set_path("img/blocks.png");
    img = Image();
    load_all();
}

}  // namespace
