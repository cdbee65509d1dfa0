#include "settings_check.h"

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

}  // namespace

std::vector<std::string> check_settings() {
    std::vector<std::string> refused;
    for (const auto& s : kSettings) {
        const char* value = clib::get_setting(s.name);
        if (!value || !*value) continue;
        std::string why;
        if (!s.check(value, &why))
            refused.push_back(std::string(s.name) + "=" + clib::printable_text(value) + ": " + why);
    }
    // The sign-in check's three settings only make sense together.
    std::string why;
    if (!login_check_settings::check_environment(&why)) refused.push_back(why);
    return refused;
}
