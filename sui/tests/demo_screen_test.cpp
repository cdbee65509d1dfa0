// The demo screen (demo/ui/demo.sui, written by tools/mksui.py from
// demo/ui/demo.json, its pictures drawn by tools/mkpicture.py) loaded
// through the UI root and driven headless: taps, a drag on the rich box, a
// fling on the list, typing into the text box, 120 frames, and every widget
// found by read-back in its place and in the screen's palette.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/platform/image_decoder.h"
#include "engine/platform/sdl_input.h"
#include "engine/platform/system.h"
#include "sui/animated/sanimation.h"
#include "sui/widgets/sbutton.h"
#include "sui/widgets/sconveyor.h"
#include "sui/widgets/sflop.h"
#include "sui/widgets/simage.h"
#include "sui/widgets/sline.h"
#include "sui/widgets/slabel.h"
#include "sui/widgets/slist.h"
#include "sui/widgets/sprogress.h"
#include "sui/widgets/srichbox.h"
#include "sui/widgets/sshape.h"
#include "sui/widgets/stextbox.h"
#include "sui/texture/stexture.h"
#include "sui_fixture.h"
#include "test_support.h"
#include "test_widget.h"
#include "text_fixture.h"
#include "ui_fixture.h"

namespace {

namespace pf = engine::platform;

const auto* const g_fonts = ::testing::AddGlobalTestEnvironment(sui_test::make_font_environment());

const std::string kDemoDir = test_support::source_dir() + "/demo/ui/";

class DemoScreenTest : public sui_test::ui_fixture, public sui_test::ui_files {
protected:
    int design_width() const override { return 960; }
    int design_height() const override { return 640; }

    void SetUp() override {
        // The stand-in keyboard shows and hides at once.
        pf::setSettingReader([](const char* name) -> const char* {
            return std::strcmp(name, "GAMECLIENT_KEYBOARD_DURATION") == 0 ? "0" : nullptr;
        });
        sui_test::ui_fixture::SetUp();
        roots.put_read("ui/demo.sui", test_support::read_file(kDemoDir + "demo.sui"));
        screen_ = clib::ref_ptr<sui::sbase>::adopt(root().load_lib("ui/demo.sui:screen"));
        ASSERT_NE(screen_.get(), nullptr);
        screen_->show();
    }
    void TearDown() override {
        if (auto* box = dynamic_cast<sui::stextbox*>(find("name"))) box->unfocus();
        screen_.reset();
        root().release_all();
        reset_ui();
        sui_test::ui_fixture::TearDown();
        pf::setSettingReader(nullptr);
        sui::font_resources_manager::get_instance().release_all();
    }

    sui::sbase* find(const char* name) const { return screen_ ? screen_->find(name) : nullptr; }

    // One frame as the application runs it: textures load, then the root
    // updates and the scene draws.
    void app_frame() {
        sui::stexture_manager::get_instance().update();
        frame(16);
    }

    // Centre of a widget's rectangle on the screen.
    void centre(sui::sbase* w, float* x, float* y) const {
        const sui::srect& r = w->get_screen_rect();
        *x = r.x + r.width / 2;
        *y = r.y + r.height / 2;
    }

    // Pixels inside a widget's rectangle that pass the test.
    int count_in(sui::sbase* w, const std::function<bool(const sui_test::rgba&)>& test) const {
        const sui::srect& r = w->get_screen_rect();
        int n = 0;
        for (int y = int(r.y); y < int(r.y + r.height); ++y)
            for (int x = int(r.x); x < int(r.x + r.width); ++x)
                if (x >= 0 && y >= 0 && x < pixel_width() && y < pixel_height() && test(at(x, y))) ++n;
        return n;
    }
    static bool white(const sui_test::rgba& p) { return p[0] > 150 && p[1] > 150 && p[2] > 150; }
    // Pixels of a colour in a rectangle of the surface.
    int count_colour(int x0, int y0, int w, int h, const sui_test::rgba& colour) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y0 + h, pixel_height()); ++y)
            for (int x = std::max(x0, 0); x < std::min(x0 + w, pixel_width()); ++x)
                if (sui_test::pixel_near(at(x, y), colour, 8)) ++n;
        return n;
    }

    clib::ref_ptr<sui::sbase> screen_;
};

// The screen's palette.
const sui_test::rgba kBackdrop{0x12, 0x1A, 0x26, 255}, kBand{0x1A, 0x23, 0x32, 255}, kWell{0x0E, 0x14, 0x1D, 255},
    kTrack{0x34, 0x46, 0x5F, 255}, kTeal{0x2E, 0xC4, 0xA6, 255}, kAmber{0xF4, 0xB2, 0x3E, 255};

// Pixels of a strong colour (not grey, not the panels' blues).
bool saturated(const sui_test::rgba& p) {
    const int hi = std::max({p[0], p[1], p[2]}), lo = std::min({p[0], p[1], p[2]});
    return hi - lo > 80;
}

// The drawer of the screen's pictures (tools/mkpicture.py), its PNG read
// back by the engine's decoder: each shape covers the pixels it should, a
// pixel that an edge halves takes half the colour, polygons come out alike
// in either direction, gradients run from the shape's top to its bottom,
// strokes are bands inside the edge and groups move their shapes.
TEST(PictureDrawer, ShapesLandOnTheirPixels) {
    struct probe {
        int x, y, r, g, b;
    };
    const struct {
        const char* shape;
        std::vector<probe> probes;
        int tolerance;
    } cases[] = {
        {R"({"rect": [2, 1, 4, 3], "color": "#FF0000"})", {{3, 2, 255, 0, 0}, {1, 2, 0, 0, 0}, {6, 2, 0, 0, 0}}, 1},
        {R"({"rect": [2.5, 1, 4, 3], "color": "#FF0000"})", {{2, 2, 128, 0, 0}, {3, 2, 255, 0, 0}}, 2},
        {R"({"polygon": [[2, 1], [6, 1], [6, 5], [2, 5]], "color": [0, 255, 0]})", {{4, 3, 0, 255, 0}, {1, 3, 0, 0, 0}}, 1},
        {R"({"polygon": [[2, 5], [6, 5], [6, 1], [2, 1]], "color": [0, 255, 0]})", {{4, 3, 0, 255, 0}, {1, 3, 0, 0, 0}}, 1},
        {R"({"rect": [0, 0, 16, 8], "gradient": ["#0000FF", "#00FF00"]})", {{5, 0, 0, 16, 239}, {5, 7, 0, 239, 16}}, 2},
        {R"({"circle": [8, 4, 3], "stroke": 1, "stroke_color": "#FFFFFF"})",
         {{7, 3, 0, 0, 0}, {10, 4, 242, 242, 242}, {13, 4, 0, 0, 0}}, 16},
        {R"({"group": [{"rect": [0, 0, 2, 2], "color": "#FF0000"}], "at": [8, 0]})",
         {{8, 0, 255, 0, 0}, {0, 0, 0, 0, 0}}, 1},
    };
    // One picture of 16 x 8 cells, one a case (one python run for them all).
    const int count = static_cast<int>(sizeof cases / sizeof cases[0]);
    std::string shapes;
    for (int i = 0; i < count; ++i)
        shapes += std::string(i ? ", " : "") + R"({"group": [)" + cases[i].shape + R"(], "at": [0, )" +
                  std::to_string(8 * i) + "]}";
    test_support::temp_dir dir;
    const std::string png = dir.file("picture.png");
    const test_support::command_result r = test_support::run_command(
        "python3 " + test_support::shell_quote(test_support::tools_dir() + "/mkpicture.py") + " - " +
            test_support::shell_quote(png),
        R"({"width": 16, "height": )" + std::to_string(8 * count) + R"(, "background": "#000000", "shapes": [)" +
            shapes + "]}");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string bytes = test_support::read_file(png);
    engine::platform::DecodedImage image;
    std::string error;
    ASSERT_TRUE(engine::platform::decodeImage(bytes.data(), bytes.size(), &image, &error)) << error;
    ASSERT_EQ(image.width, 16u);
    ASSERT_EQ(image.height, 8u * count);
    for (int i = 0; i < count; ++i)
        for (const probe& p : cases[i].probes) {
            const unsigned char* px = image.pixels + ((8 * i + p.y) * 16 + p.x) * 4;
            EXPECT_TRUE(sui_test::pixel_near({px[0], px[1], px[2], px[3]}, {p.r, p.g, p.b, 255}, cases[i].tolerance))
                << cases[i].shape << " at " << p.x << "," << p.y;
        }
    image.freePixels();
}

TEST_F(DemoScreenTest, TheCheckedInFileIsWhatTheWriterMakes) {
    const std::string made = bytes_of(test_support::read_file(kDemoDir + "demo.json"), "demo.sui");
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(made == test_support::read_file(kDemoDir + "demo.sui"))
        << "demo/ui/demo.sui is stale: python3 tools/mksui.py demo/ui/demo.json demo/ui";
}

TEST_F(DemoScreenTest, RunsHeadlessUnderTapsDragsAndTyping) {
    auto* ok = dynamic_cast<sui::sbutton*>(find("ok"));
    auto* check = dynamic_cast<sui::scheckbox*>(find("check"));
    auto* name = dynamic_cast<sui::stextbox*>(find("name"));
    auto* chat = dynamic_cast<sui::srichbox*>(find("chat"));
    auto* rule = dynamic_cast<sui::sline*>(find("rule"));
    auto* cards = dynamic_cast<sui::sflop*>(find("cards"));
    auto* ticker = dynamic_cast<sui::sconveyor*>(find("ticker"));
    auto* sparkle = dynamic_cast<sui::sanimation*>(find("sparkle"));
    ASSERT_NE(rule, nullptr);
    ASSERT_NE(cards, nullptr);
    ASSERT_NE(ticker, nullptr);
    ASSERT_NE(sparkle, nullptr);
    auto* health = dynamic_cast<sui::sprogress*>(find("health"));
    auto* volume = dynamic_cast<sui::strackbar*>(find("volume"));
    ASSERT_NE(health, nullptr);
    ASSERT_NE(volume, nullptr);
    ASSERT_NE(volume->get_track(), nullptr);
    sui::sbase* title = find("title");
    sui::sbase* picture = find("picture");
    sui::sbase* box = find("box");
    sui::sbase* dot = find("dot");
    ASSERT_NE(ok, nullptr);
    ASSERT_NE(check, nullptr);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(chat, nullptr);
    ASSERT_NE(dynamic_cast<sui::simage*>(picture), nullptr);
    ASSERT_NE(dynamic_cast<sui::srectangle*>(box), nullptr);
    ASSERT_NE(dynamic_cast<sui::scircle*>(dot), nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(chat->get_line_space(), 4);
    EXPECT_EQ(chat->get_element_space(), 2);
    auto* rows = dynamic_cast<sui::slist*>(find("rows"));
    auto* grid = dynamic_cast<sui::slistview*>(find("grid"));
    ASSERT_NE(rows, nullptr);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(rows->get_type(), static_cast<std::uint32_t>(sui::sui_type_list));
    EXPECT_EQ(grid->get_rows(), 2);
    EXPECT_EQ(grid->get_columns(), 3);

    // What the game script does once the screen is up: the circle takes
    // its looks from code, the chat its text.
    auto* circle = static_cast<sui::scircle*>(dot);
    circle->set_radius(20);
    circle->set_fill_color(0xFF00FF00u);
    name->set_script_onchange("demo_name_changed");
    chat->set_move_end_script("demo_chat_moved");
    for (int i = 0; i < 12; ++i)
        chat->insert_utf8(("line " + std::to_string(i) + " of the chat").c_str(), sui_test::kSans, 16, 4294967295.0,
                          0, true);
    const std::array<int, 3> card_colours[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {0, 255, 255}};
    for (const std::array<int, 3>& c : card_colours) {
        clib::ref_ptr<sui::sbase> card = clib::ref_ptr<sui::sbase>::adopt(sui_test::test_widget::make(50, 60, c));
        cards->insert(card.get());
    }
    for (int i = 0; i < 3; ++i) {
        clib::ref_ptr<sui::sbase> item = clib::ref_ptr<sui::sbase>::adopt(sui_test::test_widget::make(40, 20, {255, 128, 0}));
        ticker->add(item.get(), 30, -1);
    }
    roots.put_read("ani/eff/click.sad", test_support::read_file(test_support::source_dir() + "/demo/ani/eff/click.sad"));
    health->change_value(60);
    sparkle->load_file_ex("ani/eff/click.sad", 1, 0, false);
    clib::ref_ptr<sui::sbase> badge = clib::ref_ptr<sui::sbase>::adopt(sui_test::test_widget::make(20, 30, {255, 0, 255}));
    chat->insert(badge.get(), false);
    // The list takes rows made from the library's row element, alternately
    // magenta and yellow, 32 high with 4 after each: 324 of content in a
    // list 196 high. The grid takes eight pictures, six to a page.
    const sui_test::rgba magenta{255, 0, 255, 255}, yellow{255, 255, 0, 255};
    constexpr int kRows = 9;
    std::vector<sui::sbase*> row_items;
    for (int i = 0; i < kRows; ++i) {
        clib::ref_ptr<sui::sbase> row = clib::ref_ptr<sui::sbase>::adopt(root().load_lib("ui/demo.sui:row"));
        ASSERT_NE(row.get(), nullptr);
        auto* bg = dynamic_cast<sui::srectangle*>(row->find("bg"));
        auto* text = dynamic_cast<sui::slabel*>(row->find("text"));
        ASSERT_NE(bg, nullptr);
        ASSERT_NE(text, nullptr);
        bg->set_fill_color(i % 2 ? 0xFFFFFF00u : 0xFFFF00FFu);
        text->set_text_utf8(("row " + std::to_string(i)).c_str());
        EXPECT_EQ(rows->add_at_end(row.get()), 1);
        row_items.push_back(row.get());
    }
    rows->set_move_end_script("demo_rows_moved");
    for (int i = 0; i < 8; ++i) {
        const std::string icon = "ui/demo.sui:icon" + std::to_string(i % 6 + 1);
        clib::ref_ptr<sui::sbase> cell = clib::ref_ptr<sui::sbase>::adopt(root().load_lib(icon.c_str()));
        ASSERT_NE(cell.get(), nullptr);
        grid->add_at_end(cell.get());
    }
    int lx = 0, ly = 0;  // the list's screen position, known once drawn
    sui_test::rgba top_before_fling{};

    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    pf::SdlInput input;
    input.windowOpened();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    auto type = [&](const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
        while (SDL_PollEvent(&e)) input.handleEvent(e);
    };

    float x = 0, y = 0;
    int chat_before_drag = 0;
    for (int n = 1; n <= 120; ++n) {
        app_frame();
        switch (n) {
        case 1:
            lx = int(rows->get_screen_rect().x);
            ly = int(rows->get_screen_rect().y);
            EXPECT_EQ(lx, 24);
            EXPECT_EQ(ly, 356);
            break;
        case 5:
            centre(ok, &x, &y);
            tap(1, x, y);
            break;
        case 10:
            centre(check, &x, &y);
            tap(1, x, y);
            break;
        case 20:
            centre(name, &x, &y);
            tap(1, x, y);
            type("hi there");
            break;
        case 25: {
            // The track bar's track dragged 50 px to the right.
            const sui::srect& k = volume->get_track()->get_screen_rect();
            touch_begin(3, k.x + k.width / 2, k.y + k.height / 2);
            touch_move(3, k.x + k.width / 2 + 50, k.y + k.height / 2);
            touch_end(3, k.x + k.width / 2 + 50, k.y + k.height / 2);
            break;
        }
        case 15:
            centre(row_items[1], &x, &y);
            tap(1, x, y);
            break;
        case 34:
            top_before_fling = at(lx + 170, ly + 10);
            break;
        case 35:
            // A quick upward drag on the sixth row: the row loses its touch
            // and the list flings into its end, then settles there.
            touch_begin(4, lx + 100, ly + 190);
            clock.advance(10);
            touch_move(4, lx + 100, ly + 170);
            clock.advance(10);
            touch_move(4, lx + 100, ly + 130);
            touch_end(4, lx + 100, ly + 130);
            break;
        case 30:
            // A quick upward drag on the chat: it flings on.
            chat_before_drag = chat->get_real_distance();
            centre(chat, &x, &y);
            touch_begin(2, x, y + 40);
            clock.advance(10);
            touch_move(2, x, y + 20);
            clock.advance(10);
            touch_move(2, x, y);
            touch_end(2, x, y);
            break;
        default:
            break;
        }
    }
    SDL_Quit();

    // The events the game script would see.
    const std::string events = bridge.summary();
    EXPECT_NE(events.find("touch_end:demo_button"), std::string::npos) << events;
    EXPECT_NE(events.find("touch_end:demo_check"), std::string::npos) << events;
    EXPECT_NE(events.find("onchange:demo_name_changed"), std::string::npos) << events;
    EXPECT_NE(events.find("move_end:demo_chat_moved"), std::string::npos) << events;
    EXPECT_NE(events.find("touch_cancel:demo_row_cancel"), std::string::npos) << events;
    EXPECT_NE(events.find("move_end:demo_rows_moved"), std::string::npos) << events;
    const std::vector<sui_test::bridge_call> row_taps = bridge.of("touch_end");
    EXPECT_EQ(std::count_if(row_taps.begin(), row_taps.end(),
                            [&](const sui_test::bridge_call& c) {
                                return c.name == "demo_row" && c.id == row_items[1]->get_id();
                            }),
              1)
        << "the tapped row, once: the flung row's touch ended as a cancel";
    EXPECT_FALSE(rows->is_move());
    EXPECT_EQ(rows->get_real_distance(), -(kRows * 36 - 196)) << "flung to its end and settled there";
    EXPECT_EQ(name->get_text_utf8(), std::string("hi there"));
    EXPECT_EQ(check->get_cur_frame(), 1);
    EXPECT_EQ(volume->get_cur_value(), 50 * 100 / (424 - 20)) << "50 of the 404 the knob travels";
    EXPECT_FALSE(chat->is_move()) << "the fling ran out within the 120 frames";
    EXPECT_LT(chat->get_real_distance(), chat_before_drag - 40);

    // Every widget by read-back in the last frame. The header: its band, the
    // logo's white mark on its teal face, the teal rule under the band with
    // the backdrop below it, the title.
    float cx = 0, cy = 0;
    centre(box, &cx, &cy);
    EXPECT_TRUE(sui_test::pixel_near(at(int(cx), int(cy)), kBand)) << "header band";
    centre(picture, &cx, &cy);
    EXPECT_TRUE(white(at(int(cx), int(cy)))) << "logo, its mark";
    EXPECT_TRUE(saturated(at(picture->get_x() + 36, int(cy)))) << "logo, its face";
    EXPECT_TRUE(sui_test::pixel_near(at(110, 56), kTeal, 8)) << "line";
    EXPECT_TRUE(sui_test::pixel_near(at(110, 62), kBackdrop)) << "line, beside";
    EXPECT_GT(count_in(title, white), 20) << "title";
    EXPECT_TRUE(sui_test::pixel_near(at(dot->get_x() + 14, dot->get_y() + 2), {0, 255, 0, 255})) << "circle";
    EXPECT_TRUE(sui_test::pixel_near(at(dot->get_x() + 22, dot->get_y()), kBand)) << "circle's edge";
    // The talk panel: the framed OK button with its caption, the check box
    // checked (its teal face and white mark), the typed text, the chat.
    centre(ok, &cx, &cy);
    const sui_test::rgba ok_face = at(int(ok->get_screen_rect().x) + 6, int(cy));
    EXPECT_GT(ok_face[2], ok_face[0] + 20) << "the OK button's slate face";
    EXPECT_FALSE(sui_test::pixel_near(ok_face, kBackdrop, 8)) << "the OK button's face";
    EXPECT_GT(count_in(ok, white), 10) << "the button's label";
    const sui::srect& cr = check->get_screen_rect();
    EXPECT_TRUE(saturated(at(int(cr.x) + 6, int(cr.y) + 30))) << "check box, checked";
    EXPECT_GT(count_in(check, white), 20) << "check box, its mark";
    EXPECT_GT(count_in(name, white), 20) << "typed text";
    EXPECT_GT(count_in(chat, white), 100) << "chat text";
    // The update panel: the bar filled in teal to 60 of 100, the well behind
    // it after that; the track bar's knob (white, ringed in amber) moved with
    // the drag along its slate track.
    EXPECT_TRUE(sui_test::pixel_near(at(504 + 240, 114), kTeal, 8)) << "progress, filled";
    EXPECT_TRUE(sui_test::pixel_near(at(504 + 270, 114), kWell)) << "progress, past 60 of 100";
    const sui::srect& knob = volume->get_track()->get_screen_rect();
    EXPECT_NEAR(knob.x, 504 + 50, 1) << "the knob followed the drag";
    EXPECT_TRUE(white(at(int(knob.x) + 10, int(knob.y) + 10))) << "track bar's knob";
    EXPECT_TRUE(sui_test::pixel_near(at(int(knob.x) + 10, int(knob.y) + 1), kAmber, 24)) << "the knob's ring";
    for (const int x : {504 + 20, int(knob.x) + 60})
        EXPECT_TRUE(sui_test::pixel_near(at(x, 160), kTrack)) << "track bar's track at " << x;
    for (const std::array<int, 3>& c : card_colours) {
        const int n = count_in(cards, [&](const sui_test::rgba& p) { return sui_test::pixel_near(p, {c[0], c[1], c[2], 255}); });
        EXPECT_GT(n, 100) << "a flop card " << c[0] << "," << c[1] << "," << c[2];
    }
    auto orange = [](const sui_test::rgba& p) { return sui_test::pixel_near(p, {255, 128, 0, 255}, 8); };
    EXPECT_GT(count_in(ticker, orange), 100) << "conveyor";
    int orange_outside = 0;
    const sui::srect& t = ticker->get_screen_rect();
    for (int xx = int(t.x) - 60; xx < int(t.x); ++xx)
        for (int yy = int(t.y); yy < int(t.y + t.height); ++yy)
            if (orange(at(xx, yy))) ++orange_outside;
    EXPECT_EQ(orange_outside, 0) << "the conveyor clips its row";
    int ring = 0;
    for (int yy = sparkle->get_y() - 40; yy < sparkle->get_y() + 40; ++yy)
        for (int xx = sparkle->get_x() - 40; xx < sparkle->get_x() + 40; ++xx)
            if (at(xx, yy)[0] > 120 && at(xx, yy)[2] > 90) ++ring;
    EXPECT_GT(ring, 20) << "animation";
    // The list: the first row at the top before the fling; after it the
    // fourth row (yellow) at the top and the last (magenta) at the bottom,
    // the gap between them dark, and no row outside the list.
    EXPECT_TRUE(sui_test::pixel_near(top_before_fling, magenta, 8)) << "list, first row before the fling";
    EXPECT_TRUE(sui_test::pixel_near(at(lx + 170, ly + 10), yellow, 8)) << "list, fourth row at the top";
    EXPECT_TRUE(sui_test::pixel_near(at(lx + 170, ly + 14), kWell, 4)) << "list, gap";
    EXPECT_TRUE(sui_test::pixel_near(at(lx + 170, ly + 185), magenta, 8)) << "list, last row at the bottom";
    EXPECT_GT(count_colour(lx, ly, 256, 196, magenta), 4000) << "list rows";
    EXPECT_GT(count_colour(lx, ly, 4, 196, kTeal), 60) << "the rows' accent";
    for (const sui_test::rgba& c : {magenta, yellow}) {
        EXPECT_EQ(count_colour(lx, ly - 28, 256, 28, c), 0) << "no row above the list";
        EXPECT_EQ(count_colour(lx, ly + 196, 256, 60, c), 0) << "no row below the list";
    }
    // The grid: the first page's six pictures in two rows of three, each a
    // coloured tile with a white mark in its middle, no two tiles alike; the
    // second page's two are hidden.
    const sui::srect& g = grid->get_screen_rect();
    std::vector<sui_test::rgba> tiles;
    for (int i = 0; i < 6; ++i) {
        const int gx = int(g.x) + (i % 3) * 72, gy = int(g.y) + (i / 3) * 72;
        const sui_test::rgba tile = at(gx + 10, gy + 32);
        EXPECT_TRUE(saturated(tile)) << "grid picture " << i << ", its tile";
        EXPECT_TRUE(white(at(gx + 32, gy + 32))) << "grid picture " << i << ", its mark";
        for (const sui_test::rgba& other : tiles)
            EXPECT_FALSE(sui_test::pixel_near(tile, other, 24)) << "grid picture " << i << " like another";
        tiles.push_back(tile);
    }
    int beside = 0;
    for (int yy = int(g.y); yy < int(g.y + g.height); ++yy)
        for (int xx = int(g.x + g.width); xx < int(g.x + g.width) + 100; ++xx)
            if (white(at(xx, yy)) || saturated(at(xx, yy))) ++beside;
    EXPECT_EQ(beside, 0) << "nothing of the second page";
    // The chat draws only inside its rectangle: nothing white just below it.
    const sui::srect& r = chat->get_screen_rect();
    int below = 0;
    for (int yy = int(r.y + r.height) + 1; yy < int(r.y + r.height) + 40; ++yy)
        for (int xx = int(r.x); xx < int(r.x + r.width); ++xx)
            if (white(at(xx, yy))) ++below;
    EXPECT_EQ(below, 0);
}

}  // namespace
