// The animation file readers over files written by tools/mksad.py: the
// tables in every texture mode and the click-bitmap trailer, including the
// malformed forms that must leave no click data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sad_fixtures.h"
#include "sui/animated/animated_resource.h"
#include "test_support.h"

namespace {

// One 4 x 2 red PNG texture shared by most files here. The two records in kImages both use it, and
// the second is read back with x 2 and width 2 in StatesFramesAndFactors.
const std::string kTex = R"({"format":0,"png":{"w":4,"h":2,"fill":[255,0,0,255]}})";
const std::string kImages = R"([[0,0,0,2,2],[0,2,0,2,2]])";
// Click data for state 1: its second frame lists regions 0 and 1, region 1 uses bitmap 1 at (2,
// 1), and the bitmaps are 4 x 3 and 2 x 2. The object is left unclosed so click_anim can add keys
// such as "compressed" before closing it.
const std::string kClick =
    R"({"lists":[{"state":1,"frames":[[0],[0,1]]}],"regions":[[0,0,0],[1,2,1]],)"
    R"("bitmaps":[["#..#",".##.","...."],["##","##"]])";

// One state, one region, one 8 x 1 bitmap at offset 0, then the byte 00.
const std::string kOneBitmap =
    R"({"lists":[{"state":1,"frames":[[0]]}],"regions":[[0,0,0]],"bitmaps":[["########"]],"extra_bits":"00")";

// One texture, two images and state 1 with frames 0 and 1. `extra` goes in just before the closing
// brace, so when it is not empty it must start with a comma.
std::string anim(const std::string& extra) {
    return R"({"textures":[)" + kTex + R"(],"images":)" + kImages + R"(,"states":[)" +
           sad_fixtures::state(1, 100, {0, 1}) + "]" + extra + "}";
}

// Adds the click object, closed after `click_extra`, and then the "corrupt" description. The
// default "{}" corrupts nothing, which is how raw.sad and zlib.sad get a trailer that parses.
std::string click_anim(const std::string& click_extra, const std::string& corrupt = "{}") {
    return anim(R"(,"click":)" + kClick + click_extra + R"(},"corrupt":)" + corrupt);
}

class SadReaderTest : public ::testing::Test {
protected:
    // All files are written by one tool run for the whole suite. The folder is keyed on the
    // descriptions and the tool sources, so an unchanged set is reused.
    static void SetUpTestSuite() {
        using sad_fixtures::state;
        // mode0.sad holds a frameless state 3, a second record for id 1 and two factor records for
        // state 1. StatesFramesAndFactors checks how each of these is read.
        sad_fixtures::file_set files = {
            {"mode0.sad",
             R"({"origin":[50,7],"textures":[)" + kTex + R"(],"images":)" + kImages + R"(,"states":[)" +
                 state(1, 100, {0, 1}) + "," + state(2, 50, {1}) + R"(,{"id":3,"frames":[]},)" +
                 state(1, 999, {1}) +
                 R"(],"factors":[{"state":1,"pairs":[[3,7],[5,7],[2,0]]},{"state":1,"pairs":[[9,0],[4,1]]}]})"},
            {"before.sad", R"({"place":"before","textures":[)" + kTex + "," + kTex + R"(],"images":)" + kImages +
                               R"(,"states":[)" + state(1, 100, {0}) + "]}"},
            {"padded.sad", R"({"table_offset":100,"textures":[)" + kTex + R"(],"images":)" + kImages +
                               R"(,"states":[)" + state(1, 100, {0}) + "]}"},
            {"names.sad", R"({"mode":1,"textures":[{"name":"a.png"},{"name":"bb.png"}],"images":)" + kImages +
                              R"(,"states":[)" + state(4, 80, {0, 1, 0}) + "]}"},
            {"mode2.sad", R"({"mode":2,"textures":[)" + kTex + R"(],"images":)" + kImages + R"(,"states":[)" +
                              state(1, 100, {0}) + "]}"},
            {"mode3.sad", R"({"mode":3,"states":[)" + state(1, 100, {0}) + "]}"},
            {"names_offset.sad", R"({"mode":1,"table_offset":4,"states":[)" + state(1, 100, {0}) + "]}"},
            {"mode2_offset.sad", R"({"mode":2,"table_offset":4,"states":[)" + state(1, 100, {0}) + "]}"},
            {"long.sad", R"({"textures":[)" + kTex + R"(],"images":)" + kImages + R"(,"states":[{"id":9,"frames":)" +
                             std::string("[") + [] {
                                 // 200 one-layer frames alternating images 0 and 1, so frame 199
                                 // uses image 1 (199 % 2 = 1). The count is past 127.
                                 std::string f;
                                 for (int i = 0; i < 200; ++i) f += (i ? ",[[" : "[[") + std::to_string(i % 2) + ",0,0,0,255]]";
                                 return f;
                             }() + "]}]}"},
            // Click trailers.
            {"raw.sad", click_anim("")},
            {"zlib.sad", click_anim(R"(,"compressed":true)")},
            {"absent.sad", anim("")},
            {"short.sad", click_anim("", R"({"trailer_cut":12})")},
            {"cut.sad", click_anim("", R"({"trailer_cut":20})")},
            {"oversized.sad", click_anim("", R"({"block_size":1000})")},
            {"tiny_block.sad", click_anim("", R"({"block_size":6})")},
            {"tables_past_block.sad", click_anim("", R"({"block_size":15})")},
            {"no_click_flag.sad", click_anim("", R"({"flags":[0,0,1]})")},
            {"no_pixel_flag.sad", click_anim("", R"({"flags":[0,1,0]})")},
            {"scale0.sad", click_anim(R"(,"scale":0)")},
            {"bitmap_past_bits.sad", click_anim("", R"({"bitmap_offsets":[0,3]})")},
            {"bitmap_at_end.sad", click_anim("", R"({"bitmap_offsets":[0,2]})")},
            {"bits_past_block.sad", click_anim("", R"({"bit_length":100})")},
            {"unpacked_long.sad", click_anim(R"(,"compressed":true)", R"({"unpacked_length":4})")},
            {"unpacked_short.sad", click_anim(R"(,"compressed":true)", R"({"unpacked_length":2})")},
            {"huge_unpacked.sad", click_anim(R"(,"compressed":true)", R"({"unpacked_length":4000000000})")},
            // Bit data longer than the bitmaps need: one 8 x 1 bitmap, bits ff 00.
            {"longer_raw.sad", anim(R"(,"click":)" + kOneBitmap + "}")},
            {"longer_zlib.sad", anim(R"(,"click":)" + kOneBitmap + R"(,"compressed":true})")},
            // Packed bit data running 16 MiB past the bitmaps (00, then zeros), and one byte more.
            {"longest_zlib.sad",
             anim(R"(,"click":)" + kOneBitmap + R"(,"compressed":true,"extra_zero_bytes":16777215})")},
            {"zip_bomb.sad", anim(R"(,"click":)" + kOneBitmap + R"(,"compressed":true,"extra_zero_bytes":16777216})")},
            {"png_cbb.sad", R"({"textures":[{"format":0,"png":{"w":2,"h":2,"text":"CBB\u0001\u0002"}}],"images":)" +
                                kImages + R"(,"states":[)" + state(1, 100, {0, 1}) + R"(],"click":)" + kClick + "}}"},
            {"png_cbb_only.sad", R"({"textures":[{"format":0,"png":{"w":2,"h":2,"text":"CBB\u0020\u0000\u0000\u0000\u0001\u0001\u0001"}}],"images":)" +
                                     kImages + R"(,"states":[)" + state(1, 100, {0}) + "]}"},
        };
        // An empty path means the tool failed. The assertion then stops the suite setup, so no
        // test reads from an empty folder.
        dir_ = new std::string(sad_fixtures::make("sad_reader", files));
        ASSERT_FALSE(dir_->empty());
    }
    static void TearDownTestSuite() { delete dir_; }

    // Raw bytes of one fixture file from the shared folder.
    static std::string bytes(const std::string& name) { return test_support::read_file(*dir_ + name); }

    // Runs the table reader over the whole buffer. `start` receives the offset where the
    // click-trailer search begins, which equals the data size when there is no trailer.
    static sui::sad_error parse(const std::string& data, sui::animated_resource& res, std::uint32_t* start = nullptr) {
        std::uint32_t s = 0;
        auto e = sui::read_sad_tables(reinterpret_cast<const std::uint8_t*>(data.data()),
                                      static_cast<std::uint32_t>(data.size()), res, &s);
        if (start) *start = s;
        return e;
    }

    // Tables, then the trailer from the search start, as the loader does.
    static bool click(const std::string& name, sui::click_bitmap_data& out) {
        // The trailer is parsed only from the offset the table reader returned, over the bytes
        // that remain. A table error is reported, but the trailer is still tried.
        std::string data = bytes(name);
        sui::animated_resource res;
        std::uint32_t start = 0;
        EXPECT_EQ(parse(data, res, &start), sui::sad_error::none) << name;
        return sui::parse_click_bitmap(reinterpret_cast<const std::uint8_t*>(data.data()) + start,
                                       static_cast<std::uint32_t>(data.size() - start), out);
    }

    static std::string* dir_;
};
std::string* SadReaderTest::dir_;

TEST_F(SadReaderTest, ModesAndTableOffsets) {
    struct row {
        const char* file;
        sui::sad_error error;
        std::size_t textures;
        std::uint8_t mode;
    };
    const row rows[] = {
        {"mode0.sad", sui::sad_error::none, 1, 0},
        {"before.sad", sui::sad_error::none, 2, 0},
        {"padded.sad", sui::sad_error::none, 1, 0},
        {"names.sad", sui::sad_error::none, 0, 1},
        {"mode2.sad", sui::sad_error::none, 1, 2},
        {"mode3.sad", sui::sad_error::bad_mode, 0, 3},
        {"names_offset.sad", sui::sad_error::bad_table_offset, 0, 1},
        {"mode2_offset.sad", sui::sad_error::bad_table_offset, 0, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.file);
        std::string data = bytes(r.file);
        sui::animated_resource res;
        std::uint32_t start = 0;
        // texture_mode is checked even for refused files: the mode is stored before bad_mode or
        // bad_table_offset is returned, for example 3 for mode3.sad.
        ASSERT_EQ(parse(data, res, &start), r.error);
        EXPECT_EQ(res.texture_mode, r.mode);
        // Texture and image counts are only meaningful once the tables are accepted. names.sad
        // expects 0 textures because its textures are given by name rather than by PNG bytes.
        if (r.error != sui::sad_error::none) continue;
        ASSERT_EQ(res.textures.size(), r.textures);
        EXPECT_EQ(res.images.size(), 2u);
        // Every range holds a whole PNG at 58 + start .. 58 + end.
        for (const auto& t : res.textures) {
            // Ranges are relative to sad_table_base, and `end` is the index of the last byte of
            // the PNG, so the 4 bytes from end - 3 are the final CRC. For example, end 100
            // compares bytes 97 to 100.
            ASSERT_LT(sui::sad_table_base + t.end, data.size());
            EXPECT_EQ(data.compare(sui::sad_table_base + t.start, 4, "\x89PNG"), 0);
            EXPECT_EQ(data.compare(sui::sad_table_base + t.end - 3, 4, "\xae\x42\x60\x82"), 0);  // IEND's CRC
        }
        // Without a trailer the search starts at the end of the data.
        EXPECT_EQ(start, data.size());
    }
}

TEST_F(SadReaderTest, StatesFramesAndFactors) {
    sui::animated_resource res;
    ASSERT_EQ(parse(bytes("mode0.sad"), res), sui::sad_error::none);
    EXPECT_EQ(res.origin_x, 50);
    EXPECT_EQ(res.origin_y, 7);
    // The frameless state 3 is skipped; the second record of id 1 is ignored.
    ASSERT_EQ(res.states.size(), 2u);
    EXPECT_EQ(res.find_state(3), nullptr);
    const auto* s1 = res.find_state(1);
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(s1->interval, 100);
    ASSERT_EQ(s1->frame_count, 2);
    EXPECT_EQ(s1->frames[1].layers.at(0).image, 1);
    EXPECT_EQ(res.find_state(2)->interval, 50);
    // (3, 7) gives frame 7 the factor 3; later pairs for frame 7 or 0 do not replace it.
    EXPECT_EQ(res.get_frame_factor(1, 7), 3);
    EXPECT_EQ(res.get_frame_factor(1, 0), 2);
    EXPECT_EQ(res.get_frame_factor(1, 1), 4);
    EXPECT_EQ(res.get_frame_factor(1, 5), 0);
    EXPECT_EQ(res.get_frame_factor(2, 0), 0);

    // Layer fields, image records and more than 127 frames.
    sui::animated_resource big;
    ASSERT_EQ(parse(bytes("long.sad"), big), sui::sad_error::none);
    const auto* s9 = big.find_state(9);
    ASSERT_NE(s9, nullptr);
    EXPECT_EQ(s9->frame_count, 200);
    EXPECT_EQ(s9->frames[199].layers.at(0).image, 1);
    EXPECT_EQ(s9->frames[199].layers.at(0).opacity, 255);
    EXPECT_EQ(big.images[1].x, 2);
    EXPECT_EQ(big.images[1].width, 2);
}

TEST_F(SadReaderTest, TablesCutAnywhereAreRefused) {
    const std::string data = bytes("mode0.sad");
    sui::animated_resource whole;
    std::uint32_t tables_end = 0;
    ASSERT_EQ(parse(data, whole, &tables_end), sui::sad_error::none);
    // The texture bytes follow the tables: the tables end where the PNG starts.
    tables_end = sui::sad_table_base + whole.textures[0].start;
    // Every prefix of the tables is tried, from 0 bytes on. Below sad_table_base the fixed part is
    // missing, which gives too_short. From there on, any cut inside the tables gives truncated.
    for (std::uint32_t n = 0; n < tables_end; ++n) {
        sui::animated_resource res;
        auto e = parse(data.substr(0, n), res);
        EXPECT_EQ(e, n < sui::sad_table_base ? sui::sad_error::too_short : sui::sad_error::truncated) << n;
    }
}

TEST_F(SadReaderTest, TrailerRawAndCompressed) {
    // bitmap_at_end.sad places bitmap 1 at byte offset 2. Bitmap 0 needs 12 bits (2 bytes) and
    // bitmap 1 needs 4 bits (1 byte), so bitmap 1 takes the last byte exactly. Offset 3 in
    // bitmap_past_bits.sad is refused.
    for (const char* name : {"raw.sad", "zlib.sad", "bitmap_at_end.sad"}) {
        SCOPED_TRACE(name);
        sui::click_bitmap_data c;
        ASSERT_TRUE(click(name, c));
        EXPECT_TRUE(c.has_click);
        EXPECT_TRUE(c.pixel_test);
        EXPECT_EQ(c.scale, 1);
        ASSERT_EQ(c.regions.size(), 2u);
        EXPECT_EQ(c.regions[1].bitmap, 1);
        EXPECT_EQ(c.regions[1].x, 2);
        EXPECT_EQ(c.regions[1].y, 1);
        ASSERT_EQ(c.lists.count(1), 1u);
        ASSERT_EQ(c.lists[1].size(), 2u);
        EXPECT_EQ(c.lists[1][1], (clib::vector<std::uint16_t>{0, 1}));
        ASSERT_EQ(c.bitmaps.size(), 2u);
        EXPECT_EQ(c.bitmaps[0].width, 4);
        EXPECT_EQ(c.bitmaps[0].height, 3);
        // "#..#" / ".##." / "....": bits 0, 3, 5, 6; "##" / "##": the low four bits.
        EXPECT_EQ(c.bitmaps[0].bits[0], 0x69);
        EXPECT_EQ(c.bitmaps[0].bits[1], 0x00);
        EXPECT_EQ(c.bitmaps[1].bits[0], 0x0F);
    }
    // Moving the data keeps the bitmaps pointing at its bits.
    sui::click_bitmap_data a;
    ASSERT_TRUE(click("zlib.sad", a));
    const std::uint8_t* bits = a.bitmaps[1].bits;
    // The bitmaps' bits pointers point into bit_data's buffer, and the buffer moves along with the
    // data. Bitmap 1 therefore still sits 2 bytes into it.
    sui::click_bitmap_data b = std::move(a);
    EXPECT_EQ(b.bitmaps[1].bits, bits);
    EXPECT_EQ(b.bit_data.data() + 2, bits);
}

// Bit data may run on past the bitmaps, packed as well as raw; the bitmaps
// read from its start.
TEST_F(SadReaderTest, BitDataLongerThanTheBitmapsNeed) {
    const struct {
        const char* file;
        std::size_t bit_data;
    } rows[] = {{"longer_raw.sad", 2}, {"longer_zlib.sad", 2}, {"longest_zlib.sad", 1 + (16u << 20)}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.file);
        sui::click_bitmap_data c;
        ASSERT_TRUE(click(r.file, c));
        EXPECT_TRUE(c.has_click);
        EXPECT_EQ(c.bit_data.size(), r.bit_data);
        ASSERT_EQ(c.bitmaps.size(), 1u);
        EXPECT_EQ(c.bitmaps[0].width, 8);
        EXPECT_EQ(c.bitmaps[0].height, 1);
        // The bitmaps read from the start of bit_data, whatever follows them.
        EXPECT_EQ(c.bitmaps[0].bits, c.bit_data.data());
        EXPECT_EQ(c.bitmaps[0].bits[0], 0xFF);
        ASSERT_EQ(c.lists.count(1), 1u);
        EXPECT_EQ(c.lists[1][0], (clib::vector<std::uint16_t>{0}));
    }
}

// Each file breaks the trailer in one way. A refused trailer must leave the output empty, with no
// click flags and no bitmaps. png_cbb_only.sad has no real trailer, only "CBB" inside its PNG text
// chunk.
TEST_F(SadReaderTest, MalformedTrailersGiveNoClickData) {
    for (const char* name :
         {"absent.sad", "short.sad", "cut.sad", "oversized.sad", "tiny_block.sad", "tables_past_block.sad",
          "no_click_flag.sad", "no_pixel_flag.sad", "scale0.sad", "bitmap_past_bits.sad", "bits_past_block.sad",
          "unpacked_long.sad", "unpacked_short.sad", "huge_unpacked.sad", "zip_bomb.sad", "png_cbb_only.sad"}) {
        SCOPED_TRACE(name);
        sui::click_bitmap_data c;
        EXPECT_FALSE(click(name, c));
        EXPECT_FALSE(c.has_click);
        EXPECT_FALSE(c.pixel_test);
        EXPECT_TRUE(c.bitmaps.empty());
        EXPECT_TRUE(c.bit_data.empty());
    }
}

TEST_F(SadReaderTest, CbbInsideTextureBytesIsNotTheTrailer) {
    // The PNG's text chunk holds "CBB" before the real trailer.
    const std::string data = bytes("png_cbb.sad");
    // Different first and last positions prove "CBB" occurs at least twice: once in the PNG and
    // once in the trailer.
    ASSERT_NE(data.find("CBB"), data.rfind("CBB"));
    sui::click_bitmap_data c;
    ASSERT_TRUE(click("png_cbb.sad", c));
    EXPECT_EQ(c.bitmaps.size(), 2u);
    // Searched from the end of the tables, the PNG's "CBB" is taken and refused.
    sui::animated_resource res;
    ASSERT_EQ(parse(data, res), sui::sad_error::none);
    // Searching from the end of the tables meets the PNG's "CBB" first, and it does not parse as a
    // trailer. click() succeeds only because the start the reader returns lies past that copy.
    const std::uint32_t tables_end = sui::sad_table_base + res.textures[0].start;
    sui::click_bitmap_data early;
    EXPECT_FALSE(sui::parse_click_bitmap(reinterpret_cast<const std::uint8_t*>(data.data()) + tables_end,
                                         static_cast<std::uint32_t>(data.size() - tables_end), early));
}

}  // namespace
