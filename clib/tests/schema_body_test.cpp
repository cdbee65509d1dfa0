// Message bodies by their descriptions: every field type, arrays and nested
// structures encoded byte for byte as tools/sio.py encodes them and decoded
// back; the number rule for values out of a field's range; defaults for
// missing and mistyped values; the nesting cap on both sides; the send path.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "clib/net/npackage.h"
#include "clib/snet/nbody.h"
#include "clib/snet/nfunction.h"
#include "clib/snet/nmodule_manager.h"
#include "clib/snet/nstruct_manager.h"
#include "clib/stream/mem_stream.h"
#include "fixture_cache.h"
#include "schema_support.h"
#include "test_support.h"

using namespace clib;
using namespace clib::snet;
using test_support::recording_session;

namespace {

using V = nvalue;
using fields_t = std::vector<std::pair<std::string, nvalue>>;

V I(std::int64_t v) { return V::of_integer(v); }
V N(double v) { return V::of_number(v); }
V S(const std::string& v) { return V::of_string(v); }
V B(bool v) { return V::of_bool(v); }
V L(std::vector<nvalue> items) { return V::of_list(std::move(items)); }
V T(fields_t f) { return V::of_table(std::move(f)); }

// The hex of each sio text as tools/sio.py encodes it; texts not seen yet
// are encoded together in one run of the codec.
std::map<std::string, std::string>& hex_cache() {
    // A function-local static, so every test of the process shares one cache and a text is run
    // through python at most once; keys are sio texts, values their hex.
    static std::map<std::string, std::string> cache;
    return cache;
}

// Runs the python codec over the texts, one hex line per text, into file.
bool run_codec(const std::vector<std::string>& texts, const std::string& file) {
    // One python process for the whole batch: the script puts the tools directory on sys.path,
    // parses each later argument as an sio text and writes its encoding as one hex line, in
    // argument order, which read_codec_output relies on.
    std::string cmd = "python3 -c " +
                      test_support::shell_quote(
                          "import sys\nsys.path.insert(0, sys.argv[1])\nimport sio\n"
                          "out = open(sys.argv[2], 'w')\n"
                          "for t in sys.argv[3:]: out.write(sio.encode(sio.parse_value(t)).hex() + '\\n')") +
                      " " + test_support::shell_quote(test_support::tools_dir()) + " " + test_support::shell_quote(file);
    // Every text is quoted as its own argument, so quotes, braces and spaces inside a text reach
    // python unchanged.
    for (const auto& t : texts) cmd += " " + test_support::shell_quote(t);
    // Success is judged by the exit status alone; the output file is read only afterwards.
    return test_support::run_command(cmd).status == 0;
}

// Pairs the file's lines with the texts by position: line k belongs to texts[k], so the list must
// be the one given to run_codec, in the same order.
void read_codec_output(const std::vector<std::string>& texts, const std::string& file) {
    std::istringstream lines(test_support::read_file(file));
    for (const auto& t : texts) {
        std::string line;
        std::getline(lines, line);
        hex_cache()[t] = line;
    }
}

// Encodes the texts not seen yet. The whole fixture list is made once per
// build tree (see fixture_cache.h); other texts run the codec at once.
void encode_texts(const std::vector<std::string>& texts, bool shared = false) {
    // Only uncached texts are encoded, but joined holds every text in order, because the shared
    // cache key covers the whole list.
    std::vector<std::string> missing;
    std::string joined;
    for (const auto& t : texts) {
        joined += t + "\n";
        if (!hex_cache().count(t)) missing.push_back(t);
    }
    // Nothing to do once every text is cached, so repeated sio_hex calls cost no process.
    if (missing.empty()) return;
    // The shared path keys the cached directory by the joined texts and the current sio.py, so
    // editing either makes a new directory; the callback encodes the whole list, not only the
    // missing texts.
    if (shared) {
        const std::string key = test_support::fixture_key(
            "schema-body", {joined, test_support::read_file(test_support::tools_dir() + "/sio.py")});
        const std::string dir = test_support::cached_fixture(
            test_support::binary_dir(), key, [&](const std::string& d) { return run_codec(texts, d + "hex.txt"); });
        // An ASSERT in a void helper returns from this function only; the texts then stay out of
        // the cache and the caller sees no hex for them.
        ASSERT_FALSE(dir.empty()) << "the python codec failed";
        read_codec_output(texts, dir + "hex.txt");
        return;
    }
    // Texts outside the shared list run the codec at once in a temporary directory, and only the
    // missing ones are encoded.
    test_support::temp_dir dir;
    ASSERT_TRUE(run_codec(missing, dir.file("hex.txt"))) << "the python codec failed";
    read_codec_output(missing, dir.file("hex.txt"));
}

// The hex of the values of the texts, one after another.
std::string sio_hex(const std::vector<std::string>& texts) {
    // If the codec failed, operator[] inserts an empty entry for each missing text, so the result
    // is shorter than it should be or empty; the first test checks for that.
    encode_texts(texts);
    std::string out;
    for (const auto& t : texts) out += hex_cache()[t];
    return out;
}

// Wraps the raw bytes in a std::string so the shared to_hex helper formats them.
std::string hex_of(const std::uint8_t* p, std::size_t n) {
    return test_support::to_hex(std::string(reinterpret_cast<const char*>(p), n));
}

// Defined after the tests in a second unnamed namespace of the same file; both blocks are one
// namespace, so these declarations name the same functions.
std::vector<std::string> all_types_texts();
std::vector<std::string> defaults_texts();
std::vector<std::string> mistyped_texts();
std::vector<std::string> received_texts();
std::string chain_sio(int n);
// Every text the tests compare with (encoded once, up front).
std::vector<std::string> fixture_texts();

class body_test : public ::testing::Test {
protected:
    // Runs once before the suite's first test: every text the tests compare with is encoded in one
    // shared run, so later sio_hex calls find them cached; a text built at run time that is not in
    // fixture_texts starts its own codec run.
    static void SetUpTestSuite() { encode_texts(fixture_texts(), true); }
    // Each test starts from an empty structure registry. The third argument of make is the field
    // id: the expected sio texts key each structure member by it, for example tags id 3 as int(3)
    // and path id -5 as int(-5); true marks an array and the last argument names the structure
    // type.
    void SetUp() override {
        nstruct_manager& registry = nstruct_manager::get_instance();
        registry.clear();
        add_struct("pos", {nparam::make("x", ntype_short, 1), nparam::make("y", ntype_short, 2)});
        add_struct("item",
                   {nparam::make("id", ntype_int, 1), nparam::make("name", ntype_string, 2),
                    nparam::make("tags", ntype_string, 3, true), nparam::make("at", ntype_struct, 4, false, "pos"),
                    nparam::make("path", ntype_struct, -5, true, "pos")});
        // node names itself as the type of child, so the description alone puts no bound on
        // nesting; only nbody_max_depth stops a chain.
        add_struct("node",
                   {nparam::make("value", ntype_int, 1), nparam::make("child", ntype_struct, 2, false, "node")});
        add_struct("deep", {nparam::make("lists", ntype_int, 1, true)});

        // Message 700 has one field of each type, in order, with id 0, and its body is the plain
        // sequence of their values. unk carries the raw type 0xB0 and ghost names a structure that
        // is never registered; the first test shows they go out as bool(false) and map{}.
        all = make_message(
            "all", 700,
            {nparam::make("b", ntype_bool), nparam::make("c", ntype_char), nparam::make("uc", ntype_uchar),
             nparam::make("s", ntype_short), nparam::make("us", ntype_ushort), nparam::make("i", ntype_int),
             nparam::make("u", ntype_uint), nparam::make("f", ntype_float), nparam::make("d", ntype_double),
             nparam::make("l", ntype_int64), nparam::make("t", ntype_string), nparam::make("arr", ntype_int, 0, true),
             nparam::make("it", ntype_struct, 0, false, "item"), nparam::make("its", ntype_struct, 0, true, "item"),
             nparam::make("unk", 0xB0), nparam::make("ghost", ntype_struct, 0, false, "unregistered")});
        // Module "test" claims ids 700 to 799 and holds only "all"; send_message looks messages up
        // through this manager, so later tests add theirs to the module found by 700.
        nmodule_manager::get_instance().release_modules();
        ref_ptr<snet::nmodule> m = ref_ptr<snet::nmodule>::adopt(snet::nmodule::create());
        m->set_name("test");
        m->set_section(700, 799);
        m->add_function(all.get());
        nmodule_manager::get_instance().add_module(m.get());
    }
    // Both managers are process-wide singletons, so they are emptied here to keep registrations
    // from reaching other tests.
    void TearDown() override {
        nmodule_manager::get_instance().release_modules();
        nstruct_manager::get_instance().clear();
    }

    // adopt takes over the reference from create, so s lets go at the end of the call and the
    // registry keeps the structure through its own reference.
    static void add_struct(const char* name, std::vector<nparam> params) {
        ref_ptr<nstruct> s = ref_ptr<nstruct>::adopt(nstruct::create());
        s->set_name(name);
        for (auto& p : params) s->add_param(p);
        nstruct_manager::get_instance().add_struct(s.get());
    }
    // The returned message is registered nowhere; the caller's ref_ptr is its only owner unless a
    // module is given it.
    static ref_ptr<nfunction> make_message(const char* name, std::int32_t id, std::vector<nparam> params) {
        ref_ptr<nfunction> f = ref_ptr<nfunction>::adopt(nfunction::create());
        f->set_name(name);
        f->set_message_id(id);
        for (auto& p : params) f->add_param(p);
        return f;
    }

    // The body of message for args, as hex ("" when encoding failed).
    static std::string encode_hex(const nfunction& message, const std::vector<nvalue>& args) {
        nvalue_tree_source source(args);
        somem_stream out;
        if (!encode_message(message, source, &out)) return "";
        return hex_of(out.get_data(), out.get_size());
    }
    // The sink's values are copied out even when decoding fails, so tests can check what a cut or
    // damaged body left behind; the return value is decode_message's (1 for a whole body, 0
    // otherwise in these tests).
    static int decode_hex(const nfunction& message, const std::string& hex, std::vector<nvalue>& out) {
        const std::string bytes = test_support::from_hex(hex);
        // The memory stream takes a 32-bit length, hence the cast.
        simem_stream in(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        nvalue_tree_sink sink;
        const int ok = decode_message(message, &in, sink);
        out = sink.values();
        return ok;
    }

    ref_ptr<nfunction> all;
};

// An item by member name; the second pos of path has no y, and sword_sio shows such an absent
// member simply missing from the map rather than sent as 0.
const fields_t sword = {{"id", I(7)},
                        {"name", S("sword")},
                        {"tags", L({S("a"), S("b")})},
                        {"at", T({{"x", I(1)}, {"y", I(-2)}})},
                        {"path", L({T({{"x", I(3)}, {"y", I(4)}}), T({{"x", I(5)}})})}};
// pos members are declared short, so its values appear as short(...) even though the script gave
// plain integers.
const char* const sword_sio =
    "map{int(1): int(7), int(2): str(\"sword\"), int(3): [str(\"a\"), str(\"b\")],"
    " int(4): map{int(1): short(1), int(2): short(-2)},"
    " int(-5): [map{int(1): short(3), int(2): short(4)}, map{int(1): short(5)}]}";

TEST_F(body_test, every_field_type_encodes_as_the_python_codec_and_decodes_back) {
    // One argument per field of all, in field order; each is chosen to sit inside its field's
    // range, for example 3000000000 for the unsigned 32-bit field.
    const std::vector<nvalue> args = {B(true),         I(-5),
                                      I(200),          I(-300),
                                      I(60000),        I(-70000),
                                      I(3000000000LL), N(1.5),
                                      N(2.25),         I(-3),
                                      S("hello"),      L({I(1), I(2), I(3)}),
                                      T(sword),        L({T(sword), T({{"id", I(8)}})}),
                                      I(42),           T({{"x", I(1)}})};
    // The expected bytes come from the python codec, not from this library, so the comparison
    // checks the two encoders agree byte for byte.
    const std::string expected = sio_hex(all_types_texts());
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(encode_hex(*all, args), expected);

    std::vector<nvalue> got;
    EXPECT_EQ(decode_hex(*all, expected, got), 1);
    // Same as args except the last two: unk comes back as the bool false it was sent as, and ghost
    // as an empty table (L({}) compares as one), since the body held map{} for it.
    const std::vector<nvalue> want = {B(true),         I(-5),
                                      I(200),          I(-300),
                                      I(60000),        I(-70000),
                                      I(3000000000LL), N(1.5),
                                      N(2.25),         I(-3),
                                      S("hello"),      L({I(1), I(2), I(3)}),
                                      T(sword),        L({T(sword), T({{"id", I(8)}})}),
                                      B(false),        L({})};
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(got[i], want[i]) << "field " << i << ": " << got[i].to_text() << " vs " << want[i].to_text();
}

// Each row gives a field type, the script value, the tag the encoded value must carry and its raw
// bits. Numbers clamp to the type's range and truncate toward zero: char -200 becomes -128, raw
// 0x80; char -3.9 becomes -3, raw 0xFD; uchar 254.9 becomes 254. NaN gives 0 for integer types;
// float clamps finite values to the largest float (0x7F7FFFFF) but keeps infinity as 0x7F800000.
// Text counts only when all of it reads as a number, so " -7 " gives -7 (0xFFFFFFF9 in 32 bits)
// and "12abc" gives 0.
TEST_F(body_test, numbers_out_of_a_fields_range_saturate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct row {
        std::uint32_t type;
        nvalue in;
        std::uint32_t tag;
        std::uint64_t raw;
    } rows[] = {
        {ntype_uchar, N(300), 0x20, 255},
        {ntype_uchar, N(-1), 0x20, 0},
        {ntype_uchar, N(254.9), 0x20, 254},
        {ntype_char, N(-200), 0x10, 0x80},
        {ntype_char, N(-3.9), 0x10, 0xFD},
        {ntype_short, N(70000), 0x30, 0x7FFF},
        {ntype_ushort, N(-5), 0x40, 0},
        {ntype_ushort, N(1e9), 0x40, 0xFFFF},
        {ntype_int, N(5e9), 0x50, 0x7FFFFFFF},
        {ntype_int, N(-5e9), 0x50, 0x80000000},
        {ntype_int, N(nan), 0x50, 0},
        {ntype_int, N(-inf), 0x50, 0x80000000},
        {ntype_uint, N(-1), 0x60, 0},
        {ntype_uint, N(5e9), 0x60, 0xFFFFFFFF},
        {ntype_uint, N(4294967295.0), 0x60, 0xFFFFFFFF},
        {ntype_int64, N(1e19), 0x90, 0x7FFFFFFFFFFFFFFFull},
        {ntype_int64, N(-1e19), 0x90, 0x8000000000000000ull},
        {ntype_int64, N(nan), 0x90, 0},
        {ntype_float, N(1e39), 0x70, 0x7F7FFFFF},
        {ntype_float, N(-1e39), 0x70, 0xFF7FFFFF},
        {ntype_float, N(inf), 0x70, 0x7F800000},
        // Text that reads as a number, and values that do not.
        {ntype_int, S("12.7"), 0x50, 12},
        {ntype_int, S(" -7 "), 0x50, 0xFFFFFFF9},
        {ntype_int, S("12abc"), 0x50, 0},
        {ntype_int, B(true), 0x50, 0},
        {ntype_uchar, L({I(1)}), 0x20, 0},
        {ntype_double, S("x"), 0x80, 0},
    };
    // Each row is encoded alone: the single argument is entered with index 1 and encode_value
    // turns it into one sio_data, whose tag and raw bits are compared.
    for (const row& r : rows) {
        std::vector<nvalue> args = {r.in};
        nvalue_tree_source source(args);
        source.enter_index(1);
        sio_data out;
        ASSERT_EQ(encode_value(nparam::make("v", r.type), source, true, out), 1);
        EXPECT_EQ(out.get_tag(), r.tag) << r.in.to_text() << " as type " << r.type;
        EXPECT_EQ(out.get_raw(), r.raw) << r.in.to_text() << " as type " << r.type;
    }
}

TEST_F(body_test, missing_and_mistyped_values_send_the_defaults) {
    // Message 701 is never registered; encode_message is called with it directly.
    auto msg = make_message(
        "defaults", 701,
        {nparam::make("b", ntype_bool), nparam::make("i", ntype_int), nparam::make("t", ntype_string),
         nparam::make("arr", ntype_int, 0, true), nparam::make("it", ntype_struct, 0, false, "item"),
         nparam::make("t2", ntype_string), nparam::make("t3", ntype_string), nparam::make("b2", ntype_bool)});
    // No arguments at all.
    EXPECT_EQ(encode_hex(*msg, {}), sio_hex(defaults_texts()));
    // Wrong kinds: a table for a number, a number for a table, and so on;
    // numbers become text in text fields; members absent from a table are
    // left out and unknown members ignored.
    const std::vector<nvalue> args = {I(1), L({}),  B(true),  I(5), T({{"name", S("n")}, {"bogus", I(1)}}),
                                      I(5), N(2.5), S("true")};
    // Per mistyped_texts: a number in a bool field gives false, as does the text "true"; an
    // integer and a double in text fields become "5" and "2.5"; of the table only name goes out,
    // keyed by its id 2, and bogus is dropped.
    EXPECT_EQ(encode_hex(*msg, args), sio_hex(mistyped_texts()));
}

TEST_F(body_test, received_values_follow_their_own_types) {
    // Five fields, but received_texts holds six values, so the sixth has no field to land in.
    auto msg = make_message(
        "recv", 702,
        {nparam::make("a", ntype_int), nparam::make("b", ntype_int, 0, true), nparam::make("c", ntype_string),
         nparam::make("d", ntype_struct, 0, false, "pos"), nparam::make("e", ntype_int)});
    std::vector<nvalue> got;
    // A list for a plain field and a map for an array field stay empty
    // tables; unknown ids and non-integer keys are skipped; an unsigned
    // 32-bit value stays positive; values after the last field are ignored.
    EXPECT_EQ(decode_hex(*msg, sio_hex(received_texts()), got), 1);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], I(4294967295LL));
    EXPECT_EQ(got[1], L({}));
    EXPECT_EQ(got[2], L({}));
    EXPECT_EQ(got[3], T({{"y", I(9)}, {"x", I(65535)}}));
    EXPECT_EQ(got[4], S("text for a number"));

    // A body that ends early: the rest are false, and the decode says so.
    EXPECT_EQ(decode_hex(*msg, sio_hex({"int(1)", "[int(2)]"}), got), 0);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[1], L({I(2)}));
    EXPECT_EQ(got[2], B(false));
    EXPECT_EQ(got[4], B(false));
    // A damaged value ends the body the same way.
    EXPECT_EQ(decode_hex(*msg, sio_hex({"int(1)"}) + "d06105610151", got), 0);
    EXPECT_EQ(got[1], B(false));
}

// A script table that contains itself: every member is the table again.
class endless_source : public nvalue_source {
public:
    // Every level claims to be a table of length 1 and every read of a bool, number or text fails,
    // so an encoder that keeps entering members never reaches the bottom. depth counts enters
    // minus leaves; the nesting test expects 0, meaning each level entered was left even though
    // encoding failed.
    kind get_kind() override { return kind_table; }
    bool get_bool() override { return false; }
    bool get_number(double&) override { return false; }
    bool get_text(std::string&) override { return false; }
    std::uint32_t get_length() override { return 1; }
    void enter_index(std::uint32_t) override { ++depth; }
    void enter_field(const char*) override { ++depth; }
    void leave() override { --depth; }
    int depth = 0;
};

// A chain of n node tables (values 1..n).
nvalue chain(int n) {
    // Built from the innermost table outward: chain(3) is {value 1, child {value 2, child {value
    // 3}}}, three tables deep.
    nvalue v = T({{"value", I(n)}});
    for (int i = n - 1; i >= 1; --i) v = T({{"value", I(i)}, {"child", v}});
    return v;
}

// The sio text of the same chain.
std::string chain_sio(int n) {
    // The same chain keyed by node's ids 1 and 2: chain_sio(2) is "map{int(1): int(1), int(2):
    // map{int(1): int(2)}}".
    std::string s = "map{int(1): int(" + std::to_string(n) + ")}";
    for (int i = n - 1; i >= 1; --i) s = "map{int(1): int(" + std::to_string(i) + "), int(2): " + s + "}";
    return s;
}

// Levels of tables on the deepest path: a non-table is 0, an empty table 1, chain(n) gives n.
// Items of lists are walked too, so nested lists count as levels.
int table_depth(const nvalue& v) {
    if (v.kind != nvalue::table) return 0;
    int d = 0;
    for (const auto& f : v.fields) d = std::max(d, table_depth(f.second));
    for (const auto& i : v.items) d = std::max(d, table_depth(i));
    return d + 1;
}

TEST_F(body_test, nesting_is_capped_on_both_sides) {
    auto msg = make_message("tree", 703, {nparam::make("root", ntype_struct, 0, false, "node")});
    // The same constant limits both encoding and decoding, so the tests below are written in terms
    // of it.
    const int cap = static_cast<int>(nbody_max_depth);

    // A self-containing table fails to encode instead of recursing forever.
    endless_source endless;
    somem_stream out;
    EXPECT_EQ(encode_message(*msg, endless, &out), 0);
    EXPECT_EQ(endless.depth, 0) << "every enter was left";

    // Exactly the cap encodes, one more level does not.
    EXPECT_EQ(encode_hex(*msg, {chain(cap)}), sio_hex({chain_sio(cap)}));
    EXPECT_EQ(encode_hex(*msg, {chain(cap + 1)}), "");

    // Decoding: the cap decodes whole; a deeper body is cut at the cap.
    std::vector<nvalue> got;
    EXPECT_EQ(decode_hex(*msg, sio_hex({chain_sio(cap)}), got), 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], chain(cap));
    // Eight levels too deep: decode returns 0 and still yields one value, whose tables stop at cap
    // + 1 because the level past the cap is left as an empty table.
    EXPECT_EQ(decode_hex(*msg, sio_hex({chain_sio(cap + 8)}), got), 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(table_depth(got[0]), cap + 1) << "the level past the cap is an empty table";

    // Lists of lists thousands deep for an array field (each level expands
    // by the same description) stop at the cap too.
    auto lists = make_message("lists", 704, {nparam::make("l", ntype_int, 0, true)});
    // Each round wraps the previous bytes as the single item of a new list: the same lead byte the
    // innermost value starts with, then the inner byte count and the count 1 written as sio
    // unsigned ints. deep.size() / 2 is that byte count, since hex uses two characters per byte.
    std::string deep = "d06060";  // innermost: an empty list
    for (int i = 0; i < 3000; ++i) {
        somem_stream h;
        sio_write_uint(&h, static_cast<std::uint32_t>(deep.size() / 2));
        sio_write_uint(&h, 1);
        deep = "d0" + hex_of(h.get_data(), h.get_size()) + deep;
    }
    // Every level expands by the same array description, so without the cap the decoder would
    // recurse 3000 levels; it stops at cap + 1 as for tables.
    EXPECT_EQ(decode_hex(*lists, deep, got), 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(table_depth(got[0]), cap + 1);
}

TEST_F(body_test, the_send_path_builds_one_package) {
    ref_ptr<recording_session> s = ref_ptr<recording_session>::adopt(new recording_session());
    const std::vector<nvalue> args = {B(true), I(1)};
    nvalue_tree_source source(args);
    // Only two arguments for the sixteen fields of message 700; the rest go out as defaults.
    ASSERT_EQ(send_message(s.get(), 700, source), 1);
    ASSERT_EQ(s->sent.size(), 1u);
    EXPECT_EQ(s->sent_id(0), 700u);
    const std::string body = s->sent_body(0);
    // The package length is the body plus 8, and the body equals what encode_message writes for
    // the same arguments.
    EXPECT_EQ(s->sent_length(0), 8u + body.size());
    EXPECT_EQ(test_support::to_hex(body), encode_hex(*all, args));

    // The received side of the same package.
    nvalue_tree_sink sink;
    // Decoding straight from the package gives a value for every field of all, not only the two
    // that were given.
    EXPECT_EQ(decode_message(*all, s->sent[0], sink), 1);
    ASSERT_EQ(sink.values().size(), all->get_param_count());
    EXPECT_EQ(sink.values()[0], B(true));
    EXPECT_EQ(sink.values()[1], I(1));

    // No description, no session, a body that cannot be encoded, a session
    // that refuses: nothing goes out.
    endless_source endless;
    auto tree = make_message("tree", 710, {nparam::make("root", ntype_struct, 0, false, "node")});
    // tree gets id 710 in the module found by 700 so send_message can find its description; with
    // endless as source its body cannot be encoded.
    nmodule_manager::get_instance().find_module(700)->add_function(tree.get());
    // 799 lies in the module's section but no message has that id.
    EXPECT_EQ(send_message(s.get(), 799, source), 0);
    EXPECT_EQ(send_message(nullptr, 700, source), 0);
    EXPECT_EQ(send_message(s.get(), 710, endless), 0);
    // With refuse set the session rejects the package; the count of sent packages stays at the
    // single package from the first send.
    s->refuse = 1;
    EXPECT_EQ(send_message(s.get(), 700, source), 0);
    EXPECT_EQ(s->sent.size(), 1u);
}

TEST_F(body_test, a_body_too_long_for_a_package_is_not_sent) {
    auto msg = make_message("big", 705, {nparam::make("t", ntype_string, 0, true)});
    nmodule_manager::get_instance().find_module(700)->add_function(msg.get());
    // 300 strings of 3000 bytes each, about 900000 bytes of text in one array field; send_message
    // returns 0 and the session records nothing.
    std::vector<nvalue> items(300, S(std::string(3000, 'x')));  // about 900 kB
    const std::vector<nvalue> args = {L(items)};
    nvalue_tree_source source(args);
    ref_ptr<recording_session> s = ref_ptr<recording_session>::adopt(new recording_session());
    EXPECT_EQ(send_message(s.get(), 705, source), 0);
    EXPECT_TRUE(s->sent.empty());
}

}  // namespace

namespace {

// One sio text per field of message all, in field order; the last two are what unk and ghost go
// out as.
std::vector<std::string> all_types_texts() {
    return {"bool(true)",       "char(-5)",
            "uchar(200)",       "short(-300)",
            "ushort(60000)",    "int(-70000)",
            "uint(3000000000)", "float(1.5)",
            "double(2.25)",     "int64(-3)",
            "str(\"hello\")",   "[int(1), int(2), int(3)]",
            sword_sio,          std::string("[") + sword_sio + ", map{int(1): int(8)}]",
            "bool(false)",      "map{}"};
}

// The defaults of message 701's eight fields, in order.
std::vector<std::string> defaults_texts() {
    return {"bool(false)", "int(0)", "str(\"\")", "[]", "map{}", "str(\"\")", "str(\"\")", "bool(false)"};
}

// What 701's fields become for the mistyped arguments: the table keeps only name under id 2,
// numbers in text fields become text, and the text "true" in a bool field is false.
std::vector<std::string> mistyped_texts() {
    return {"bool(false)", "int(0)",       "str(\"\")",  "[]", "map{int(2): str(\"n\")}",
            "str(\"5\")",  "str(\"2.5\")", "bool(false)"};
}

// Six values for the five fields of message 702; the last is extra and must be ignored.
std::vector<std::string> received_texts() {
    return {"uint(4294967295)",
            "map{int(1): int(2)}",
            "[int(1)]",
            "map{int(2): short(9), int(77): int(1), str(\"x\"): int(3), uint(1): ushort(65535)}",
            "str(\"text for a number\")",
            "int(99)"};
}

// Every text any test passes to sio_hex, so SetUpTestSuite can encode them in one shared run;
// duplicates across the lists share one cache entry.
std::vector<std::string> fixture_texts() {
    std::vector<std::string> out;
    for (auto list : {all_types_texts(), defaults_texts(), mistyped_texts(), received_texts()})
        out.insert(out.end(), list.begin(), list.end());
    const int cap = static_cast<int>(nbody_max_depth);
    // The two values of the body that ends early, and the chains at the cap and eight past it.
    for (const char* t : {"int(1)", "[int(2)]"}) out.push_back(t);
    out.push_back(chain_sio(cap));
    out.push_back(chain_sio(cap + 8));
    return out;
}

}  // namespace
