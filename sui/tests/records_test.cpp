// Element and painter records: every kind read from a library file written
// by tools/mksui.py, the keyed-map and stream forms, frames, element
// references and indicators.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_list.h"
#include "clib/stream/mem_stream.h"
#include "sui/data/sdata.h"
#include "sui/data/sdata_library.h"
#include "sui/data/spainter.h"
#include "sui_fixture.h"

namespace {

using namespace sui;

// Ids 1 to 16 of every record.
const char* const kCommon =
    "\"1\": \"n\", \"2\": 11, \"3\": 12, \"4\": 13, \"5\": 14, \"6\": true, \"7\": true, \"8\": \"s8\", "
    "\"9\": \"s9\", \"10\": \"s10\", \"11\": \"s11\", \"12\": \"s12\", \"13\": \"s13\", \"14\": \"s14\", "
    "\"15\": \"s15\", \"16\": \"s16\"";
// Ids 18 to 22 shared by the component kinds; expect_component reads them back as frame_delay 90,
// loop false, start_frame 3, start_at_start true and repeat_count 4, so each of those five fields
// must take a distinct id.
const char* const kComponent = "\"18\": 90, \"19\": false, \"20\": 3, \"21\": true, \"22\": 4";

// Checks the values kCommon writes for ids 1 to 16, and that the record marks each of those ids as
// set.
void expect_common(const sdata& r) {
    EXPECT_EQ(r.name, "n");
    EXPECT_EQ(r.width, 11);
    EXPECT_EQ(r.height, 12);
    EXPECT_EQ(r.offset_x, 13);
    EXPECT_EQ(r.offset_y, 14);
    EXPECT_TRUE(r.touch_event);
    EXPECT_TRUE(r.drag_event);
    // The nine script fields in the order of ids 8 to 16, so index i must hold "s" followed by 8 +
    // i: i = 0 is script_begin with "s8", and i = 8 is script_drag_end with "s16".
    const std::string scripts[] = {r.script_begin,      r.script_cancel,      r.script_move,
                                   r.script_end,        r.script_drag_start,  r.script_drag_cancel,
                                   r.script_drag_enter, r.script_drag_out,    r.script_drag_end};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(scripts[i], "s" + std::to_string(8 + i));
    for (unsigned id = 1; id <= 16; ++id) EXPECT_TRUE(r.is_set(id)) << id;
}

void expect_component(const sdata_component& c) {
    EXPECT_EQ(c.frame_delay, 90);
    EXPECT_FALSE(c.loop);
    EXPECT_EQ(c.start_frame, 3);
    EXPECT_TRUE(c.start_at_start);
    EXPECT_EQ(c.repeat_count, 4);
}

// One row per element type code: props is JSON text appended after kCommon, and check runs on the
// element read back at the same index.
struct Kind {
    std::uint32_t code;
    std::string props;  // the kind's own ids
    std::function<void(sdata*)> check;
};

// Codes 1 to 15, 17 and 18. Code 16 has no row because SetValueGoesToTheBaseFirst expects
// create_element(16) to give nullptr.
std::vector<Kind> kinds() {
    return {
        {1, "\"18\": 0, \"19\": 1, \"20\": 2, \"21\": 3, \"22\": 4",
         [](sdata* r) {
             auto* i = dynamic_cast<sdata_image*>(r);
             ASSERT_NE(i, nullptr);
             EXPECT_NE(i->texture, nullptr);
             // The test loads a single texture, and id 18 is 0, so the image must point at texture
             // index 0 of its own library.
             EXPECT_EQ(i->texture, i->library->get_texture_at(0));
             // Ids 19 to 22 carry 1 to 4. Since each field is at most 4, a sum of 4321 holds only
             // for src_x 1, src_y 2, src_width 3 and src_height 4, which checks both the values
             // and which id feeds which field.
             EXPECT_EQ(i->src_x + i->src_y * 10 + i->src_width * 100 + i->src_height * 1000, 4321);
         }},
        {2, "\"18\": \"font\", \"19\": 21.5, \"20\": true, \"21\": 4278190335, \"22\": 34, \"23\": 7, "
            "\"24\": true, \"25\": 255, \"26\": 1.5",
         [](sdata* r) {
             auto* l = dynamic_cast<sdata_label*>(r);
             ASSERT_NE(l, nullptr);
             EXPECT_EQ(l->font_name, "font");
             EXPECT_EQ(l->font_size, 21.5f);
             EXPECT_TRUE(l->value20);
             // 4278190335 still fits in 32 unsigned bits, so the whole colour must survive the
             // read.
             EXPECT_EQ(l->font_color, 4278190335u);
             EXPECT_EQ(l->layout, 34);
             EXPECT_EQ(l->value23, 7u);
             EXPECT_TRUE(l->multi_line);
             EXPECT_EQ(l->border_color, 255u);
             EXPECT_EQ(l->border_weight, 1.5f);
         }},
        {3, "", [](sdata* r) { EXPECT_NE(dynamic_cast<sdata_line*>(r), nullptr); }},
        {4, std::string(kComponent) + ", \"25\": 5, \"26\": 6", [](sdata* r) {
             auto* p = dynamic_cast<sdata_process*>(r);
             ASSERT_NE(p, nullptr);
             expect_component(*p);
             EXPECT_EQ(p->track_x, 5);
             EXPECT_EQ(p->track_y, 6);
             // The track painter comes from the "track" entry that EveryKindReadsEveryId adds for
             // codes 4 and 14, not from props.
             ASSERT_NE(p->track_painter, nullptr);
             EXPECT_EQ(p->track_painter->get_type(), 1u);
         }},
        {5, "\"18\": 65535, \"19\": \"kept\"",
         [](sdata* r) {
             auto* a = dynamic_cast<sdata_animation*>(r);
             ASSERT_NE(a, nullptr);
             // 65535 is the largest 16-bit unsigned value, and the read must keep it unchanged.
             EXPECT_EQ(a->value18, 65535);
             EXPECT_EQ(a->value19, "kept");
         }},
        {6, kComponent,
         [](sdata* r) {
             auto* c = dynamic_cast<sdata_component*>(r);
             ASSERT_NE(c, nullptr);
             expect_component(*c);
             // Id 23 is not in props. It is set by the "frames" entry added for code 6, so frames
             // count as id 23.
             EXPECT_TRUE(c->is_set(23));
             ASSERT_EQ(c->frames.size(), 2u);
             // The two frames written for code 6 hold two painters and none, so an empty painter
             // list still yields a frame.
             EXPECT_EQ(c->frames[0]->painters.size(), 2u);
             EXPECT_EQ(c->frames[1]->painters.size(), 0u);
         }},
        {7, std::string(kComponent) +
                ", \"25\": 33, \"26\": 1, \"27\": 2, \"33\": 0.5, \"34\": true, \"35\": 35, \"36\": true, "
                "\"37\": 37, \"38\": 38, \"39\": 39, \"40\": 40, \"41\": 41, \"42\": 42, \"43\": true, \"44\": 4.5",
         [](sdata* r) {
             auto* l = dynamic_cast<sdata_list*>(r);
             ASSERT_NE(l, nullptr);
             expect_component(*l);
             EXPECT_EQ(l->direction, 33);
             // Ids 26 and 27 carry 1 and 2, so 21 means gap_x 1 and gap_y 2.
             EXPECT_EQ(l->gap_x + l->gap_y * 10, 21);
             EXPECT_EQ(l->value33, 0.5f);
             EXPECT_TRUE(l->value34);
             EXPECT_EQ(l->value35, 35u);
             EXPECT_TRUE(l->value36);
             EXPECT_EQ(l->page_size, 37u);
             EXPECT_EQ(l->max_overshoot, 38);
             EXPECT_EQ(l->action_boundary, 39);
             EXPECT_EQ(l->action_length, 40u);
             EXPECT_EQ(l->return_time, 41u);
             EXPECT_EQ(l->fling_time, 42u);
             EXPECT_TRUE(l->bounded);
             EXPECT_EQ(l->fling_factor, 4.5f);
             // Only indicator 28 is written, with setting 1 as 3. The other settings keep their
             // defaults, and indicator 29 stays null.
             spainter_indicate* ind = l->get_indicator(28);
             ASSERT_NE(ind, nullptr);
             EXPECT_EQ(ind->get_setting(1), 3u);
             EXPECT_EQ(ind->get_setting(5), 400u);  // default
             EXPECT_EQ(ind->get_setting(12), 10u);  // default
             ASSERT_NE(ind->painter, nullptr);
             EXPECT_EQ(ind->painter->get_type(), 12u);
             EXPECT_EQ(l->get_indicator(29), nullptr);
         }},
        {8, "\"46\": 4, \"47\": 5",
         [](sdata* r) {
             auto* v = dynamic_cast<sdata_listview*>(r);
             ASSERT_NE(v, nullptr);
             EXPECT_EQ(v->rows, 4);
             EXPECT_EQ(v->columns, 5);
             // Id 37 is not given here, so page_size stays at 9, which EXPECT_EQ ties to the
             // list's default.
             EXPECT_EQ(v->page_size, 9u);  // the list's default
         }},
        {9, kComponent, [](sdata* r) { expect_component(*dynamic_cast<sdata_button*>(r)); }},
        {10, "\"18\": \"f\", \"28\": 300, \"29\": 1, \"30\": true, \"31\": 9",
         [](sdata* r) {
             auto* t = dynamic_cast<sdata_textbox*>(r);
             ASSERT_NE(t, nullptr);
             EXPECT_EQ(t->font_name, "f");
             EXPECT_EQ(t->max_length, 300);
             EXPECT_TRUE(t->password);
             EXPECT_TRUE(t->multi_line_input);
             EXPECT_EQ(t->value31, 9);
         }},
        {11, "", [](sdata* r) { EXPECT_NE(dynamic_cast<sdata_circle*>(r), nullptr); }},
        {12, "", [](sdata* r) { EXPECT_NE(dynamic_cast<sdata_rectangle*>(r), nullptr); }},
        {13, kComponent, [](sdata* r) { expect_component(*dynamic_cast<sdata_checkbox*>(r)); }},
        {14, std::string(kComponent) + ", \"25\": 5, \"30\": 77",
         [](sdata* r) {
             auto* t = dynamic_cast<sdata_trackbar*>(r);
             ASSERT_NE(t, nullptr);
             expect_component(*t);
             EXPECT_EQ(t->track_x, 5);
             EXPECT_EQ(t->value30, 77);
         }},
        {15, kComponent, [](sdata* r) { expect_component(*dynamic_cast<sdata_richbox*>(r)); }},
        {17, "\"18\": 1, \"19\": {\"sio\": \"int\", \"value\": 2}, \"20\": 3, "
             "\"21\": {\"sio\": \"int\", \"value\": 4}, \"24\": 24, \"25\": 25, \"26\": 2.5",
         [](sdata* r) {
             // Ids 19 and 21 are written as explicit int objects rather than plain JSON numbers.
             // The reader must take both forms.
             auto* f = dynamic_cast<sdata_flop*>(r);
             ASSERT_NE(f, nullptr);
             // A file sets the flop's own values through ids 18 to 21.
             EXPECT_EQ(f->flop_a + f->flop_b * 10 + f->flop_c * 100 + f->flop_d * 1000, 4321);
             // frame_delay also reads 1, the value given for id 18.
             EXPECT_EQ(f->frame_delay, 1);
             EXPECT_EQ(f->value24, 24u);
             EXPECT_EQ(f->value25, 25u);
             EXPECT_EQ(f->value26, 2.5f);
             // Ids 22 and 23 are never written for the flop, so they must stay unset.
             EXPECT_FALSE(f->is_set(22));
             EXPECT_FALSE(f->is_set(23));
         }},
        {18, "\"18\": 300, \"19\": -115",
         [](sdata* r) {
             auto* c = dynamic_cast<sdata_conveyor*>(r);
             ASSERT_NE(c, nullptr);
             EXPECT_EQ(c->speed, 300);
             // A negative value must come back signed; ConveyorValue19IsWrittenAsA32BitInteger
             // checks how it is stored.
             EXPECT_EQ(c->value19, -115);
         }},
    };
}

class Records : public sui_test::ui_files_test {
protected:
    // Builds a one-file description holding the given texture and element JSON, writes it through
    // the fixture's make, then loads lib.sui into the registry under the name "lib". The textures
    // default to an empty list.
    sdata_library* load_elements(const std::string& elements, const std::string& textures = "[]") {
        make("{\"files\": {\"lib.sui\": {\"sui\": {\"textures\": " + textures + ", \"elements\": " + elements +
             "}}}}");
        sdata_library* lib = sdata_manager::get_instance().load_library("lib.sui", "lib");
        EXPECT_NE(lib, nullptr);
        return lib;
    }
};

// Writes one element per Kind in table order, so element i of the library belongs to table[i].
TEST_F(Records, EveryKindReadsEveryId) {
    const std::vector<Kind> table = kinds();
    std::string elements = "[";
    for (const Kind& k : table) {
        // A size above 1 means at least one element follows "[", so a separator is needed.
        if (elements.size() > 1) elements += ", ";
        elements += "{\"type\": " + std::to_string(k.code) + ", \"props\": {" + kCommon +
                    (k.props.empty() ? "" : ", " + k.props) + "}";
        // Process and trackbar get a track painter of type 1, which the process check reads back.
        if (k.code == 4 || k.code == 14) elements += ", \"track\": {\"type\": 1}";
        if (k.code == 6)
            elements += ", \"frames\": [{\"painters\": [{\"type\": 1}, {\"type\": 2}]}, {\"painters\": []}]";
        if (k.code == 7)
            elements += ", \"indicators\": {\"28\": {\"props\": {\"1\": 3}, \"painter\": {\"type\": 12}}}";
        elements += "}";
    }
    elements += "]";
    sdata_library* lib =
        load_elements(elements, "[{\"format\": 0, \"png\": {\"width\": 2, \"height\": 2}}]");
    ASSERT_NE(lib, nullptr);
    // A count mismatch would misalign elements against table rows, so the test stops here.
    ASSERT_EQ(lib->get_element_count(), table.size());
    for (std::size_t i = 0; i < table.size(); ++i) {
        // Labels any failure inside the loop with the kind code.
        SCOPED_TRACE(table[i].code);
        sdata* r = lib->get_element_at(static_cast<unsigned>(i));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->get_type(), table[i].code);
        // Each element must point back to the library that loaded it.
        EXPECT_EQ(r->get_library(), lib);
        expect_common(*r);
        table[i].check(r);
    }
}

// The conveyor's id 19 is written as a 32-bit integer (key uint 19, then
// int -115 in four bytes): a one-byte value would read as 141 to a reader
// that takes bytes unsigned and as -115 to one that takes them signed.
TEST_F(Records, ConveyorValue19IsWrittenAsA32BitInteger) {
    // bytes_of returns the written content of lib.sui for the same kind of JSON description that
    // make takes.
    const std::string file = bytes_of(
        R"({"files": {"lib.sui": {"sui": {"elements": [{"type": 18, "props": {"18": 300, "19": -115}}]}}}})", "lib.sui");
    // Both searches run over those raw bytes: the first pattern must be present and the second
    // must not.
    EXPECT_NE(file.find(std::string("\x61\x13\x5f\x8d\xff\xff\xff", 7)), std::string::npos);
    EXPECT_EQ(file.find(std::string("\x61\x13\x11\x8d", 4)), std::string::npos);
}

TEST_F(Records, DefaultsAndPresenceOfIdsAFileLeavesOut) {
    // Four elements with no props and no frames, so every value comes from defaults.
    sdata_library* lib = load_elements("[{\"type\": 6}, {\"type\": 18}, {\"type\": 2}, {\"type\": 7}]");
    ASSERT_NE(lib, nullptr);
    auto* c = dynamic_cast<sdata_component*>(lib->get_element_at(0));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->frames.empty());
    EXPECT_EQ(c->frame_delay, 120);
    // No id from 1 to 23 counts as set, including 23, because no frames were written.
    for (unsigned id = 1; id <= 23; ++id) EXPECT_FALSE(c->is_set(id)) << id;
    // A conveyor with no id 18 gets speed 150.
    EXPECT_EQ(dynamic_cast<sdata_conveyor*>(lib->get_element_at(1))->speed, 150);
    EXPECT_EQ(dynamic_cast<sdata_label*>(lib->get_element_at(2))->border_weight, 0.8f);
    auto* l = dynamic_cast<sdata_list*>(lib->get_element_at(3));
    // A list written without ids 42 to 44 reads back these defaults.
    EXPECT_EQ(l->fling_factor, 3.0f);
    EXPECT_EQ(l->return_time, 300u);
    EXPECT_EQ(l->max_overshoot, 50);
}

TEST_F(Records, SetValueGoesToTheBaseFirst) {
    struct Case {
        std::uint32_t code;
        unsigned id;
        bool known;
    };
    // Each row pairs a kind code and an id with whether set_value accepts it. For example, {14,
    // 19} is accepted through the component ids although the trackbar's own props start at 25. {3,
    // 17} fails because a line accepts nothing past the common ids. {8, 47} is accepted and {8,
    // 48} is not.
    const Case cases[] = {{14, 19, true},  {14, 25, true},  {14, 30, true},  {14, 31, false}, {10, 26, true},
                          {10, 28, true},  {2, 28, false},  {8, 47, true},   {8, 48, false},  {3, 17, false},
                          {18, 20, false}, {17, 26, true},  {4, 30, false},  {1, 23, false}};
    for (const Case& c : cases) {
        // Created with a null library and owned by the unique_ptr. set_value alone is tested here,
        // with no file involved.
        std::unique_ptr<sdata> r(create_element(c.code, nullptr));
        ASSERT_NE(r, nullptr);
        // The value is always the integer 1, so only whether the id is known decides the result.
        EXPECT_EQ(r->set_value(c.id, clib::sio_data(1)), c.known) << c.code << " id " << c.id;
    }
    // Codes 0, 16, 19 and 255 name no element kind, so create_element must return nullptr.
    for (std::uint32_t code : {0u, 16u, 19u, 255u}) EXPECT_EQ(create_element(code, nullptr), nullptr) << code;
    // Painter codes 0, 16 and 19 are likewise rejected, which is what makes painter type 16 fail a
    // frame in Frames.
    for (std::uint32_t code : {0u, 16u, 19u}) EXPECT_EQ(create_painter(code, nullptr), nullptr) << code;
}

TEST_F(Records, Frames) {
    // Component 0: a frame whose painter list ends after a type code with no
    // map keeps the painters before it. Component 1: painter type 16 fails
    // that frame; the frames before it stay and no more are read.
    // Component 2: id 23 that is not a list gives no frames.
    sdata_library* lib = load_elements(
        "[{\"type\": 6, \"frames\": [{\"items\": [1, {\"painter\": {\"type\": 1}}, 2]}]},"
        " {\"type\": 6, \"frames\": [{\"painters\": [{\"type\": 1}]}, {\"painters\": [{\"type\": 16}]},"
        "                           {\"painters\": [{\"type\": 1}]}]},"
        " {\"type\": 6, \"props\": {\"23\": {\"sio\": \"int\", \"value\": 5}}},"
        " {\"type\": 6, \"frames\": [{\"items\": [1, 5, 2, {\"painter\": {\"type\": 2}}]}, 7]}]");
    ASSERT_NE(lib, nullptr);
    // Returns a copy of the frames vector of component i.
    auto frames = [&](unsigned i) { return dynamic_cast<sdata_component*>(lib->get_element_at(i))->frames; };
    ASSERT_EQ(frames(0).size(), 1u);
    EXPECT_EQ(frames(0)[0]->painters.size(), 1u);
    // Only the first frame of component 1 remains: the failed second frame ends the read, and the
    // valid third frame is never reached.
    EXPECT_EQ(frames(1).size(), 1u);
    EXPECT_TRUE(frames(2).empty());
    ASSERT_EQ(frames(3).size(), 1u);  // a non-map painter and a non-map frame are skipped
    ASSERT_EQ(frames(3)[0]->painters.size(), 1u);
    // In component 3, code 1 is followed by 5, which is not a map, and is skipped. Code 2 then
    // takes the map after it, so the one painter is of type 2.
    EXPECT_EQ(frames(3)[0]->painters[0]->get_type(), 2u);
}

TEST_F(Records, Painters) {
    make("{\"files\": {"
         "\"other.sui\": {\"sui\": {\"elements\": [{\"type\": 3, \"props\": {\"1\": \"far\"}}]}},"
         "\"lib.sui\": {\"sui\": {\"dependencies\": [\"other\"], \"elements\": ["
         "  {\"type\": 3, \"props\": {\"1\": \"near\"}},"
         "  {\"type\": 6, \"frames\": [{\"painters\": ["
         "    {\"type\": 3, \"props\": {\"0\": 0, \"1\": 0, \"5\": \"p\", \"6\": -4, \"7\": 9, \"8\": 2.0, "
         "       \"10\": true, \"15\": \"b\", \"16\": \"m\", \"17\": \"e\", \"18\": \"c\", \"23\": \"de\"}},"
         "    {\"type\": 3, \"props\": {\"0\": 0, \"1\": 9}},"
         "    {\"type\": 3, \"props\": {\"0\": 1, \"2\": \"other:far\"}},"
         "    {\"type\": 3, \"props\": {\"0\": 1, \"2\": \"unloaded:x\"}},"
         "    {\"type\": 3},"
         "    {\"type\": 4, \"props\": {\"30\": 80, \"31\": 20}},"
         "    {\"type\": 2, \"props\": {\"25\": \"hello\"}},"
         "    {\"type\": 12, \"props\": {\"25\": 4278190080, \"28\": 7}}]}]}]}}}}");
    sdata_manager& registry = sdata_manager::get_instance();
    // lib.sui lists "other" as a dependency, so loading lib also registers other, which
    // find_library then returns.
    sdata_library* lib = registry.load_library("lib.sui", "lib");
    ASSERT_NE(lib, nullptr);
    sdata_library* other = registry.find_library("other");
    ASSERT_NE(other, nullptr);
    // Element 0 is the line named "near" and element 1 is the component. The eight painters are
    // the ones listed in its only frame.
    const std::vector<spainter*>& p = dynamic_cast<sdata_component*>(lib->get_element_at(1))->frames.at(0)->painters;
    ASSERT_EQ(p.size(), 8u);

    // Element references: by index, out of range, by path, unloaded, none.
    EXPECT_EQ(p[0]->get_element(), lib->get_element_at(0));
    // Index 9 is past the two elements of lib, so the reference gives nullptr.
    EXPECT_EQ(p[1]->get_element(), nullptr);
    // Key 0 as 1 selects a path: "other:far" names a library and an element within it.
    EXPECT_EQ(p[2]->get_element(), other->get_element("far"));
    EXPECT_EQ(p[3]->get_element(), nullptr);
    EXPECT_EQ(p[4]->get_element(), nullptr);
    EXPECT_EQ(p[4]->ref.mode, sdata_ref::none);

    // Placement; ids 15 to 18 are begin, move, end, cancel.
    EXPECT_EQ(p[0]->name, "p");
    EXPECT_EQ(p[0]->x, -4);
    EXPECT_EQ(p[0]->y, 9);
    EXPECT_EQ(p[0]->scale_x, 2.0f);
    EXPECT_EQ(p[0]->alpha, 255);  // the writer gives painters alpha 255
    EXPECT_TRUE(p[0]->touch_event);
    // The ids give b for 15, m for 16, e for 17 and c for 18. Concatenating the fields in the
    // order begin, move, end, cancel must therefore give "bmec".
    EXPECT_EQ(p[0]->script_begin + p[0]->script_move + p[0]->script_end + p[0]->script_cancel, "bmec");
    // Id 23 feeds script_drag_end.
    EXPECT_EQ(p[0]->script_drag_end, "de");

    // Either order of a progress range.
    auto* progress = dynamic_cast<spainter_progress*>(p[5]);
    ASSERT_NE(progress, nullptr);
    // Ids 30 and 31 hold 80 and 20. The getters return the smaller as the minimum and the larger
    // as the maximum whichever id holds it.
    EXPECT_EQ(progress->get_min(), 20);
    EXPECT_EQ(progress->get_max(), 80);
    auto* label = dynamic_cast<spainter_label*>(p[6]);
    EXPECT_EQ(label->text, "hello");
    // The file sets no width for this painter, so the width of 100 comes from elsewhere than
    // props.
    EXPECT_EQ(label->width, 100);
    auto* rect = dynamic_cast<spainter_rectangle*>(p[7]);
    EXPECT_EQ(rect->fill_color, 4278190080u);
    // Id 25 fills the rectangle colour, and id 28's value 7 becomes its height.
    EXPECT_EQ(rect->height, 7);

    // A painter naming another library by path holds it: unloading it from
    // the registry does not destroy it while the painter lives.
    EXPECT_EQ(p[2]->ref.get_held_library(), other);
    registry.unload_library("other");
    EXPECT_EQ(registry.find_library("other"), nullptr);
    EXPECT_EQ(other->get_element("far")->get_name(), "far");  // still alive (ASan)
    EXPECT_EQ(p[2]->get_element(), nullptr);                  // no longer registered
}

// ---- the keyed-map and stream forms -------------------------------------------

clib::sdata_map* map_of(std::initializer_list<std::pair<unsigned, clib::sio_data>> pairs) {
    // Keys are stored as unsigned sio_data. The caller takes the map's reference, and the tests
    // adopt it into a ref_ptr.
    clib::sdata_map* m = clib::sdata_map::create();
    for (const auto& p : pairs) m->add(clib::sio_data(p.first), p.second);
    return m;
}

TEST(RecordMaps, EveryKeyIsRequiredInOrder) {
    clib::ref_ptr<clib::sdata_map> m = clib::ref_ptr<clib::sdata_map>::adopt(map_of({}));
    // Keys of several integer types; the values by the label's ids.
    for (unsigned id = 2; id <= 25; ++id)
        if (id != 17 && id != 19) m->add(clib::sio_data(static_cast<unsigned char>(id)), clib::sio_data(int(id)));
    m->add(clib::sio_data(1u), clib::sio_data("label"));
    // A short key still matches id 19, which takes the float font_size.
    m->add(clib::sio_data(static_cast<short>(19)), clib::sio_data(12.5f));
    sdata_label label(nullptr);
    // With ids 1 to 25 present, the read stops at 26 and fails. Fields already read keep their
    // values, and border_weight keeps its default of 0.8.
    EXPECT_FALSE(label.read_map(m.get()));  // key 26 is missing
    EXPECT_EQ(label.name, "label");
    EXPECT_EQ(label.font_size, 12.5f);
    EXPECT_EQ(label.border_color, 25u);  // read before the missing key
    EXPECT_EQ(label.border_weight, 0.8f);
    // Adding key 26 with an int key type lets the same label read the map fully.
    m->add(clib::sio_data(26), clib::sio_data(2.0f));
    EXPECT_TRUE(label.read_map(m.get()));
    EXPECT_EQ(label.border_weight, 2.0f);
}

TEST(RecordMaps, PainterMapsAndTheirReference) {
    clib::ref_ptr<clib::sdata_map> m = clib::ref_ptr<clib::sdata_map>::adopt(map_of({}));
    // Ids 5 to 22 with int values; key 0 comes next as unsigned char 0 and key 1 as unsigned short
    // 3.
    for (unsigned id = 5; id <= 22; ++id) m->add(clib::sio_data(id), clib::sio_data(int(id)));
    m->add(clib::sio_data(0u), clib::sio_data(static_cast<unsigned char>(0)));
    m->add(clib::sio_data(1u), clib::sio_data(static_cast<unsigned short>(3)));
    spainter_image painter(nullptr);
    // Key 23 is missing, so the read fails before the reference is taken, and the mode stays none.
    EXPECT_FALSE(painter.read_map(m.get()));  // no key 23: the reference is not read
    EXPECT_EQ(painter.ref.mode, sdata_ref::none);
    m->add(clib::sio_data(23u), clib::sio_data("end"));
    m->add(clib::sio_data(25u), clib::sio_data(true));
    m->add(clib::sio_data(26u), clib::sio_data(false));
    // A fresh painter reads the completed map.
    spainter_image complete(nullptr);
    EXPECT_TRUE(complete.read_map(m.get()));
    // Key 0 as 0 selects by_index, and key 1 as 3 gives the index.
    EXPECT_EQ(complete.ref.mode, sdata_ref::by_index);
    EXPECT_EQ(complete.ref.index, 3);
    EXPECT_EQ(complete.value14, 14u);
    EXPECT_TRUE(complete.flip_x);
    EXPECT_EQ(complete.script_drag_end, "end");
}

TEST(RecordStreams, FixedOrderForm) {
    // The stream form has no keys. Fields follow in fixed order: name, four ints for width, height
    // and the two offsets, two bools, nine scripts, then the conveyor's speed and value19.
    clib::somem_stream out;
    out.write_string("name");
    for (int v : {1, 2, 3, 4}) out.write_int(v);
    out.write_bool(true);
    out.write_bool(false);
    for (int i = 8; i <= 16; ++i) out.write_string("s" + std::to_string(i));
    out.write_int(250);
    // In this form value19 is written as a single char and must still read back as -3.
    out.write_char(-3);
    clib::simem_stream in(out.get_data(), out.get_size());
    sdata_conveyor conveyor(nullptr);
    ASSERT_TRUE(conveyor.read(&in));
    EXPECT_EQ(conveyor.name, "name");
    EXPECT_EQ(conveyor.height, 2);
    EXPECT_TRUE(conveyor.touch_event);
    EXPECT_EQ(conveyor.script_drag_end, "s16");
    EXPECT_EQ(conveyor.speed, 250);
    EXPECT_EQ(conveyor.value19, -3);
    // One byte short fails.
    clib::simem_stream cut(out.get_data(), out.get_size() - 1);
    sdata_conveyor partial(nullptr);
    EXPECT_FALSE(partial.read(&cut));
}

}  // namespace
