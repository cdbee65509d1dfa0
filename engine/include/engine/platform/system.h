#pragma once
// Small services of the desktop platform: the message box, opening URLs,
// the user's language, the target platform and the settings read from the
// environment.
//
// Settings (environment variables):
//   GAMECLIENT_VIDEO            "window", "headless" or "null" (default: a window
//                               when a display server is named, else headless)
//   GAMECLIENT_LANGUAGE         language code that overrides the locale ("zh", "fr")
//   GAMECLIENT_TARGET_PLATFORM  4 (phone, default) or 5 (tablet)
//   GAMECLIENT_CONTENT_SCALE    pixels per point of the view (default 1)
#include <functional>
#include <string>

namespace engine {

// Codes of getCurrentLanguage.
enum LanguageType {
    kLanguageEnglish = 0,
    kLanguageChinese = 1,
    kLanguageFrench = 2,
    kLanguageItalian = 3,
    kLanguageGerman = 4,
    kLanguageSpanish = 5,
    kLanguageRussian = 6,
};

enum TargetPlatform {
    kTargetIphone = 4,
    kTargetIpad = 5,
};

// Never blocks: writes one log line "[MessageBox] <title>: <message>"
// (a null pointer gives no text).
void MessageBox(const char* message, const char* title);

namespace platform {

// Reads a setting through the core library's one settings reader; tests
// replace the reader (an empty function restores the environment).
using SettingReader = std::function<const char*(const char* name)>;
void setSettingReader(SettingReader reader);
const char* getSetting(const char* name);

// The language code of a locale or language tag: "zh_CN.UTF-8" -> "zh",
// "zh-Hans" -> "zh", "C" -> "", null -> "".
std::string languageCodeOf(const char* locale);
// The engine's code for a language code (anything unknown is English).
LanguageType languageTypeOf(const std::string& code);
// GAMECLIENT_LANGUAGE, else the first entry of LANGUAGE, else LC_ALL,
// LC_MESSAGES, LANG (the first that is set and names a language).
LanguageType currentLanguage();
// GAMECLIENT_TARGET_PLATFORM: 5 gives kTargetIpad, anything else kTargetIphone.
TargetPlatform targetPlatform();
// GAMECLIENT_CONTENT_SCALE when it is a number from 0.25 to 8, else 1.
float contentScaleSetting();

// The settings' texts as values; false with what was expected in *why for
// text the setting does not take (the readers above then use the default).
bool parseTargetPlatform(const char* text, TargetPlatform* out, std::string* why);
bool parseContentScale(const char* text, float* out, std::string* why);
// A language tag whose code is one of the game's languages ("fr", "zh_CN").
bool parseLanguage(const char* text, LanguageType* out, std::string* why);

// True for an absolute http or https URL without spaces or control bytes.
bool isOpenableURL(const char* url);
// Opens a URL: refused (logged, false) unless isOpenableURL. With launch
// false it is only logged; otherwise the URL is handed as one argument to
// the program named by `opener` (default "xdg-open", found on PATH with
// posix_spawnp, never through a shell). True when the program was started.
bool openURL(const char* url, bool launch, const char* opener = "xdg-open");

}  // namespace platform
}  // namespace engine
