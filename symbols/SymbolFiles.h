#pragma once
// Symbol files: chosen symbols of a document written into a new native
// document, with every symbol they use and the folders they sit in, and the
// symbols of another native document offered for import. A symbol file is
// an ordinary native document whose root library holds the symbols.

#include <vector>

namespace iw {

class Block;
class DocMan;
class MFile;
class Object;
class SymbolClass;
class SymbolLibrary;
struct InstantiateCache;

// The chosen items followed by every symbol used inside them, at any
// depth (each once, in the order met).
std::vector<SymbolClass*> WithUsedSymbols(const std::vector<SymbolClass*>& chosen);

// Copies of the items into the target library, each in a folder chain of
// the names of the libraries above it in the source (the root excluded),
// made where missing (so two symbols of one folder share one folder). The
// copies come from Instantiate with one cache; each enters otherDocument
// when given.
void CopySymbolsInto(const std::vector<SymbolClass*>& items, SymbolLibrary* target, InstantiateCache& cache,
                     Block* sourceBlock, Block* targetBlock, DocMan* document, DocMan* otherDocument);

// Writes the items (and what they use) into a new native document at the
// file. False, and no file written, when any step fails; the source
// document is unchanged either way.
bool ExportSymbolsToFile(MFile* file, const std::vector<SymbolClass*>& items, DocMan* source);

// Every symbol and master page of the library tree, in tree order (the
// libraries are walked, not listed): what the import and export dialogs
// offer.
std::vector<SymbolClass*> SymbolsOfTree(SymbolLibrary* library);

}  // namespace iw
