#pragma once
// The page and guide commands: adding, deleting, moving, duplicating and
// modifying pages together with the elements on them, setting a page's
// ruler origin, and turning elements into guides and back.
//
// A page is a page record (a tag set in the header's page list, tag 24457)
// mirrored by a PageElem on the pages layer; its guides live in its guide
// holder (tag 7305), a group on the guides layer. Every builder records its
// change in an AssocCmd (a PageCmd for the page builders): the page list is
// exchanged with an edited copy, page records and page elements with their
// copies, so that undo gives back the very objects of before.
//
// Errors: 45 no free place for a new or duplicated page; 46 a modified page
// overlaps another; -108 out of memory, or no current page or guide holder
// when making guides. On failure the command is released and the document
// is left unchanged.

#include <cstdint>

#include "Core/Db/AssocCmd.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

class Element;
class List;
class MList;
class PageElem;

namespace errpage {
inline constexpr int32_t kNoPagePlace = 45;    // no free place for a new or duplicated page
inline constexpr int32_t kPageOverlaps = 46;   // a modified page overlaps another page
}  // namespace errpage

// The warning shown once per document when a moved page leaves the area of
// old documents (while "IW4CompatPagePlacement" is yes).
inline constexpr int32_t kWarnPageOutsideOldArea = 9;
inline constexpr Fixed kOldPageArea = 4032 * 65536;
// Header view-flag bit (tag 24411): the warning above was shown.
inline constexpr int32_t kViewFlagPagePlacementWarned = 0x2000;

// PageCmd: an AssocCmd whose runs under the move-page name switch the text
// run-around watcher off around the exchange (so that moving a page does
// not reflow text around its elements half-way).
class PageCmd : public AssocCmd {
    IW_OBJECT_CLASS(PageCmd, classid::kPageCmd)
    IW_CLONEABLE(PageCmd)
public:
    PageCmd() = default;
    // Page records that only this command still holds (deleted pages while
    // done, added pages while undone) let go of their guide groups, which
    // refer back to them: nothing else would break the ring.
    ~PageCmd() override;
    // Class id 299 with the document and name, and an empty show list.
    // -108 when memory runs out.
    static PageCmd* Create(DocMan* document, MName* name);
    void Init(DocMan* document, MName* name);
    using AssocCmd::Init;

    void Apply() override;
    void Revert() override;

protected:
    PageCmd(const PageCmd& other) = default;
};

// Page records that only the command still holds (deleted pages while it
// is done, added pages while undone) let go of their guide groups, which
// refer back to them: the page and master-page commands' destructors.
void ReleasePagesOnlyHeldBy(AssocCmd& command);

// The text engine's run-around watcher switch; without one installed the
// move-page runs only exchange.
using RunaroundWatcherSwitch = void (*)(DocMan* document, bool on);
void SetRunaroundWatcherSwitch(RunaroundWatcherSwitch hook);

// --- Page services shared by the builders
// The page's PageElem (DocMan::FindPageElem).
PageElem* FindPageElemOf(DocMan* document, Object* page);
// Records in the command the page record added to the document: the page
// list exchanged with a copy holding it (one copy per command), its guide
// holder inserted on the guides layer, a new PageElem for it at the end of
// the pages layer. Nothing without a guides or a pages layer. Master pages
// are named for the page element when given (makeInstance asks for a
// master-page instance of the page).
void AddPageToCommand(DocMan* document, AssocCmd* command, Object* page, Object* masterPage, bool makeInstance);
// The command's copy of the document's page list (made on first use).
MList* PageListCopy(DocMan* document, AssocCmd* command);
// Removes the master-page layer instances from the list, last first.
void DropMasterLayerInstances(MList* list);
// Guides of kind 0 and 1 in the page's guide holder placed again for the
// page's rectangle, through the command.
void RefitPageGuides(AssocCmd* command, Object* page);

// --- Builders (command names of string list 20100 in brackets)
// Adds count pages (item 83) of the kind and size (NewPageRecord, with the
// custom paper for the custom kind), each placed in a free spot inside the
// area (widened to the drawing area's top and right, then without area,
// when that fails; the widened area is given back). The first new page
// becomes "CurrentPage". Nothing in a sub-document. Runs the command. 45
// when no place is found.
void AddPagesCmd(DocMan* document, MName* name, int32_t count, int32_t kind, Fixed width, Fixed height,
                 Fixed bleed, bool landscape, FixedRect* area, Object* masterClass, Object* customPaper = nullptr);
// The deletion of the page (item 84), with the elements on its bleed
// rectangle when asked. The first page becomes current, the second when
// the first is deleted. The caller runs it (DoCommandUnlessEmpty).
OPtr<AssocCmd> DeletePageCmd(DocMan* document, MName* name, Object* page, bool withElements);
// The move of the page by (dx, dy) (item 85) with the elements on it (but
// exclude). The page's print and ruler origins move with it.
OPtr<AssocCmd> MovePageCmd(DocMan* document, MName* name, Object* page, Fixed dx, Fixed dy, bool withElements,
                            Element* exclude);
// A copy of the page at (dx, dy) (item 86), with copies of its elements
// when asked (a DuplicateCmd carrying the page command).
OPtr<Command> DuplicatePageBy(DocMan* document, MName* name, Object* page, Fixed dx, Fixed dy, bool withElements,
                         Element* exclude);
// A copy of the page in a free spot of the area (then anywhere); runs it.
// 45 when no place is found.
void DuplicatePageAt(DocMan* document, MName* name, Object* page, const FixedRect* area);
// The page record replaced by a new one (item 82). 46 when the new record
// overlaps another page.
OPtr<AssocCmd> ModifyPageCmd(DocMan* document, MName* name, Object* oldPage, Object* newPage, bool ignoreMaster);
// Ruler origin (7292, 7300) of the target set to the point (item 14);
// nothing when the point lies outside the document's drawing area. Runs it.
void SetPageRulerOrigin(DocMan* document, MName* name, Object* target, FixedPoint point);
// Figures (and groups made only of figures and groups, no clip group)
// lying directly on a layer become guides of the current page. -108 without
// current page or guide holder.
OPtr<AssocCmd> MakeGuidesFromElements(DocMan* document, MName* name, MList* list);
// The guide (or guide group) back to ordinary elements at the top of the
// current layer.
OPtr<AssocCmd> MakeElementsFromGuides(DocMan* document, Element* guide, MName* name);

}  // namespace iw
