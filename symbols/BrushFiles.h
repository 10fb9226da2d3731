#pragma once
// Brush files: chosen brushes of a document written into a new native
// document, which carries nothing else but the symbols their tips use. A
// brush file is an ordinary native document; opened, it shows no elements
// and lists the brushes and symbols.

#include <vector>

namespace iw {

class DocMan;
class MFile;
class Object;

// Writes the brushes (copies, each with its tips' symbols, in the order
// given) into a new native document saved at the file. False, and no file
// written, without brushes or when any step fails; the source document is
// unchanged either way.
bool WriteBrushFile(MFile* file, const std::vector<Object*>& brushes, DocMan* source);

}  // namespace iw
