#pragma once
// Importing brushes: chosen brushes of another document (a brush file read
// as a native document) brought into a document as one undoable paste,
// with the symbols their tips use.

#include <vector>

namespace iw {

class Block;
class DocMan;
class Object;

// Copies of the brushes, each named by the document's copy name for it
// when its name is taken there ("Copy of ", then "(2)" ...), are pasted
// into the document with the symbols of their tips: one step named item 54
// of list 20100, whose undo takes the brushes and those symbols out again.
// The document's selection stays as it was. False, and nothing changed,
// without brushes or when a step fails.
bool ImportBrushesInto(DocMan* document, const std::vector<Object*>& brushes, Block* source);

}  // namespace iw
