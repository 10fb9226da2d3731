/*
 * Keeps preference texts in a table held by the runtime and keyed by interned name. PrefDefault
 * objects append their pairs to a process-wide list, which the table copies once, when it is
 * created. RegisterPref and SetPrefByName then replace entries, while GetPrefValue and GetPrefBool
 * look them up.
 */
#include "Win/Code/Prefs.h"

#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"

namespace iw {

namespace {

// A function-local static is built on the first call, so PrefDefault objects at namespace scope
// can append to it whatever order static initialisation takes.
std::vector<std::pair<std::string_view, std::string_view>>& BuiltInDefaults() {
    static std::vector<std::pair<std::string_view, std::string_view>> defaults;
    return defaults;
}

// Keys are interned names, so identity is equality.
struct PrefState : RuntimeState {
    std::unordered_map<const MName*, OPtr<MString>> values;
    PrefState() {
        for (const auto& [name, text] : BuiltInDefaults())
            values[MNameIntern(name)] = NewMString(text);
    }
};

}  // namespace

PrefDefault::PrefDefault(std::string_view name, std::string_view defaultText) {
    BuiltInDefaults().emplace_back(name, defaultText);
}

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

// This also overwrites values set since, so a changed built-in preference goes back to its
// default.
void RegisterPrefs() {
    for (const auto& [name, text] : BuiltInDefaults())
        RegisterPref(name, text);
}

}  // namespace iw
