// libFuzzer target for the update protocol's replies and the update
// manager's handling of them. The input is a run of replies, each a kind
// byte (973 to 978), a 16-bit body length and the body, dispatched to the
// update session's module while two downloads wait: one file, and a group of
// two in a folder. Whatever the server says, nothing outside the write root
// changes, every background write finishes, and the manager's groups and
// current file stay consistent.
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "clib/file/paths.h"
#include "clib/net/client.h"
#include "clib/net/npackage.h"
#include "clib/net/service_pool.h"
#include "clib/task/task.h"
#include "supdate/nupdate.h"
#include "supdate/report.h"
#include "supdate/update_manager.h"
#include "fuzz_support.h"

namespace {

using fuzz::check;

// Reports are counted, never acted on.
struct counting_reporter : supdate::update_reporter {
    std::uint64_t calls = 0;
    bool net_state(const std::string&, std::uint32_t) override { return ++calls, true; }
    bool down_progress(const std::string&, const std::string&, std::uint32_t, std::uint32_t) override {
        return ++calls, true;
    }
    bool down_complete(const std::string&, const std::string&, std::uint32_t, std::uint32_t, std::uint32_t,
                       bool) override {
        return ++calls, true;
    }
    bool op_version(const std::string&, std::uint32_t, std::uint32_t, std::uint32_t) override {
        return ++calls, true;
    }
    bool update_error(const std::string&, const std::string&, const std::string&) override {
        return ++calls, true;
    }
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct setup {
    std::string base;
    counting_reporter reporter;
    clib::service_pool* pool = new clib::service_pool(1);
    clib::client* session = nullptr;  // never connected: replies only need a sender
    supdate::net_update* module = new supdate::net_update();

    setup() {
        char tmpl[] = "/tmp/update_reply_fuzz.XXXXXX";
        const char* made = ::mkdtemp(tmpl);
        if (!made) std::abort();
        base = std::string(made) + "/";
        std::filesystem::create_directories(base + "r");
        std::filesystem::create_directories(base + "w");
        clib::set_read_path((base + "r/").c_str());
        clib::set_write_path((base + "w/").c_str());
        // Files a name leaving the write root would reach.
        std::ofstream(base + "victim") << "keep";
        std::ofstream(base + "r/victim") << "keep";
        supdate::set_reporter(&reporter);
        supdate::update_manager::instance().init();
        session = new clib::client(pool->get_service(0), nullptr, nullptr, nullptr);
    }
};

setup& env() {
    static setup* s = [] {
        auto* made = new setup();
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(env().base, ec);
        });
        return made;
    }();
    return *s;
}

bool settle(supdate::update_manager& m) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        clib::taskmanager::get_instance().update();
        if (m.get_writes_pending() == 0) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    setup& s = env();
    supdate::update_manager& m = supdate::update_manager::instance();
    m.reset();
    m.set_size_limit(64u << 10);
    m.add_down("a.txt", 5, "progress", "complete");
    m.add_down_group({"d/b.txt", "d/c.bin"}, 3, "progress", "complete");
    m.check_op(supdate::op_fixed_number, 0, "progress", "complete", "result");

    std::size_t at = 0;
    while (size - at >= 3) {
        const std::uint32_t id = supdate::msg_error_info + data[at] % 6;
        std::size_t length = std::size_t(data[at + 1]) | std::size_t(data[at + 2]) << 8;
        at += 3;
        if (length > size - at) length = size - at;
        clib::npackage_header* h = s.session->new_header();
        clib::npackage* p = s.session->new_package();
        h->set_message_id(id);
        p->set_header(h);
        if (length) p->write(data + at, static_cast<std::uint32_t>(length));
        at += length;
        s.module->dispatch(s.session, p);
        p->del_ref();
        h->del_ref();
        // Writes finish between replies now and then, as they would.
        if (id == supdate::msg_file_end) clib::taskmanager::get_instance().update();
    }
    check(settle(m));

    // The groups and the current file agree.
    if (supdate::update_group* g = m.get_current_group()) {
        bool listed = false;
        for (supdate::update_group* x : m.get_groups()) listed |= x == g;
        check(listed);
        check(g->done <= g->total);
    }
    check(read_file(s.base + "victim") == "keep" && read_file(s.base + "r/victim") == "keep");
    m.reset();
    // What the downloads wrote goes, so every run starts from the same root.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(s.base + "w", ec))
        std::filesystem::remove_all(entry.path(), ec);
    return 0;
}
