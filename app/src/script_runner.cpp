/*
 * Runs a named script in the app's engine. A loose file that opens by that name is tried first,
 * then the resource database entry of that name. Plain Lua files run from their path; containers
 * are copied into a memory stream, unpacked by file_util and run from the buffer. Each path
 * returns true only when the engine's run call returns 1.
 */
#include "app/script_runner.h"

#include <climits>
#include <cstring>
#include <cstdint>

#include "app/script_host.h"
#include "clib/base/log.h"
#include "clib/file/paths.h"
#include "clib/file/file_header.h"
#include "clib/filedb/file_db.h"
#include "clib/object/refobject.h"
#include "clib/script/script_engine.h"
#include "clib/stream/file_stream.h"
#include "clib/stream/mem_stream.h"

namespace {

// Runs the text of a memory stream whose whole content is the file: the body
// of a container, or the plain text.
bool run_stream(clib::script_engine& engine, const char* name, clib::simem_stream& stream) {
    // The size left in the stream after unpacking is taken as the text's length, and a null result
    // fails the run.
    const std::uint8_t* text = clib::file_util::unpack_script_container(stream);
    const std::uint32_t length = stream.get_remain_size();
    // The length must fit run_buffer's int argument.
    if (!text || length > static_cast<std::uint32_t>(INT_MAX)) return false;
    return engine.run_buffer(name, reinterpret_cast<const char*>(text), static_cast<int>(length)) == 1;
}

bool run_loose_file(clib::script_engine& engine, const char* name, clib::sifmem_stream& file) {
    const std::uint8_t* bytes = file.get_cur();
    const std::uint32_t size = file.get_length();
    // A null buffer or a zero check result counts as plain Lua.
    if (!bytes || clib::file_util::check_script_container(bytes, size) == 0) {
        // Plain Lua: loaded from its path, so errors name the file.
        return engine.run_file(name) == 1;
    }
    // A container is unscrambled in a private copy, never in the file's bytes.
    clib::simem_stream copy(size);
    // A copy that came up short fails the run before memcpy could overrun it.
    if (copy.get_size() != size || !copy.get_buffer()) return false;
    std::memcpy(copy.get_buffer(), bytes, size);
    return run_stream(engine, name, copy);
}

bool run_database_entry(clib::script_engine& engine, const char* name) {
    clib::file_read_db* db = clib::file_db_manager::get_mutable_instance().acquire_db(clib::resource_db_name);
    // adopt takes over the reference acquire_db returned, so it is dropped on every return. With a
    // null db, find is skipped and the not-found warning is logged.
    clib::ref_ptr<clib::file_read_db> db_hold = clib::ref_ptr<clib::file_read_db>::adopt(db);
    clib::file_chunk_wrap* entry = db ? db->find(name) : nullptr;
    if (!entry) {
        clib::warning_log("script %s not found (write root, read root %s, %s)", name,
                          clib::get_read_path().c_str(), clib::resource_db_name);
        return false;
    }
    clib::ref_ptr<clib::file_chunk_wrap> entry_hold = clib::ref_ptr<clib::file_chunk_wrap>::adopt(entry);
    const std::uint64_t size = entry->get_record().size;
    // Empty entries and entries too large for an int fail.
    if (size == 0 || size > static_cast<std::uint64_t>(INT_MAX)) return false;
    clib::simem_stream stream(static_cast<std::uint32_t>(size));
    if (!stream.get_buffer() || stream.get_size() != size) return false;
    // A short read fails the run.
    if (entry->read(0, size, stream.get_buffer()) != size) return false;
    return run_stream(engine, name, stream);
}

}  // namespace

bool run_script_file(const char* name) {
    if (!name || !*name) return false;
    clib::script_engine* engine = get_app_script_engine();
    if (!engine || !engine->get_state()) return false;

    clib::sifmem_stream file;
    // A file that opens on disk wins over a database entry of the same name.
    if (file.open(name)) return run_loose_file(*engine, name, file);
    return run_database_entry(*engine, name);
}
