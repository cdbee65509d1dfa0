// Text input: who owns the keyboard, how typed text and backspaces reach the
// owner, the keyboard notifications every delegate hears (in design units),
// and real SDL text events through the input layer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/input/ime_dispatcher.h"
#include "engine/platform/clock.h"
#include "engine/platform/gl_view.h"
#include "engine/platform/sdl_input.h"
#include "engine/platform/system.h"
#include "engine/platform/text_responder.h"

namespace {

using engine::IMEDispatcher;
using engine::IMEKeyboardNotificationInfo;
namespace pf = engine::platform;

// Shared record of every delegate callback and responder hook; joined() drains it, and each test
// clears it first so entries left by an earlier test never reach its comparisons.
std::vector<std::string> g_log;

// Test delegate that appends each callback to g_log, prefixed with its name; the attach and detach
// flags are what it answers when the dispatcher asks whether it may take or give up the keyboard.
class Box : public engine::IMEDelegate {
public:
    explicit Box(std::string name, bool canAttach = true, bool canDetach = true)
        : name(std::move(name)), attach(canAttach), detach(canDetach) {}
    bool canAttachWithIME() override { return attach; }
    bool canDetachWithIME() override { return detach; }
    void didAttachWithIME() override { g_log.push_back(name + ":attached"); }
    void didDetachWithIME() override { g_log.push_back(name + ":detached"); }
    void insertText(const char* text, int length) override {
        // The length is logged next to the text, so a three-byte UTF-8 character logs 3: lengths
        // are bytes, not characters.
        g_log.push_back(name + ":insert[" + std::string(text, length) + "]" + std::to_string(length));
    }
    void deleteBackward() override { g_log.push_back(name + ":delete"); }
    void keyboardWillShow(IMEKeyboardNotificationInfo& info) override { note("willShow", info); }
    void keyboardDidShow(IMEKeyboardNotificationInfo& info) override { note("didShow", info); }
    void keyboardWillHide(IMEKeyboardNotificationInfo& info) override { note("willHide", info); }
    void keyboardDidHide(IMEKeyboardNotificationInfo& info) override { note("didHide", info); }
    // Keeps a copy of the latest notification so tests can check its rectangles, then runs onNote
    // so a test can add or remove delegates while a dispatch is still walking them.
    void note(const char* what, IMEKeyboardNotificationInfo& info) {
        g_log.push_back(name + ":" + what);
        last = info;
        if (onNote) onNote();
    }
    std::string name;
    bool attach, detach;
    IMEKeyboardNotificationInfo last;
    std::function<void()> onNote;
};

// Returns the log joined by single spaces and empties it, so each call sees only what happened
// since the previous call; a bare call just discards entries.
std::string joined() {
    std::string s;
    for (const std::string& e : g_log) s += (s.empty() ? "" : " ") + e;
    g_log.clear();
    return s;
}

// The dispatcher is process-wide, so its owner and delegate list carry over between tests; each
// test therefore ends with no owner.
IMEDispatcher* ime() { return IMEDispatcher::sharedDispatcher(); }

TEST(IMEDispatcher, AttachAndDetachRules) {
    g_log.clear();
    struct Case {
        bool holderCanDetach;  // holder: none when the next is false and hasHolder is false
        bool hasHolder;
        bool newCanAttach;
        bool attached;
        const char* log;
    };
    // Each row sets up an optional holder, then has a new box try to attach. In the last row the
    // holder may let go, so the dispatcher detaches it before attaching the new box:
    // "holder:attached holder:detached new:attached".
    const Case cases[] = {
        {false, false, false, false, ""},
        {false, false, true, true, "new:attached"},
        {false, true, true, false, "holder:attached"},
        {true, true, false, false, "holder:attached"},
        {true, true, true, true, "holder:attached holder:detached new:attached"},
    };
    for (const Case& c : cases) {
        // Drains whatever the previous case's destroyed boxes logged, so the log comparison below
        // starts empty; the drained text also shows in failure output.
        SCOPED_TRACE(joined());
        // The holder can always attach; only whether it will let go changes from row to row.
        Box holder("holder", true, c.holderCanDetach);
        Box fresh("new", c.newCanAttach, true);
        if (c.hasHolder) {
            ASSERT_TRUE(holder.attachWithIME());
        }
        EXPECT_EQ(fresh.attachWithIME(), c.attached);
        EXPECT_EQ(joined(), c.log);
        // The owner is the new box if it attached, otherwise the holder if one attached, otherwise
        // nobody.
        EXPECT_EQ(ime()->delegateWithIME(), c.attached ? &fresh : c.hasHolder ? &holder : nullptr);
    }
    EXPECT_EQ(ime()->delegateWithIME(), nullptr);  // the owner's destruction clears it

    Box a("a", true, false), b("b", true, true);
    // A null delegate is refused in both directions rather than clearing or setting the owner.
    EXPECT_FALSE(ime()->attachDelegateWithIME(nullptr));
    EXPECT_FALSE(ime()->detachDelegateWithIME(nullptr));
    ime()->removeDelegate(&b);
    EXPECT_FALSE(b.attachWithIME());  // no longer registered
    ime()->addDelegate(&b);
    ime()->addDelegate(&b);  // no duplicate
    EXPECT_TRUE(a.attachWithIME());
    EXPECT_FALSE(a.attachWithIME());  // the holder itself asks again: it refuses to let go
    EXPECT_EQ(ime()->delegateWithIME(), &a);
    EXPECT_FALSE(b.detachWithIME());  // not the holder
    EXPECT_FALSE(a.detachWithIME());  // refuses
    // The flag is read again on each request, so the same detach call now succeeds.
    a.detach = true;
    EXPECT_TRUE(a.detachWithIME());
    EXPECT_EQ(ime()->delegateWithIME(), nullptr);
    // Discards the detach entries so the next test starts with an empty log.
    joined();
}

TEST(IMEDispatcher, TextGoesToTheOwnerOnlyAndNowhereOnceItIsGone) {
    g_log.clear();
    Box other("other");
    {
        Box owner("owner");
        ASSERT_TRUE(owner.attachWithIME());
        pf::TextResponder responder;
        responder.insertText("\xE4\xB8\xAD");  // one CJK character, three bytes
        // Empty and null text add nothing to the log, as the expected string shows.
        responder.insertText("");
        responder.insertText(nullptr);
        responder.deleteBackward();
        // Marked text stays with the responder and is not sent to the owner while it is only
        // marked.
        responder.setMarkedText("ni");
        EXPECT_TRUE(responder.hasMarkedText());
        responder.insertText("x");  // drops "ni"
        responder.setMarkedText("ha");
        responder.unmarkText();  // composition ends: "ha" goes in
        // With nothing marked, a second unmark sends nothing.
        responder.unmarkText();
        EXPECT_EQ(joined(), "owner:attached owner:insert[\xE4\xB8\xAD]3 owner:delete owner:insert[x]1 owner:insert[ha]2");
    }
    // The owner is gone, so these dispatches reach nobody, not even other, which is registered but
    // never attached.
    ime()->dispatchInsertText("lost", 4);
    ime()->dispatchDeleteBackward();
    EXPECT_EQ(joined(), "");
}

TEST(IMEDispatcher, NotificationsWalkASnapshotAndSkipRemovedDelegates) {
    g_log.clear();
    auto a = std::make_unique<Box>("a");
    auto b = std::make_unique<Box>("b");
    std::unique_ptr<Box> c;
    // Runs inside a's willShow, before b's turn, so it checks both skipping a removed delegate and
    // deferring one added mid-walk.
    a->onNote = [&] {
        b.reset();                          // removed before its turn: skipped
        if (!c) c.reset(new Box("c"));      // added during the walk: next time
    };
    IMEKeyboardNotificationInfo info;
    ime()->dispatchKeyboardWillShow(info);
    EXPECT_EQ(joined(), "a:willShow");
    a->onNote = nullptr;
    ime()->dispatchKeyboardDidHide(info);
    // c now hears the second notification after a; b was destroyed and hears nothing.
    EXPECT_EQ(joined(), "a:didHide c:didHide");
}

// A responder over a 1136x640 pixel view showing 480x320 design units (scale 2).
class ResponderTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        // The clock reads from now, so tests move time by adding to it: with a 250 duration,
        // didShow arrives once 250'000 units have passed.
        now = 5'000'000;
        pf::setClockSource([this] { return now; });
        // The keyboard's animation length comes from a setting that these tests read as
        // milliseconds; 250 shows up in notifications as 0.25 seconds.
        setDuration("250");
        view.setFrameSize(1136, 640);
        // Show-all fits the 320-unit height into 640 pixels, a scale of 2, so the 1136-pixel width
        // spans 568 units, which is the rectangle width the notifications report.
        view.setDesignResolutionSize(480, 320, engine::kResolutionShowAll);
        responder.setView(&view);
        pf::TextInputHooks hooks;
        hooks.start = [] { g_log.push_back("start"); };
        hooks.stop = [] { g_log.push_back("stop"); };
        // Only the caret's y and width are logged, as whole pixels.
        hooks.setCaretRect = [](const engine::Rect& r) {
            g_log.push_back("caret " + std::to_string(int(r.origin.y)) + " " + std::to_string(int(r.size.width)));
        };
        responder.setHooks(hooks);
    }
    void TearDown() override {
        // The clock and the setting reader are global, so they are reset here for later tests.
        pf::setClockSource(nullptr);
        pf::setSettingReader(nullptr);
    }
    void setDuration(const char* ms) {
        // The string lives in the fixture so the pointer the reader returns stays valid, and the
        // reader looks it up on each call, so a later setDuration takes effect.
        duration = ms;
        pf::setSettingReader([this](const char* name) -> const char* {
            return std::strcmp(name, "GAMECLIENT_KEYBOARD_DURATION") == 0 ? duration.c_str() : nullptr;
        });
    }
    std::int64_t now;
    std::string duration;
    engine::GLView view;
    pf::TextResponder responder;
};

void expectRect(const engine::Rect& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.origin.x, x);
    EXPECT_FLOAT_EQ(r.origin.y, y);
    EXPECT_FLOAT_EQ(r.size.width, w);
    EXPECT_FLOAT_EQ(r.size.height, h);
}

TEST_F(ResponderTest, OpeningAndClosingPostTheFourNotificationsToEveryDelegate) {
    Box owner("owner"), bystander("bystander");
    ASSERT_TRUE(owner.attachWithIME());
    joined();
    // Opening runs the start hook, then posts willShow to every delegate in the order they were
    // created, the bystander included.
    EXPECT_TRUE(responder.becomeFirstResponder());
    // The keyboard covers the bottom 40 %: 256 pixels, 128 design units, rising from below.
    EXPECT_EQ(joined(), "start owner:willShow bystander:willShow");
    expectRect(bystander.last.begin, 0, -128, 568, 128);
    // The keyboard rises from fully below the view at y -128 to resting on its bottom edge at y 0.
    expectRect(bystander.last.end, 0, 0, 568, 128);
    EXPECT_FLOAT_EQ(bystander.last.duration, 0.25f);
    EXPECT_TRUE(responder.becomeFirstResponder());  // already open: nothing new
    // 200'000 of the 250'000 units: the animation has not finished, so update posts nothing.
    now += 200'000;
    responder.update();
    EXPECT_EQ(joined(), "");
    EXPECT_FALSE(responder.isKeyboardShown());
    // Exactly 250'000 units in total: this update finishes the show.
    now += 50'000;
    responder.update();
    // Caret 12 points above the keyboard's top edge (pixel row 384).
    EXPECT_EQ(joined(), "owner:didShow bystander:didShow caret 372 1136");
    EXPECT_TRUE(responder.isKeyboardShown());
    IMEKeyboardNotificationInfo stored;
    // The stored show notification is the one most recently posted, so its end rectangle matches.
    ASSERT_TRUE(responder.keyboardShowNotification(&stored));
    expectRect(stored.end, 0, 0, 568, 128);

    responder.setMarkedText("zh");
    EXPECT_TRUE(responder.resignFirstResponder());
    // Marked text is committed to the owner before the stop hook and the willHide notifications.
    EXPECT_EQ(joined(), "owner:insert[zh]2 stop owner:willHide bystander:willHide");
    expectRect(owner.last.begin, 0, 0, 568, 128);
    // Hiding reverses the rectangles: from resting at 0 down to -128.
    expectRect(owner.last.end, 0, -128, 568, 128);
    // Opening again before the hide has finished completes the hide first.
    EXPECT_TRUE(responder.becomeFirstResponder());
    // The start hook runs first, then the unfinished hide posts its didHide, then the new willShow
    // follows.
    EXPECT_EQ(joined(), "start owner:didHide bystander:didHide owner:willShow bystander:willShow");
    // The caret has zero width until the new show has finished.
    EXPECT_EQ(responder.caretRect().size.width, 0);
    responder.resignFirstResponder();
    // A full 250'000 units after resigning, the hide completes and the keyboard is reported
    // closed.
    now += 250'000;
    responder.update();
    EXPECT_FALSE(responder.isKeyboardShown());
}

TEST_F(ResponderTest, ZeroDurationPostsDidShowAtOnceAndATextFieldBlocksOpening) {
    // With zero duration every did notification is posted at once, without waiting for update.
    setDuration("0");
    Box box("box");
    EXPECT_TRUE(responder.becomeFirstResponder());
    // box never attached, yet it hears every notification: they go to all delegates, not only the
    // owner.
    EXPECT_EQ(joined(), "start box:willShow box:didShow caret 372 1136");
    EXPECT_TRUE(responder.resignFirstResponder());
    EXPECT_EQ(joined(), "stop box:willHide box:didHide");
    EXPECT_TRUE(responder.useTextField());
    // Once a text field is in use, the responder refuses to become first responder.
    EXPECT_FALSE(responder.canBecomeFirstResponder());
    EXPECT_TRUE(responder.resignFirstResponder());  // already closed
    EXPECT_EQ(joined(), "");
}

// Pushed SDL events through the input layer, with the view's own keyboard switch.
TEST(SdlTextInput, TypedTextBackspaceAndReturnReachTheOwner) {
    // The dummy driver lets SDL create video state without a real display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS), 0) << SDL_GetError();
    // Zero duration makes the show and hide notifications immediate, so no clock is needed here.
    pf::setSettingReader([](const char* name) -> const char* {
        return std::strcmp(name, "GAMECLIENT_KEYBOARD_DURATION") == 0 ? "0" : nullptr;
    });
    g_log.clear();
    engine::GLView view;
    view.setFrameSize(960, 640);
    // The shared responder is the one the view's keyboard switch drives, so this test attaches it
    // to its own view.
    pf::TextResponder& responder = pf::TextResponder::shared();
    responder.setView(&view);
    pf::SdlInput input;
    input.windowOpened();
    Box owner("owner");
    ASSERT_TRUE(owner.attachWithIME());

    // The event is zeroed first and at most size-1 bytes are copied, so the text always ends with
    // a zero byte.
    auto text = [](Uint32 type, const char* s) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_TEXTINPUT)
            std::strncpy(e.text.text, s, sizeof e.text.text - 1);
        else
            std::strncpy(e.edit.text, s, sizeof e.edit.text - 1);
        SDL_PushEvent(&e);
    };
    auto key = [](SDL_Keycode k) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = k;
        SDL_PushEvent(&e);
    };
    // Drains every queued event into the input layer, then runs its update once.
    auto pump = [&] {
        SDL_Event e;
        while (SDL_PollEvent(&e)) input.handleEvent(e);
        input.update();
    };
    // Drops events queued during start-up so only the pushed ones are handled.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);

    text(SDL_TEXTINPUT, "before");  // the keyboard is closed: ignored
    pump();
    // Discards any entries from the ignored text.
    joined();
    // Turning the view's keyboard on starts SDL text input and, with zero duration, posts both
    // show notifications at once.
    view.setIMEKeyboardState(true);
    EXPECT_TRUE(SDL_IsTextInputActive());
    EXPECT_EQ(joined(), "owner:willShow owner:didShow");
    text(SDL_TEXTINPUT, "\xE4\xB8\xAD");
    key(SDLK_BACKSPACE);
    // Return reaches the owner as a one-byte "\n" insertion.
    key(SDLK_RETURN);
    text(SDL_TEXTEDITING, "pin");    // composing: not shown to the game
    // Only one delete appears in the log: this backspace, pressed while composing, is not passed
    // to the owner.
    key(SDLK_BACKSPACE);             // the input method's key while composing
    text(SDL_TEXTINPUT, "\xE5\x93\x81");
    // A printable key press sends no insertion; typed characters arrive only through text events.
    key(SDLK_a);
    pump();
    EXPECT_EQ(joined(), "owner:insert[\xE4\xB8\xAD]3 owner:delete owner:insert[\n]1 owner:insert[\xE5\x93\x81]3");
    view.setIMEKeyboardState(false);
    EXPECT_FALSE(SDL_IsTextInputActive());
    EXPECT_EQ(joined(), "owner:willHide owner:didHide");
    // Detaches the shared responder from this view before the view goes out of scope.
    responder.setView(nullptr);
    pf::setSettingReader(nullptr);
    SDL_Quit();
}

}  // namespace
