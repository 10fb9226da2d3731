#pragma once
// The page tool's page selection and the operations the document window
// uses while the page tool is the current tool: the arrow keys move the
// selected pages (with their artwork unless Ctrl is held, copies of them
// while Alt is held), Delete and Backspace delete them with their artwork.
// Each change is one undoable command of the document made of the page
// commands. With the mouse the tool selects pages (a click, Shift-click to
// add or take away, a marquee), drags the selected pages, and resizes or
// turns a selected page by its handles and the turn zones just outside its
// edges; the outlines follow the drag, and the change is one command at the
// release. Over the pages the tool's cursor tells what a press would do
// (resize by a handle, turn by a turn zone, move, copy, move without the
// artwork), the rulers mark the pointer or the dragged pages' extent, and
// the tracking display shows the position with the drag or the new size.

#include <array>
#include <cstdint>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Geometry/FixedRect.h"
#include "tools/PointerTool.h"
#include "tools/ToolInstances.h"

namespace iw {

class DocMan;
class DrawEnvZero;
class GrafView;
class MCursor;
class MList;

// Command names (items of the command names): moving, duplicating and
// deleting pages.
inline constexpr int32_t kMovePagesItem = 85;
inline constexpr int32_t kDuplicatePagesItem = 86;
inline constexpr int32_t kDeletePagesItem = 84;
inline constexpr int32_t kModifyPageItem = 82;
// The question asked before pages with artwork are deleted (item of the
// question list).
inline constexpr int32_t kDeletePagesWithArtQuestion = 4;

class PageTool : public PointerTool {
    IW_OBJECT_CLASS(PageTool, classid::kPageTool)
public:
    PageTool();
    ~PageTool() override;

    // Loads the tool's cursors; "pagetool" becomes the default cursor.
    Object* Init(int32_t classId) override;

    // The cursors, loaded by name from the program's cursor resources.
    enum CursorIndex : int16_t {
        kCursorPage, kCursorMoveWithout, kCursorDuplicate, kCursorScaleU, kCursorScaleD, kCursorScaleY,
        kCursorScaleX, kCursorRotate1, kCursorRotate2, kCursorRotate3, kCursorRotate4, kCursorRotate5,
        kCursorRotate6, kCursorRotate7, kCursorRotate8, kCursorCount
    };
    static const char* CursorName(int16_t index);
    MCursor* GetNamedCursor(int16_t index) const;
    // The cursor for the pointer at a document point: while moving pages
    // the copy (Alt) or move-without-artwork (Ctrl) cursor; in a handle drag
    // no change (null); idle, the cursor of the handle or turn zone of a
    // selected page under the point (Shift-free hit test), else "pagetool".
    MCursor* CursorAt(DocMan* doc, FixedPoint point);
    // Shows the cursor at the current point in the view (the active view
    // when null) and makes it the default cursor.
    void UpdateHoverCursor(DocMan* doc, GrafView* view);
    // The cursor at the current point of the current document, which also
    // becomes the default cursor; then the track, hover or default cursor.
    MCursor* GetCursor() override;
    // The same for a document (the view's).
    MCursor* GetCursorFor(DocMan* doc);
    // The pointer moves over the view with no button down: the point is
    // snapped (snap cursors may show) and becomes the current point.
    void Hover(DocMan* doc, GrafView* view, FixedPoint point);
    // While pages are moved the rulers mark the extent of the moved
    // selection; otherwise the current point.
    void ShowRulerPosition(RulerMgr* rulers, int16_t mode) override;
    // The current point; outside hovering also the size of the handle drag
    // or the drag from the press.
    void UpdateTrackDisplay(TrkDisp* display, int16_t mode) override;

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

    // --- Mouse tracking. Modes: 0 idle, 1 moving pages, 2 marquee, 3 a
    // handle or turn zone of a selected page dragged.
    enum Mode : int16_t { kIdle = 0, kMovingPages = 1, kMarquee = 2, kHandleDrag = 3 };
    // Press at a document point: a page under it is selected (Shift adds
    // it, or takes a selected one away) and a drag of an editable
    // document's pages starts; off every page a marquee starts.
    void TrackBegin(DocMan* doc, GrafView* view, FixedPoint point, uint16_t modifiers, int16_t clicks);
    // Drag: nothing until the pointer leaves 4.5 pixels about the press;
    // then the point is snapped, and while pages move the selection's
    // corners snap and it stays inside the document (Shift: one axis only).
    void TrackMove(DocMan* doc, FixedPoint point, uint16_t modifiers);
    // Release: the marquee selects the pages inside it (Shift toggles them),
    // a page drag moves the selected pages by the drag.
    void TrackEnd(DocMan* doc, uint16_t modifiers);
    // The marquee, or the selected pages' outlines moved by the drag once
    // it has started.
    void DrawFeedback(DrawEnvZero* env);
    // A track given up: nothing changes.
    void CancelTrack();
    bool IsTracking() const { return tracking_; }
    // The view the track runs in (null when none).
    GrafView* GetTrackView() const { return view_; }
    Mode GetMode() const { return mode_; }
    FixedPoint GetPressPoint() const { return press_; }
    // The handle hit at the press (0 none; 1 to 8 the handles, 9 to 16 the
    // turn zones) and the rectangle the handle drag gives its page.
    int16_t GetHandleCode() const { return handle_; }
    FixedRect GetPendingRect() const { return pending_; }
    // The rectangle a handle drag by (dx, dy) gives: the handles move their
    // edges (Shift keeps the proportions), the turn zones exchange width
    // and height once the drag leaves the square of half-side d.
    static FixedRect ApplyHandleDrag(bool editable, FixedRect rect, int16_t code, Fixed dx, Fixed dy,
                                     uint16_t modifiers, Fixed d);
    // --- The tool protocol (the view's dispatch): the operations above with
    // the raw modifier keys read now; a failed release is reported under
    // the name of the page move.
    Tool* TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) override;
    int32_t TrackMove(Fixed x, Fixed y, DocMan* doc) override;
    void TrackEnd(DocMan* doc, GrafView* view) override;
    void TrackCleanup() override;
    void DrawFeedback(GrafView* view, DrawEnvZero* env) override;
    void Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) override;
    // The page tool has no options dialog, and its feedback is erased
    // before each redraw as a plain tool's (not the pointer's flags).
    void ShowOptions() override {}
    int32_t FeedbackFlags(DrawEnvZero* env) override { return Tool::FeedbackFlags(env); }
    int32_t GetToolCmdId() override { return 640; }

    // Whether the press was an Alt double-click, after which the track's
    // cleanup opens the page-size dialog.
    bool GetOpenPageSetup() const { return openPageSetup_; }

    // The outlines the last DrawFeedback drew (empty for the marquee).
    const std::vector<FixedRect>& GetFeedbackOutlines() const { return outlines_; }
    // Whether the feedback is on the window of a view that inverts it (no
    // buffers), where drawing it once more takes it off.
    bool& InvertedFeedbackShown() { return invertedShown_; }

private:
    // The offset that fits the page, or false when it cannot move so
    // (constrain: Shift, the lone page keeps one axis).
    bool FitMovedPage(DocMan* doc, Object* page, Fixed dx, Fixed dy, bool duplicate, bool constrain,
                      FixedPoint* fitted) const;
    // Moving pages: the drag's point adjusted (one axis with Shift, the
    // selection's corners snapped, the selection kept inside the document).
    FixedPoint AdjustPageDrag(DocMan* doc, FixedPoint point, uint16_t modifiers) const;
    void RecomputeBounds();
    // Sets the handle code, the handle page and the reference point.
    bool HitTestHandles(DocMan* doc, FixedPoint point);
    bool HandleUsable(DocMan* doc) const;
    // Raised to 9 points each way; false when empty, outside the document
    // or overlapping another page.
    bool PendingRectValid(DocMan* doc, FixedRect* rect) const;
    void CommitHandleDrag(DocMan* doc);
    OPtr<MList> pages_;
    Fixed snap_ = 3 * kFixedOne;
    FixedRect bounds_{};
    Mode mode_ = kIdle;
    bool tracking_ = false;
    bool dragStarted_ = false;
    bool selectionErased_ = false;
    FixedPoint press_{};
    FixedPoint reference_{};
    int16_t handle_ = 0;
    Object* handlePage_ = nullptr;  // not retained: a selected page, while the track runs
    FixedRect pending_{};
    uint16_t modifiers_ = 0;
    bool editable_ = true;
    Fixed pixel_ = kFixedOne;
    GrafView* view_ = nullptr;  // not retained: the press's view, while the track runs
    std::vector<FixedRect> outlines_;
    bool invertedShown_ = false;
    bool openPageSetup_ = false;
    std::array<MCursor*, kCursorCount> cursors_{};  // retained; null when a resource is missing
};

// The page-size dialog for the current page of a document: dialog 25005
// when pages are selected, 25004 otherwise. The document set-up installs
// it; without it an Alt double-click with the page tool opens nothing.
inline constexpr int32_t kPageSizeDialogSelected = 25005;
inline constexpr int32_t kPageSizeDialogCurrent = 25004;
using PageSizeDialogHook = void (*)(DocMan* doc, int32_t dialogId);
void SetPageSizeDialogHook(PageSizeDialogHook hook);
PageSizeDialogHook GetPageSizeDialogHook();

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
