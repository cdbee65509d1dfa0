// The update protocol's bodies and dispatch, and the speed statistics.
// Packages are decoded by the library's sio reader, as on the wire.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clib/net/npackage.h"
#include "clib/net/session.h"
#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_data.h"
#include "clib/sio/sio_list.h"
#include "frame_pump.h"
#include "supdate/nupdate.h"
#include "supdate/update.h"

namespace {

// A session that keeps what is sent on it.
class keeping_session : public clib::session {
public:
    // Each sent package gets an extra reference here, so its body can still be read after the
    // sender releases its own; clear() gives all of those references back, and the destructor
    // calls it.
    std::vector<clib::npackage*> sent;
    clib::npackage_header* new_header() override { return new clib::npackage_header(); }
    clib::npackage* new_package() override { return new clib::npackage(); }
    // Returns 1 for every package, so each send on this session counts as a success to the sender.
    int send(clib::npackage* p) override {
        p->add_ref();
        sent.push_back(p);
        return 1;
    }
    void clear() {
        for (auto* p : sent) p->del_ref();
        sent.clear();
    }
    ~keeping_session() override { clear(); }
};

// Records the decoded replies as text.
class recording_module : public supdate::nupdate {
public:
    // One line of text per handler call, in the order dispatch made them; the tests clear it
    // before each package so they can compare it against exactly one expected call or none.
    std::vector<std::string> calls;
    // Replaced whole by each op list reply, so a reply whose list cannot be read leaves it empty.
    std::vector<supdate::op_data> records;

    bool on_error_info(clib::session*, clib::npackage*, const std::string& a, const std::string& b) override {
        calls.push_back("error " + a + " " + b);
        return true;
    }
    bool on_op_version(clib::session*, clib::npackage*, std::uint32_t v, std::uint32_t n) override {
        calls.push_back("version " + std::to_string(v) + " " + std::to_string(n));
        return true;
    }
    bool on_op_list(clib::session*, clib::npackage*, const std::vector<supdate::op_data>& r) override {
        records = r;
        calls.push_back("list " + std::to_string(r.size()));
        return true;
    }
    bool on_file_info(clib::session*, clib::npackage*, const std::string& key, std::uint64_t size,
                      std::uint32_t id) override {
        calls.push_back("info " + key + " " + std::to_string(size) + " " + std::to_string(id));
        return true;
    }
    bool on_file_data(clib::session*, clib::npackage*, std::uint32_t id, std::uint32_t offset, std::uint32_t length,
                      const std::uint8_t* bytes) override {
        // The length is used as the byte count, so the text holds exactly the bytes the module was
        // handed; an empty chunk ends in a trailing space.
        calls.push_back("data " + std::to_string(id) + " " + std::to_string(offset) + " " + std::to_string(length) +
                        " " + std::string(reinterpret_cast<const char*>(bytes), length));
        return true;
    }
    bool on_file_end(clib::session*, clib::npackage*, const std::string& key, std::uint32_t, std::uint32_t e) override {
        calls.push_back("end " + key + " " + std::to_string(e));
        return true;
    }
};

// Builds a package carrying the given message id, with a body made of the values written in order
// by the sio writer; the caller owns the returned reference and releases it with del_ref.
clib::npackage* package(std::uint32_t id, const std::vector<clib::sio_data>& values) {
    auto* h = new clib::npackage_header();
    h->set_message_id(id);
    auto* p = new clib::npackage();
    p->set_header(h);
    // The header has been handed to the package, so this function's own reference to it is
    // released.
    h->del_ref();
    for (const auto& v : values) clib::sio_data_write(v, p);
    return p;
}

// Reads values until the body is used up or a value fails to decode, so a malformed tail shortens
// the result instead of stopping the test here.
std::vector<clib::sio_data> body_of(clib::npackage* p) {
    std::vector<clib::sio_data> out;
    clib::sio_data v;
    while (p->get_remain_size() && clib::sio_data_read(v, p)) out.push_back(v);
    return out;
}

TEST(update_protocol, requests_carry_their_values_in_order) {
    keeping_session s;
    // The last argument, 0xFFFFFFFF, is the channel; read back as a signed int it becomes -1, as
    // checked below.
    ASSERT_TRUE(supdate::nupdate::send_check_op(&s, 0, 8, 129, 0xFFFFFFFFu));
    ASSERT_TRUE(supdate::nupdate::send_file_request(&s, "0123456789abcdef0123456789abcdef", 7, 4096));
    // A null session sends nothing and yields 0, which is why only two packages are kept.
    EXPECT_EQ(supdate::nupdate::send_check_op(nullptr, 1, 2, 3, 4), 0);
    ASSERT_EQ(s.sent.size(), 2u);

    EXPECT_EQ(s.sent[0]->get_header()->get_message_id(), 971u);
    auto check = body_of(s.sent[0]);
    ASSERT_EQ(check.size(), 4u);
    EXPECT_EQ(check[0].get_tag(), clib::sio_tag_uint);
    EXPECT_EQ(check[1].get_uint(), 8u);
    EXPECT_EQ(check[2].get_uint(), 129u);
    EXPECT_EQ(check[3].get_tag(), clib::sio_tag_int);  // the channel goes as a signed int
    EXPECT_EQ(check[3].get_int(), -1);

    EXPECT_EQ(s.sent[1]->get_header()->get_message_id(), 972u);
    // The total length in the header counts 8 bytes more than the body.
    EXPECT_EQ(s.sent[1]->get_header()->get_total_length(), 8u + s.sent[1]->get_body_size());
    auto request = body_of(s.sent[1]);
    ASSERT_EQ(request.size(), 3u);
    EXPECT_EQ(request[0].get_string(), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(request[1].get_uint(), 7u);
    EXPECT_EQ(request[2].get_uint(), 4096u);
}

TEST(update_protocol, replies_are_decoded_and_others_ignored) {
    keeping_session s;
    auto* m = new recording_module();
    struct row {
        std::uint32_t id;
        std::vector<clib::sio_data> values;
        bool handled;
        std::string call;
    };
    // Each row is one package: its message id, its body values, what dispatch must return, and,
    // when handled, the single call the module must have recorded.
    const std::vector<row> rows = {
        {973, {clib::sio_data("bad"), clib::sio_data("thing")}, true, "error bad thing"},
        {974, {clib::sio_data(static_cast<short>(12)), clib::sio_data(3u)}, true, "version 12 3"},
        // Any integer type is read; a 64-bit size is kept whole.
        {976, {clib::sio_data("k"), clib::sio_data::make_uint64(5ull << 32), clib::sio_data(9u)}, true,
         "info k 21474836480 9"},
        {977, {clib::sio_data(9u), clib::sio_data(0u), clib::sio_data(3u), clib::sio_data::make_bytes("abc", 3)}, true,
         "data 9 0 3 abc"},
        // Ten bytes under a length of 12: dropped.
        {977, {clib::sio_data(9u), clib::sio_data(0u), clib::sio_data(12u), clib::sio_data::make_bytes("0123456789", 10)},
         false, ""},
        {978, {clib::sio_data("k"), clib::sio_data(0u), clib::sio_data(5u)}, true, "end k 5"},
        // A value that is not a string reads as the empty string.
        {978, {clib::sio_data(1u), clib::sio_data(0u), clib::sio_data(0u)}, true, "end  0"},
        {972, {clib::sio_data("k")}, false, ""},
        {979, {}, false, ""},
        {970, {}, false, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.id);
        m->calls.clear();
        clib::npackage* p = package(r.id, r.values);
        EXPECT_EQ(m->dispatch(&s, p), r.handled);
        // An unhandled row must leave no call at all, so a handler that ran and then reported
        // failure would show up here.
        EXPECT_EQ(m->calls, r.handled ? std::vector<std::string>{r.call} : std::vector<std::string>{});
        p->del_ref();
    }
    clib::npackage* p = package(973, {});
    // Even a known reply id is refused when there is no session, and no handler runs.
    EXPECT_FALSE(m->dispatch(nullptr, p));
    p->del_ref();

    // Chunks whose bytes are not a whole byte array are dropped; an empty
    // chunk still reaches the module.
    struct raw_row {
        const char* name;
        std::uint32_t length;
        std::string tail;
        bool handled;
        std::string call;
    };
    // Each tail is written raw after the id 9, the offset 4 and the length, so the bytes field is
    // whatever those raw bytes decode to.
    const std::vector<raw_row> raws = {
        {"array cut short", 4, std::string("\xb1\x0a" "0123", 6), false, ""},
        {"a string", 3, std::string("\xa1\x03" "abc", 5), false, ""},
        {"nothing", 3, "", false, ""},
        {"empty array", 0, "\xb0", true, "data 9 4 0 "},
    };
    for (const raw_row& r : raws) {
        SCOPED_TRACE(r.name);
        m->calls.clear();
        clib::npackage* q = package(977, {clib::sio_data(9u), clib::sio_data(4u), clib::sio_data(r.length)});
        // The raw bytes are appended as they stand, without going through sio_data_write.
        q->write(r.tail.data(), static_cast<std::uint32_t>(r.tail.size()));
        EXPECT_EQ(m->dispatch(&s, q), r.handled);
        EXPECT_EQ(m->calls, r.handled ? std::vector<std::string>{r.call} : std::vector<std::string>{});
        q->del_ref();
    }
    m->del_ref();
}

TEST(update_protocol, file_list_records) {
    keeping_session s;
    auto* m = new recording_module();
    clib::sio_list_writer* list = clib::sio_list_writer::create();
    // A whole record, as the record's own writer makes it.
    supdate::op_data full;
    full.version = 12;
    full.kind = 3;
    full.name = "ui/a.png";
    full.size = 4000;
    clib::smem_stream encoded;
    // Encoding with serial_map and reading one value back yields the map exactly as the record's
    // own writer lays it out, ready to go into the list.
    ASSERT_TRUE(full.serial_map(&encoded));
    clib::sio_data whole;
    ASSERT_TRUE(clib::sio_data_read(whole, &encoded));
    list->add(whole);
    // Only key 3, under an unsigned key type, plus a key out of range.
    clib::sdata_map_writer* only_name = clib::sdata_map_writer::create();
    only_name->add(clib::sio_data(static_cast<unsigned char>(3)), clib::sio_data("b.txt"));
    only_name->add(clib::sio_data(9), clib::sio_data(77u));
    list->add(clib::sio_data(static_cast<clib::sdata_map*>(only_name)));
    only_name->del_ref();
    // An element that is not a map.
    list->add(clib::sio_data(5u));
    clib::npackage* p = package(975, {clib::sio_data(static_cast<clib::sio_list*>(list))});
    list->del_ref();
    ASSERT_TRUE(m->dispatch(&s, p));
    p->del_ref();
    // Every list element yields a record, even the one that is not a map; that record keeps its
    // default fields and an empty name.
    ASSERT_EQ(m->records.size(), 3u);
    EXPECT_EQ(m->records[0].version, 12u);
    EXPECT_EQ(m->records[0].kind, 3u);
    EXPECT_EQ(m->records[0].name, "ui/a.png");
    EXPECT_EQ(m->records[0].size, 4000u);
    // The sum is zero only when version, kind and size are each zero, so the out-of-range key 9
    // set none of them.
    EXPECT_EQ(m->records[1].version + m->records[1].kind + m->records[1].size, 0u);
    EXPECT_EQ(m->records[1].name, "b.txt");
    EXPECT_EQ(m->records[2].name, "");

    // A first value that is not a list gives no records.
    p = package(975, {clib::sio_data(1u)});
    ASSERT_TRUE(m->dispatch(&s, p));
    // Dispatch still reports the reply as handled, and the record list is emptied rather than left
    // from the previous reply.
    EXPECT_TRUE(m->records.empty());
    p->del_ref();
    m->del_ref();
}

TEST(speed_statistics, bytes_over_the_sections) {
    // The fake clock starts at 1000 and moves only through advance, so every elapsed time below is
    // exact.
    test_support::fake_clock clock(1000);
    supdate::speed_statistics stats;
    // These two calls pass zeros; the checks show what results from them: 20 sections of 100 ms.
    stats.set_section_data(0, 50);
    stats.set_section_data(4, 0);
    EXPECT_EQ(stats.get_count(), 20u);
    EXPECT_EQ(stats.get_interval(), 100u);

    // Four sections of 100 ms make a window of 400 ms for the rest of the test.
    stats.set_section_data(4, 100);
    EXPECT_EQ(stats.calc_speed(), 0.0f);  // no time has passed
    stats.add_bytes(5000);
    clock.advance(100);
    EXPECT_EQ(stats.calc_speed(), 50000.0f);  // 5000 bytes in 100 ms; the next section starts
    stats.add_bytes(5000);
    clock.advance(100);
    // The window now holds 10000 bytes over 200 ms, which is still 50000 bytes per second.
    EXPECT_EQ(stats.calc_speed(), 50000.0f);
    // Four sections: the oldest falls out once the window wrapped round.
    for (int i = 0; i < 4; ++i) {
        clock.advance(100);
        stats.calc_speed();
    }
    // Four more sections of 100 ms with no bytes have pushed both 5000-byte sections out of the
    // window.
    EXPECT_EQ(stats.calc_speed(), 0.0f);

    stats.add_bytes(1000);
    stats.reset();
    // The 1000 bytes added before the reset no longer count.
    EXPECT_EQ(stats.calc_speed(), 0.0f);
    stats.add_bytes(2000);
    // 2000 bytes over 100 ms reads as 20000 bytes per second.
    clock.advance(100);
    // After a reset the current section counts from the reset, not from 0.
    EXPECT_EQ(stats.calc_speed(), 20000.0f);
}

}  // namespace
