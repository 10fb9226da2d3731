#pragma once
// Preferences as the element code reads them: named texts with registered
// defaults ("Yes"/"No" flags, numbers, colours as "r g b" fractions), and
// the application's warning alert. The preferences file, the sheet and the
// property boards come with the application shell; until then the values
// live in one process-wide table, and the pointer tool's transform switches
// ("TransformFills", "TransformContents") are read from it.

#include <cstdint>
#include <string_view>

#include "Core/Math/FixedMath.h"

namespace iw {

class MName;
class MString;

// Declares a preference with its default text (kept when already set);
// answers the interned key.
MName* RegisterPref(std::string_view name, std::string_view defaultText);
// Sets a preference text, declaring the key when it is new.
void SetPrefByName(std::string_view name, std::string_view text);
// The text of a preference (the built-in default when it was never set);
// null for an unknown key.
MString* GetPrefText(std::string_view name);
// True when the text is "Yes" or begins with Y or y.
bool GetPrefBool(std::string_view name);
Fixed GetPrefFixed(std::string_view name);

// The application's warning alert (code, argument). Without a user
// interface the warning is only counted.
void ShowWarning(int32_t code, int32_t argument);
int32_t WarningCount(int32_t code);

}  // namespace iw
