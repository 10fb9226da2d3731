/*
 * Stores preferences as text in a dictionary within the runtime state and converts them when they
 * are read. The built-in defaults go in when that state is first made, so they are present before
 * a lookup or a registration. The same state counts warnings by code.
 */
#include "Win/Code/Preferences.h"

#include <map>
#include <string>

#include "Core/Object/MDict.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"

namespace iw {

namespace {

// The preferences the element code reads, with their defaults.
constexpr std::pair<const char*, const char*> kBuiltIn[] = {
    {"DrawContentsInKeyline", "Yes"},
    {"GroupTransformsAsUnit", "No"},
    {"GuideColor", "0.0 1.0 1.0"},
    {"FillOpenPaths", "No"},
    {"TransformFills", "Yes"},
    {"TransformLines", "Yes"},
    {"TransformContents", "Yes"},
    {"ShowOverprintPreview", "No"},
};

struct PrefState : RuntimeState {
    OPtr<MQuickDict> values;
    std::map<int32_t, int32_t> warnings;
    PrefState() {
        values = NewMQuickDict(true);
        for (const auto& [name, text] : kBuiltIn) {
            OPtr<MString> value(NewMString(text));
            values->Set(MNameIntern(name), value.get());
        }
    }
};

PrefState& State() {
    return Runtime::Get().State<PrefState>();
}

}  // namespace

MName* RegisterPref(std::string_view name, std::string_view defaultText) {
    MName* key = MNameIntern(name);
    PrefState& state = State();
    // An existing value is kept, so registering a default after SetPrefByName does not undo the
    // setting, and registering twice keeps the first default.
    if (!state.values->Contains(key)) {
        OPtr<MString> value(NewMString(defaultText));
        state.values->Set(key, value.get());
    }
    return key;
}

void SetPrefByName(std::string_view name, std::string_view text) {
    OPtr<MString> value(NewMString(text));
    State().values->Set(MNameIntern(name), value.get());
}

MString* GetPrefText(std::string_view name) {
    return ObjectCast<MString>(State().values->Lookup(MNameIntern(name)));
}

// A preference without a text reads as false, the same as one set to No.
bool GetPrefBool(std::string_view name) {
    MString* text = GetPrefText(name);
    return text && MStringIsYes(text);
}

Fixed GetPrefFixed(std::string_view name) {
    return MStringToFixed(GetPrefText(name));
}

// Displays nothing: it raises the count for the code, starting from 0, and ignores the second
// argument.
void ShowWarning(int32_t code, int32_t) {
    ++State().warnings[code];
}

int32_t WarningCount(int32_t code) {
    auto& warnings = State().warnings;
    // Uses find because the index operator would add an entry for a code merely asked about.
    auto it = warnings.find(code);
    return it == warnings.end() ? 0 : it->second;
}

}  // namespace iw
