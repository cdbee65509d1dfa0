/*
 * Checks the client's GAMECLIENT_ settings before start-up and words the message for a setting
 * name the client does not read. A table pairs each checked setting with its reader's parser,
 * called with a null output so it only validates; a second list names the settings read without a
 * check of their own. check_settings walks the table in order and collects one line per refused
 * value, then adds the sign-in check's joint verdict. The other two functions merge both lists and
 * suggest the closest known name by edit distance.
 */
#include "settings_check.h"

#include <algorithm>
#include <cstdint>

#include "app/login_check.h"
#include "app/platform/reachability.h"
#include "app/platform/store_kit.h"
#include "clib/base/log.h"
#include "clib/base/settings.h"
#include "clib/net/client.h"
#include "engine/platform/gl_surface.h"
#include "engine/platform/system.h"
#include "engine/platform/text_renderer.h"
#include "engine/platform/text_responder.h"
#include "supdate/update_manager.h"

namespace {

using check_fn = bool (*)(const char* value, std::string* why);

// Each check is the parser the setting's reader uses, so the two cannot
// disagree on what a value means.
const struct {
    const char* name;
    // Returns false, with what the setting expects in *why, when the value is refused.
    check_fn check;
} kSettings[] = {
    {"GAMECLIENT_NET_RECV_CAP", [](const char* v, std::string* why) { return clib::client::parse_recv_cap(v, nullptr, why); }},
    {"GAMECLIENT_UPDATE_SIZE_LIMIT",
     [](const char* v, std::string* why) { return supdate::update_manager::parse_size_limit(v, nullptr, why); }},
    {"GAMECLIENT_VIDEO", [](const char* v, std::string* why) { return engine::platform::parseVideoMode(v, nullptr, why); }},
    {"GAMECLIENT_SPRITE_BATCH", [](const char* v, std::string* why) { return clib::parse_setting_switch(v, nullptr, why); }},
    {"GAMECLIENT_CONTENT_SCALE",
     [](const char* v, std::string* why) { return engine::platform::parseContentScale(v, nullptr, why); }},
    {"GAMECLIENT_LANGUAGE", [](const char* v, std::string* why) { return engine::platform::parseLanguage(v, nullptr, why); }},
    {"GAMECLIENT_TARGET_PLATFORM",
     [](const char* v, std::string* why) { return engine::platform::parseTargetPlatform(v, nullptr, why); }},
    {"GAMECLIENT_REACHABILITY",
     [](const char* v, std::string* why) { return platform::check_reachability_setting(v, why); }},
    {"GAMECLIENT_STORE_KIT", [](const char* v, std::string* why) { return platform::store_kit::check_scenario(v, why); }},
    {"GAMECLIENT_KEYBOARD_HEIGHT",
     [](const char* v, std::string* why) { return engine::platform::parseKeyboardHeight(v, nullptr, why); }},
    {"GAMECLIENT_KEYBOARD_DURATION",
     [](const char* v, std::string* why) { return engine::platform::parseKeyboardDuration(v, nullptr, why); }},
    {"GAMECLIENT_AUDIO", [](const char* v, std::string* why) { return clib::parse_setting_switch(v, nullptr, why); }},
    {"GAMECLIENT_FONT_ALIASES",
     [](const char* v, std::string* why) { return engine::platform::parseFontAliases(v, nullptr, why); }},
};

// The settings read without a check of their own: any text is a value they
// take (a path, a font name), or they are checked together below.
const char* const kFreeSettings[] = {
    "GAMECLIENT_LOG",       "GAMECLIENT_READ_ROOT",           "GAMECLIENT_WRITE_ROOT",  "GAMECLIENT_LOGIN_URL",
    "GAMECLIENT_LOGIN_CA",  "GAMECLIENT_LOGIN_PLAIN_LOOPBACK", "GAMECLIENT_FONT_FALLBACK",
};

// Edits (insertions, deletions, substitutions) between two short names.
std::size_t edit_distance(const std::string& a, const std::string& b) {
    // One row of the edit table: after pass i, row[j] is the distance between a's first i
    // characters and b's first j.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's row[j-1], the cell a substitution or match extends, before the
        // loop overwrites it.
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            // The old row[j], saved before the overwrite, is the next column's diagonal.
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::vector<std::string> client_setting_names() {
    std::vector<std::string> names;
    for (const auto& s : kSettings) names.push_back(s.name);
    for (const char* name : kFreeSettings) names.push_back(name);
    return names;
}

std::string unknown_setting_text(const std::string& name) {
    std::string text = clib::printable_text(name) + " is not a setting of the client";
    std::string nearest;
    // Starting at 3 lets only distances 0 to 2 win, and the strict < keeps the first name in table
    // order on a tie. Example: GAMECLIENT_AUIDO against GAMECLIENT_AUDIO is two substitutions, so
    // it is suggested.
    std::size_t best = 3;  // at most two edits away
    for (const std::string& known : client_setting_names()) {
        const std::size_t d = edit_distance(name, known);
        if (d < best) {
            best = d;
            nearest = known;
        }
    }
    // Empty when no known name is within two edits, and then no suggestion is added.
    if (!nearest.empty()) text += " (did you mean " + nearest + "?)";
    return text;
}

std::vector<std::string> check_settings() {
    std::vector<std::string> refused;
    for (const auto& s : kSettings) {
        const char* value = clib::get_setting(s.name);
        // Unset and empty values both mean the default and are never passed to a check.
        if (!value || !*value) continue;
        std::string why;
        if (!s.check(value, &why))
            refused.push_back(std::string(s.name) + "=" + clib::printable_text(value) + ": " + why);
    }
    // The sign-in check's three settings only make sense together.
    std::string why;
    // The joint check's line comes last, after the table's lines, and carries its own text without
    // a name prefix.
    if (!login_check_settings::check_environment(&why)) refused.push_back(why);
    return refused;
}
