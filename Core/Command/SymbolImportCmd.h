#pragma once
// Importing symbols of another document: the chosen symbols and every
// symbol they use, copied into a document's library as one undoable
// SymbolCmd (named by item 54 of list 20100).
//
// Each copy comes from Instantiate (one cache for the whole import, so a
// symbol used by several of the chosen ones is copied once and every copied
// instance names the copy). The folders above each item in the source are
// re-created by name in the target library (an existing folder of that name
// is reused, one made earlier in the same import too; a new folder takes
// the library's copy name for its name), and each copy takes the library's
// copy name for its own name (its name itself when that is free), so that
// an import never gives two items one name. A master page comes with its
// own editing document and its artwork on the target's layers of the same
// names; the source's named layers the target lacks are made first. The
// copies, folders and layers are all made before the command runs; doing it
// puts them in, undo takes them out again and gives the library back its
// date, redo puts the very same objects back.

#include <vector>

namespace iw {

class Block;
class DocMan;
class SymbolClass;
class SymbolCmd;

// Appends the import of the items to a command under construction: the
// copies are made now, so that later steps of the command can use them
// (a master page applied to a page), and enter the target when the command
// runs. Answers the copy of each item, in order (null where none was made).
// Nothing happens for no items or a target without a block. An error while
// copying appends nothing, leaves the target as it was and passes on.
std::vector<SymbolClass*> AppendImportSymbols(SymbolCmd* command, DocMan* target,
                                              const std::vector<SymbolClass*>& items, Block* sourceBlock,
                                              DocMan* source);

// Runs the import on the target document. The items' symbols must stay
// alive while it runs. Nothing happens for no items or a target without a
// block. An error raised while copying leaves the target as it was (the
// copies made are taken out) and passes on; the source is never changed.
void ImportSymbolsCmd(DocMan* target, const std::vector<SymbolClass*>& items, Block* sourceBlock,
                      DocMan* source);

}  // namespace iw
