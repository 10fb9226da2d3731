#pragma once
// The edit documents of symbols: the document in which a symbol's artwork
// is edited on its own. Each symbol has at most one; asking for it again
// answers the same document while it is open. The document and its window
// are made by the maker the command layer installs at start-up
// (InstallSymbolEditing); without a maker no edit document can be made.

#include <cstdint>

namespace iw {

class DocMan;
class SymbolClass;

// Makes the edit document of the symbol (shown in its own window); null
// when it cannot be made.
using SymbolEditDocMaker = DocMan* (*)(SymbolClass* symbol);
void SetSymbolEditDocMaker(SymbolEditDocMaker maker);
bool HasSymbolEditDocMaker();

// The symbol's edit document, made when missing unless flags has bit 0
// set (only an open one is answered then); null without one. A master
// page answers its own editing document, shown in its window.
DocMan* GetEditDocMan(SymbolClass* symbol, int32_t flags);
// The document closed: the symbol has no edit document any more.
void ForgetEditDocMan(DocMan* document);

}  // namespace iw
