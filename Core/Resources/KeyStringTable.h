#pragma once
// A table of texts looked up by a 16-bit key: a packed array of 4-byte
// entries (key, byte offset of the text in a string pool) whose header keeps
// the pool. Texts are appended with their terminators; the first entry with
// a key wins. The rich-text reader keeps its control-word texts in one.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Object/Memory.h"

namespace iw {

// A new table over the given pool; the table owns the pool from then on
// (null: the table makes its own). -108 when memory runs out.
Handle NewKeyStringTable(Handle pool);
// Appends the text to the pool and the pair to the table. -108 when the
// pool or the table cannot grow.
void KeyStringTableAdd(Handle table, uint16_t key, std::string_view text);
// Copies the text of the first entry with the key into text and answers
// true (an empty text when its offset lies past the pool); false, with an
// empty text, when no entry has the key.
bool KeyStringTableFind(Handle table, uint16_t key, std::string& text);
// Frees the table and its pool (null allowed).
void FreeKeyStringTable(Handle table);

}  // namespace iw
