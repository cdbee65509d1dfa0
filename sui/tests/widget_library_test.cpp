// Widgets from UI library files made by the fixture writer: the factory,
// initialisation rules, self-referencing components, load_lib and down_lib,
// library downloads with a recording hook, and a tree drawn and tapped on
// real GL at content scale 1 and 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "clib/file/paths.h"
#include "clib/filedb/file_db.h"
#include "roots_fixture.h"
#include "sui/data/sdata.h"
#include "sui/data/sdata_library.h"
#include "sui/widgets/scomponent.h"
#include "sui/widgets/sframe.h"
#include "sui/core/sdown.h"
#include "sui/core/smanager.h"
#include "sui/core/stemp.h"
#include "sui/core/widget_factory.h"
#include "sui_fixture.h"
#include "test_support.h"
#include "test_widget.h"
#include "ui_fixture.h"

namespace {

using sui_test::test_widget;
using WRef = clib::ref_ptr<sui::sbase>;

// A drawing stand-in for the rectangle kind.
sui::sbase* make_rectangle(int type) { return new test_widget(static_cast<std::uint32_t>(type)); }

// The library "bag": a component "panel" (80 x 60) whose one frame places
// two rectangles "red" (20 x 10 at 4, 6) and "blue" (10 x 10 at 40, 30) by
// index; element names come from the name table.
const char* const kBag =
    "{\"files\": {\"bag.sui\": {\"sui\": {\"elements\": ["
    "{\"type\": 12, \"props\": {\"2\": 20, \"3\": 10, \"6\": true, \"11\": \"red_end\"}},"
    "{\"type\": 12, \"props\": {\"2\": 10, \"3\": 10}},"
    "{\"type\": 6, \"props\": {\"2\": 80, \"3\": 60, \"6\": true, \"18\": 100}, \"frames\": [{\"painters\": ["
    "  {\"type\": 12, \"props\": {\"0\": 0, \"1\": 0, \"5\": \"red\", \"6\": 4, \"7\": 6}},"
    "  {\"type\": 12, \"props\": {\"0\": 0, \"1\": 1, \"5\": \"blue\", \"6\": 40, \"7\": 30, \"12\": 128}}]}]},"
    "{\"type\": 6, \"props\": {\"2\": 5, \"11\": \"\"}}"
    "], \"names\": [[\"red\", 0], [\"blue\", 1], [\"panel\", 2], [\"bare\", 3]]}},"
    " \"ui/bag.sui\": {\"sui\": {\"elements\": [{\"type\": 6, \"props\": {\"2\": 7}}], \"names\": [[\"item\", 0]]}}}}";

// Components that contain themselves: directly, through a second element,
// and by path.
const char* const kSelf =
    "{\"files\": {\"self.sui\": {\"sui\": {\"elements\": ["
    "{\"type\": 6, \"frames\": [{\"painters\": [{\"type\": 6, \"props\": {\"0\": 0, \"1\": 0}}]}]},"
    "{\"type\": 6, \"frames\": [{\"painters\": [{\"type\": 6, \"props\": {\"0\": 0, \"1\": 2}}]}]},"
    "{\"type\": 6, \"frames\": [{\"painters\": [{\"type\": 6, \"props\": {\"0\": 0, \"1\": 1}}]}]},"
    "{\"type\": 6, \"frames\": [{\"painters\": [{\"type\": 6, \"props\": {\"0\": 1, \"2\": \"self:path\"}}]}]}"
    "], \"names\": [[\"direct\", 0], [\"a\", 1], [\"b\", 2], [\"path\", 3]]}}}}";

class library_scene : public sui_test::ui_fixture {
protected:
    void SetUp() override {
        ui_fixture::SetUp();
        reset();
        // Registered after reset so every type 12 record in the fixture libraries builds a
        // test_widget.
        sui::set_widget_maker(sui::sui_type_rectangle, &make_rectangle);
    }
    void TearDown() override {
        // The maker is removed and root's widgets are released before reset clears the handler,
        // download entries and libraries.
        sui::set_widget_maker(sui::sui_type_rectangle, nullptr);
        root().release_all();
        reset();
        ui_fixture::TearDown();
    }
    // Shared by SetUp and TearDown, so a default UI path or download entry left by one test never
    // reaches the next.
    static void reset() {
        sui::sdown_manager::get_instance().set_handler(nullptr);
        sui::sdown_manager::get_instance().release_all();
        sui::sdata_manager::get_instance().clear();
        sui::smanager::get_instance().set_default_ui_path("");
    }
    // Writes the description's files into the read root.
    void make(const std::string& description, const std::string& only = std::string()) {
        // The description is turned into files by cached_files, and its directory is joined
        // directly with a relative path in the else branch.
        const std::string dir = sui_test::cached_files(description);
        ASSERT_FALSE(dir.empty());
        namespace fs = std::filesystem;
        // With no path given, the whole tree is copied, overwriting, so make can run again over
        // files already present.
        if (only.empty())
            fs::copy(dir, roots.read_root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        else
            roots.put_read(only, test_support::read_file(dir + only));
        // Cleared so a file read before this call is read again from disk rather than from the
        // cache.
        clib::file_cache_manager::get_mutable_instance().clear();
    }
    test_support::roots_scope roots;
};

// Unregistered and out-of-range codes (-1, 0, 16, 19, 20, 99) all give null, and null data gives
// null from both creators.
TEST_F(library_scene, FactoryTable) {
    for (int code : {-1, 0, 16, 19, 20, 99}) EXPECT_EQ(sui::create_widget(code), nullptr) << code;
    // adopt takes over the creation reference, which is why the count is 1 and not 2.
    WRef c = WRef::adopt(sui::create_widget(sui::sui_type_component));
    ASSERT_NE(c.get(), nullptr);
    EXPECT_EQ(c->get_type(), 6u);
    EXPECT_EQ(c->get_ref_count(), 1);
    EXPECT_EQ(sui::create_from_data(nullptr), nullptr);
    EXPECT_EQ(sui::create_from_lib(nullptr), nullptr);
}

// Only what the file gave applies; a record of another kind changes nothing.
TEST_F(library_scene, InitFromDataRules) {
    make(kBag);
    // Opens bag.sui under the library name "bag", as load_lib would with the spec "bag:…".
    sui::sdata_library* lib = sui::sdata_manager::get_instance().load_library("bag.sui", "bag");
    ASSERT_NE(lib, nullptr);
    clib::ref_ptr<sui::scomponent> c = clib::ref_ptr<sui::scomponent>::adopt(new sui::scomponent());
    // Values the "bare" record does not set, or sets to an empty name, must survive
    // init_from_data.
    c->set_width_height(33, 44);
    c->set_script_end("mine");
    c->set_delay(55);
    // 1 means the record was applied: only width 5 and the element name come from it.
    ASSERT_EQ(c->init_from_data(lib->get_element("bare")), 1);
    EXPECT_EQ(c->get_width(), 5);
    EXPECT_EQ(c->get_height(), 44);        // not in the file
    EXPECT_EQ(c->get_script_end(), "mine");  // an empty name keeps
    EXPECT_EQ(c->get_delay(), 55);
    EXPECT_STREQ(c->get_name(), "bare");
    EXPECT_EQ(c->get_library(), lib);
    // The component holds the library: 2 here, then 1 once c is released below.
    EXPECT_EQ(lib->get_ref_count(), 2);
    // A rectangle record on a component: refused before any kind field is read.
    EXPECT_EQ(c->init_from_data(lib->get_element("red")), 0);
    // Still 5 from "bare", so the refused record wrote nothing.
    EXPECT_EQ(c->get_width(), 5);
    EXPECT_EQ(c->init_from_data(nullptr), 0);
    c.reset();
    EXPECT_EQ(lib->get_ref_count(), 1);
}

TEST_F(library_scene, LoadLibBuildsTheTree) {
    make(kBag);
    // A "library:element" spec loads bag.sui and builds the element named "panel" with its frame's
    // children.
    WRef panel = WRef::adopt(root().load_lib("bag:panel"));
    ASSERT_NE(panel.get(), nullptr);
    auto* c = dynamic_cast<sui::scomponent*>(panel.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->get_delay(), 100);
    sui::sbase* red = c->find("red");
    sui::sbase* blue = c->find("blue");
    ASSERT_NE(red, nullptr);
    ASSERT_NE(blue, nullptr);
    // The x comes from the painter placing red, the width from red's own element record.
    EXPECT_EQ(red->get_x(), 4);
    EXPECT_EQ(red->get_width(), 20);
    EXPECT_TRUE(red->receive_touch_event());
    EXPECT_EQ(red->get_script_end(), "red_end");
    EXPECT_EQ(red->get_alpha(), 255);  // the writer's painter alpha
    EXPECT_EQ(blue->get_alpha(), 128);
    // One active child for each of the frame's two painters.
    EXPECT_EQ(c->get_active_children().size(), 2u);

    test_support::log_capture log;
    // The two failures log differently: a missing element names library and element, a missing
    // library only the library; the exact spellings are matched.
    EXPECT_EQ(root().load_lib("bag:nothing"), nullptr);
    EXPECT_TRUE(log.contains("[UI ERROR ]load lib bag , element : nothing error"));
    EXPECT_EQ(root().load_lib("missing:x"), nullptr);
    EXPECT_TRUE(log.contains("[UI ERROR] load lib: missing error"));
    // A spec with no element name, with or without extension and colon, is refused and logged as a
    // default lib error.
    for (const char* spec : {"bag", "bag.sui", "bag:", "bag.sui:"}) {
        EXPECT_EQ(root().load_lib(spec), nullptr) << spec;
    }
    EXPECT_TRUE(log.contains("[UI ERROR] load default lib :bag error"));
    // A name with a folder in it: no default path in front.
    EXPECT_EQ(root().unload_lib("bag"), 1);
    root().set_default_ui_path("nowhere/");
    // The folder in the name keeps "nowhere/" from being put in front, so ui/bag.sui is read and
    // its one element has width 7.
    WRef item = WRef::adopt(root().load_lib("ui/bag:item"));
    ASSERT_NE(item.get(), nullptr);
    EXPECT_EQ(item->get_width(), 7);
    // A null name unloads nothing and returns 0.
    EXPECT_EQ(root().unload_lib(nullptr), 0);
}

// Self-referencing components end: the inner copy builds nothing and logs.
TEST_F(library_scene, SelfReferencingComponentsEnd) {
    // direct holds itself, a holds b which holds a, and path reaches itself through the spec
    // "self:path".
    make(kSelf);
    test_support::log_capture log;
    for (const char* spec : {"self:direct", "self:a", "self:path"}) {
        SCOPED_TRACE(spec);
        WRef w = WRef::adopt(root().load_lib(spec));
        ASSERT_NE(w.get(), nullptr);
        auto* c = dynamic_cast<sui::scomponent*>(w.get());
        ASSERT_NE(c, nullptr);
        // Each outer component still gets its frame even when the inner copy is refused.
        EXPECT_EQ(c->get_frame_count(), 1);
    }
    EXPECT_TRUE(log.contains("[UI ERROR] recursive element"));
    WRef a = WRef::adopt(root().load_lib("self:a"));
    auto* c = dynamic_cast<sui::scomponent*>(a.get());
    // a's frame holds b, while b's frame is empty because building a again inside it is refused.
    ASSERT_EQ(c->get_frame_element(0), 1);  // b is built, its a is refused
    auto* b = dynamic_cast<sui::scomponent*>(c->get_frame(0)->get_at(0));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->get_frame_element(0), 0);
}

// A library that does not load leaves the screen empty: the user hears of it
// once per file, with the file and where it was looked for.
TEST_F(library_scene, ALibraryThatWillNotLoadIsNamedOnce) {
    // bag must load so that "bag:nothing" shows a missing element raising no missing-file warning.
    make(kBag);
    roots.put_read("broken.sui", "not a UI library");
    const std::string write = clib::get_write_path(), read = clib::get_read_path();
    const std::string searched = "; searched the write root " + write;
    struct row {
        const char* spec;
        const char* default_path;
        bool with_resdat;
        std::string warning;  // empty: none
    };
    // Rows run in order and share the warned-file memory, so the repeats of gone and broken expect
    // no second warning.
    const row rows[] = {
        {"gone:panel", "", false, "warning: UI library gone.sui not found" + searched + " and the read root " + read},
        {"gone", "", false, ""},  // the same file again: said already
        {"far:panel", "ui/", false, "warning: UI library ui/far.sui not found" + searched + " and the read root " + read},
        {"next/gone:x", "", true,
         "warning: UI library next/gone.sui not found" + searched + ", the read root " + read + " and res.dat"},
        {"broken:x", "", false,
         "warning: UI library broken.sui cannot be read (" + read + "broken.sui is damaged or not a UI library)"},
        {"broken:y", "", false, ""},
        {"bag:nothing", "", false, ""},  // a library without the element is no missing file
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.spec);
        if (r.with_resdat) {
            // Only for this row, a resource database is packed from the packed/ folder into
            // read/res.dat and added, so the warning also lists res.dat.
            const std::string packed = roots.read_root() + "packed/";
            roots.put_read("packed/other.txt", "x");
            ASSERT_EQ(test_support::run_command("python3 " + test_support::shell_quote(test_support::tools_dir() +
                                                                                      "/mkresdb.py") +
                                                " pack " + test_support::shell_quote(read + "res.dat") + " --dir " +
                                                test_support::shell_quote(packed))
                          .status,
                      0);
            auto* db = new clib::file_read_db();
            ASSERT_TRUE(db->open("res.dat"));
            ASSERT_TRUE(clib::file_db_manager::get_mutable_instance().add_db(db));
            // The test drops its own reference once add_db has accepted the database.
            db->del_ref();
        }
        root().set_default_ui_path(r.default_path);
        test_support::log_capture logs;
        EXPECT_EQ(root().load_lib(r.spec), nullptr);
        std::vector<std::string> warnings;
        // rfind at position 0 is a prefix test, so only lines starting with "warning: " are kept.
        for (const std::string& line : logs.lines())
            if (line.rfind("warning: ", 0) == 0) warnings.push_back(line);
        // Each row yields exactly one warning or none at all.
        EXPECT_EQ(warnings, r.warning.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.warning});
        // Runs after every row, so only the row that added res.dat searches it.
        clib::file_db_manager::get_mutable_instance().remove_db(clib::resource_db_name);
    }
}

// A download hook that records its requests.
class recording_down : public sui::sdown {
public:
    // Each request is recorded, a null one as an empty name; 1 is returned for any named file and
    // 0 for null.
    std::uint32_t download(const char* file) override {
        files.push_back(file ? file : "");
        return file ? 1 : 0;
    }
    std::vector<std::string> files;
};

// Installs a recording hook as the download handler, so down_lib requests are seen rather than
// fetched.
class DownloadTest : public library_scene {
protected:
    void SetUp() override {
        library_scene::SetUp();
        hook = new recording_down();
        sui::sdown_manager::get_instance().set_handler(hook);
    }
    void TearDown() override {
        // The hook's creation reference is dropped before library_scene's reset clears the
        // handler.
        hook->del_ref();
        library_scene::TearDown();
    }
    recording_down* hook = nullptr;
};

TEST_F(DownloadTest, DownLibPresentMissingOrLackingTheElement) {
    make(kBag);
    // The library is present, so the widget is built at once and handed to the "got" script with
    // its id.
    WRef now = WRef::adopt(root().down_lib("bag:panel", "got", nullptr));
    ASSERT_NE(now.get(), nullptr);
    ASSERT_EQ(bridge.summary(), "stemp_read:got");
    EXPECT_EQ(bridge.calls[0].id, now->get_id());
    bridge.clear();
    // A loaded library lacking the element reports id 0 to the script right away and downloads
    // nothing.
    EXPECT_EQ(root().down_lib("bag:nothing", "got", nullptr), nullptr);
    ASSERT_EQ(bridge.summary(), "stemp_read:got");  // nil at once
    EXPECT_EQ(bridge.calls[0].id, 0u);
    EXPECT_TRUE(hook->files.empty());  // the library is here: no download
    bridge.clear();
    test_support::log_capture logs;
    // An absent library asks the hook for far.sui, calls no script yet and logs no missing file.
    EXPECT_EQ(root().down_lib("far:thing", "got", "prog"), nullptr);
    EXPECT_TRUE(bridge.calls.empty());
    EXPECT_EQ(hook->files, std::vector<std::string>{"far.sui"});
    EXPECT_FALSE(logs.contains("UI library"));  // being fetched: not a missing file
    EXPECT_EQ(root().down_lib(nullptr, "got", nullptr), nullptr);
}

TEST_F(DownloadTest, TwoPlaceholdersOneDownloadFilledInOrder) {
    // With "dl/" in front, both requests name dl/bag.sui, so the hook sees one download.
    root().set_default_ui_path("dl/");
    EXPECT_EQ(root().down_lib("bag:red", "first", "prog"), nullptr);
    EXPECT_EQ(root().down_lib("bag:blue", "second", "prog"), nullptr);
    EXPECT_EQ(hook->files, std::vector<std::string>{"dl/bag.sui"});
    sui::sdown* h = hook;
    // Progress goes to each waiting placeholder's progress script in request order, with its
    // element name as text and the two numbers passed on as a and b.
    EXPECT_EQ(h->on_progress("dl/bag.sui", 1000, 250), 1u);
    ASSERT_EQ(bridge.summary(), "stemp_progress:prog stemp_progress:prog");
    EXPECT_EQ(bridge.calls[0].text, "red");
    EXPECT_EQ(bridge.calls[1].text, "blue");
    EXPECT_EQ(bridge.calls[1].a, 1000u);
    EXPECT_EQ(bridge.calls[1].b, 250u);
    bridge.clear();
    // The file arrives.
    const std::string dir = sui_test::cached_files(kBag);
    // The file is written where the download was asked for, and the cache cleared, before
    // on_complete reads it.
    roots.put_read("dl/bag.sui", test_support::read_file(dir + "bag.sui"));
    clib::file_cache_manager::get_mutable_instance().clear();
    EXPECT_EQ(h->on_complete("dl/bag.sui", true), 1u);
    // Completion builds each element and hands it to its own read script, first before second.
    ASSERT_EQ(bridge.summary(), "stemp_read:first stemp_read:second");
    ASSERT_EQ(bridge.read_widgets.size(), 2u);
    EXPECT_STREQ(bridge.read_widgets[0]->get_name(), "red");
    EXPECT_STREQ(bridge.read_widgets[1]->get_name(), "blue");
    // Count 1 shows nothing but the script's reference keeps the widget, and the entry is gone
    // after delivery.
    EXPECT_EQ(bridge.read_widgets[0]->get_ref_count(), 1);  // only the script's
    EXPECT_EQ(sui::sdown_manager::get_instance().entry_count(), 0u);
    EXPECT_EQ(h->on_complete(nullptr, true), 0u);
}

// A failed download: root placeholders hear nil at once and leave; a new
// request downloads again. ASan shows that nothing stays behind.
TEST_F(DownloadTest, FailureThenANewRequest) {
    // Without a default path the file requested is bag.sui, matching the failure reported next.
    EXPECT_EQ(root().down_lib("bag:red", "first", nullptr), nullptr);
    // The failure sends id 0 to the waiting script and removes the entry, so the next identical
    // request downloads again.
    hook->on_complete("bag.sui", false);
    ASSERT_EQ(bridge.summary(), "stemp_read:first");
    EXPECT_EQ(bridge.calls[0].id, 0u);
    EXPECT_EQ(sui::sdown_manager::get_instance().entry_count(), 0u);
    EXPECT_EQ(root().down_lib("bag:red", "first", nullptr), nullptr);
    EXPECT_EQ(hook->files, (std::vector<std::string>{"bag.sui", "bag.sui"}));
    // Progress for a file nobody waits for reaches no script.
    hook->on_progress("other.sui", 1, 1);  // no entry: nothing
}

TEST_F(DownloadTest, ChildPlaceholderIsReplacedInItsComponent) {
    clib::ref_ptr<sui::scomponent> c = clib::ref_ptr<sui::scomponent>::adopt(new sui::scomponent());
    clib::ref_ptr<test_widget> shown = clib::ref_ptr<test_widget>::adopt(test_widget::make(3, 3));
    // A null spec is refused and adds nothing to the frame.
    EXPECT_FALSE(c->add(0, static_cast<const char*>(nullptr), shown.get(), true));
    // Waiting puts a stemp placeholder that shows the given widget and requests bag.sui.
    ASSERT_TRUE(c->add(0, "bag:blue", shown.get(), true));
    ASSERT_EQ(c->get_active_children().size(), 1u);
    auto* t = dynamic_cast<sui::stemp*>(c->get_active_children()[0]);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->get_display_widget(), shown.get());
    EXPECT_EQ(hook->files, std::vector<std::string>{"bag.sui"});
    // Without waiting, the display widget itself goes in.
    ASSERT_TRUE(c->add(1, "bag:red", shown.get(), false));
    EXPECT_EQ(c->get_frame(1)->get_at(0), shown.get());
    // Only bag.sui is written, at the path the hook was asked for.
    make(kBag, "bag.sui");
    hook->on_complete("bag.sui", true);
    // On completion blue takes the placeholder's place in the active list, parented to c, and no
    // script is called.
    sui::sbase* now = c->get_active_children()[0];
    EXPECT_STREQ(now->get_name(), "blue");
    EXPECT_EQ(now->get_parent(), c.get());
    EXPECT_TRUE(bridge.calls.empty());
}

TEST_F(DownloadTest, ChildPlaceholderKeepsItsDisplayAfterAFailure) {
    clib::ref_ptr<sui::scomponent> c = clib::ref_ptr<sui::scomponent>::adopt(new sui::scomponent());
    clib::ref_ptr<test_widget> shown = clib::ref_ptr<test_widget>::adopt(test_widget::make(3, 3));
    ASSERT_TRUE(c->add(0, "bag:blue", shown.get(), true));
    // On failure the placeholder stays, keeps its display widget and drops its download entry.
    hook->on_complete("bag.sui", false);
    auto* t = dynamic_cast<sui::stemp*>(c->get_active_children()[0]);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->get_display_widget(), shown.get());
    EXPECT_EQ(t->get_down_entry(), nullptr);
    EXPECT_EQ(t->get_ref_count(), 2);  // the frame and the active list only
}

// End to end on real GL, at content scale 1 and 2.
class LibraryDrawTest : public library_scene, public ::testing::WithParamInterface<float> {
protected:
    // The parameter sets the content scale; the design size is 96 x 64.
    float content_scale() const override { return GetParam(); }
    int design_width() const override { return 96; }
    int design_height() const override { return 64; }
};

TEST_P(LibraryDrawTest, TreeDrawsAndATapReachesTheScript) {
    const float cs = GetParam();
    make(kBag);
    WRef panel = WRef::adopt(root().load_lib("bag:panel"));
    ASSERT_NE(panel.get(), nullptr);
    auto* red = static_cast<test_widget*>(panel->find("red"));
    auto* blue = static_cast<test_widget*>(panel->find("blue"));
    red->rgb = {255, 0, 0};
    blue->rgb = {0, 0, 255};
    // The panel is offset by 2 x cs, 3 x cs, the same units as the pixel reads below.
    panel->set_position(int(2 * cs), int(3 * cs));
    panel->show();
    frame();
    // Red: 20 x 10 UI pixels at 4, 6 inside the panel.
    const int rx = int(2 * cs) + 4, ry = int(3 * cs) + 6;
    EXPECT_TRUE(sui_test::pixel_near(at(rx, ry), {255, 0, 0, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(rx + 19, ry + 9), {255, 0, 0, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(rx + 21, ry), {0, 0, 0, 255}));
    EXPECT_TRUE(sui_test::pixel_near(at(rx, ry + 11), {0, 0, 0, 255}));
    const int bx = int(2 * cs) + 40, by = int(3 * cs) + 30;
    // Blue at alpha 128 over the black background gives about (0, 0, 128), within 3; (bx + 5, by +
    // 5) is its middle.
    EXPECT_TRUE(sui_test::pixel_near(at(bx + 5, by + 5), {0, 0, 128, 255}, 3));
    // A tap on red reaches its end script with its id and the pixels.
    tap(3, float(rx + 5), float(ry + 5));
    ASSERT_EQ(bridge.summary(), "touch_end:red_end");
    EXPECT_EQ(bridge.calls[0].id, red->get_id());
    ASSERT_EQ(bridge.calls[0].touches.size(), 1u);
    // The script gets the tap position exactly as given.
    EXPECT_FLOAT_EQ(bridge.calls[0].touches[0].cur_x, float(rx + 5));
    EXPECT_FLOAT_EQ(bridge.calls[0].touches[0].cur_y, float(ry + 5));
}

// Runs the draw test once at content scale 1 and once at 2.
INSTANTIATE_TEST_SUITE_P(ContentScale, LibraryDrawTest, ::testing::Values(1.0f, 2.0f));

}  // namespace
