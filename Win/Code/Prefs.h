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

// Registers the built-in preferences with their defaults (the registration
// run of the application's start-up).
void RegisterPrefs();

}  // namespace iw
