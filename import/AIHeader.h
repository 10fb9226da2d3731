#pragma once
// The header comments and setup section of an Illustrator file: creator, page and origin offset,
// colour, gradient and pattern definitions (malformed ones raise 14).

#include <string>

#include "import/AIState.h"

namespace iw::ai {

// 0 the data ended before the body, 1 the setup section was read, 2 the
// body began without one.
int32_t ReadAIHeader(AIImportState& s);
int16_t CreatorKindFor(const std::string& line);
int16_t PaperCodeFor(Fixed width, Fixed height);
std::string ColorKey(const uint16_t* components, int32_t n);

}  // namespace iw::ai
