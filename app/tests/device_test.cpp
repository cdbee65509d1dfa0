// Device and locale information: the identifier file (kept between runs,
// private, replaced only when missing or empty), the facts read from the
// system's files, the locale named by the environment (a locale compiled
// with localedef for the British case), and the single-key queries.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "app/device_info.h"
#include "app/platform/device.h"
#include "app/platform/identifier.h"
#include "clib/base/asan_build.h"
#include "test_support.h"

#ifdef CLIENT_ASAN
#include <sanitizer/lsan_interface.h>
// The C library keeps the LOCPATH search list of newlocale for good.
#define LOCALE_PATH_KEPT_BEGIN __lsan_disable()
#define LOCALE_PATH_KEPT_END __lsan_enable()
#else
#define LOCALE_PATH_KEPT_BEGIN
#define LOCALE_PATH_KEPT_END
#endif

namespace {

// True only for 36 characters with dashes at indexes 8, 13, 18 and 23 and digits or uppercase A to
// F elsewhere, so a lowercase hex identifier fails.
bool is_upper_uuid(const std::string& id) {
    if (id.size() != 36) return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!std::isdigit(static_cast<unsigned char>(c)) && !(c >= 'A' && c <= 'F')) {
            return false;
        }
    }
    return true;
}

// Masks with 07777 to keep the permission, setuid, setgid and sticky bits; a failed stat gives 0,
// so a missing path never matches 0700 or 0600.
mode_t mode_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(Identifier, KeptPrivatelyAndMadeAgainOnlyWhenMissingOrEmpty) {
    test_support::temp_dir dir;
    const std::string folder = dir.file("keychain/");
    const std::string id = platform::load_identifier(folder);
    EXPECT_TRUE(is_upper_uuid(id)) << id;
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(mode_of(folder + "identifier"), 0600u);
    EXPECT_EQ(test_support::read_file(folder + "identifier"), id);
    // A second load of the same folder returns the stored text rather than making a new one.
    EXPECT_EQ(platform::load_identifier(folder), id);  // the next run
    // No temporary file is left beside it.
    EXPECT_EQ(test_support::run_command("ls -A " + test_support::shell_quote(folder)).out, "identifier\n");

    // Deleted or emptied: a new one, stored again.
    ::unlink((folder + "identifier").c_str());
    // With the file removed, a new identifier is made, and it must differ from the first.
    const std::string second = platform::load_identifier(folder);
    EXPECT_TRUE(is_upper_uuid(second));
    EXPECT_NE(second, id);
    // An empty file counts as missing: the next load replaces it and stores the new value.
    test_support::write_file(folder + "identifier", "");
    const std::string third = platform::load_identifier(folder);
    EXPECT_NE(third, second);
    EXPECT_EQ(test_support::read_file(folder + "identifier"), third);
}

TEST(Identifier, AnUnreadableFileIsLeftAlone) {
    test_support::temp_dir dir;
    // A folder where the file should be cannot be read, even by root.
    dir.write("keychain/identifier/inside", "keep");
    const std::string folder = dir.file("keychain/");
    const std::string a = platform::load_identifier(folder);
    const std::string b = platform::load_identifier(folder);
    EXPECT_TRUE(is_upper_uuid(a));
    // Each load gives a fresh identifier, since none could be stored in place of the directory.
    EXPECT_NE(a, b);  // never stored
    EXPECT_EQ(test_support::read_file(folder + "identifier/inside"), "keep");
}

TEST(DeviceFacts, ReadFromTheSystemFiles) {
    test_support::temp_dir dir;
    dir.write("os-release", "PRETTY_NAME=\"Test OS 7\"\nNAME=\"Test OS\"\nVERSION_ID='7.1'\n");
    dir.write("machine-id", "0123456789abcdef0123456789abcdef\n");
    dir.write("other-id", "fedcba9876543210fedcba9876543210\n");
    // The first path is the os-release file and the second the machine-id file; NAME and the
    // single-quoted VERSION_ID are read, and PRETTY_NAME is not used.
    const platform::device_facts f = platform::read_device_facts(dir.file("os-release"), dir.file("machine-id"));
    EXPECT_EQ(f.system_name, "Test OS");
    EXPECT_EQ(f.system_version, "7.1");
    EXPECT_FALSE(f.name.empty());
    EXPECT_FALSE(f.model.empty());
    EXPECT_TRUE(is_upper_uuid(f.vendor_identifier)) << f.vendor_identifier;
    // Index 14 holds the UUID version digit, and 5 marks a SHA-1 name-based UUID.
    EXPECT_EQ(f.vendor_identifier[14], '5');  // name-based (SHA-1)
    // The raw machine id must not appear in the vendor identifier.
    EXPECT_EQ(f.vendor_identifier.find("0123456789"), std::string::npos);
    // Stable for one machine, different for another; empty without an id.
    EXPECT_EQ(platform::read_device_facts(dir.file("os-release"), dir.file("machine-id")).vendor_identifier,
              f.vendor_identifier);
    EXPECT_NE(platform::read_device_facts(dir.file("os-release"), dir.file("other-id")).vendor_identifier,
              f.vendor_identifier);
    // A machine-id path that does not exist gives an empty vendor identifier.
    EXPECT_EQ(platform::read_device_facts(dir.file("os-release"), dir.file("none")).vendor_identifier, "");
    // Without os-release the kernel names the system.
    const platform::device_facts k = platform::read_device_facts(dir.file("none"), dir.file("machine-id"));
    EXPECT_EQ(k.system_name, "Linux");
    EXPECT_FALSE(k.system_version.empty());

    platform::device_facts facts;
    facts.name = "host";
    facts.vendor_identifier = "V";
    // make copies the given identifier into macaddress, wifi_macaddress and identifier, and takes
    // identifierForVendor from the facts; serial stays empty.
    const device_info d = device_info::make(facts, "ID");
    EXPECT_EQ(d.macaddress, "ID");
    EXPECT_EQ(d.wifi_macaddress, "ID");
    EXPECT_EQ(d.identifier, "ID");
    EXPECT_EQ(d.identifierForVendor, "V");
    EXPECT_EQ(d.serial, "");
    ASSERT_EQ(d.fields().size(), 13u);
    EXPECT_STREQ(d.fields().front().first, "name");
    EXPECT_STREQ(d.fields().back().first, "identifierForVendor");
}

// Sets the locale variables for one case, restoring them afterwards.
class locale_env {
public:
    // Saves and clears all five variables, so a case sees only the two it sets; an unset variable
    // is saved as the one-byte text \x01.
    locale_env(const char* all, const char* lang) {
        for (const char* name : {"LC_ALL", "LANG", "LC_IDENTIFICATION", "LC_MONETARY", "LOCPATH"}) {
            const char* v = std::getenv(name);
            saved_.emplace_back(name, v ? std::string(v) : std::string("\x01"));
            ::unsetenv(name);
        }
        // A null argument leaves that variable unset.
        if (all) ::setenv("LC_ALL", all, 1);
        if (lang) ::setenv("LANG", lang, 1);
    }
    ~locale_env() {
        for (const auto& s : saved_) {
            // The \x01 marker means the variable was unset before, so it is removed rather than
            // set.
            if (s.second == "\x01")
                ::unsetenv(s.first.c_str());
            else
                ::setenv(s.first.c_str(), s.second.c_str(), 1);
        }
    }

private:
    // Pairs of variable name and saved value, restored in the order saved.
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(LocaleFacts, NamedByTheEnvironment) {
    struct {
        const char* all;
        const char* lang;
        const char* language;
        const char* country;
    } cases[] = {
        {"C", "en_GB.UTF-8", "", ""},
        {nullptr, "POSIX", "", ""},
        {nullptr, nullptr, "", ""},
        {nullptr, "fr_CA.UTF-8@euro", "fr", "CA"},
        {"de", "en_US", "de", ""},
    };
    // LC_ALL wins over LANG: "C" gives empty fields despite en_GB, and "de" gives de over en_US.
    // In fr_CA.UTF-8@euro the codeset and modifier are dropped, leaving fr and CA.
    for (const auto& c : cases) {
        // Scoped to one iteration, so every case starts from the saved environment and ends by
        // restoring it.
        locale_env env(c.all, c.lang);
        const platform::locale_facts f = platform::read_locale_facts();
        EXPECT_EQ(f.language, c.language) << (c.all ? c.all : "-") << " " << (c.lang ? c.lang : "-");
        EXPECT_EQ(f.country, c.country) << (c.all ? c.all : "-") << " " << (c.lang ? c.lang : "-");
    }
}

TEST(LocaleFacts, BritishEnglishFromACompiledLocale) {
    test_support::temp_dir dir;
    const test_support::command_result made = test_support::run_command(
        "localedef -i en_GB -f UTF-8 " + test_support::shell_quote(dir.file("en_GB.UTF-8")) + " 2>&1");
    // Skips rather than fails when localedef cannot build the locale on this system.
    if (made.status != 0) GTEST_SKIP() << "localedef cannot compile en_GB: " << made.out;
    locale_env env(nullptr, "en_GB.UTF-8");
    ::setenv("LOCPATH", dir.path().c_str(), 1);
    // Leak checking is paused only around the read that makes the C library keep its LOCPATH list.
    LOCALE_PATH_KEPT_BEGIN;
    const locale_info l = locale_info::make(platform::read_locale_facts());
    LOCALE_PATH_KEPT_END;
    EXPECT_EQ(l.language, "en");
    EXPECT_EQ(l.country, "GB");
    // The English names the locale's own data gives.
    EXPECT_EQ(l.displayname, "British English (United Kingdom)");
    EXPECT_EQ(l.currencycode, "GBP");
    EXPECT_EQ(l.currencysymbol, "\xC2\xA3");  // the pound sign in UTF-8
}

TEST(DeviceParam, SingleKeys) {
    // "ua" has fixed text and "deviceid" gives null, while "channel", "serial", unknown keys and a
    // null key all give an empty string.
    EXPECT_STREQ(get_device_param("ua"), "Hestrin");
    EXPECT_STREQ(get_device_param("channel"), "");
    EXPECT_EQ(get_device_param("deviceid"), nullptr);
    EXPECT_STREQ(get_device_param("serial"), "");
    EXPECT_STREQ(get_device_param("anything"), "");
    EXPECT_STREQ(get_device_param(nullptr), "");
}

}  // namespace
