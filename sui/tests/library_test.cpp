// UI library files and the registry, on files written by tools/mksui.py.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/file/paths.h"
#include "sui/data/sdata.h"
#include "sui/data/spainter.h"
#include "sui/data/sdata_library.h"
#include "sui/texture/stexture.h"
#include "sui_fixture.h"

namespace {

using sui::sdata_manager;

class Library : public sui_test::ui_files_test {
protected:
    // One library file "name.sui" from a library description.
    void make_library(const std::string& name, const std::string& library) {
        // The library text is spliced in verbatim as the value of "sui", so it must be one
        // complete JSON object; for name "lib" the file key becomes "lib.sui".
        make("{\"files\": {\"" + name + ".sui\": {\"sui\": " + library + "}}}");
    }
    // Registers the library under the bare name, so later load_library or find_library calls with
    // that name reach this entry; a failed load gives nullptr.
    sui::sdata_library* load(const std::string& name) {
        return sdata_manager::get_instance().load_library((name + ".sui").c_str(), name.c_str());
    }
};

// A two-by-two image entry, reused inside "textures" arrays wherever a test needs one texture that
// loads.
const char* const kImage = "{\"format\": 0, \"png\": {\"width\": 2, \"height\": 2}}";

// ---- header and magic --------------------------------------------------------

TEST_F(Library, HeaderAndMagicFailuresAndWhichRemoveTheDownloadedCopy) {
    // removed is the expected fate of the copy in the write root: true means the failing load
    // deletes the file, false means it stays on disk.
    struct Case {
        const char* what;
        const char* corrupt;
        bool removed;
    };
    // Size and kind faults (a short file, a body length off by one either way, kind 3) expect the
    // copy deleted; magic, flag, LIBS tag and dependency-list faults expect it kept.
    const Case cases[] = {
        {"44 bytes only", "{\"truncate\": 44}", true},
        {"body length one more", "{\"body_size_delta\": 1}", true},
        {"body length one less", "{\"body_size_delta\": -1}", true},
        {"kind 3", "{\"kind\": 3}", true},
        {"magic", "{\"magic\": \"SUX\"}", false},
        {"flag 1", "{\"flag\": 1}", false},
        {"LIBS tag", "{\"libs\": \"LIBX\"}", false},
        {"dependencies not a list", "{\"deps_not_list\": true}", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case describes one element of type 3, so only the spliced corrupt object can make
        // the load fail.
        const std::string bytes = bytes_of(std::string("{\"files\": {\"bad.sui\": {\"sui\": {\"corrupt\": ") +
                                               c.corrupt + ", \"elements\": [{\"type\": 3}]}}}}",
                                           "bad.sui");
        // Written to the write root, where the downloaded copy lives, not to the read root.
        roots.put_write("bad.sui", bytes);
        // Every case reuses the name bad.sui, so its file cache entry is dropped before the new
        // bytes are loaded.
        clib::clear_file_cache("bad.sui", 0);
        EXPECT_EQ(load("bad"), nullptr);
        EXPECT_EQ(clib::fexist(roots.write_path("bad.sui").c_str(), 1), !c.removed);
        // No case leaves a registry entry behind, whether or not its file was removed.
        EXPECT_EQ(sdata_manager::get_instance().find_library("bad"), nullptr);
    }
}

TEST_F(Library, ABadShippedFileFailsAndStaysInPlace) {
    // The same body-length fault that deletes a copy from the write root in the table above.
    make("{\"files\": {\"bad.sui\": {\"sui\": {\"corrupt\": {\"body_size_delta\": 1}}}}}");
    EXPECT_EQ(load("bad"), nullptr);
    // Here the file sits in the read root and survives the failed load.
    EXPECT_TRUE(clib::fexist(roots.read_path("bad.sui").c_str(), 1));
}

// ---- chunks ------------------------------------------------------------------

TEST_F(Library, TexturesReachImageRecordsOnlyWhenTheyComeFirst) {
    // textured is whether the image record received a texture pointer; the texture table loads in
    // both orders, as the counts checked below show.
    struct Case {
        const char* order;
        bool textured;
    };
    for (const Case& c : {Case{"[\"RESS\", \"ELEM\"]", true}, Case{"[\"ELEM\", \"RESS\"]", false}}) {
        SCOPED_TRACE(c.order);
        // Both cases register "lib"; a library already registered under a name is returned instead
        // of loading again, so the registry is cleared first.
        sdata_manager::get_instance().clear();
        make_library("lib", std::string("{\"textures\": [") + kImage +
                                "], \"elements\": [{\"type\": 1, \"props\": {\"18\": 0}}], \"chunk_order\": " +
                                c.order + "}");
        sui::sdata_library* lib = load("lib");
        ASSERT_NE(lib, nullptr);
        auto* image = dynamic_cast<sui::sdata_image*>(lib->get_element_at(0));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->texture != nullptr, c.textured);
        // One described texture gives two entries: entry 0 holds it and the extra last entry stays
        // nullptr.
        EXPECT_EQ(lib->get_texture_count(), 2u);
        EXPECT_NE(lib->get_texture_at(0), nullptr);
        EXPECT_EQ(lib->get_texture_at(1), nullptr);
    }
}

TEST_F(Library, ChunkSequences) {
    struct Case {
        const char* what;
        const char* order;
        std::size_t elements;
        const char* first_name;  // name of element 0 after loading
    };
    // The elements are named by their records "rec0", "rec1"; the NAME chunk
    // calls element 0 "named".
    const Case cases[] = {
        {"plain", "[\"ELEM\", \"NAME\"]", 2, "named"},
        {"PAIN then NAME", "[\"ELEM\", \"PAIN\", \"NAME\"]", 2, "named"},
        {"PAIN then garbage ends the chunks", "[\"ELEM\", \"PAIN\", \"RAW:0102030405\", \"NAME\"]", 2, "rec0"},
        {"unknown tag ends the chunks", "[\"ELEM\", \"RAW:58595a5b00000000\", \"NAME\"]", 2, "rec0"},
        {"repeated ELEM replaces", "[\"ELEM\", \"ELEM\", \"NAME\"]", 2, "named"},
        {"no chunks", "[]", 0, nullptr},
    };
    // A failed chunk or an unknown tag stops the reading; ELEM came first, so both elements exist,
    // but NAME is never applied and element 0 keeps "rec0". A second ELEM replaces the table
    // instead of appending, leaving 2 elements, not 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case registers "lib" again, so the previous case's library must be gone.
        sdata_manager::get_instance().clear();
        // The names list gives element 0 two names; the "plain" case still ends with "named", so
        // the later pair does not replace the earlier one.
        make_library("lib", std::string("{\"elements\": [{\"type\": 3, \"props\": {\"1\": \"rec0\"}}, "
                                        "{\"type\": 3, \"props\": {\"1\": \"rec1\"}}], "
                                        "\"names\": [[\"named\", 0], [\"later\", 0]], \"chunk_order\": ") +
                                c.order + "}");
        sui::sdata_library* lib = load("lib");
        ASSERT_NE(lib, nullptr);
        // Even the case with no chunks loads and is registered.
        EXPECT_EQ(sdata_manager::get_instance().find_library("lib"), lib);
        EXPECT_EQ(lib->get_element_count(), c.elements);
        if (c.first_name) {
            ASSERT_NE(lib->get_element_at(0), nullptr);
            EXPECT_EQ(lib->get_element_at(0)->get_name(), c.first_name);
            // A lookup by the record's own name still reaches element 1, which NAME does not
            // rename.
            EXPECT_EQ(lib->get_element("rec1"), lib->get_element_at(1));
        }
    }
}

TEST_F(Library, TextureCountsAndOversizedEntries) {
    // N = 0 leaves one empty entry.
    make_library("none", "{\"textures\": []}");
    sui::sdata_library* none = load("none");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->get_texture_count(), 1u);
    // Indices past the single entry, 1000 included, return nullptr.
    for (unsigned i : {0u, 1u, 1000u}) EXPECT_EQ(none->get_texture_at(i), nullptr);

    // A length running far past the end of the file (0xFFFFFFFF would wrap
    // an L + 1 allocation) yields no texture and ends the chunk.
    make_library("huge", std::string("{\"textures\": [") + kImage +
                             ", {\"format\": 0, \"hex\": \"00\", \"declared_length\": 4294967295}, " + kImage +
                             "], \"elements\": [{\"type\": 3}]}");
    sui::sdata_library* huge = load("huge");
    ASSERT_NE(huge, nullptr);
    // Three described textures plus the trailing empty entry make 4, although reading stopped at
    // the second.
    EXPECT_EQ(huge->get_texture_count(), 4u);
    EXPECT_NE(huge->get_texture_at(0), nullptr);
    EXPECT_EQ(huge->get_texture_at(1), nullptr);
    // The third texture is well formed but comes after the bad entry, so it is never read.
    EXPECT_EQ(huge->get_texture_at(2), nullptr);
    // The ELEM chunk after the textures is not read either, so no element loads although one is
    // described.
    EXPECT_EQ(huge->get_element_count(), 0u);
}

TEST_F(Library, ElementEntriesWithoutARecordStayEmpty) {
    // Types 16 and 0 and a type-3 entry carrying "not_map" produce no record; each still keeps its
    // slot, so the type-12 entry stays at index 3.
    make_library("lib",
                 "{\"elements\": [{\"type\": 16}, {\"type\": 0}, {\"type\": 3, \"not_map\": 5}, "
                 "{\"type\": 12, \"props\": {\"1\": \"kept\"}}]}");
    sui::sdata_library* lib = load("lib");
    ASSERT_NE(lib, nullptr);
    ASSERT_EQ(lib->get_element_count(), 4u);
    for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(lib->get_element_at(i), nullptr) << i;
    ASSERT_NE(lib->get_element_at(3), nullptr);
    EXPECT_EQ(lib->get_element_at(3)->get_type(), 12u);
    // One past the last index gives nullptr.
    EXPECT_EQ(lib->get_element_at(4), nullptr);
}

TEST_F(Library, ChunkLengthsLargerThanTheFile) {
    // An ELEM chunk longer than the rest fails and ends the chunks; a NAME
    // chunk longer than the rest is skipped.
    make_library("elem", "{\"elements\": [{\"type\": 3}], \"corrupt\": {\"elem_length_delta\": 100}}");
    // The second load returns the library already registered as "elem".
    ASSERT_NE(load("elem"), nullptr);
    EXPECT_EQ(load("elem")->get_element_count(), 0u);
    make_library("name",
                 "{\"elements\": [{\"type\": 3, \"props\": {\"1\": \"own\"}}], \"names\": [[\"other\", 0]], "
                 "\"corrupt\": {\"name_length_delta\": 100}}");
    ASSERT_NE(load("name"), nullptr);
    // The NAME chunk is skipped, so the element keeps its record name "own" instead of "other".
    EXPECT_EQ(load("name")->get_element_at(0)->get_name(), "own");
    // A name count beyond the entries present reads the entries there are.
    make_library("count", "{\"elements\": [{\"type\": 3}], \"names\": [[\"a\", 0]], "
                          "\"corrupt\": {\"name_count\": 4000000000}}");
    ASSERT_NE(load("count"), nullptr);
    // Four billion entries are claimed but one follows; that one is still applied.
    EXPECT_EQ(load("count")->get_element_at(0)->get_name(), "a");
}

// ---- dependencies ------------------------------------------------------------

TEST_F(Library, Dependencies) {
    // Dependency names resolve to ui/<name>.sui once the default path is set below; outside.sui
    // sits one level up to check that a path-like name cannot reach it.
    make("{\"files\": {"
         "\"ui/self.sui\": {\"sui\": {\"dependencies\": [\"self\", \"dep\", \"dep\", \"missing\"]}},"
         "\"ui/dep.sui\": {\"sui\": {}},"
         "\"ui/a.sui\": {\"sui\": {\"dependencies\": [\"b\"]}},"
         "\"ui/b.sui\": {\"sui\": {\"dependencies\": [\"a\"]}},"
         "\"ui/x.sui\": {\"sui\": {\"dependencies\": [\"y\"]}},"
         "\"ui/y.sui\": {\"sui\": {\"dependencies\": [\"z\"]}},"
         "\"ui/z.sui\": {\"sui\": {\"dependencies\": [\"x\"]}},"
         "\"ui/escape.sui\": {\"sui\": {\"dependencies\": [\"../outside\", \"sub/dep\", \"\"]}},"
         "\"outside.sui\": {\"sui\": {}},"
         "\"ui/sub/dep.sui\": {\"sui\": {}}"
         "}}");
    sdata_manager& registry = sdata_manager::get_instance();
    registry.set_default_ui_file_path("ui/");

    // Itself, a duplicate and a missing file: loads once each, no recursion.
    sui::sdata_library* self = registry.load_library("ui/self.sui", "self");
    ASSERT_NE(self, nullptr);
    // The list keeps "self" and "missing" but only one "dep": duplicates are dropped, while names
    // that fail to load stay listed.
    EXPECT_EQ(self->get_dependencies(), (std::vector<std::string>{"self", "dep", "missing"}));
    EXPECT_NE(registry.find_library("dep"), nullptr);
    EXPECT_EQ(registry.find_library("missing"), nullptr);
    // self and dep only: self is not loaded a second time through its own dependency, and missing
    // is never registered.
    EXPECT_EQ(registry.get_library_count(), 2u);

    // Cycles of two and three load every member once.
    ASSERT_NE(registry.load_library("ui/a.sui", "a"), nullptr);
    EXPECT_NE(registry.find_library("b"), nullptr);
    ASSERT_NE(registry.load_library("ui/x.sui", "x"), nullptr);
    EXPECT_NE(registry.find_library("y"), nullptr);
    EXPECT_NE(registry.find_library("z"), nullptr);
    // a, b, x, y and z join the earlier two: 2 + 5 = 7, each member of a cycle counted once.
    EXPECT_EQ(registry.get_library_count(), 7u);

    // Names that are not plain are ignored: no file outside the UI folder.
    sui::sdata_library* escape = registry.load_library("ui/escape.sui", "escape");
    ASSERT_NE(escape, nullptr);
    // All three names are refused, the empty one included, so nothing is recorded.
    EXPECT_TRUE(escape->get_dependencies().empty());
    EXPECT_EQ(registry.find_library("../outside"), nullptr);
    EXPECT_EQ(registry.find_library("sub/dep"), nullptr);
    // Only escape itself is added, neither outside nor sub/dep.
    EXPECT_EQ(registry.get_library_count(), 8u);
}

TEST(LibraryNames, PlainNames) {
    // A dot inside a name is accepted, unlike "..".
    for (const char* ok : {"bag", "bag.v2", "a_b"}) EXPECT_TRUE(sui::is_plain_library_name(ok)) << ok;
    // The last string keeps its embedded NUL through the length argument, so the check sees all
    // three bytes instead of stopping at the NUL.
    for (const std::string& bad : {std::string(), std::string("../x"), std::string("a/b"), std::string("a\\b"),
                                  std::string(".."), std::string("a\0b", 3)})
        EXPECT_FALSE(sui::is_plain_library_name(bad)) << bad;
}

// ---- loose files and "res.dat" -----------------------------------------------

TEST_F(Library, LooseAndPackedLibrariesLoadAlike) {
    // One library description, written loose as ui/lib.sui and also packed into res.dat.
    make(std::string("{\"files\": {\"ui/lib.sui\": {\"sui\": {\"textures\": [") + kImage + ", " + kImage +
         "], \"elements\": [{\"type\": 1, \"props\": {\"1\": \"img\", \"2\": 20, \"18\": 1}}, "
         "{\"type\": 6, \"frames\": [{\"painters\": [{\"type\": 1, \"props\": {\"0\": 0, \"1\": 0}}]}]}], "
         "\"names\": [[\"comp\", 1]]}}}, \"resdat\": {\"name\": \"res.dat\", \"files\": [\"ui/lib.sui\"]}}");
    // The fixture hands back the loose load and the packed load as a pair.
    const auto [loose, packed] = load_loose_and_packed("ui/lib.sui");
    ASSERT_NE(loose, nullptr);
    ASSERT_NE(packed, nullptr);
    EXPECT_FALSE(loose->is_from_db());
    EXPECT_TRUE(packed->is_from_db());
    for (sui::sdata_library* lib : {loose, packed}) {
        ASSERT_EQ(lib->get_element_count(), 2u);
        // Two textures plus the trailing empty entry.
        EXPECT_EQ(lib->get_texture_count(), 3u);
        auto* image = dynamic_cast<sui::sdata_image*>(lib->get_element("img"));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width, 20);
        // The image holds the same pointer the library's texture table returns for entry 1.
        EXPECT_EQ(image->texture, lib->get_texture_at(1));
        auto* comp = dynamic_cast<sui::sdata_component*>(lib->get_element("comp"));
        ASSERT_NE(comp, nullptr);
        ASSERT_EQ(comp->frames.size(), 1u);
        ASSERT_EQ(comp->frames[0]->painters.size(), 1u);
        // The painter resolves to the very image object in the element table, not a separate one.
        EXPECT_EQ(comp->frames[0]->painters[0]->get_element(), image);
    }
}

// ---- registry ----------------------------------------------------------------

TEST_F(Library, RegistryFreesOneUnusedLibraryAFrameAndKeepsReferencedOnes) {
    // Three empty libraries, all loaded below.
    make("{\"files\": {\"a.sui\": {\"sui\": {}}, \"b.sui\": {\"sui\": {}}, \"c.sui\": {\"sui\": {}}}}");
    sdata_manager& registry = sdata_manager::get_instance();
    for (const char* name : {"a", "b", "c"}) ASSERT_NE(load(name), nullptr);
    sui::sdata_library* kept = registry.find_library("b");
    // The extra reference keeps b in use.
    kept->add_ref();
    // Each call frees at most one unused library: 3 to 2, then 2 to 1, then b alone stays while
    // referenced; which of a and c goes first is not checked.
    registry.release_unused();
    EXPECT_EQ(registry.get_library_count(), 2u);
    registry.release_unused();
    EXPECT_EQ(registry.get_library_count(), 1u);
    registry.release_unused();
    EXPECT_EQ(registry.get_library_count(), 1u);
    EXPECT_EQ(registry.find_library("b"), kept);
    // With that reference gone, the next call frees b and the registry is empty.
    kept->del_ref();
    registry.release_unused();
    EXPECT_EQ(registry.get_library_count(), 0u);
}

TEST_F(Library, RegistryLookups) {
    // Element 0 is named "a"; element 1 has no name.
    make_library("lib", "{\"elements\": [{\"type\": 3, \"props\": {\"1\": \"a\"}}, {\"type\": 3}]}");
    make_library("other", "{}");
    sdata_manager& registry = sdata_manager::get_instance();
    sui::sdata_library* lib = load("lib");
    ASSERT_NE(lib, nullptr);
    // A registered name wins over the path.
    EXPECT_EQ(registry.load_library("other.sui", "lib"), lib);
    // lib.sui exists, yet a null name loads nothing.
    EXPECT_EQ(registry.load_library("lib.sui", nullptr), nullptr);
    // A null path with an unregistered name gives nullptr.
    EXPECT_EQ(registry.load_library(nullptr, "unknown"), nullptr);
    // get_library uses the part before the colon.
    EXPECT_EQ(registry.get_library("lib:a"), lib);
    EXPECT_EQ(registry.get_element("lib:a"), lib->get_element_at(0));
    // No colon: the first element without a name.
    EXPECT_EQ(registry.get_element("lib"), lib->get_element_at(1));
    // A known library with an unknown element, an unknown library and a null string all give
    // nullptr.
    EXPECT_EQ(registry.get_element("lib:zz"), nullptr);
    EXPECT_EQ(registry.get_element("nothing:a"), nullptr);
    EXPECT_EQ(registry.get_element(nullptr), nullptr);
    registry.unload_library("lib");
    // Unloading a name that is already gone is accepted and changes nothing.
    registry.unload_library("lib");
    EXPECT_EQ(registry.find_library("lib"), nullptr);
}

}  // namespace
