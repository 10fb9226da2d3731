// Comparing names as the user's language orders them (lstrcmpA): texts in
// the process code page are turned into Unicode first, so that a byte such
// as 0x80 (the euro sign in code page 1252) sorts as its character and not
// as its code, and are then ordered by the collation of the user's locale
// (plain character order in the C locale).
#pragma once

#include <string_view>

namespace plat {

// Negative when a sorts before b, 0 when they are the same text, positive
// after. Texts that the collation counts as equal are ordered by their
// characters, so that only equal texts answer 0.
int compareText(std::string_view a, std::string_view b);

}  // namespace plat
