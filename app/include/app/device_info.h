#pragma once
// Device and locale information for the scripts (s_system, gnet.get_mac),
// gathered once at start-up and never changed afterwards. Main thread.
#include <string>
#include <utility>
#include <vector>

#include "app/platform/device.h"

// Thirteen texts about the device, in the order the scripts see them.
struct device_info {
    std::string name, model, serial, macaddress, wifi_macaddress, sim_countrycode, sim_serial, cpu_serial,
        cpu_model, system_name, system_version, identifier, identifierForVendor;

    // Built on first use from the platform (the identifier kept under the
    // write root, so the write root must be set by then).
    static const device_info& get_instance();
    // From given facts and identifier (tests, and get_instance).
    static device_info make(const platform::device_facts& facts, const std::string& identifier);

    // (key, value) in the scripts' order.
    std::vector<std::pair<const char*, const std::string*>> fields() const;
};

// Five texts about the user's locale.
struct locale_info {
    std::string country, language, displayname, currencycode, currencysymbol;

    static const locale_info& get_instance();
    static locale_info make(const platform::locale_facts& facts);

    std::vector<std::pair<const char*, const std::string*>> fields() const;
};

// The device's network identifier: the per-vendor identifier (there is no
// hardware address to hand out). Cached on the first call.
const std::string& get_mac_address();

// Single-key queries: "ua" "Hestrin", "channel" "", "deviceid" null, any
// other key (null included) the serial text (empty).
const char* get_device_param(const char* key);
