/*
 * Stores user-interface settings as text values under two registry keys of the current user. A
 * setting's value name is built from the caller's name and a suffix, then WriteText or ReadText
 * opens the key afresh and turns exceptions raised inside it into false. Positions and numbers
 * travel as decimal text and come back through LeadingNumber; warning pairs have their own key and
 * naming.
 */
#include "Win/Framework/UISettings.h"

#include <charconv>
#include <cstdio>
#include <optional>

#include "Core/Resources/AppResources.h"
#include "platform/settings.h"

namespace iw {

namespace uisettings_detail {

constexpr int32_t kSettingsKeyItem = 1;
constexpr int32_t kWarningsKeyItem = 2;

// The key's path comes from the string list; with an empty path no key is opened, so reads and
// writes both answer false.
std::optional<plat::RegKey> OpenSettingsKey(int32_t item, bool create) {
    const std::string path = LoadListString(kSettingKeysList, item);
    if (path.empty())
        return std::nullopt;
    return plat::RegKey::open(plat::Root::CurrentUser, path, create);
}

bool WriteText(int32_t keyItem, const std::string& valueName, std::string_view text) {
    try {
        // Passing true lets the first write create the key; ReadText passes false, so reading
        // leaves the registry as it was.
        std::optional<plat::RegKey> key = OpenSettingsKey(keyItem, true);
        return key && key->setString(valueName, text);
    } catch (...) {
        return false;
    }
}

bool ReadText(int32_t keyItem, const std::string& valueName, std::string& text) {
    try {
        std::optional<plat::RegKey> key = OpenSettingsKey(keyItem, false);
        std::string value;
        // An overlong text is refused, not cut: 259 characters pass, 260 fail.
        if (!key || !key->stringValue(valueName, value) || value.size() > kSettingTextMax)
            return false;
        // Assigned only after every check, so on failure the caller's text keeps what it held,
        // such as a default.
        text = std::move(value);
        return true;
    } catch (...) {
        return false;
    }
}

std::string SettingName(std::string_view name, int32_t suffix) {
    return std::string(name) + LoadListString(kSettingSuffixList, suffix);
}

// The leading decimal number of a text (0 when there is none).
int32_t LeadingNumber(std::string_view text) {
    size_t at = 0;
    while (at < text.size() && text[at] == ' ')
        ++at;
    // Stays 0 when from_chars finds no digits or the number overflows 32 bits. A minus sign is
    // accepted, a plus is not, and trailing text is ignored: "  -12 px" gives -12.
    int32_t value = 0;
    std::from_chars(text.data() + at, text.data() + text.size(), value);
    return value;
}

}  // namespace uisettings_detail

bool SaveSettingTextN(std::string_view name, int32_t suffix, std::string_view text) {
    return uisettings_detail::WriteText(uisettings_detail::kSettingsKeyItem,
                                        uisettings_detail::SettingName(name, suffix), text);
}

bool LoadSettingTextN(std::string_view name, int32_t suffix, std::string& text) {
    return uisettings_detail::ReadText(uisettings_detail::kSettingsKeyItem,
                                       uisettings_detail::SettingName(name, suffix), text);
}

bool SaveSettingPosition(std::string_view name, int32_t x, int32_t y) {
    return SaveSettingTextN(name, kSettingPositionSuffix, std::to_string(x) + " " + std::to_string(y));
}

bool LoadSettingPosition(std::string_view name, int32_t& x, int32_t& y) {
    std::string text;
    if (!LoadSettingTextN(name, kSettingPositionSuffix, text))
        return false;
    // The first and last blank bound the two numbers, so extra blanks between them do no harm:
    // "120 -45" has both at index 3 and gives x 120, y -45.
    const size_t first = text.find(' '), last = text.rfind(' ');
    if (first == std::string::npos)
        return true;
    x = uisettings_detail::LeadingNumber(std::string_view(text).substr(0, first));
    y = uisettings_detail::LeadingNumber(std::string_view(text).substr(last + 1));
    return true;
}

bool SaveSettingText2(std::string_view name, std::string_view text) { return SaveSettingTextN(name, 2, text); }
bool LoadSettingText2(std::string_view name, std::string& text) { return LoadSettingTextN(name, 2, text); }
bool SaveSettingText3(std::string_view name, std::string_view text) { return SaveSettingTextN(name, 3, text); }
bool LoadSettingText3(std::string_view name, std::string& text) { return LoadSettingTextN(name, 3, text); }

bool SaveSettingNumber(std::string_view name, int32_t number) {
    return SaveSettingTextN(name, kSettingNumberSuffix, std::to_string(number));
}

bool LoadSettingNumber(std::string_view name, int32_t& number) {
    std::string text;
    if (!LoadSettingTextN(name, kSettingNumberSuffix, text))
        return false;
    // Reached only when a text was read; one without a leading number sets 0, while a failed read
    // leaves the number unchanged.
    number = uisettings_detail::LeadingNumber(text);
    return true;
}

std::string WarningPairName(int32_t first, int32_t second) {
    char name[32];
    // Zero-padded to at least five places each, so 12 and 345 give "0001200345". The order counts:
    // 345 and 12 name another value.
    std::snprintf(name, sizeof name, "%05d%05d", first, second);
    return name;
}

bool SuppressWarningPair(int32_t first, int32_t second) {
    return uisettings_detail::WriteText(uisettings_detail::kWarningsKeyItem, WarningPairName(first, second), "");
}

bool IsWarningPairSuppressed(int32_t first, int32_t second) {
    std::string text;
    try {
        std::optional<plat::RegKey> key = uisettings_detail::OpenSettingsKey(uisettings_detail::kWarningsKeyItem, false);
        // Only the success of the read counts; the text is not examined.
        return key && key->stringValue(WarningPairName(first, second), text);
    } catch (...) {
        return false;
    }
}

}  // namespace iw
