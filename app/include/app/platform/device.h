#pragma once
// What the platform tells about the device and the user's locale, read from
// the desktop system in place of a phone's: the host name, the machine,
// os-release, the machine id and the process locale.
#include <string>

namespace platform {

struct device_facts {
    std::string name;            // the host name
    std::string model;           // the machine (uname), such as "x86_64"
    std::string system_name;     // os-release NAME, else the kernel's name
    std::string system_version;  // os-release VERSION_ID, else the kernel's release
    // A name-based UUID (upper case) of the machine id, the same for every
    // program of this vendor on the machine and never the id itself; empty
    // without a machine id.
    std::string vendor_identifier;
};

// os_release: the file to read (empty: /etc/os-release, then
// /usr/lib/os-release); machine_id likewise (empty: /etc/machine-id).
device_facts read_device_facts(const std::string& os_release = std::string(),
                               const std::string& machine_id = std::string());

struct locale_facts {
    std::string country;         // "GB"; empty for C and POSIX or without one
    std::string language;        // "en"
    std::string displayname;     // "British English (United Kingdom)": the
                                 // English names of the locale data
    std::string currencycode;    // "GBP"
    std::string currencysymbol;  // "£"
};

// The locale the environment selects (LC_ALL, then the category's own
// variable, then LANG). Names come from the setting itself; the display name
// and the currency need the locale to be installed, else they are empty.
locale_facts read_locale_facts();

}  // namespace platform
