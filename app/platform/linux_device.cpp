/*
 * Gathers device facts on Linux: the host name, the machine architecture from uname, the system
 * name and version from an os-release file (falling back to uname), and a vendor identifier. The
 * vendor identifier is a name-based SHA-1 UUID of the machine id within a fixed namespace, so the
 * same machine id always yields the same upper-case value. The os-release and machine-id paths can
 * be passed in; empty strings select the standard files.
 */
#include <sys/utsname.h>
#include <unistd.h>

#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid_io.hpp>
#include <cctype>
#include <fstream>

#include "app/platform/device.h"

namespace platform {

namespace {

// The vendor namespace of the per-vendor identifier.
const char* const vendor_namespace = "6f1c2a9e-3b7d-5e48-9a21-c40d7b8e5f13";

// The value of KEY=value in an os-release file, unquoted.
std::string os_release_value(const std::string& path, const std::string& key) {
    // The first line that begins with KEY= wins, and one pair of matching outer quotes is removed:
    // VERSION_ID="12" gives 12. A missing file or key gives an empty string.
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // Matching on key plus "=" keeps key "VERSION" from matching a "VERSION_ID=" line.
        if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::string();
}

// Trailing whitespace, including a carriage return, is removed; a missing file gives an empty
// string.
std::string first_line(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
    return line;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

device_facts read_device_facts(const std::string& os_release, const std::string& machine_id) {
    device_facts f;
    char host[256] = {0};
    // One byte is held back so that the buffer stays zero-terminated even if gethostname truncates
    // the name.
    if (::gethostname(host, sizeof host - 1) == 0) f.name = host;
    struct utsname u;
    const bool have_uname = ::uname(&u) == 0;
    if (have_uname) f.model = u.machine;

    std::string release = os_release;
    // /etc/os-release is preferred when it can be opened, and /usr/lib/os-release is the fallback.
    if (release.empty()) release = std::ifstream("/etc/os-release") ? "/etc/os-release" : "/usr/lib/os-release";
    f.system_name = os_release_value(release, "NAME");
    f.system_version = os_release_value(release, "VERSION_ID");
    // The uname system name and release are used only when no NAME entry was found.
    if (f.system_name.empty() && have_uname) {
        f.system_name = u.sysname;
        f.system_version = u.release;
    }

    const std::string id = first_line(machine_id.empty() ? "/etc/machine-id" : machine_id);
    // With no machine id the vendor identifier stays empty.
    if (!id.empty()) {
        boost::uuids::name_generator_sha1 gen(boost::uuids::string_generator()(vendor_namespace));
        f.vendor_identifier = upper(boost::uuids::to_string(gen(id)));
    }
    return f;
}

}  // namespace platform
