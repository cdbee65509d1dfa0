// Containers whose children run scripts while the container walks them:
// offering a touch, starting, laying out and drawing. A script may take a
// child away, empty the container or hide it in the middle of the walk;
// the walk must neither use a widget that is gone nor keep one that left.
//
// The test keeps no reference on the children (the container holds them),
// so a walk that used a removed child would read freed memory; the
// sanitizer build reports that.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "sui/animated/sanimation.h"
#include "sui/widgets/sbutton.h"
#include "sui/widgets/scomponent.h"
#include "sui/widgets/sconveyor.h"
#include "sui/widgets/sflop.h"
#include "sui/widgets/slist.h"
#include "sui/widgets/sprogress.h"
#include "sui/widgets/srichbox.h"
#include "test_widget.h"
#include "ui_fixture.h"

namespace {

using sui_test::test_widget;
using Holder = clib::ref_ptr<sui::sbase>;

template <class T>
T* as(sui::sbase* c) {
    return static_cast<T*>(c);
}

bool listed(const std::vector<sui::sbase*>& list, const sui::sbase* w) {
    return std::find(list.begin(), list.end(), w) != list.end();
}

bool list_holds(const sui::slist* l, const sui::sbase* w) {
    for (int i = 0; i < l->get_count(); ++i)
        if (l->get_at(i) == w) return true;
    return false;
}

bool richbox_holds(const sui::srichbox* r, const sui::sbase* w) {
    for (const sui::srichbox_line* line : r->get_lines())
        for (std::size_t i = 0; i < line->get_count(); ++i)
            if (line->get_element(i) == w) return true;
    return listed(r->get_active_children(), w);
}

// One kind of container with two 20 x 20 children, both taking touches.
// make builds it 40 x 40 at the origin and takes both children (the caller
// then lets go of its own references); remove takes one child away the
// way a script would, empty takes all; holds tells whether a widget is
// still one of its children.
struct kind {
    const char* name;
    std::function<sui::sbase*(sui::sbase* a, sui::sbase* b)> make;
    std::function<void(sui::sbase* c, sui::sbase* w)> remove;
    std::function<void(sui::sbase* c)> empty;
    std::function<bool(sui::sbase* c, const sui::sbase* w)> holds;
};

// The container of a kind over two new children: the caller's references
// to them are let go, so the container alone holds them.
Holder hold_children(const kind& k, sui::sbase* a, sui::sbase* b) {
    Holder c = Holder::adopt(k.make(a, b));
    a->del_ref();
    b->del_ref();
    return c;
}

template <class T>
sui::sbase* sized(T* c) {
    c->set_width_height(40, 40);
    c->set_touch_event(true);
    return c;
}

// A component kind whose children are the widgets of one frame (frame 0
// is shown; another frame when it is chosen).
template <class T>
kind framed(const char* name, std::function<T*()> create, std::uint32_t frame = 0) {
    return {name,
            [create, frame](sui::sbase* a, sui::sbase* b) {
                T* c = create();
                sized(c);
                c->add(frame, a);
                c->add(frame, b);
                return static_cast<sui::sbase*>(c);
            },
            [](sui::sbase* c, sui::sbase* w) { as<sui::scomponent>(c)->remove_child(w); },
            [frame](sui::sbase* c) { as<sui::scomponent>(c)->clear_frame(frame); },
            [](sui::sbase* c, const sui::sbase* w) { return listed(as<sui::scomponent>(c)->get_active_children(), w); }};
}

template <class T>
kind list_kind(const char* name) {
    return {name,
            [](sui::sbase* a, sui::sbase* b) {
                T* l = new T();
                sized(l);
                l->add_at_end(a);
                l->add_at_end(b);
                return static_cast<sui::sbase*>(l);
            },
            [](sui::sbase* c, sui::sbase* w) { as<sui::slist>(c)->remove(w); },
            [](sui::sbase* c) { as<sui::slist>(c)->remove_all(); },
            [](sui::sbase* c, const sui::sbase* w) { return list_holds(as<sui::slist>(c), w); }};
}

sui::sprogress* full_progress() {
    auto* p = new sui::sprogress();
    p->set_min_max(0, 100);
    p->change_value(100);
    return p;
}

// The containers whose touch search offers a touch to their children: the
// component kinds search the current frame, the lists their items, the
// rich box its elements, then its frame widgets. (The track bar keeps
// touches to itself and its track.)
std::vector<kind> touch_kinds() {
    std::vector<kind> kinds = {
        framed<sui::scomponent>("component", [] { return new sui::scomponent(); }),
        framed<sui::sbutton>("button", [] { return new sui::sbutton(); }),
        framed<sui::scheckbox>("check box", [] { return new sui::scheckbox(); }),
        framed<sui::sprogress>("progress bar", full_progress),
        framed<sui::sflop>("flop", [] { return new sui::sflop(); }),
        list_kind<sui::slist>("list"),
        list_kind<sui::slistview>("list view"),
    };
    // The rich box: a as an element of its first line, b as a frame widget.
    // An element leaves the box only when the box is emptied.
    kinds.push_back({"rich box",
                     [](sui::sbase* a, sui::sbase* b) {
                         auto* r = new sui::srichbox();
                         sized(r);
                         r->insert(a, false);
                         r->add(0, b);
                         return static_cast<sui::sbase*>(r);
                     },
                     [](sui::sbase* c, sui::sbase* w) {
                         auto* r = as<sui::srichbox>(c);
                         if (listed(r->get_active_children(), w))
                             r->remove_child(w);
                         else
                             r->remove_all();
                     },
                     [](sui::sbase* c) {
                         as<sui::srichbox>(c)->remove_all();
                         as<sui::srichbox>(c)->clear_frame(0);
                     },
                     [](sui::sbase* c, const sui::sbase* w) { return richbox_holds(as<sui::srichbox>(c), w); }});
    return kinds;
}

enum class action { removes_sibling, empties, removes_itself_and_accepts, hides_container };
enum class phase { begin, move, end };

const char* action_name(action a) {
    switch (a) {
    case action::removes_sibling: return "removes a sibling";
    case action::empties: return "empties the container";
    case action::removes_itself_and_accepts: return "removes itself and accepts";
    case action::hides_container: return "hides the container";
    }
    return "";
}

const char* phase_name(phase p) {
    switch (p) {
    case phase::begin: return "begin";
    case phase::move: return "move";
    case phase::end: return "end";
    }
    return "";
}

class ContainerScriptsTest : public sui_test::ui_fixture {
protected:
    void TearDown() override {
        bridge.on_call = nullptr;
        sui_test::ui_fixture::TearDown();
    }

    // A child whose scripts are named after it ("a_begin", "a_move", ...).
    static test_widget* child(const std::string& name) {
        test_widget* w = test_widget::make(20, 20);
        w->set_name(name.c_str());
        w->set_touch_event(true);
        w->set_script_begin((name + "_begin").c_str());
        w->set_script_move((name + "_move").c_str());
        w->set_script_end((name + "_end").c_str());
        w->set_script_canel((name + "_cancel").c_str());
        return w;
    }

    // The container's touch child is none or one of its children. (Later
    // in a touch a child that left may stay the touch child: a check box
    // changes its frame before its touch child hears the end.)
    static ::testing::AssertionResult touch_child_is_held(const kind& k, sui::sbase* c) {
        auto* comp = dynamic_cast<sui::scomponent*>(c);
        sui::sbase* t = comp ? comp->get_touch_child() : nullptr;
        if (!t || k.holds(c, t)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the touch child is no longer one of the container's children";
    }
};

// A tap through the UI root at the children. The first child script of
// the phase to run (for the move and the end: the child that took the
// touch) acts: it takes its sibling away, empties the container, takes
// itself away and keeps the touch, or hides the container.
TEST_F(ContainerScriptsTest, ChildScriptChangesTheContainerDuringATouch) {
    for (const kind& k : touch_kinds()) {
        for (phase p : {phase::begin, phase::move, phase::end}) {
            for (action a : {action::removes_sibling, action::empties, action::removes_itself_and_accepts,
                             action::hides_container}) {
                SCOPED_TRACE(std::string(k.name) + ", " + phase_name(p) + " script " + action_name(a));
                bridge.clear();
                bridge.results.clear();
                test_widget* wa = child("a");
                test_widget* wb = child("b");
                Holder c = hold_children(k, wa, wb);
                c->show();
                frame();

                // Before the acting phase, a child takes the touch.
                bridge.default_result = p != phase::begin;
                const char* suffix = p == phase::begin ? "_begin" : p == phase::move ? "_move" : "_end";
                sui::sbase* actor = nullptr;
                bool sibling_ran_after = false;
                bridge.on_call = [&](const sui_test::bridge_call& call) {
                    const bool of_phase = call.name.size() > 2 && call.name.substr(1) == suffix;
                    if (!of_phase) return;
                    if (actor) {
                        sibling_ran_after = true;
                        return;
                    }
                    actor = call.name[0] == 'a' ? static_cast<sui::sbase*>(wa) : wb;
                    sui::sbase* sibling = actor == wa ? static_cast<sui::sbase*>(wb) : wa;
                    bridge.set_result(call.name, a == action::removes_itself_and_accepts || p != phase::begin);
                    switch (a) {
                    case action::removes_sibling: k.remove(c.get(), sibling); break;
                    case action::empties: k.empty(c.get()); break;
                    case action::removes_itself_and_accepts: k.remove(c.get(), actor); break;
                    case action::hides_container: c->hide(); break;
                    }
                };
                touch_begin(1, 5, 5);
                EXPECT_TRUE(touch_child_is_held(k, c.get()));
                touch_move(1, 5, 5);
                touch_end(1, 5, 5);
                auto* comp = dynamic_cast<sui::scomponent*>(c.get());
                EXPECT_EQ(comp->get_touch_child(), nullptr);
                // A button does not pass the move on to its children.
                const bool acts = !(p == phase::move && std::string(k.name) == "button");
                EXPECT_EQ(actor != nullptr, acts);
                if (actor && a != action::hides_container) {
                    sui::sbase* sibling = actor == wa ? static_cast<sui::sbase*>(wb) : wa;
                    if (p == phase::begin) EXPECT_FALSE(sibling_ran_after) << "a child taken away is offered the touch";
                    EXPECT_EQ(k.holds(c.get(), actor), a == action::removes_sibling);
                    EXPECT_EQ(k.holds(c.get(), sibling), a == action::removes_itself_and_accepts);
                }
                if (a == action::hides_container && actor) EXPECT_FALSE(c->is_show());
                bridge.on_call = nullptr;
                c->hide();
                frame();
            }
        }
    }
}

// A child that calls a hook when it starts or draws, as a widget whose start
// or draw runs a script does (a component shows its first frame, a list
// reports the end of its movement). It notes each start and draw in a log
// that outlives it.
class hooked_widget : public test_widget {
public:
    hooked_widget(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {
        set_width_height(20, 20);
    }
    std::function<void(hooked_widget*)> on_start, on_draw;

    bool start_run() override {
        log_->push_back(name_ + " start");
        if (on_start) on_start(this);
        return test_widget::start_run();
    }
    void draw(float x, float y, float alpha, float scale_x, float scale_y, bool gray) override {
        log_->push_back(name_ + " draw");
        test_widget::draw(x, y, alpha, scale_x, scale_y, gray);
        if (on_draw) on_draw(this);
    }

private:
    std::string name_;
    std::vector<std::string>* log_;
};

enum class hook { start, draw };
enum class trigger { start_run, frame, relayout, show_frame_1, rebuild_window };

struct walk {
    hook when;
    trigger by;
    const char* what;
};

// A container kind for the walks: kind's operations, and the walks that
// start or draw its children.
struct walk_kind {
    kind k;
    std::vector<walk> walks;
};

std::vector<walk_kind> walk_kinds() {
    const walk start = {hook::start, trigger::start_run, "start"};
    const walk draw = {hook::draw, trigger::frame, "draw"};
    const walk layout = {hook::start, trigger::relayout, "layout"};
    std::vector<walk_kind> kinds = {
        {framed<sui::scomponent>("component", [] { return new sui::scomponent(); }), {start, draw}},
        {framed<sui::sprogress>("progress bar", full_progress), {start, draw}},
        {list_kind<sui::slist>("list"), {start, layout, draw}},
        {list_kind<sui::slistview>("list view"), {start, layout, draw}},
    };
    // A component showing frame 1, which holds both children, when asked.
    kind second_frame = framed<sui::scomponent>("component frame", [] { return new sui::scomponent(); }, 1);
    kinds.push_back({second_frame, {{hook::start, trigger::show_frame_1, "frame shown"}}});
    kinds.push_back({{"flop",
                      [](sui::sbase* a, sui::sbase* b) {
                          auto* f = new sui::sflop();
                          sized(f);
                          f->insert(a);
                          f->insert(b);
                          return static_cast<sui::sbase*>(f);
                      },
                      [](sui::sbase* c, sui::sbase* w) { as<sui::sflop>(c)->remove(w); },
                      [](sui::sbase* c) { as<sui::sflop>(c)->remove_all(); },
                      [](sui::sbase* c, const sui::sbase* w) { return listed(as<sui::sflop>(c)->get_items(), w); }},
                     {{hook::start, trigger::rebuild_window, "window"}, draw}});
    kinds.push_back({{"rich box",
                      [](sui::sbase* a, sui::sbase* b) {
                          auto* r = new sui::srichbox();
                          sized(r);
                          r->insert(a, false);
                          r->insert(b, true);
                          return static_cast<sui::sbase*>(r);
                      },
                      // An element leaves the box only when the box is emptied.
                      [](sui::sbase* c, sui::sbase*) { as<sui::srichbox>(c)->remove_all(); },
                      [](sui::sbase* c) { as<sui::srichbox>(c)->remove_all(); },
                      [](sui::sbase* c, const sui::sbase* w) { return richbox_holds(as<sui::srichbox>(c), w); }},
                     {start, draw}});
    kinds.push_back({{"conveyor",
                      [](sui::sbase* a, sui::sbase* b) {
                          auto* v = new sui::sconveyor();
                          sized(v);
                          v->add(a, 0, -1);
                          v->add(b, 0, -1);
                          return static_cast<sui::sbase*>(v);
                      },
                      [](sui::sbase* c, sui::sbase* w) { as<sui::sconveyor>(c)->remove(w); },
                      [](sui::sbase* c) {
                          auto* v = as<sui::sconveyor>(c);
                          while (!v->get_view()->get_items().empty()) v->remove(v->get_view()->get_items().front().widget);
                      },
                      [](sui::sbase* c, const sui::sbase* w) {
                          for (const sui::_convey_item& item : as<sui::sconveyor>(c)->get_view()->get_items())
                              if (item.widget == w) return true;
                          return false;
                      }},
                     {draw}});
    kinds.push_back({{"animation",
                      [](sui::sbase* a, sui::sbase* b) {
                          auto* n = new sui::sanimation();
                          sized(n);
                          n->add(0, a);
                          n->add(0, b);
                          return static_cast<sui::sbase*>(n);
                      },
                      [](sui::sbase* c, sui::sbase* w) { as<sui::sanimation>(c)->remove_child(w); },
                      [](sui::sbase* c) {
                          auto* n = as<sui::sanimation>(c);
                          while (!n->get_attached().empty()) n->remove_child(n->get_attached().front());
                      },
                      [](sui::sbase* c, const sui::sbase* w) {
                          const std::list<sui::sbase*>& list = as<sui::sanimation>(c)->get_attached();
                          return std::find(list.begin(), list.end(), w) != list.end();
                      }},
                     {draw}});
    return kinds;
}

// A container starts or draws its children (or lays them out, or shows a
// frame of them), and the first child's start or draw takes its sibling
// away or empties the container. Nothing that left is started or drawn
// afterwards, and the container keeps what it should.
TEST_F(ContainerScriptsTest, ChildStartOrDrawChangesTheContainer) {
    for (const walk_kind& wk : walk_kinds()) {
        const kind& k = wk.k;
        for (const walk& w : wk.walks) {
            for (action a : {action::removes_sibling, action::empties}) {
                SCOPED_TRACE(std::string(k.name) + ", " + w.what + ", " + action_name(a));
                std::vector<std::string> log;
                auto* wa = new hooked_widget("a", &log);
                auto* wb = new hooked_widget("b", &log);
                Holder c = hold_children(k, wa, wb);
                c->show();
                frame();
                frame();

                hooked_widget* actor = nullptr;
                std::size_t acted_at = 0;
                auto act = [&](hooked_widget* self) {
                    if (actor) return;
                    actor = self;
                    if (a == action::removes_sibling)
                        k.remove(c.get(), self == wa ? static_cast<sui::sbase*>(wb) : wa);
                    else
                        k.empty(c.get());
                    acted_at = log.size();
                };
                for (hooked_widget* h : {wa, wb}) (w.when == hook::start ? h->on_start : h->on_draw) = act;
                switch (w.by) {
                case trigger::start_run: c->start_run(); break;
                case trigger::frame: frame(); break;
                case trigger::relayout:
                    // New gaps lay the items out again at the next draw.
                    as<sui::slist>(c.get())->set_offset(3, 3);
                    frame();
                    break;
                case trigger::show_frame_1: as<sui::scomponent>(c.get())->frame(1); break;
                case trigger::rebuild_window:
                    // Any change of the window rebuilds it at the next draw.
                    as<sui::sflop>(c.get())->set_show_count(4);
                    frame();
                    break;
                }
                ASSERT_NE(actor, nullptr);
                const bool actor_stays = a == action::removes_sibling && std::string(k.name) != "rich box";
                EXPECT_EQ(k.holds(c.get(), actor), actor_stays);
                const std::string gone = actor == wa ? "b" : "a";
                // Nothing that left is started or drawn after it left.
                for (std::size_t i = acted_at; i < log.size(); ++i) {
                    EXPECT_NE(log[i].substr(0, 1), gone) << log[i];
                    if (!actor_stays) EXPECT_NE(log[i].substr(0, 1), actor == wa ? "a" : "b") << log[i];
                }
                if (actor_stays) {
                    actor->on_start = nullptr;
                    actor->on_draw = nullptr;
                }
                c->hide();
                frame();
            }
        }
    }
}

// The container is the UI root's draw-only widget and nothing else holds
// it, alone or inside a component: a child's draw (a list ending its
// movement runs a script there) takes the draw-only widget away, which
// lets go of the container in the middle of its walk over its children.
// The walk finishes on a live container; the container and its children
// go once it is over.
TEST_F(ContainerScriptsTest, ChildDrawLetsGoOfTheDrawOnlyContainer) {
    for (const walk_kind& wk : walk_kinds()) {
        const kind& k = wk.k;
        if (std::none_of(wk.walks.begin(), wk.walks.end(), [](const walk& w) { return w.when == hook::draw; }))
            continue;
        for (bool wrapped : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (wrapped ? ", inside a component" : ""));
            std::vector<std::string> log;
            auto* wa = new hooked_widget("a", &log);
            auto* wb = new hooked_widget("b", &log);
            Holder c = hold_children(k, wa, wb);
            if (wrapped) {
                auto* outer = new sui::scomponent();
                sized(outer);
                outer->add(0, c.get());
                c = Holder::adopt(outer);
            }
            root().set_draw_only(c.get());
            frame();
            bool dropped = false;
            for (hooked_widget* h : {wa, wb})
                h->on_draw = [&](hooked_widget*) {
                    if (dropped) return;
                    dropped = true;
                    root().set_draw_only(nullptr);
                };
            c.reset();
            log.clear();
            frame();
            EXPECT_TRUE(dropped);
            EXPECT_EQ(root().get_draw_only(), nullptr);
            // The first child drew; the walk went on over the second, held
            // by the walk, and then everything was let go.
            ASSERT_FALSE(log.empty());
            frame();
        }
    }
}

// A frame script that shows another frame while the component changes
// frames: the change that called the script still completes, and only that
// frame's children are active.
TEST_F(ContainerScriptsTest, FrameScriptShowsAnotherFrame) {
    struct frame_script : sui::scomponent {
        static void set(sui::scomponent* c) { static_cast<frame_script*>(c)->script_frame_ = "on_frame"; }
    };
    clib::ref_ptr<sui::scomponent> c = clib::ref_ptr<sui::scomponent>::adopt(new sui::scomponent());
    std::vector<sui::sbase*> children;
    for (std::uint32_t f = 0; f < 3; ++f) {
        Holder w = Holder::adopt(test_widget::make(10, 10));
        c->add(f, w.get());
        children.push_back(w.get());
    }
    ASSERT_EQ(c->get_cur_frame(), 0);
    frame_script::set(c.get());
    bridge.on_call = [&](const sui_test::bridge_call& call) {
        if (call.value == 1) c->frame(2);
    };
    c->frame(1);
    EXPECT_EQ(bridge.summary(), "frame:on_frame frame:on_frame");
    EXPECT_EQ(c->get_cur_frame(), 1);
    EXPECT_EQ(c->get_active_children(), std::vector<sui::sbase*>{children[1]});
}

}  // namespace
