#pragma once
// The custom page sizes dialog (template 25055): the document's own named
// page sizes, kept in its "DocumentCustomPageSizes" list as "width height
// name" texts. New starts an entry from the page shown on the document
// page; Enter, choosing another entry, New again or Done commit it; Delete
// removes an entry, and every page of that size becomes a Custom page of
// the same sides.

#include <cstdint>
#include <string>
#include <string_view>

#include "Core/Math/FixedMath.h"

namespace iw {

class DocInfoAide;
class DocMan;
class Object;

inline constexpr int32_t kCustomPageSizesDialog = 25055;
// Controls: the list, the name, width and height edits with their labels,
// New, Delete, Done.
inline constexpr uint32_t kSizeNamesItem = 108, kSizeNameItem = 102, kSizeWidthItem = 105, kSizeHeightItem = 106,
                          kSizeNameLabel = 101, kSizeWidthLabel = 103, kSizeHeightLabel = 104, kSizeNewItem = 107,
                          kSizeDeleteItem = 109, kSizeDoneItem = 110;

// Why a name cannot be a new size's: 0 it can, 2 it is empty, 3 it names a
// standard size (items 1..10 of list 20231, any letter case) or one of the
// document's sizes (the items of list 25222 that say so).
int32_t CustomSizeNameProblem(DocMan* document, std::string_view name);
// Appends "width height name" to the document's list; the new record.
Object* AddCustomPageSize(DocMan* document, Fixed width, Fixed height, std::string_view name);
// Removes the record from the document's list; pages of that size become
// Custom pages (kind 0) of the same sides, in place. CurrentPage is
// published again when the current page was one of them.
void DeleteCustomPageSize(DocMan* document, Object* size);

// Runs the dialog modally on the document; the aide (may be null) gives the
// new entry's sides and shows the changed list when Done.
void RunCustomPageSizesDialog(DocMan* document, DocInfoAide* aide);

}  // namespace iw
