/*
 * Builds the warning text for a UI file that did not load. If find_file locates the name, the text
 * names the found file, or the resource database when the found path is empty; otherwise it lists
 * the roots searched, naming the database only when one is open.
 */
#include "util/file_failure.h"

#include "clib/base/log.h"
#include "clib/file/paths.h"
#include "clib/filedb/file_db.h"

namespace sui {

std::string file_failure_text(const char* what, const char* name, const char* kind) {
    const std::string shown = clib::printable_text(name ? name : "", 200);
    std::string full;
    if (name && clib::find_file(name, nullptr, &full)) {
        const std::string where = full.empty() ? std::string(clib::resource_db_name) : full;
        return std::string(what) + " " + shown + " cannot be read (" + where + " is damaged or not " + kind + ")";
    }
    const bool db = clib::file_db_manager::get_instance().get_db(clib::resource_db_name) != nullptr;
    const std::string where = "the write root " + clib::get_write_path() + (db ? ", " : " and ") + "the read root " +
                              clib::get_read_path() + (db ? std::string(" and ") + clib::resource_db_name : std::string());
    return std::string(what) + " " + shown + " not found; searched " + where;
}

}  // namespace sui
