#include "Win/Code/Prefs.h"

#include <unordered_map>

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"

namespace iw {

namespace {

// Keys are interned names, so identity is equality.
struct PrefState : RuntimeState {
    std::unordered_map<const MName*, OPtr<MString>> values;
};

}  // namespace

MName* RegisterPref(std::string_view name, std::string_view defaultText) {
    MName* key = MNameIntern(name);
    Runtime::Get().State<PrefState>().values[key] = NewMString(defaultText);
    return key;
}

void SetPrefByName(std::string_view name, std::string_view text) {
    RegisterPref(name, text);
}

MString* GetPrefValue(std::string_view name) {
    auto& values = Runtime::Get().State<PrefState>().values;
    const auto found = values.find(MNameIntern(name));
    return found == values.end() ? nullptr : found->second.get();
}

bool GetPrefBool(std::string_view name) {
    const MString* value = GetPrefValue(name);
    if (!value)
        return false;
    const std::string_view text = value->GetText();
    return text == "Yes" || (!text.empty() && (text.front() == 'Y' || text.front() == 'y'));
}

void RegisterPrefs() {
    struct Default {
        const char* name;
        const char* text;
    };
    static constexpr Default kDefaults[] = {
        {"WriteKVX2ThumbnailOnSave", "Yes"},
        {"InkwrightDocumentCompressionLevel", "1"},
    };
    for (const Default& d : kDefaults)
        RegisterPref(d.name, d.text);
}

}  // namespace iw
