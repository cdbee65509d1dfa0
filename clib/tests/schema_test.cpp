// Message-description files and the schema's registries: both file forms,
// bare, in a plain and in a scrambled container and inside "res.dat" (all
// made by tools/mkdes.py and tools/mkresdb.py) give the same registries;
// damaged files fail quickly; sections replace one another; packages are
// routed to the receiver by module and message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "clib/filedb/file_db.h"
#include "clib/net/peer_warnings.h"
#include "clib/snet/nfunction.h"
#include "clib/snet/nmodule_manager.h"
#include "clib/snet/nstruct_manager.h"
#include "clib/sio/sdata_map.h"
#include "clib/sio/sio_list.h"
#include "clib/stream/mem_stream.h"
#include "description_files.h"
#include "roots_fixture.h"
#include "schema_support.h"
#include "test_support.h"

using namespace clib;
using namespace clib::snet;
using test_support::make_package;
using test_support::recording_receiver;
using test_support::recording_session;

namespace {

// The descriptions the tool turns into files, by name.
const char* const descriptions = R"({
 "main": {
  "structs": [
   {"name": "pos", "note": "a point", "fields": [
     {"name": "x", "type": "short", "id": 1}, {"name": "y", "type": "short", "id": 2}]},
   {"name": "item", "fields": [
     {"name": "id", "type": "int", "id": 1, "flag": true},
     {"name": "name", "type": "str", "id": 2},
     {"name": "tags", "type": "str", "array": true, "id": 3},
     {"name": "at", "struct": "pos", "id": 4},
     {"name": "path", "struct": "pos", "array": true, "id": -5}]},
   {"name": "", "fields": [{"name": "lost", "type": "int"}]}
  ],
  "modules": [
   {"name": "login", "lower": 100, "upper": 199, "messages": [
     {"name": "auth", "id": 100, "fields": [{"name": "user", "type": "str"}, {"name": "level", "type": "uchar"}]},
     {"name": "kick", "id": 102, "flag": false, "fields": []}]},
   {"name": "shop", "lower": 200, "upper": 299, "messages": [
     {"name": "buy", "id": 200, "fields": [{"name": "item", "struct": "item"}, {"name": "count", "type": 4660}]}]},
   {"name": "broken", "lower": 400, "upper": 300, "messages": [{"name": "never", "id": 350}]},
   {"name": "top", "lower": 4000000000, "upper": 4294967295, "messages": [{"name": "far", "id": -1}]}
  ]},
 "dup": {"modules": [{"name": "dup", "lower": 500, "upper": 599, "messages": [
     {"name": "same", "id": 500, "fields": [{"name": "a", "type": "int"}]},
     {"name": "other", "id": 501},
     {"name": "same", "id": 502, "fields": [{"name": "b", "type": "str"}]}]}]},
 "wide": {"modules": [{"name": "wide", "lower": 100, "upper": 199, "messages": [{"name": "at120", "id": 120}]}]},
 "narrow": {"modules": [{"name": "narrow", "lower": 150, "upper": 160, "messages": [{"name": "at150", "id": 150}]}]}
})";

// Writes every description in each form and wrapping, and a res.dat holding
// two of them under names that exist nowhere else.
const char* const generator = R"(
import json, os, sys
sys.path.insert(0, sys.argv[1])
import mkdes, mkresdb
out = sys.argv[2]
descs = json.load(open(sys.argv[3]))
files = {}
for name, desc in descs.items():
    for form, ext in (("records", "rec"), ("sio", "sio")):
        body = mkdes.build(desc, form)
        files["%s.%s" % (name, ext)] = body
        files["%s.%s.c0" % (name, ext)] = mkresdb.make_container(body, kind=3, mode=0)
        files["%s.%s.c2" % (name, ext)] = mkresdb.make_container(body, kind=3, mode=2)
        files["%s.%s.kind2" % (name, ext)] = mkresdb.make_container(body, kind=2, mode=0)
for n, data in files.items():
    open(os.path.join(out, n), "wb").write(data)
db = mkresdb.pack_entries([("db/main.rec", files["main.rec.c2"]), ("db/main.sio", files["main.sio"])])
open(os.path.join(out, "res.dat"), "wb").write(db)
)";

// The generated files, made once per build tree (see fixture_cache.h).
class schema_files {
public:
    // The generated directory is made on first use and shared by every test of the process, since
    // the instance is a function-local static.
    static const schema_files& get() {
        static schema_files instance;
        return instance;
    }
    // Reads the named file from the generated directory.
    std::string bytes(const std::string& name) const { return test_support::read_file(dir_ + name); }

private:
    schema_files() {
        // Runs the generator over the descriptions; an empty path means the tool failed, and
        // EXPECT lets construction finish so later reads fail in their own tests.
        dir_ = test_support::generated_descriptions(test_support::binary_dir(), "schema", descriptions, generator);
        EXPECT_FALSE(dir_.empty()) << "the description tool failed";
    }
    std::string dir_;
};

// Copies by data and size rather than reading a C string.
std::string text(const clib::string& s) { return std::string(s.data(), s.size()); }

// One bracket per field: name, structure type name (empty for plain types, hence the double
// space), t with the type code, a with the array value, # with the id, and F when the flag is set.
std::string dump_fields(const nparam_container& c) {
    std::ostringstream o;
    for (const nparam& p : c.get_params())
        o << " [" << text(p.name) << " " << text(p.type_name) << " t" << p.type << " a" << p.array << " #" << p.id
          << (p.flag ? " F" : "") << "]";
    return o.str();
}

// Every registration of both registries, in a fixed order.
std::string dump_registry() {
    // Structures are sorted through a std::map so the dump is fixed; modules and their messages
    // follow the managers' own order.
    std::ostringstream o;
    std::map<std::string, const nstruct*> structs;
    for (const auto& e : nstruct_manager::get_instance().get_structs()) structs[text(e.first)] = e.second;
    for (const auto& e : structs)
        o << "struct " << e.first << " (" << text(e.second->get_note()) << ")" << dump_fields(*e.second) << "\n";
    for (const auto& e : nmodule_manager::get_instance().get_modules()) {
        const snet::nmodule* m = e.second;
        o << "module " << text(m->get_name()) << " " << m->get_lower_id() << "-" << m->get_upper_id() << "\n";
        for (const nfunction* f : m->get_functions())
            o << "  message " << text(f->get_name()) << " " << f->get_message_id() << (f->get_flag() ? " F" : "")
              << dump_fields(*f) << "\n";
    }
    return o.str();
}

// The registry every form of main must give. The unnamed structure and the module whose lower
// bound 400 exceeds its upper 300 are missing. Messages without a "flag" show F while kick, given
// false, does not; field ids default to 0. far's id -1 prints as -1 yet is found under 0xFFFFFFFF,
// and count keeps its numeric type 4660.
const char* const main_registry =
    "struct item ()"
    " [id  t80 a0 #1 F] [name  t160 a0 #2] [tags  t160 a2 #3] [at pos t224 a0 #4] [path pos t224 a2 #-5]\n"
    "struct pos (a point) [x  t48 a0 #1] [y  t48 a0 #2]\n"
    "module login 100-199\n"
    "  message auth 100 F [user  t160 a0 #0] [level  t32 a0 #0]\n"
    "  message kick 102\n"
    "module shop 200-299\n"
    "  message buy 200 F [item item t224 a0 #0] [count  t4660 a0 #0]\n"
    "module top 4000000000-4294967295\n"
    "  message far -1 F\n";

class schema_test : public test_support::roots_test {
protected:
    // Registries are reset before and after each test; TearDown also drops the resource database
    // so its entries stay out of later tests.
    void SetUp() override { reset(); }
    void TearDown() override {
        reset();
        file_db_manager::get_mutable_instance().remove_db(resource_db_name);
    }
    static void reset() {
        nmodule_manager::get_instance().release_modules();
        nmodule_manager::get_instance().set_process(nullptr);
        nstruct_manager::get_instance().clear();
    }
    // Puts a generated file into the read path under the same name.
    void put(const std::string& name) { roots.put_read(name, schema_files::get().bytes(name)); }
    // Opens res.dat as a file database under resource_db_name and registers it; the reference from
    // new is released once the manager has the database.
    void open_resdb() {
        put("res.dat");
        file_read_db* db = new file_read_db();
        ASSERT_TRUE(db->open(resource_db_name));
        ASSERT_TRUE(file_db_manager::get_mutable_instance().add_db(db));
        db->del_ref();
    }
};

// Bare files, plain (c0) and mode-2 (c2) containers and the two entries inside res.dat; records
// says which form load_des must expect.
TEST_F(schema_test, every_form_and_wrapping_loads_the_same_registry) {
    open_resdb();
    struct row {
        const char* name;
        bool records;
    } rows[] = {
        {"main.rec", true},     {"main.sio", false},     {"main.rec.c0", true}, {"main.sio.c0", false},
        {"main.rec.c2", true},  {"main.sio.c2", false},  {"db/main.rec", true}, {"db/main.sio", false},
    };
    for (const row& r : rows) {
        reset();
        // db/ names exist only inside res.dat, which the generator filled with main.rec.c2 and the
        // bare main.sio, so they are not put into the read path.
        if (std::strncmp(r.name, "db/", 3) != 0) put(r.name);
        EXPECT_EQ(nmodule_manager::get_instance().load_des(r.name, r.records), 1) << r.name;
        EXPECT_EQ(dump_registry(), main_registry) << r.name;
    }
}

TEST_F(schema_test, registry_lookups_after_a_load) {
    put("main.sio.c2");
    nmodule_manager& manager = nmodule_manager::get_instance();
    // Lookups after one load: unnamed structures stay out, fields are found by name or by id
    // (negative ones too), and a message knows its module.
    ASSERT_EQ(manager.load_des("main.sio.c2", false), 1);

    EXPECT_EQ(nstruct_manager::get_instance().get_struct(""), nullptr) << "a structure without name stays out";
    const nstruct* item = nstruct_manager::get_instance().get_struct("item");
    ASSERT_NE(item, nullptr);
    nparam p;
    ASSERT_EQ(item->get_param("at", p), 1);
    EXPECT_EQ(p.type, ntype_struct);
    EXPECT_EQ(nstruct_manager::get_instance().get_struct(p.type_name), nstruct_manager::get_instance().get_struct("pos"))
        << "a structure field names a structure of the same file";
    // path has the negative id -5, found like any other id.
    ASSERT_EQ(item->get_param(-5, p), 1);
    EXPECT_EQ(text(p.name), "path");
    EXPECT_EQ(item->get_param(9, p), 0);
    EXPECT_EQ(item->get_param("nothing", p), 0);

    snet::nmodule* module = nullptr;
    nfunction* f = manager.find_function(102, &module);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(text(f->get_name()), "kick");
    EXPECT_EQ(text(module->get_name()), "login");
    EXPECT_EQ(module->find_function("auth"), module->find_function(100));
    EXPECT_EQ(manager.find_function(101), nullptr) << "an id of the section without message";
    EXPECT_EQ(manager.find_module(350), nullptr) << "the malformed section was refused";
    // A section's upper bound belongs to it: 299 is still shop.
    EXPECT_EQ(manager.find_module(299)->get_name(), "shop");
    // far was described with id -1 and is found under the 32-bit id with every bit set.
    EXPECT_EQ(manager.find_function(0xFFFFFFFFu) ? text(manager.find_function(0xFFFFFFFFu)->get_name()) : "", "far");
}

TEST_F(schema_test, later_messages_of_the_same_name_replace_earlier_ones) {
    put("dup.rec");
    // dup holds same (500), other (501) and same again (502).
    ASSERT_EQ(nmodule_manager::get_instance().load_des("dup.rec", true), 1);
    const snet::nmodule* m = nmodule_manager::get_instance().find_module(500);
    ASSERT_NE(m, nullptr);
    // The second same replaced the first: only two messages remain, the later one sits at the end,
    // 500 is no longer found and 502 carries the single field b.
    ASSERT_EQ(m->get_functions().size(), 2u);
    EXPECT_EQ(text(m->get_functions()[0]->get_name()), "other");
    EXPECT_EQ(text(m->get_functions()[1]->get_name()), "same");
    EXPECT_EQ(m->find_function(500), nullptr);
    ASSERT_NE(m->find_function(502), nullptr);
    EXPECT_EQ(m->find_function(502)->get_param_count(), 1u);
}

TEST_F(schema_test, a_later_file_replaces_overlapping_sections) {
    put("wide.sio");
    put("narrow.rec.c0");
    nmodule_manager& manager = nmodule_manager::get_instance();
    ASSERT_EQ(manager.load_des("wide.sio", false), 1);
    ASSERT_NE(manager.find_function(120), nullptr);
    // narrow (150 to 160) overlaps wide (100 to 199), so loading it removes the whole wide module,
    // not only the overlapping ids.
    ASSERT_EQ(manager.load_des("narrow.rec.c0", true), 1);
    EXPECT_EQ(manager.get_module_count(), 1u);
    EXPECT_EQ(manager.find_function(120), nullptr) << "the wide module went with its whole section";
    EXPECT_NE(manager.find_function(150), nullptr);

    ref_ptr<recording_receiver> receiver = ref_ptr<recording_receiver>::adopt(recording_receiver::create());
    manager.set_process(receiver.get());
    ref_ptr<recording_session> s = ref_ptr<recording_session>::adopt(new recording_session());
    // 120 belonged to wide only, so the package finds no description and the receiver is never
    // called.
    npackage* p = make_package(120);
    manager.on_package(s.get(), p);
    p->del_ref();
    EXPECT_TRUE(receiver->calls.empty()) << "a message of the replaced section is dropped";
}

// Parses each form of main and writes the tables back with the library's own writers: for records,
// the structure count then each structure, the module count then each module; for sio, a list of
// structure maps then a list of module maps. The bytes must equal the tool's.
TEST_F(schema_test, the_library_writes_the_bytes_the_tool_wrote) {
    const schema_files& files = schema_files::get();
    for (bool records : {true, false}) {
        const std::string original = files.bytes(records ? "main.rec" : "main.sio");
        des_tables tables;
        ASSERT_EQ(nmodule_manager::parse_des_data(reinterpret_cast<const std::uint8_t*>(original.data()),
                                                  original.size(), records, tables),
                  1);
        somem_stream out;
        if (records) {
            out.write_uint(static_cast<std::uint32_t>(tables.structs.size()));
            for (auto& s : tables.structs) ASSERT_EQ(s->write(&out), 1);
            out.write_uint(static_cast<std::uint32_t>(tables.modules.size()));
            for (auto& m : tables.modules) ASSERT_EQ(m->write(&out), 1);
        } else {
            ref_ptr<sio_list_writer> structs = ref_ptr<sio_list_writer>::adopt(sio_list_writer::create());
            for (auto& s : tables.structs) {
                ref_ptr<sdata_map_writer> m = ref_ptr<sdata_map_writer>::adopt(sdata_map_writer::create());
                ASSERT_EQ(s->save_sio(m.get()), 1);
                structs->add(sio_data(static_cast<sdata_map*>(m.get())));
            }
            ref_ptr<sio_list_writer> modules = ref_ptr<sio_list_writer>::adopt(sio_list_writer::create());
            for (auto& mod : tables.modules) {
                ref_ptr<sdata_map_writer> m = ref_ptr<sdata_map_writer>::adopt(sdata_map_writer::create());
                ASSERT_EQ(mod->save_sio(m.get()), 1);
                modules->add(sio_data(static_cast<sdata_map*>(m.get())));
            }
            sio_data_write(sio_data(static_cast<sio_list*>(structs.get())), &out);
            sio_data_write(sio_data(static_cast<sio_list*>(modules.get())), &out);
        }
        EXPECT_EQ(test_support::to_hex(std::string(reinterpret_cast<const char*>(out.get_data()), out.get_size())),
                  test_support::to_hex(original))
            << (records ? "records" : "sio");
    }
}

// Parses bytes the way load_des does, without files.
int parse(const std::string& bytes, bool records, des_tables* out = nullptr) {
    // Callers that do not look at the tables get a local set.
    des_tables local;
    return nmodule_manager::parse_des_data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), records,
                                           out ? *out : local);
}

// The four bytes of v as they lie in memory, so the machine's byte order.
std::string u32(std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

// Parsing must stop at the data really present, not trust a count: a count of 0xFFFFFFFF
// structures followed by nothing has to fail at once.
TEST_F(schema_test, damaged_files_fail_quickly_whatever_their_counts_say) {
    const schema_files& files = schema_files::get();
    const std::string rec = files.bytes("main.rec");
    const std::string sio = files.bytes("main.sio");

    // Every cut of the record form fails.
    for (std::size_t n = 1; n < rec.size(); ++n) EXPECT_EQ(parse(rec.substr(0, n), true), 0) << "cut at " << n;
    // Cuts of the sio form fail, except where only the module list's header
    // is cut: the sio reader takes a list without header as empty.
    for (std::size_t n = 1; n < sio.size(); ++n) {
        des_tables t;
        // A cut sio file may still parse, but then its module list must have come out empty.
        if (parse(sio.substr(0, n), false, &t)) {
            EXPECT_TRUE(t.modules.empty()) << "cut at " << n;
        }
    }

    struct row {
        const char* what;
        std::string bytes;
        bool records;
    } rows[] = {
        {"empty", "", true},
        {"huge structure count, nothing after", u32(0xFFFFFFFFu), true},
        {"huge structure count, one structure", u32(0xFFFFFFFFu) + u32(0) + std::string("\1\0a\0\0", 5), true},
        {"huge module count", u32(0) + u32(0xFFFFFFFFu) + std::string(64, '\0'), true},
        {"huge field count", u32(1) + u32(0x7FFFFFFFu) + std::string(100, '\0'), true},
        {"records read as sio", rec, false},
        {"sio read as records", sio, true},
        {"list with a huge count", std::string("\xD0\x61\x02\x6F\xFF\xFF\xFF\xFF\x01\x01", 10), false},
        {"structure list of numbers", std::string("\xD0\x61\x02\x61\x02\x51\x07\x51\x08", 9), false},
        {"a map as structure table", std::string("\xC0\x60\x60\xD0\x60\x60", 6), false},
    };
    for (const row& r : rows) EXPECT_EQ(parse(r.bytes, r.records), 0) << r.what;

    // Whole files: a header of another kind is data, and fails as such.
    for (const char* name : {"main.rec.kind2", "main.sio.kind2"}) put(name);
    nmodule_manager& manager = nmodule_manager::get_instance();
    EXPECT_EQ(manager.load_des("main.rec.kind2", true), 0);
    EXPECT_EQ(manager.load_des("main.sio.kind2", false), 0);
    EXPECT_EQ(manager.load_des("missing.des", true), 0);
    EXPECT_EQ(manager.load_des(nullptr, true), 0);
    EXPECT_EQ(manager.load_des("", false), 0);
    // After only failing loads both registries are still empty.
    EXPECT_EQ(dump_registry(), "") << "failed loads register nothing";
}

TEST_F(schema_test, modules_before_a_damaged_module_stay_registered) {
    const std::string rec = schema_files::get().bytes("main.rec");
    // Cut inside the third module ("broken"): login and shop were read.
    const std::size_t cut = rec.find("broken") + 3;
    des_tables t;
    EXPECT_EQ(parse(rec.substr(0, cut), true, &t), 0);
    EXPECT_TRUE(t.structs_ok);
    EXPECT_FALSE(t.modules_ok);
    // register_tables reports 0 for the partial tables, yet the structures and the modules read
    // whole are registered.
    EXPECT_EQ(nmodule_manager::get_instance().register_tables(t), 0);
    EXPECT_NE(nmodule_manager::get_instance().find_function(200), nullptr);
    EXPECT_NE(nstruct_manager::get_instance().get_struct("item"), nullptr);

    // A damaged structure table registers nothing at all.
    reset();
    des_tables broken;
    // A cut inside the structure table: structs_ok is false, and then no module is registered
    // either.
    EXPECT_EQ(parse(rec.substr(0, rec.find("item") + 2), true, &broken), 0);
    EXPECT_EQ(nmodule_manager::get_instance().register_tables(broken), 0);
    EXPECT_EQ(dump_registry(), "");
}

TEST_F(schema_test, packages_reach_the_receiver_by_module_and_message) {
    put("main.rec");
    nmodule_manager& manager = nmodule_manager::get_instance();
    ASSERT_EQ(manager.load_des("main.rec", true), 1);
    ref_ptr<recording_session> s = ref_ptr<recording_session>::adopt(new recording_session());

    // Each package carries one byte of body; it is released right after routing, so the manager
    // must not rely on the caller's reference.
    auto deliver = [&](std::uint32_t id, session* to) {
        npackage* p = make_package(id, "\x01");
        manager.on_package(to, p);
        p->del_ref();
    };
    deliver(100, s.get());  // no receiver yet: dropped

    ref_ptr<recording_receiver> receiver = ref_ptr<recording_receiver>::adopt(recording_receiver::create());
    manager.set_process(receiver.get());
    // set_process takes its own reference: 2 counts the test's ref_ptr and the manager's.
    EXPECT_EQ(receiver->get_ref_count(), 2);
    EXPECT_EQ(manager.get_process(), receiver.get());

    // Ids no description knows are dropped, each with a warning that names
    // the session and the id.
    peer_warnings::shared().clear();
    test_support::log_capture log;
    deliver(100, s.get());
    deliver(101, s.get());       // in login, no message
    deliver(350, s.get());       // refused section
    deliver(99, s.get());        // no module
    // Of these, only the unknown ids 101, 350 and 99 produce warnings; the null session, null
    // package and package without header are dropped silently.
    deliver(200, nullptr);       // no session
    manager.on_package(s.get(), nullptr);
    npackage* bare = new npackage();
    manager.on_package(s.get(), bare);  // no header
    bare->del_ref();
    deliver(200, s.get());

    std::vector<std::string> warnings;
    for (const std::string& line : log.lines())
        if (line.rfind("warning: ", 0) == 0) warnings.push_back(line);
    const std::string session = "warning: session " + std::to_string(s->get_id()) + ": message id ";
    const std::string dropped = " is in no loaded description; the message was dropped";
    EXPECT_EQ(warnings, (std::vector<std::string>{session + "101" + dropped, session + "350" + dropped,
                                                  session + "99" + dropped}));

    // Only the first and the last delivery reach the receiver: 100 (login.auth) and 200 (shop.buy)
    // on session s.
    ASSERT_EQ(receiver->calls.size(), 2u);
    EXPECT_EQ(receiver->calls[0].what, "message");
    EXPECT_EQ(receiver->calls[0].session, s.get());
    EXPECT_EQ(receiver->calls[0].id, 100u);
    EXPECT_EQ(receiver->calls[0].module, "login");
    EXPECT_EQ(receiver->calls[0].message, "auth");
    EXPECT_EQ(receiver->calls[1].module, "shop");
    EXPECT_EQ(receiver->calls[1].message, "buy");

    receiver->calls.clear();
    // Events are forwarded as well; on_send_empty produces no call, and the error code arrives in
    // the id slot.
    manager.on_connect(s.get());
    manager.on_error(s.get(), 6);
    manager.on_send_empty(s.get());
    manager.on_timeout(s.get());
    manager.on_close(s.get());
    ASSERT_EQ(receiver->calls.size(), 4u);
    EXPECT_EQ(receiver->calls[0].what, "connect");
    EXPECT_EQ(receiver->calls[1].what, "error");
    EXPECT_EQ(receiver->calls[1].id, 6u);
    EXPECT_EQ(receiver->calls[2].what, "timeout");
    EXPECT_EQ(receiver->calls[3].what, "close");
    // closes stays 0: after the time-out the session is not closed by the manager.
    EXPECT_EQ(s->closes, 0) << "the schema's handler leaves time-outs to the receiver";

    ref_ptr<recording_receiver> next = ref_ptr<recording_receiver>::adopt(recording_receiver::create());
    manager.set_process(next.get());
    // Replacing the receiver releases the manager's reference to the old one, and setting nullptr
    // releases the new one.
    EXPECT_EQ(receiver->get_ref_count(), 1) << "the previous receiver is released";
    manager.set_process(nullptr);
    EXPECT_EQ(next->get_ref_count(), 1);
}

// Loads descriptions from inside a message: the module and message it was
// handed are replaced while it still uses them.
class reloading_receiver : public recording_receiver {
public:
    static reloading_receiver* create() { return new reloading_receiver(); }
    // While handling a message it reloads main.sio, which replaces the module and message it was
    // handed, and clears the structures, then reads their names and field count. This only works
    // if the manager keeps both alive until the handler returns; the second package must find the
    // freshly loaded login.auth.
    bool on_message(session* s, npackage* p, std::uint32_t id, snet::nmodule* module, nfunction* message) override {
        nmodule_manager::get_instance().load_des("main.sio", false);
        nstruct_manager::get_instance().clear();
        names.push_back(text(module->get_name()) + "." + text(message->get_name()) + "/" +
                        std::to_string(message->get_param_count()));
        return recording_receiver::on_message(s, p, id, module, message);
    }
    std::vector<std::string> names;
};

TEST_F(schema_test, a_receiver_may_reload_descriptions_while_it_handles_a_message) {
    put("main.rec");
    put("main.sio");
    nmodule_manager& manager = nmodule_manager::get_instance();
    ASSERT_EQ(manager.load_des("main.rec", true), 1);
    ref_ptr<reloading_receiver> receiver = ref_ptr<reloading_receiver>::adopt(reloading_receiver::create());
    manager.set_process(receiver.get());
    ref_ptr<recording_session> s = ref_ptr<recording_session>::adopt(new recording_session());
    for (int i = 0; i < 2; ++i) {
        npackage* p = make_package(100);
        manager.on_package(s.get(), p);
        p->del_ref();
    }
    EXPECT_EQ(receiver->names, (std::vector<std::string>{"login.auth/2", "login.auth/2"}));
}

TEST(nstruct_registry, names_and_references) {
    nstruct_manager& registry = nstruct_manager::get_instance();
    registry.clear();
    ref_ptr<nstruct> unnamed = ref_ptr<nstruct>::adopt(nstruct::create());
    // A structure without name and a null pointer are refused with 0.
    EXPECT_EQ(registry.add_struct(unnamed.get()), 0);
    EXPECT_EQ(registry.add_struct(nullptr), 0);
    ref_ptr<nstruct> a = ref_ptr<nstruct>::adopt(nstruct::create());
    a->set_name("a");
    ref_ptr<nstruct> b = ref_ptr<nstruct>::adopt(nstruct::create());
    b->set_name("a");
    // Registering takes a reference (count 2); registering another structure of the same name
    // replaces the first and releases it, and clear releases the rest.
    EXPECT_EQ(registry.add_struct(a.get()), 1);
    EXPECT_EQ(a->get_ref_count(), 2);
    EXPECT_EQ(registry.add_struct(b.get()), 1);
    EXPECT_EQ(a->get_ref_count(), 1) << "replaced by the same name";
    EXPECT_EQ(registry.get_struct("a"), b.get());
    EXPECT_EQ(registry.size(), 1u);
    registry.clear();
    EXPECT_EQ(b->get_ref_count(), 1);
    EXPECT_EQ(registry.get_struct("a"), nullptr);
}

}  // namespace
