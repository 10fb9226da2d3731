#pragma once
// GuideDialogMgr: the working copy of the document's guides while the
// guides dialog runs. Every add, edit, release and removal happens on the
// manager's per-page entry lists; the document is untouched until
// BuildCommand turns the changes into one undoable AssocCmd.
//
// Each page keeps its entries in one array: first the listed entries (the
// guides the dialog shows), then the pending ones (existing guides the
// command removes, changed 0, or releases into ordinary paths, changed 1).
// A page gets its entries on its first SelectPage; pages never chosen take
// no part in the command.
//
// Sentinels of the summary and edit values: a position or scale of -1000.0
// (kGuideNoValue) gives no value or stands for differing ones, type 3
// (kGuideTypeMixed) for differing types, the marker "MultiValued" for
// differing colours.

#include <cstdint>
#include <vector>

#include "Core/Geometry/FixedRect.h"
#include "Core/Math/FixedMath.h"
#include "Core/Object/Object.h"
#include "Core/Db/AssocCmd.h"
#include "Win/Framework/DocPanel.h"

namespace iw {

class AssocCmd;
class Block;
class DocMan;
class Element;
class MName;

inline constexpr Fixed kGuideNoValue = -1000 * kFixedOne;
inline constexpr int16_t kGuideVertical = 0;
inline constexpr int16_t kGuideHorizontal = 1;
inline constexpr int16_t kGuidePathType = 2;
inline constexpr int16_t kGuideTypeMixed = 3;

// One guide of the working copy (20 bytes in the stored layout: path,
// colour, position, scale value, type, marked, changed).
struct GuideEntry {
    OPtr<Element> path;   // null for a guide added in the dialog
    OPtr<Object> color;   // the guide's stroke colour (null: none)
    Fixed position = 0;   // x of a vertical guide, y of a horizontal one
    Fixed scaleValue = 0; // the figure's "GuideFigScale" (1 / scale)
    int16_t type = 0;
    uint8_t marked = 0;
    // Listed: the values were edited. Pending: 1 release, 0 remove.
    uint8_t changed = 0;
};

struct GuidePageRecord {
    Object* page = nullptr;         // the page record (not retained)
    OPtr<Element> group;            // its guide group (attribute 7305)
    bool built = false;             // entries made on the first visit
    std::vector<GuideEntry> entries;
    int16_t capacity = 0;
    int16_t listed = 0;
    int16_t pending = 0;
};

class GuideDialogMgr : public DocPanel {
    IW_OBJECT_CLASS(GuideDialogMgr, classid::kGuideDialogMgr)
public:
    GuideDialogMgr() = default;

    // A manager over the document's "PageList": one page record per page
    // with its guide group, no entries; no current page (-1). -108 when
    // memory runs out (the half-made manager released, the error raised).
    static GuideDialogMgr* Create(DocMan* document);

    // The index clamped into the pages (the last one past the end, the
    // first below 0) becomes current; its entries are read from the guide
    // group on the first visit. The index used (-1 without pages).
    int16_t SelectPage(int32_t index);
    int16_t CurrentPage() const { return current_; }
    int16_t PageCount() const { return static_cast<int16_t>(pages_.size()); }

    // A new unmarked entry after the listed ones of the current page: no
    // path, the colour, the position, scale value 1 / scale. Its index; -1
    // without a current page.
    int32_t AddGuide(int16_t type, Fixed scale, Fixed position, Object* color);
    void Mark(int32_t index);
    void Unmark(int32_t index);
    // The listed entry's values (any output may be null); scale is 1 / the
    // scale value. False outside the listed entries.
    bool GetEntry(int32_t index, int16_t* type, Fixed* position, Fixed* scale, Object** color,
                  bool* marked) const;
    // The listed entry of the current page holding the path; index -1 when
    // none.
    void FindEntry(Element* path, int32_t* index, int16_t* type, Fixed* position, Fixed* scale, Object** color,
                   bool* marked) const;
    // Every marked listed entry takes the values given (type 2 and 3,
    // kGuideNoValue and "MultiValued" leave a value alone) and is marked
    // changed. The listed count.
    int32_t EditMarked(int16_t type, Fixed position, Fixed scale, Object* color);
    // The values the marked listed entries share (see the sentinels above);
    // count is the listed count.
    void SummariseMarked(int32_t* count, int16_t* type, Fixed* position, Fixed* scale, Object** color) const;
    // Marked entries with a path go to the pending ones (remove); every
    // marked entry leaves the list (added guides simply vanish).
    void RemoveMarked();
    // Marked entries with a path go to the pending ones (release) and leave
    // the list; marked added guides stay listed and marked.
    void ReleaseMarked();
    // The current page index and its width and height (attributes 7220,
    // 7228); false without a current page.
    bool GetPageSize(int16_t* index, Fixed* width, Fixed* height) const;
    // The page record of a page index (null outside the pages).
    Object* PageAt(int32_t index) const;

    // One command for every change: added guides become guide paths across
    // their pages with a ruler position each, removed guides leave their
    // group and the page's positions, released guides become ordinary paths
    // at the end of the current layer (and the selection after the
    // command), edited guides move. Null when nothing changes. An error
    // releases the half-built command and is raised again.
    OPtr<AssocCmd> BuildCommand(DocMan* document, MName* name);

    // The entry array of a page (for the dialog's list and the tests).
    const GuidePageRecord* Record(int32_t index) const;

    // Opens room for count entries at index (listed or pending), growing
    // the capacity to listed + pending + count + 3 when it would be
    // reached; a negative count removes entries at index.
    static void InsertEntries(GuidePageRecord& record, int32_t index, int32_t count, bool listed);

private:
    GuidePageRecord* Current();
    const GuidePageRecord* Current() const;
    void ReadEntries(GuidePageRecord& record);
    void MovePending(bool release);

    std::vector<GuidePageRecord> pages_;
    int16_t current_ = -1;
};

// A two-point guide path across the page rectangle: horizontal (type 1)
// from the left to the right edge at y = position, vertical (type 0) from
// the bottom to the top at x = position; the block's default attributes
// with the colour (when not null) as its stroke, "GuideFigType" and
// "GuideFigScale" set, the guide flag on. -108 when memory runs out.
Element* NewGuidePath(Block* block, Object* color, const FixedRect& page, int16_t type, Fixed position,
                      Fixed scaleValue);
// The element is an ordinary one again: the guide flag (bit 3 of its flags)
// off, "GuideFigType" and "GuideFigScale" gone. In a group, every guide
// path inside it too.
void ReleaseGuidePath(Element* element);

}  // namespace iw
