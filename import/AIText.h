#pragma once
// Text of the Illustrator import: text objects and the old block form become text columns, text
// in paths and text on paths.

#include <string>

#include "import/AIState.h"

namespace iw::ai {

bool TextOperator(AIImportState& s, const std::string& op);
void CloseOldStyleBlock(AIImportState& s);
// Whether the painted path on top was taken as the frame of open text.
bool TakeTextFrame(AIImportState& s);
void ResetText(AIImportState& s);

}  // namespace iw::ai
