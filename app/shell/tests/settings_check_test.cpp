// The client's one rule for settings, checked before anything starts: unset
// or empty is the default, a value the setting takes passes, anything else
// is named with what the setting expects. Values reach the check through the
// settings reader, as the environment would give them.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "clib/base/settings.h"
#include "settings_check.h"
#include "test_support.h"

namespace {

class SettingsCheck : public ::testing::Test {
protected:
    // The reader installed by check() captures this fixture, so it is taken away here before the
    // fixture is destroyed and before any later test reads settings.
    void TearDown() override { clib::set_setting_reader(nullptr); }

    // check_settings() over exactly these settings.
    std::vector<std::string> check(const std::map<std::string, std::string>& values) {
        // The map is a member rather than a local because the reader hands out c_str() pointers
        // into it, and the reader stays installed after check() returns, until TearDown.
        settings_ = values;
        clib::set_setting_reader([this](const char* name) -> const char* {
            auto it = settings_.find(name);
            // A name missing from the map reads as unset (null), while a name mapped to "" reads
            // as an empty string; the check treats both as the default.
            return it == settings_.end() ? nullptr : it->second.c_str();
        });
        // The result holds one line per refused setting and is empty when every value is taken.
        return check_settings();
    }

    std::map<std::string, std::string> settings_;
};

TEST_F(SettingsCheck, EachSettingTakesItsValuesAndNamesTheOthers) {
    test_support::temp_dir dir;
    dir.write("ca.pem", "not really a certificate, but readable");
    const struct {
        const char* name;
        std::string value;
        const char* refused;  // what the line says after "NAME=value: "; null when taken
    } cases[] = {
        {"GAMECLIENT_NET_RECV_CAP", "65536", nullptr},
        {"GAMECLIENT_NET_RECV_CAP", "10", "expected a whole number from 65536 up"},
        {"GAMECLIENT_NET_RECV_CAP", "65536k", "expected a whole number from 65536 up"},
        {"GAMECLIENT_NET_RECV_CAP", "-70000", "expected a whole number from 65536 up"},
        {"GAMECLIENT_NET_RECV_CAP", "99999999999999999999999", "expected a whole number from 65536 up"},
        {"GAMECLIENT_UPDATE_SIZE_LIMIT", "4096", nullptr},
        {"GAMECLIENT_UPDATE_SIZE_LIMIT", "4095", "expected a whole number from 4096 up"},
        {"GAMECLIENT_VIDEO", "null", nullptr},
        {"GAMECLIENT_VIDEO", "bogus", "expected window, headless or null"},
        {"GAMECLIENT_VIDEO", "Window", "expected window, headless or null"},
        {"GAMECLIENT_SPRITE_BATCH", "off", nullptr},
        {"GAMECLIENT_SPRITE_BATCH", "0", nullptr},
        {"GAMECLIENT_SPRITE_BATCH", "no", "expected on or off"},
        {"GAMECLIENT_CONTENT_SCALE", "0.25", nullptr},
        {"GAMECLIENT_CONTENT_SCALE", "8", nullptr},
        {"GAMECLIENT_CONTENT_SCALE", "100", "expected a number from 0.25 to 8"},
        {"GAMECLIENT_CONTENT_SCALE", "0.2", "expected a number from 0.25 to 8"},
        {"GAMECLIENT_CONTENT_SCALE", "nan", "expected a number from 0.25 to 8"},
        {"GAMECLIENT_CONTENT_SCALE", "2x", "expected a number from 0.25 to 8"},
        {"GAMECLIENT_LANGUAGE", "fr", nullptr},
        {"GAMECLIENT_LANGUAGE", "zh_CN.UTF-8", nullptr},
        {"GAMECLIENT_LANGUAGE", "xx", "expected one of zh, en, fr, it, de, es, ru"},
        {"GAMECLIENT_TARGET_PLATFORM", "5", nullptr},
        {"GAMECLIENT_TARGET_PLATFORM", "6", "expected 4 (phone) or 5 (tablet)"},
        {"GAMECLIENT_REACHABILITY", "fixed:2", nullptr},
        {"GAMECLIENT_REACHABILITY", "file:" + dir.file("status"), nullptr},
        {"GAMECLIENT_REACHABILITY", "bogus", "expected real, fixed:0, fixed:1, fixed:2 or file:PATH"},
        {"GAMECLIENT_REACHABILITY", "fixed:9", "expected real, fixed:0, fixed:1, fixed:2 or file:PATH"},
        {"GAMECLIENT_STORE_KIT", "show>sign-in:K@500", nullptr},
        {"GAMECLIENT_STORE_KIT", "show>dance", "an unknown action in \"show>dance\""},
        {"GAMECLIENT_KEYBOARD_HEIGHT", "1", nullptr},
        {"GAMECLIENT_KEYBOARD_HEIGHT", "0.01", "expected a number from 0.05 to 1"},
        {"GAMECLIENT_KEYBOARD_DURATION", "0", nullptr},
        {"GAMECLIENT_KEYBOARD_DURATION", "5001", "expected a number from 0 to 5000"},
        {"GAMECLIENT_AUDIO", "on", nullptr},
        {"GAMECLIENT_AUDIO", "maybe", "expected on or off"},
        {"GAMECLIENT_FONT_ALIASES", "A=B; C D = E F ;", nullptr},
        {"GAMECLIENT_FONT_ALIASES", "A=B;novalue", "expected Name=Installed name entries separated by ;"},
        {"GAMECLIENT_FONT_ALIASES", "=x", "expected Name=Installed name entries separated by ;"},
        {"GAMECLIENT_LOGIN_URL", "https://login.example/check", nullptr},
        {"GAMECLIENT_LOGIN_URL", "http://login.example/check", "expected an https:// address"},
        {"GAMECLIENT_LOGIN_CA", dir.file("ca.pem"), nullptr},
        {"GAMECLIENT_LOGIN_CA", dir.file("none.pem"), "expected a readable CA file"},
        {"GAMECLIENT_LOGIN_PLAIN_LOOPBACK", "1", nullptr},
        {"GAMECLIENT_LOGIN_PLAIN_LOOPBACK", "yes", "expected on or off"},
    };
    // Each case runs with a map of just its own setting, so every other setting is unset and
    // cannot add a refusal of its own.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        const std::vector<std::string> refused = check({{c.name, c.value}});
        if (!c.refused) {
            // A message streamed after a gtest macro is built only when the check fails, so
            // front() is read only when the vector has at least one line.
            EXPECT_TRUE(refused.empty()) << refused.front();
            continue;
        }
        // This is an ASSERT rather than an EXPECT, so that refused[0] is never read when no line
        // came back.
        ASSERT_EQ(refused.size(), 1u);
        // A refusal line is the setting, its value and the reason, for example
        // "GAMECLIENT_VIDEO=bogus: expected window, headless or null".
        EXPECT_EQ(refused[0], std::string(c.name) + "=" + c.value + ": " + c.refused);
    }
}

TEST_F(SettingsCheck, EmptyIsTheDefaultAndEveryRefusalHasItsOwnLine) {
    EXPECT_TRUE(check({}).empty());
    // Empty values count as unset, so neither of these settings is refused.
    EXPECT_TRUE(check({{"GAMECLIENT_VIDEO", ""}, {"GAMECLIENT_CONTENT_SCALE", ""}}).empty());
    const std::vector<std::string> refused =
        check({{"GAMECLIENT_CONTENT_SCALE", "100"}, {"GAMECLIENT_VIDEO", "bogus"}, {"GAMECLIENT_NET_RECV_CAP", "10"}});
    // The std::map hands check() its settings sorted as CONTENT_SCALE, NET_RECV_CAP, VIDEO. The
    // lines instead come back as NET_RECV_CAP, VIDEO, CONTENT_SCALE, so their order is
    // check_settings' own rather than the input's.
    ASSERT_EQ(refused.size(), 3u);
    // Calling rfind(prefix, 0) and comparing with 0 is a starts-with test: only the front of each
    // line is pinned, and the reason text after the colon is left free.
    EXPECT_EQ(refused[0].rfind("GAMECLIENT_NET_RECV_CAP=10: ", 0), 0u) << refused[0];
    EXPECT_EQ(refused[1].rfind("GAMECLIENT_VIDEO=bogus: ", 0), 0u) << refused[1];
    EXPECT_EQ(refused[2].rfind("GAMECLIENT_CONTENT_SCALE=100: ", 0), 0u) << refused[2];
    // Plain http is taken only to a loopback host, and only when allowed.
    EXPECT_TRUE(check({{"GAMECLIENT_LOGIN_URL", "http://127.0.0.1:9/check"}, {"GAMECLIENT_LOGIN_PLAIN_LOOPBACK", "1"}})
                    .empty());
    // Permission for plain http does not extend to a host that is not loopback, so exactly one
    // line refuses the address.
    EXPECT_EQ(check({{"GAMECLIENT_LOGIN_URL", "http://example.org/check"}, {"GAMECLIENT_LOGIN_PLAIN_LOOPBACK", "1"}})
                  .size(),
              1u);
}

// The settings a settings file may name are the ones the README lists, no
// more and no fewer; a name near one of them is taken for its misspelling.
TEST(SettingsNames, AreTheReadmesAndMisspellingsAreNamed) {
    const std::string readme = test_support::read_file(test_support::source_dir() + "/README.md");
    const std::size_t start = readme.find("\n## Settings\n");
    ASSERT_NE(start, std::string::npos);
    // The section runs from the Settings heading to the next "## " heading. When there is none,
    // find returns npos, and the length npos - start makes substr take the rest of the file.
    const std::string section = readme.substr(start, readme.find("\n## ", start + 1) - start);
    std::set<std::string> listed;
    // The search restarts one character past each match, so every occurrence is visited. A name
    // mentioned more than once collapses into one entry of the set.
    for (std::size_t at = section.find("GAMECLIENT_"); at != std::string::npos; at = section.find("GAMECLIENT_", at + 1)) {
        // Here 11 is the length of "GAMECLIENT_". The name then extends over uppercase letters,
        // digits and underscores, so "GAMECLIENT_VIDEO=window" yields "GAMECLIENT_VIDEO".
        std::size_t end = at + 11;
        while (end < section.size() && (std::isupper(static_cast<unsigned char>(section[end])) ||
                                        std::isdigit(static_cast<unsigned char>(section[end])) || section[end] == '_'))
            ++end;
        const std::string name = section.substr(at, end - at);
        if (name != "GAMECLIENT_NAME") listed.insert(name);  // the placeholder of "GAMECLIENT_NAME=value"
    }
    const std::vector<std::string> names = client_setting_names();
    // Comparing sets ignores order and repeats in both the code's list and the README's, and
    // reports names missing from either side.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), listed);

    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"GAMECLIENT_VIDOE", "GAMECLIENT_VIDOE is not a setting of the client (did you mean GAMECLIENT_VIDEO?)"},
        {"GAMECLIENT_AUDIO_", "GAMECLIENT_AUDIO_ is not a setting of the client (did you mean GAMECLIENT_AUDIO?)"},
        {"GAMECLIENT_KEYBORD_HIGHT",
         "GAMECLIENT_KEYBORD_HIGHT is not a setting of the client (did you mean GAMECLIENT_KEYBOARD_HEIGHT?)"},
        {"GAMECLIENT_FRAME_RATE", "GAMECLIENT_FRAME_RATE is not a setting of the client"},
        {"GAMECLIENT_LOG_FILE", "GAMECLIENT_LOG_FILE is not a setting of the client"},
    };
    // A name close to a real setting, such as VIDOE for VIDEO, gets a "did you mean" suggestion. A
    // name near none of them, such as FRAME_RATE, gets only the plain sentence.
    for (const auto& c : cases) EXPECT_EQ(unknown_setting_text(c.name), c.text);
}

}  // namespace
