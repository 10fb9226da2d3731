#pragma once
// The body of an Illustrator file: the operator loop, paths, groups, compound paths, clip groups,
// guides, layers and meshes. Errors 14 (unknown word, missing operand, no "Trailer"), 10 and 5
// (group structure) as the state header lists.

#include <string>

#include "import/AIState.h"

namespace iw::ai {

int32_t RunAIBody(AIImportState& s);
void EndElement(AIImportState& s);
void ApplyCurrentStroke(AIImportState& s);
void BeginGroup(AIImportState& s);
void EndGroup(AIImportState& s);

}  // namespace iw::ai
