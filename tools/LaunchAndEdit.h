#pragma once
// Launch and edit of placed images: the pieces of GrafView::LaunchAndEdit
// that callers and tests reach directly.

#include <cstdint>
#include <string>
#include <vector>

namespace iw {

// The formats a graphic can be handed over in are the component host's
// clipboard format table (Core/Mutant/ClipFormatTable.h), keyed by data
// type; a graphic whose data type has no entry answers "no component
// format" (error 14).

// The code a launch error is reported as: the component model's failure
// codes become the program's error codes; 0 reports nothing.
int32_t MapLaunchError(int64_t code);

}  // namespace iw
