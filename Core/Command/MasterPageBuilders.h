#pragma once
// The master-page commands as the menus run them: making a master page and
// applying one to pages (or none, or releasing the old one's artwork onto
// the pages).
// Each builds one MasterPageCmd and hands it to the document; an error is
// posted with the command's name and nothing is recorded.
//
// Errors: 46 the master page's size would push a page off the pasteboard or
// make pages overlap (checked before any command is built); -108 out of
// memory.

#include <cstdint>

namespace iw {

class DocMan;
class MList;
class MasterPageSymbolClass;
class Object;
class SymbolLibrary;

// Command names (string list 20100).
inline constexpr int32_t kNewMasterPageItem = 110;
inline constexpr int32_t kApplyMasterPageItem = 111;
inline constexpr int32_t kConvertToMasterPagesItem = 115;
inline constexpr int32_t kReleaseMasterPageItem = 116;

// A new, empty master page with the size of the main document's current
// page, added to the library (the document's symbol library when null) and
// opened in its edit window when the command runs. The master page made,
// or null when nothing was done.
MasterPageSymbolClass* NewMasterPageFromCurrentPage(DocMan* document, SymbolLibrary* library);

// The pages use master (none for null); with release the old master page's
// artwork stays on them as their own. Answers whether a command ran.
bool ApplyMasterPageToPages(DocMan* document, MList* pages, MasterPageSymbolClass* master, bool release);
// The same for one page (a master page dropped on it); nothing when the
// page uses master already. A master page of another document is first
// found by name in the document's library or, missing there, copied into
// it with the same command: its page, name and artwork (onto the layers of
// the same names, the default layer for a name the document lacks).
bool ApplyMasterPageToPage(DocMan* document, Object* page, MasterPageSymbolClass* master);

// Each page becomes a new master page holding the page's artwork (what
// meets its bleed and no other page's bleed, linked text left on the page)
// and its guides, at the master page's origin; the page then uses it. One
// undoable step; answers whether a command ran.
bool ConvertPagesToMasterPages(DocMan* document, MList* pages);

// The pages the master-page commands act on: the current page of the main
// document. A new list; empty without a document.
MList* MasterPageTargetPages(DocMan* document);
// The document's master pages in library order.
MList* DocumentMasterPages(DocMan* document);

}  // namespace iw
