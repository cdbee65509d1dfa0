/*
 * Derives locale facts from the environment in the way the C library picks a category's locale.
 * The LC_IDENTIFICATION setting gives the language and country codes and, through a glibc locale
 * object, English display names. The LC_MONETARY setting gives the international currency code and
 * the local currency symbol, which is converted from the locale's character set to UTF-8. Locales
 * that are not installed leave the derived names empty.
 */
#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <cstring>

#include "app/platform/device.h"
#include "sui/font/text_measure.h"

namespace platform {

namespace {

// The setting the C library applies to a category: LC_ALL, then the
// category's variable, then LANG.
std::string locale_setting(const char* category_variable) {
    // Empty variables are skipped like unset ones; when none is set the result is "C".
    for (const char* name : {"LC_ALL", category_variable, "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "C";
}

// "en_GB.UTF-8@euro" -> language "en", country "GB".
void split_name(const std::string& setting, std::string& language, std::string& country) {
    // The codeset and modifier are cut off: "de_AT.UTF-8" gives "de" and "AT", and "fr" gives "fr"
    // with no country. "C", "POSIX" and path-like names leave both untouched.
    std::string name = setting.substr(0, setting.find_first_of(".@"));
    if (name == "C" || name == "POSIX" || name.find('/') != std::string::npos) return;
    const std::size_t underscore = name.find('_');
    language = name.substr(0, underscore);
    if (underscore != std::string::npos) country = name.substr(underscore + 1);
}

// nl_langinfo values such as INT_CURR_SYMBOL end in a separator space ("EUR " becomes "EUR"); a
// null pointer gives an empty string.
std::string trimmed(const char* text) {
    std::string s = text ? text : "";
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

locale_facts read_locale_facts() {
    locale_facts f;
    split_name(locale_setting("LC_IDENTIFICATION"), f.language, f.country);

    // The English names of the locale's language and territory.
    if (!f.language.empty()) {
        const std::string setting = locale_setting("LC_IDENTIFICATION");
        // newlocale fails for a locale that is not installed, and then displayname stays empty.
        if (locale_t loc = ::newlocale(LC_IDENTIFICATION_MASK, setting.c_str(), nullptr)) {
            const std::string language = trimmed(::nl_langinfo_l(_NL_IDENTIFICATION_LANGUAGE, loc));
            const std::string territory = trimmed(::nl_langinfo_l(_NL_IDENTIFICATION_TERRITORY, loc));
            // For example, language "German" and territory "Austria" give "German (Austria)".
            if (!language.empty()) f.displayname = territory.empty() ? language : language + " (" + territory + ")";
            ::freelocale(loc);
        }
    }
    const std::string monetary = locale_setting("LC_MONETARY");
    std::string money_language, money_country;
    split_name(monetary, money_language, money_country);
    if (!money_language.empty()) {
        // The character set comes with the name (en_GB is Latin-1): texts
        // are turned into UTF-8.
        if (locale_t loc = ::newlocale(LC_MONETARY_MASK | LC_CTYPE_MASK, monetary.c_str(), nullptr)) {
            const char* codeset = ::nl_langinfo_l(CODESET, loc);
            f.currencycode = trimmed(::nl_langinfo_l(INT_CURR_SYMBOL, loc));
            const std::string symbol = trimmed(::nl_langinfo_l(CURRENCY_SYMBOL, loc));
            // A nonzero result from the conversion clears the symbol instead of keeping bytes in
            // the wrong encoding.
            if (sui::convert_charset(symbol.c_str(), f.currencysymbol, codeset, "UTF-8") != 0) f.currencysymbol.clear();
            ::freelocale(loc);
        }
    }
    return f;
}

}  // namespace platform
