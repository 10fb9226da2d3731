#pragma once
// The application's warning alert: a code whose text comes from the warning
// string list, with one argument. Without a user interface the warnings are
// only counted, which is what the tests read.

#include <cstdint>

namespace iw {

void ShowWarning(int32_t code, int32_t argument);
// How many times the warning of that code was shown since the last reset.
int32_t WarningCount(int32_t code);

}  // namespace iw
