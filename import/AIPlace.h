#pragma once
// Placed art of the Illustrator import: the linked EPS or image of the backquote operator and the
// linked images of the raster operators (a file that is neither raises 14).

#include <string>

#include "import/AIState.h"

namespace iw::ai {

bool PlaceOperator(AIImportState& s, const std::string& op);
// The file named by the path (null for an empty text): the part after the
// last backslash, else colon, else slash is the name, the part before it
// the folder.
OPtr<Object> FileFromPath(const std::string& path);

}  // namespace iw::ai
