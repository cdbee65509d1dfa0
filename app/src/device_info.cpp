/*
 * Builds the device and locale descriptions once per process from the platform's facts and a
 * stored identifier, and hands them out as constants. make only copies facts into fields, and
 * get_instance calls it on first use and keeps the result for the rest of the run. fields lets a
 * caller walk every field by name without naming each one. get_mac_address and get_device_param
 * answer single queries from those instances or from fixed texts.
 */
#include "app/device_info.h"

#include <cstring>

#include "app/platform/identifier.h"
#include "clib/base/log.h"

device_info device_info::make(const platform::device_facts& facts, const std::string& id) {
    device_info d;
    d.name = facts.name;
    d.model = facts.model;
    // Later systems hand out the identifier in place of a hardware address.
    d.macaddress = id;
    // The Wi-Fi address is a copy of macaddress, so both carry the identifier; make leaves serial,
    // sim_countrycode, sim_serial, cpu_serial and cpu_model at the type's defaults.
    d.wifi_macaddress = d.macaddress;
    d.system_name = facts.system_name;
    d.system_version = facts.system_version;
    d.identifier = id;
    d.identifierForVendor = facts.vendor_identifier;
    return d;
}

const device_info& device_info::get_instance() {
    // A function-local static is built once, even if threads race to the first call, so the
    // platform is read and the line logged a single time.
    static const device_info info = [] {
        device_info d = make(platform::read_device_facts(), platform::load_identifier(platform::identifier_folder()));
        clib::debug_log("[app] device: %s %s", d.system_name.c_str(), d.system_version.c_str());
        return d;
    }();
    return info;
}

// The pointers lead into this object and stay valid as long as it does; for the get_instance
// object that is the whole run.
std::vector<std::pair<const char*, const std::string*>> device_info::fields() const {
    return {{"name", &name},
            {"model", &model},
            {"serial", &serial},
            {"macaddress", &macaddress},
            {"wifi_macaddress", &wifi_macaddress},
            {"sim_countrycode", &sim_countrycode},
            {"sim_serial", &sim_serial},
            {"cpu_serial", &cpu_serial},
            {"cpu_model", &cpu_model},
            {"system_name", &system_name},
            {"system_version", &system_version},
            {"identifier", &identifier},
            {"identifierForVendor", &identifierForVendor}};
}

locale_info locale_info::make(const platform::locale_facts& facts) {
    locale_info l;
    l.country = facts.country;
    l.language = facts.language;
    l.displayname = facts.displayname;
    l.currencycode = facts.currencycode;
    l.currencysymbol = facts.currencysymbol;
    return l;
}

const locale_info& locale_info::get_instance() {
    static const locale_info info = [] {
        locale_info l = make(platform::read_locale_facts());
        clib::debug_log("[app] locale: %s_%s", l.language.c_str(), l.country.c_str());
        return l;
    }();
    return info;
}

std::vector<std::pair<const char*, const std::string*>> locale_info::fields() const {
    return {{"country", &country},
            {"language", &language},
            {"displayname", &displayname},
            {"currencycode", &currencycode},
            {"currencysymbol", &currencysymbol}};
}

const std::string& get_mac_address() {
    // Cached at the first call; an empty vendor identifier is returned as is, just not logged.
    static const std::string text = [] {
        std::string t = device_info::get_instance().identifierForVendor;
        if (!t.empty()) clib::debug_log("mac_addr=%s", t.c_str());
        return t;
    }();
    return text;
}

const char* get_device_param(const char* key) {
    if (key && std::strcmp(key, "ua") == 0) return "Hestrin";
    if (key && std::strcmp(key, "channel") == 0) return "";
    // Only this key gives a null pointer; a null or unknown key gives an empty text, so callers
    // must check for null only when asking for the device id.
    if (key && std::strcmp(key, "deviceid") == 0) return nullptr;
    // "serial" and every other key: the serial text, which is always empty.
    return "";
}
