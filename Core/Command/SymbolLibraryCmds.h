#pragma once
// The symbol commands the user gives on the current document (the menus'
// Modify > Symbol items and the library's own commands): each builds one
// SymbolCmd named from string list 20100, runs it through the document and
// posts an error with the command's name (PostError) instead of raising it;
// the document keeps its state from before the command then.

#include <cstdint>

namespace iw {

class DocMan;
class MList;
class Object;
class SymbolClass;
class SymbolLibrary;

// A new symbol holding copies of the selected artwork, centred on the
// origin, added to target (the document's library when null); with replace
// the selection gives way to an instance of the new symbol at its place.
// Nothing without a selection that can go into a symbol. The new symbol, or
// null.
SymbolClass* NewSymbolFromSelection(DocMan* document, bool replace, Object* target);
// Every selected instance becomes the artwork it shows, selected.
void ReleaseSelectedInstances(DocMan* document);
// The items (symbols, folders) leave the library; with release the
// instances of deleted symbols become plain artwork, without it they go.
void DeleteSymbolItems(DocMan* document, MList* items, bool release);
// The item takes the name unless the library (with its folders) already
// holds one of that name; false then.
bool RenameSymbolItem(DocMan* document, Object* library, Object* item, Object* name);
// The symbol's artwork becomes the selection, which itself gives way to an
// instance; without keepInstances the symbol's instances are released to
// artwork first.
void RedefineSymbolFromSelection(DocMan* document, SymbolClass* symbol, bool keepInstances);

// A new folder named by the shown library's unique name for folders,
// added to target when it is a folder, else to the shown library. The new
// folder, or null (error 0 posted when it cannot be made).
SymbolLibrary* NewSymbolLibraryCmd(DocMan* document, SymbolLibrary* shown, Object* target);
// A copy of each item, named by the shown library's copy name for it
// ("Copy of A", then "(2)", "(3)" ...), added to target when it is a
// folder, else to the item's own folder. How many were added.
int32_t DuplicateSymbolItems(DocMan* document, SymbolLibrary* shown, Object* target, MList* items);
// Each item leaves its folder for target, except a folder that holds
// target (or is target) and an item already there. How many moved.
int32_t MoveSymbolItems(DocMan* document, SymbolLibrary* target, MList* items);

// The master page dragged out of the Library panel, while its drag runs
// and the drop target has asked for its data (retained; null clears it). A
// document view that takes the drop applies it to the page under the drop
// point (ApplyDraggedMasterPageAt) instead of pasting anything.
void SetDraggedMasterPage(Object* master);
Object* GetDraggedMasterPage();
// Applies the dragged master page to the document's page at the point (in
// document coordinates) and forgets it. False, and nothing changed, when
// no master page is dragged, the document edits a master page itself or
// no page lies there.
bool ApplyDraggedMasterPageAt(DocMan* document, int32_t x, int32_t y);

// The Modify > Symbol commands of the document view: 789 releases the
// selected instances, 790 converts the selection into a symbol replacing
// it, 791 copies it into a new symbol. Whether the id is one of them.
bool RunSymbolLibraryCommand(DocMan* document, int32_t menuId);

}  // namespace iw
