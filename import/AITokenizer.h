#pragma once
// The tokenizer and operand stack of the Illustrator import: characters to tokens, comments and
// strings, the line and section skips, the 20-value operand stack (a 21st push, a pop from an
// empty stack or a discard of more than wait raise 14) and the font re-encodings.

#include <string>

#include "import/AIState.h"

namespace iw::ai {

void InitTokenizer(AIImportState& s, MStream* stream);
int32_t NextChar(AIImportState& s);
void PushBackChar(AIImportState& s, int32_t c);
int32_t NextToken(AIImportState& s);
void ReadCommentWord(AIImportState& s, std::string* text);
// The rest of the line (at most max characters kept); false when the data
// ended before a line end.
bool ReadLine(AIImportState& s, std::string* text, size_t max);
void SkipLine(AIImportState& s);
bool SkipSection(AIImportState& s, const std::string& keyword);
void SkipTo(AIImportState& s, const std::string& endKeyword);
void PushNumber(AIImportState& s);
void PushValue(AIImportState& s, Fixed v);
Fixed Pop(AIImportState& s);
int32_t PopInt(AIImportState& s);
uint16_t PopShort(AIImportState& s);
bool PopBool(AIImportState& s);
FixedPoint PopPoint(AIImportState& s);
void Discard(AIImportState& s, int32_t n);
void ClearStack(AIImportState& s);
void LoadGlyphNames(AIImportState& s);
void DefineEncoding(AIImportState& s);
void SelectFontEncoding(AIImportState& s, const std::string& literal);
bool KeywordIs(const std::string& token, const char* keyword);
void AbortCheck();

}  // namespace iw::ai
