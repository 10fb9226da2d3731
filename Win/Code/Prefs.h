#pragma once
// Preferences: texts kept under interned keys on the application's side,
// each registered with its default at start-up and changed by the user, the
// preferences file and the locale overrides.

#include <string_view>

namespace iw {

class MName;
class MString;

// Interns the name, stores the default text as its value and answers the
// key.
MName* RegisterPref(std::string_view name, std::string_view defaultText);
// Sets the text of a preference, declaring it when it was not registered.
void SetPrefByName(std::string_view name, std::string_view text);
// The preference's value; null when it was never registered or set.
MString* GetPrefValue(std::string_view name);
// True when the value is "Yes" or begins with Y or y; false when missing.
bool GetPrefBool(std::string_view name);

// A built-in default, declared at namespace scope beside the code that reads
// the preference; every fresh preference table starts with all of them.
// Both texts must outlive the program (string literals).
struct PrefDefault {
    PrefDefault(std::string_view name, std::string_view defaultText);
};

// Registers every built-in preference with its default again (the
// registration run of the application's start-up).
void RegisterPrefs();

}  // namespace iw
