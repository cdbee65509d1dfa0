// The widget modules scomponent, sbutton, scheckbox, scircle, srectangle,
// sline, sflop, sconveyor, sprogress, strackbar, slist and slistview from
// Lua (cases in lua/scomponent.lua, lua/shapes.lua, lua/flop_conveyor.lua,
// lua/progress_trackbar.lua and lua/slist.lua), in the application's script
// engine over the headless UI scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sui/core/sdown.h"
#include "sui/widgets/sline.h"
#include "sui_fixture.h"
#include "sui_host.h"

namespace {

// A component element of three frames, 100 ms a frame, played twice.
const char* const kAnimLibrary = R"({"files": {"anim.sui": {"sui": {
  "elements": [{"type": 6, "props": {"1": "anim", "2": 30, "3": 30, "18": 100, "19": true, "22": 2},
                "frames": [{"painters": [{"type": 12, "props": {}}]},
                           {"painters": [{"type": 12, "props": {}}]},
                           {"painters": [{"type": 12, "props": {}}]}]}],
  "names": [["anim", 0]]}}}})";

// Lists whose records set what scripts cannot: a list scrolling
// vertically, one child under another, 4 children a page, spacing 2 and 2,
// no boundary detection; a list view of 2 x 2 cells a page, scrolling
// vertically.
const char* const kListLibrary = R"({"files": {"lists.sui": {"sui": {
  "elements": [{"type": 7, "props": {"1": "paged", "2": 60, "3": 100, "25": 17, "26": 2, "27": 2, "37": 4,
                                     "43": false}},
               {"type": 8, "props": {"1": "grid", "2": 64, "3": 64, "25": 16, "26": 2, "27": 2, "46": 2,
                                     "47": 2, "43": false}}],
  "names": [["paged", 0], ["grid", 1]]}}}})";

class SuiWidgetModulesTest : public sui_host_test {
protected:
    void SetUp() override {
        sui_host_test::SetUp();
        current_ = this;
        lua_State* L = engine->get_state();
        lua_register(L, "pixel", lua_pixel);
        lua_register(L, "asked", lua_asked);
        const std::string dir = sui_test::cached_files(kAnimLibrary);
        ASSERT_FALSE(dir.empty());
        lua_pushstring(L, (dir + "anim.sui").c_str());
        lua_setglobal(L, "anim_library");
        const std::string lists = sui_test::cached_files(kListLibrary);
        ASSERT_FALSE(lists.empty());
        lua_pushstring(L, (lists + "lists.sui").c_str());
        lua_setglobal(L, "list_library");
    }
    void TearDown() override {
        sui::sdown_manager::get_instance().release_all();
        sui_host_test::TearDown();
        current_ = nullptr;
    }

private:
    // pixel(x, y): r, g, b, a of the last frame (y down from the top).
    static int lua_pixel(lua_State* L) {
        const sui_test::rgba p = current_->at(static_cast<int>(luaL_checknumber(L, 1)),
                                              static_cast<int>(luaL_checknumber(L, 2)));
        for (int c : p) lua_pushnumber(L, c);
        return 4;
    }
    // asked(file): whether the UI asked for the library file's download.
    static int lua_asked(lua_State* L) {
        lua_pushboolean(L, sui::sdown_manager::get_instance().find(luaL_checkstring(L, 1)) != nullptr);
        return 1;
    }
    static inline SuiWidgetModulesTest* current_ = nullptr;
};

TEST_F(SuiWidgetModulesTest, ComponentLuaSuite) { run_lua_suite(*engine, "scomponent.lua"); }

TEST_F(SuiWidgetModulesTest, ShapesLuaSuite) { run_lua_suite(*engine, "shapes.lua"); }

TEST_F(SuiWidgetModulesTest, FlopAndConveyorLuaSuite) { run_lua_suite(*engine, "flop_conveyor.lua"); }

TEST_F(SuiWidgetModulesTest, ProgressAndTrackBarLuaSuite) { run_lua_suite(*engine, "progress_trackbar.lua"); }

TEST_F(SuiWidgetModulesTest, ListLuaSuite) { run_lua_suite(*engine, "slist.lua"); }

// Scripts that let go of widgets or start drags while the root walks
// widgets, and the depth limit of nesting (lua/ui_walks.lua).
TEST_F(SuiWidgetModulesTest, WalksLuaSuite) { run_lua_suite(*engine, "ui_walks.lua"); }

// The same modules on a scene of content scale 2 (128 x 128 pixels), where
// a line's points stay in UI pixels. Suites also get line_points(line): the
// points the line stores (x, y pairs in the node's units, y up).
class SuiWidgetModulesScaleTest : public SuiWidgetModulesTest {
protected:
    float content_scale() const override { return 2.0f; }
    void SetUp() override {
        SuiWidgetModulesTest::SetUp();
        lua_register(engine->get_state(), "line_points", lua_line_points);
    }

private:
    static int lua_line_points(lua_State* L) {
        auto* line = dynamic_cast<sui::sline*>(to_sui_object(L, 1));
        if (!line) return luaL_error(L, "line_points: a line expected");
        lua_newtable(L);
        const std::vector<float>& points = line->get_points();
        for (int i = 0; i < line->get_point_count() * 2; ++i) {
            lua_pushnumber(L, points[static_cast<std::size_t>(i)]);
            lua_rawseti(L, -2, i + 1);
        }
        return 1;
    }
};

TEST_F(SuiWidgetModulesScaleTest, LineLuaSuite) { run_lua_suite(*engine, "line_scale.lua"); }

}  // namespace
