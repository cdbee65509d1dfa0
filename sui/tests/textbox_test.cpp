// The text box: typed and set text against the limit, password mode,
// newlines, deleting, focus through touches and the UI root, the keyboard
// notifications and the shift of the UI, the caret, and SDL text input.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <string>

#include "clib/base/log.h"
#include "engine/director/director.h"
#include "engine/platform/gl_view.h"
#include "engine/platform/sdl_input.h"
#include "engine/platform/system.h"
#include "engine/platform/text_responder.h"
#include "sui/font/text_measure.h"
#include "sui/data/sdata.h"
#include "sui/widgets/stextbox.h"
#include "sui/core/widget_factory.h"
#include "test_support.h"
#include "text_fixture.h"
#include "ui_fixture.h"

namespace {

namespace pf = engine::platform;

// Registers the pinned-font environment during static initialisation; gtest takes ownership of it.
const auto* const g_fonts = ::testing::AddGlobalTestEnvironment(sui_test::make_font_environment());

using Box = clib::ref_ptr<sui::stextbox>;

// CJK characters used below (three bytes, two display units each).
const std::string kNi = "\xe4\xbd\xa0", kHao = "\xe5\xa5\xbd";

// Text box tests in a 120x160 design view at scale 1.
class TextboxTest : public sui_test::ui_fixture {
protected:
    int design_width() const override { return 120; }
    int design_height() const override { return 160; }

    void SetUp() override {
        // The stand-in keyboard animates in no time, so did-show and
        // did-hide follow will-show and will-hide at once.
        pf::setSettingReader([](const char* name) -> const char* {
            // Only the keyboard duration setting answers ("0"); every other setting name reads as
            // nullptr.
            return std::strcmp(name, "GAMECLIENT_KEYBOARD_DURATION") == 0 ? "0" : nullptr;
        });
        sui_test::ui_fixture::SetUp();
    }
    void TearDown() override {
        // Boxes are unfocused before the base TearDown, so none is left holding focus or the
        // keyboard when the root is reset. The setting reader is cleared afterwards and the font
        // atlases released.
        for (Box& b : boxes_) b->unfocus();
        boxes_.clear();
        sui_test::ui_fixture::TearDown();
        pf::setSettingReader(nullptr);
        sui::font_resources_manager::get_instance().release_all();
    }

    // A shown box with every script name set to "tb.<event>".
    sui::stextbox* make_box(int max_length = 20) {
        // adopt takes over the new box's first reference. boxes_ keeps the box alive until
        // TearDown, so the raw pointer returned stays valid for the whole test.
        Box b = Box::adopt(new sui::stextbox());
        b->set_max_length(max_length);
        b->set_script_focus("tb.focus");
        b->set_script_unfocus("tb.unfocus");
        b->set_script_onenter("tb.enter");
        b->set_script_oninsert("tb.insert");
        b->set_script_ondelete("tb.delete");
        b->set_script_onchange("tb.change");
        b->set_script_keyboard_will_show("tb.will_show");
        b->set_script_keyboard_did_show("tb.did_show");
        b->set_script_keyboard_will_hide("tb.will_hide");
        b->set_script_keyboard_did_hide("tb.did_hide");
        b->show();
        boxes_.push_back(b);
        return b.get();
    }

    // "bridge[text]" of each call since the last clear, space separated.
    std::string events() {
        std::string out;
        for (const sui_test::bridge_call& c : bridge.calls) {
            if (!out.empty()) out += ' ';
            out += c.bridge;
            if (c.bridge == "oninsert" || c.bridge == "ondelete") out += "[" + c.text + "]";
        }
        // Also clears the bridge, so tests call events() just to discard earlier calls.
        bridge.clear();
        return out;
    }

    std::vector<Box> boxes_;
};

TEST_F(TextboxTest, InsertDeleteAndSetAgainstTheLimit) {
    enum Op { kInsert, kSet, kDelete };
    struct Case {
        const char* what;
        bool password;
        int limit;
        std::string start;  // set first
        Op op;
        std::string arg;
        std::string text;   // the real text afterwards
        std::string shown;  // what the label shows
        std::string events;
    };
    const std::string stars2 = "**";
    // Limits are in display units, where each CJK character counts two. "ascii over": "ab" plus
    // "cde" is 5 units against 4, so the insert is refused whole; oninsert still fires with empty
    // text, and no onchange follows. "set cut before a cjk": "a" plus a CJK character would be 3
    // units against 2, so only "a" is kept. Setting text reports onchange alone, never oninsert.
    const Case cases[] = {
        {"ascii fits", false, 4, "ab", kInsert, "cd", "abcd", "abcd", "oninsert[cd] onchange"},
        {"ascii over", false, 4, "ab", kInsert, "cde", "ab", "ab", "oninsert[]"},
        {"two cjk refused whole", false, 4, "ab", kInsert, kNi + kHao, "ab", "ab", "oninsert[]"},
        {"one cjk fits", false, 4, "ab", kInsert, kNi, "ab" + kNi, "ab" + kNi, "oninsert[" + kNi + "] onchange"},
        {"password shows the mask", true, 4, "ab", kInsert, kNi, "ab" + kNi, "***", "oninsert[" + kNi + "] onchange"},
        // The limit counts the real text in a password box too: two CJK
        // characters fill it, though their mask is two units.
        {"password counts the real text", true, 4, kNi + kHao, kInsert, "ab", kNi + kHao, stars2, "oninsert[]"},
        {"set cut to whole characters", false, 3, "", kSet, "a" + kNi + "b", "a" + kNi, "a" + kNi, "onchange"},
        {"set cut before a cjk", false, 2, "", kSet, "a" + kNi + "b", "a", "a", "onchange"},
        {"password set cut alike", true, 3, "", kSet, "a" + kNi + "b", "a" + kNi, stars2, "onchange"},
        {"delete a three-byte character", false, 20, "a" + kNi, kDelete, "", "a", "a", "ondelete[" + kNi + "] onchange"},
        {"delete ascii", true, 20, "ab", kDelete, "", "a", "*", "ondelete[b] onchange"},
        {"delete from nothing", false, 20, "", kDelete, "", "", "", ""},
        {"empty insert", false, 20, "a", kInsert, "", "a", "a", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sui::stextbox* b = make_box(c.limit);
        // Password mode is set before the start text, so the start text goes into a password box.
        b->set_is_password(c.password, "*");
        b->set_text_utf8(c.start.c_str());
        // Discards the calls made while building the box.
        events();
        if (c.op == kInsert)
            b->insertText(c.arg.c_str(), int(c.arg.size()));
        else if (c.op == kSet)
            b->set_text_utf8(c.arg.c_str());
        else
            b->deleteBackward();
        EXPECT_EQ(b->get_text_utf8(), c.text);
        EXPECT_EQ(b->getContentText(), c.text);
        EXPECT_EQ(b->get_display_text(), c.shown);
        // The current length is compared against the shown text, which is the mask in password
        // mode.
        EXPECT_EQ(b->get_cur_length(), int(sui::get_character_len(c.shown.c_str())));
        EXPECT_EQ(events(), c.events);
        // The box is hidden but stays in boxes_ until TearDown.
        b->hide();
    }
    // GBK in and out.
    sui::stextbox* b = make_box(20);
    // Text set as GBK reads back as the two characters in UTF-8 and as the same GBK bytes, and
    // null GBK clears the text.
    b->set_text_gbk("\xc4\xe3\xba\xc3");
    EXPECT_EQ(b->get_text_utf8(), kNi + kHao);
    EXPECT_STREQ(b->get_text_gbk(), "\xc4\xe3\xba\xc3");
    b->set_text_gbk(nullptr);
    EXPECT_STREQ(b->get_text_utf8(), "");
}

TEST_F(TextboxTest, NewlinesEnterOrBreak) {
    struct Case {
        const char* what;
        bool multiline;
        std::string typed;
        std::string text;
        std::string events;
    };
    // In a single-line box a newline ends the input: the text before it is inserted, the rest is
    // dropped, and onenter follows. A lone newline gives only onenter, while a leading newline
    // still reports an empty insert. A multi-line box keeps newlines as text and never calls
    // onenter.
    const Case cases[] = {
        {"pasted with a newline", false, "abc\ndef", "abc", "oninsert[abc] onchange onenter"},
        {"a lone newline", false, "\n", "", "onenter"},
        {"newline first", false, "\nabc", "", "oninsert[] onchange onenter"},
        {"multi-line keeps it", true, "ab\ncd", "ab\ncd", "oninsert[ab\ncd] onchange"},
        {"multi-line lone newline", true, "\n", "\n", "oninsert[\n] onchange"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sui::stextbox* b = make_box();
        b->set_is_multiline(c.multiline);
        events();
        b->insertText(c.typed.c_str(), int(c.typed.size()));
        EXPECT_EQ(b->get_text_utf8(), c.text);
        EXPECT_EQ(events(), c.events);
        b->hide();
    }
}

TEST_F(TextboxTest, FocusThroughTouchesAndTheRoot) {
    sui::stextbox* b = make_box();
    b->set_text_utf8("name");
    b->set_position(10, 10);
    // One frame is drawn before the screen rect is read, and the rect is checked to have a width.
    frame();
    events();
    const sui::srect& r = b->get_screen_rect();
    ASSERT_GT(r.width, 0.0f);
    // Taps 2 pixels inside the box's top-left corner.
    tap(1, r.x + 2, r.y + 2);
    EXPECT_TRUE(b->is_focus());
    EXPECT_EQ(root().get_focus_textbox(), b);
    update_only();
    // Checked only after one update.
    EXPECT_TRUE(root().is_updating(b)) << "registered for the caret's clock";
    EXPECT_TRUE(sui::stextbox::keyboard_is_show());
    // Both keyboard notifications come before the focus script, and at once, because the keyboard
    // duration setting is 0.
    EXPECT_EQ(events(), "will_show did_show focus");
    // Focusing an already focused box returns 1 and runs no script.
    EXPECT_EQ(b->focus(), 1) << "already focused";
    EXPECT_EQ(events(), "");

    // A touch that ends elsewhere takes the focus away.
    tap(1, 100, 70);
    EXPECT_FALSE(b->is_focus());
    EXPECT_EQ(root().get_focus_textbox(), nullptr);
    EXPECT_FALSE(sui::stextbox::keyboard_is_show());
    EXPECT_EQ(events(), "will_hide did_hide unfocus");
    // unfocus returns 0 here, on a box without focus, and also at the end of this test, on a
    // focused box.
    EXPECT_EQ(b->unfocus(), 0);
    EXPECT_EQ(events(), "") << "not focused: no script";

    // Keyboard events go to the focused box only.
    sui::stextbox* other = make_box();
    EXPECT_EQ(b->focus(), 1);
    events();
    engine::IMEKeyboardNotificationInfo info;
    // A 0.25 s duration should reach the script as 250 in a.
    info.duration = 0.25f;
    // The unfocused box's notification records nothing.
    other->keyboardDidShow(info);
    EXPECT_EQ(events(), "");
    b->keyboardDidShow(info);
    ASSERT_EQ(bridge.calls.size(), 1u);
    EXPECT_EQ(bridge.calls[0].bridge, "did_show");
    EXPECT_EQ(bridge.calls[0].value, 0) << "tary";
    EXPECT_EQ(bridge.calls[0].a, 250u) << "duration in milliseconds";
    events();
    EXPECT_EQ(b->unfocus(), 0);
}

TEST_F(TextboxTest, SdlTextInputReachesTheFocusedBox) {
    // The dummy video driver lets SDL start without a display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    pf::SdlInput input;
    input.windowOpened();
    // Drops whatever init and windowOpened queued, so only the typed text reaches the handler.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    auto type = [&](const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // e{} zeroes the event, and copying at most size minus one bytes keeps the text
        // terminated.
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        SDL_PushEvent(&e);
        while (SDL_PollEvent(&e)) input.handleEvent(e);
    };
    sui::stextbox* b = make_box();
    // Typed before any box has focus, so it is dropped.
    type("lost");  // nothing focused: not delivered
    EXPECT_EQ(b->focus(), 1);
    // Focus turns SDL text input on, and unfocus turns it off again.
    EXPECT_TRUE(SDL_IsTextInputActive());
    type("hi");
    type(kNi.c_str());
    EXPECT_EQ(b->get_text_utf8(), "hi" + kNi);
    b->unfocus();
    EXPECT_FALSE(SDL_IsTextInputActive());
    type("after");
    EXPECT_EQ(b->get_text_utf8(), "hi" + kNi);
    // A failed ASSERT at SDL_Init returns before this point.
    SDL_Quit();
}

TEST_F(TextboxTest, KeyboardShiftsTheRootOverTheCaret) {
    // The stand-in keyboard covers the bottom 40% of the view. A box whose
    // caret would be less than 40 pixels above the keyboard's top is moved
    // up until it is; one higher up stays where it is.
    const float keyboard_top = design_height() * 0.4f;
    struct Case {
        const char* what;
        int y;
        bool moves;
    };
    // keyboard_top is 160 times 0.4, which is 64 from the bottom. A box at y 80 needs its caret
    // bottom at 104 from the bottom, so the root must move. A box at y 2 already sits that high
    // and stays.
    const Case cases[] = {{"low box", 80, true}, {"high box", 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sui::stextbox* b = make_box();
        b->set_text_utf8("x");
        b->set_position(4, c.y);
        frame();
        events();
        ASSERT_EQ(b->focus(), 1);
        // Reported right after focus, because did_show follows at once.
        EXPECT_FLOAT_EQ(b->get_keyboard_top(), keyboard_top);
        // Three frames let the root's move settle.
        for (int i = 0; i < 3; ++i) frame();  // the move takes no time
        // Caret bottom, from the bottom of the view, once the root moved.
        const float caret_bottom = design_height() - (b->get_screen_rect().y + b->get_line_height());
        const std::vector<sui_test::bridge_call> shows = bridge.of("will_show");
        ASSERT_EQ(shows.size(), 1u);
        // The tary passed to will_show equals the root's final y.
        EXPECT_EQ(shows[0].value, root().get_y()) << "tary is where the root goes";
        if (c.moves) {
            EXPECT_LT(root().get_y(), 0);
            // The caret ends 40 pixels above the keyboard's top, within one pixel.
            EXPECT_NEAR(caret_bottom - 40.0f, keyboard_top, 1.0f);
        } else {
            EXPECT_EQ(root().get_y(), 0);
        }
        // Hiding the keyboard moves the root back.
        b->unfocus();
        for (int i = 0; i < 3; ++i) frame();
        EXPECT_EQ(root().get_y(), 0);
        EXPECT_FLOAT_EQ(b->get_keyboard_top(), 0.0f);
        b->hide();
        // One frame after hiding, so the next case starts from a freshly drawn scene.
        frame();
    }
}

TEST_F(TextboxTest, CaretBlinksFourHundredOfEveryEightHundredMs) {
    sui::stextbox* b = make_box();
    // The colour the caret_lit check below looks for, (0, 255, 0, 255).
    b->set_font_color(0xFF00FF00u);
    b->set_width_height(60, 30);  // an empty box of no size would clip its caret away
    b->set_position(10, 10);
    frame();
    EXPECT_FALSE(b->caret_visible()) << "no caret without focus";
    b->focus();
    struct Step {
        std::uint32_t ms;  // added to the clock
        std::uint32_t at;  // clock afterwards
        bool visible;
    };
    // The clock counts from focus: the caret shows for [0, 400), hides for [400, 800), and repeats
    // every 800 ms, so 399 shows and 400 hides.
    const Step steps[] = {{1, 1, true}, {398, 399, true}, {1, 400, false}, {399, 799, false},
                          {1, 800, true}, {399, 1199, true}, {1, 1200, false}};
    for (const Step& s : steps) {
        update_only(s.ms);
        EXPECT_EQ(b->get_blink_ms(), s.at);
        EXPECT_EQ(b->caret_visible(), s.visible) << s.at;
    }
    // On screen: the caret line right after the empty text, in the font colour.
    auto caret_lit = [&] {
        const sui::srect& r = b->get_screen_rect();
        // Scans the first three pixel columns of the box, over one line height, for a pixel within
        // 40 of the font colour.
        for (int x = int(r.x); x <= int(r.x) + 2; ++x)
            for (int y = int(r.y); y < int(r.y + b->get_line_height()); ++y)
                if (sui_test::pixel_near(at(x, y), {0, 255, 0, 255}, 40)) return true;
        return false;
    };
    // After the steps the clock is 1200; 1600 is 0 into an 800 ms cycle, so the caret shows, and
    // 2000 is 400 in, so it hides.
    frame(400);  // 1600: shown
    EXPECT_TRUE(caret_lit());
    frame(400);  // 2000: hidden
    EXPECT_FALSE(caret_lit());
    b->unfocus();
    // Unfocusing resets the blink clock to 0.
    EXPECT_EQ(b->get_blink_ms(), 0u);
}

TEST_F(TextboxTest, FromItsElementRecord) {
    sui::sdata_textbox record(nullptr);
    record.max_length = 6;
    record.password = true;
    record.multi_line_input = true;
    record.font_size = 24.0f;
    // Only the fields whose ids are marked present are applied. Layout is not among them, so it
    // keeps the box's default.
    for (unsigned id : {19u, 28u, 29u, 30u}) record.present.mark(id);
    // Built through the factory by type; adopt takes over the initial reference.
    Box b = Box::adopt(static_cast<sui::stextbox*>(sui::create_widget(sui::sui_type_textbox)));
    ASSERT_NE(b.get(), nullptr);
    ASSERT_EQ(b->init_from_data(&record), 1);
    EXPECT_TRUE(b->get_is_password());
    // The password mask defaults to "*" when the record asks for password mode.
    EXPECT_STREQ(b->get_password_mask(), "*");
    EXPECT_EQ(b->get_max_length(), 6);
    EXPECT_TRUE(b->get_is_multiline());
    EXPECT_EQ(b->get_font_size(), 24);
    EXPECT_EQ(b->get_layout(), sui::sui_text_layout_left + sui::sui_text_layout_top) << "not in the record: kept";
}

TEST_F(TextboxTest, TypedPasswordNeverReachesTheLog) {
    // Collects log lines while it lives. Insert, delete, set, draw and unfocus all run inside it
    // before the lines are checked.
    test_support::log_capture log;
    sui::stextbox* b = make_box();
    b->set_is_password(true, "*");
    b->focus();
    const std::string secret = "hunter2";
    b->insertText(secret.c_str(), int(secret.size()));
    b->deleteBackward();
    b->set_text_utf8(secret.c_str());
    frame();
    b->unfocus();
    // One mask character per character of the text that was set last, so 7 characters show as 7
    // stars.
    EXPECT_EQ(b->get_display_text(), std::string(secret.size(), '*'));
    for (const std::string& line : log.lines()) EXPECT_EQ(line.find("hunter"), std::string::npos) << line;
}

}  // namespace
