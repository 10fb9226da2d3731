#pragma once
// The page tool's page selection and the operations the document window
// uses while the page tool is the current tool: the arrow keys move the
// selected pages (with their artwork unless Ctrl is held, copies of them
// while Alt is held), Delete and Backspace delete them with their artwork.
// Each change is one undoable command of the document made of the page
// commands. The tool's mouse tracking (selecting pages by clicks and
// marquee, dragging, resizing and turning pages) comes with the tools; here
// the selection is set by SelectPages.

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Other/FixedRect.h"
#include "Win/Code/ToolInstances.h"

namespace iw {

class DocMan;
class MList;

// Command names (items of the command names): moving, duplicating and
// deleting pages.
inline constexpr int32_t kMovePagesItem = 85;
inline constexpr int32_t kDuplicatePagesItem = 86;
inline constexpr int32_t kDeletePagesItem = 84;
// The question asked before pages with artwork are deleted (item of the
// question list).
inline constexpr int32_t kDeletePagesWithArtQuestion = 4;

class PageTool : public Tool {
public:
    PageTool();
    ~PageTool() override;

    // Releases the selected-pages list.
    void ClearPageSelection();
    // The pages become the selection, in this order.
    void SelectPages(const std::vector<Object*>& pages);
    // The selected page records (null when none was ever selected).
    MList* GetSelectedPages() const { return pages_.get(); }
    // Union of the selected pages' rectangles; false (empty) when none.
    bool GetSelectionBounds(FixedRect* out) const;
    // Moves the selected pages by (dx, dy): each page is fitted first (a
    // lone page abuts a neighbour within the snap distance; no page may
    // come to overlap another), and when any does not fit nothing moves.
    // Alt held duplicates the pages, Ctrl held leaves their artwork.
    void MoveSelectedPages(DocMan* doc, Fixed dx, Fixed dy);
    // Deletes the selected pages with their artwork (when every page is
    // selected, the current or first selected one stays), asking first when
    // a page holds artwork; No deletes nothing.
    void DeleteSelectedPages(DocMan* doc);
    // The document's selection becomes the selected pages' page elements.
    void PublishPageSelection(DocMan* doc);

    // The snap distance of fitting, in document units (the snap distance in
    // pixels times the view's pixel size at the last press).
    void SetSnapTolerance(Fixed s) { snap_ = s; }

private:
    // The offset that fits the page, or false when it cannot move so.
    bool FitMovedPage(DocMan* doc, Object* page, Fixed dx, Fixed dy, bool duplicate, FixedPoint* fitted) const;
    OPtr<MList> pages_;
    Fixed snap_ = 3 * kFixedOne;
};

// The process's page tool, made on first use.
PageTool* GetPageTool();
// Whether the document's "CurrentTool" is the page tool.
bool PageToolIsCurrent(DocMan* doc);
// The document window's keys while the page tool is current: Delete and
// Backspace, and the arrow keys' nudge (the snap tolerance is
// "SnapDistance" pixels of the active view). Errors are posted.
void PageToolDeleteKey(DocMan* doc);
void PageToolNudgeKey(DocMan* doc, Fixed dx, Fixed dy);

}  // namespace iw
