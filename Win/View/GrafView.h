#pragma once
// GrafView: the model side of one view of a document, a manager whose
// window-side aide shows it. It decides what is drawn and when: it keeps the
// view's draw mode (from the document's three view flags), reacts to the
// board keys of its document and of the application (flag changes, idle,
// preferences), runs the drawing passes that walk the document into the
// view (direct passes over rectangles, the idle pass over pending changes,
// raster passes in web mode), and offers the zoom operations of menus and
// tools. Main thread only.
//
// The view reaches its aide's canvas, zoom and scrolling through
// GrafViewAideLink; the document window's aide implements it, and
// MemoryViewAide (DocView.h) does for views drawn into memory.
//
// The document model, the editing commands and the menus reach the view
// through DocumentView (Core/Db/DocumentView.h), whose operations it
// implements; drawing passes reach it through DrawView (DrawInfo::view).

#include <cstdint>
#include <string_view>
#include <vector>

#include "Core/Db/DocumentView.h"
#include "Core/Geometry/FixedRect.h"
#include "Win/View/GrafViewAide.h"
#include "Core/Render/InvalList.h"

namespace iw {

class DocMan;
class DrawEnvZero;
class Element;
class ElemList;
class OnscreenTextMgr;
class MCanvas;
struct DrawInfo;

// Flags of the view.
inline constexpr uint32_t kViewPointerOver = 0x1;
inline constexpr uint32_t kViewDocChanged = 0x2;
inline constexpr uint32_t kViewHiliteDrawn = 0x4;
inline constexpr uint32_t kViewTracking = 0x8;
inline constexpr uint32_t kViewCheckActivePage = 0x10;

// The drawing layers of a view: 0 feedback, 1 selection highlight, 2 artwork.
inline constexpr int16_t kLayerArtwork = 2;

// Milliseconds from the start of a pass to its first progressive copy, and
// between copies.
inline constexpr uint32_t kFirstProgressDelayMs = 975;
inline constexpr uint32_t kProgressIntervalMs = 875;

// What a view asks of its window-side aide.
class GrafViewAideLink {
public:
    virtual ~GrafViewAideLink() = default;
    // One device pixel in document units, and the zoom factor (16.16).
    virtual Fixed GetPixelSize() = 0;
    virtual Fixed GetZoom() = 0;
    // The visible area in document units; false when it is empty.
    virtual bool GetVisibleRect(FixedRect& out) = 0;
    // Shows the document at the zoom with the point at the centre.
    virtual void ZoomAtPoint(Fixed zoom, FixedPoint centre) = 0;
    // The zoom at which the rectangle fills the visible area.
    virtual Fixed ZoomForRect(const FixedRect& rect) = 0;
    // The zoom and centre of a relative zoom by the rectangle.
    virtual void ZoomForRectRelative(const FixedRect& rect, Fixed* zoom, FixedPoint* centre) = 0;
    // Moves the document by (dx, dy) document units in the window (the
    // visible area's corner moves by (-dx, -dy)).
    virtual void ScrollBy(Fixed dx, Fixed dy) = 0;
    virtual void SetDocFrame(const FixedRect& frame) = 0;
    virtual void SetIdleTimer(int32_t milliseconds) = 0;
    // Binds the drawing port to a layer's canvas, and releases it.
    virtual void BeginLayer(int16_t layer) = 0;
    virtual void EndLayer(int16_t layer) = 0;
    // Copies what was drawn so far from the drawing canvas to the screen.
    virtual void CopyLayerUp(int16_t layers) = 0;
    // The canvas passes draw into while a layer is bound (null otherwise).
    virtual MCanvas* GetDrawCanvas() = 0;
    virtual bool IsBuffered() = 0;
    // Hooks around passes and on mode changes.
    virtual void DrawModeChanged(int16_t mode) { (void)mode; }
    virtual void WillDraw() {}
    virtual void DidDraw() {}
    virtual void OnscreenIdle() {}
    // The copies of the redraw layers (null: the aide keeps no layers).
    virtual LayerCopier* GetLayerCopier() { return nullptr; }
    // The view's drawing environment (null: none yet).
    virtual DrawEnvZero* GetDrawEnv() { return nullptr; }
    // The view goes away: the aide forgets it.
    virtual void ViewGone() {}
};

class GrafView;

// The click hook of the plug-in interface: while installed, ClickObjectAt
// hands it the view, the kind and the point instead of clicking an element.
using ClickHook = void (*)(GrafView* view, Object* kind, Fixed x, Fixed y);
void SetClickHook(ClickHook hook);
ClickHook GetClickHook();

// The process-wide flags of the pointer dispatch: the button-down flag (a
// press in a view until its release; the abort poll of long operations
// skips while it is set) and the tracking flag (from just before a tool's
// TrackBegin to the end of the release).
bool ViewButtonDown();
void SetViewButtonDown(bool down);
bool ViewToolTracking();
void SetViewToolTracking(bool on);

// The part kind of a click on the element at the point (0 to 8) from the
// modifier keys held: Shift 2, Shift with Ctrl 0, Alt with Ctrl 8, Alt 3,
// Ctrl 4; without modifiers 1, or 0 when the hit test of the element's
// outermost compound path or text block answers 3.
int16_t HitTestPartKind(GrafView* view, Fixed x, Fixed y, Element* element);


// The point on the view's device-pixel grid: each coordinate rounded to
// the nearest whole pixel at the view's zoom.
FixedPoint SnapPointToDevicePixels(GrafView* view, FixedPoint point);

// The view is the document's DocumentView, and the AideView its window-side
// aide (GrafViewAide) asks.
class GrafView : public DocumentView, public AideView {
    IW_OBJECT_CLASS(GrafView, classid::kGrafView)
public:
    GrafView();
    ~GrafView() override;
    GrafView(const GrafView&) = delete;

    // --- The editing helpers' operations
    // The class id of the view's drawing environment (0 until the aide
    // supplies one; a double-buffered environment is kDrawEnvDouble).
    int32_t GetDrawEnvClassId() const override;
    // Sets a key of the view's board to yes ("RedrawSelection" ...).
    void SetBoardKey(std::string_view key) override;
    // Asks for the document area to be drawn again.
    void RedrawArea(const FixedRect& area) override;

    // --- Manager
    // The listener hook: reacts to the keys the view subscribed to.
    void Notify(Object* key, Object* value) override;
    // Subscribes to the preference and tracking keys of the view.
    VeltoManager* InitWithBoard(int32_t classId, BlackBoard* board) override;
    int32_t GetAideClassId() override { return 161; }
    // Subscribes to the document's keys once and publishes the view as
    // "ActiveView".
    void Activate() override;
    // The view gets its window: the aide's frame becomes the document
    // bounds, the mode comes from the view flags (no redraw), and the
    // remembered view or the current page is shown.
    void AttachWindow(VeltoManager* windowManager) override;
    void Deactivate() override;
    // The document window closes: as Deactivate, and the view also stops
    // listening to every key, forgets its aide, tools and tracker.
    void Detach();
    // A new GrafViewAide (class id 161) managed by this view.
    Object* CreateAide() override;
    // The aide the view draws through (not retained: the window's view tree
    // holds it), else the manager's own.
    Object* GetAide() override;
    // Takes the aide as the view's window side: the aide's manager becomes
    // this view and the view draws through it.
    void SetViewAide(GrafViewAide* aide);
    GrafViewAide* GetViewAide() const { return viewAide_; }
    // The named cursor resource becomes the aide's tool cursor (the snap
    // feedback's cursors); nothing without an aide.
    void ShowNamedCursor(const char* name) override;

    // --- Zoom
    // Fits the object's page (the current page for null) with 5 % margins,
    // or the document's contents when it has no pages.
    virtual void ZoomToObject(Object* object);
    // byRect: zoom to the rectangle (steps >= 1) or relative to it (steps
    // < 1); otherwise steps 0 is zoom 1.0 at the point and steps n moves n
    // entries through the zoom table.
    void ZoomTo(bool byRect, const FixedRect& rect, FixedPoint point, int32_t steps) override;
    // Fits the bounds of an element list, or of the elements in a plain
    // list (the selection); empty bounds fit as ZoomToObject (null).
    void ZoomToBounds(Object* list);
    // The zoom a step would give from zoom (the table rule of ZoomTo).
    static Fixed ZoomTableStep(Fixed zoom, int32_t steps);
    static Fixed ZoomTableValue(int32_t index);
    static int32_t ZoomFirstIndex() { return 0; }
    static int32_t ZoomLastIndex();
    // The smallest zoom Fit Page and Fit All take: the table's first entry,
    // or less when the window is too small for the pasteboard at that zoom,
    // down to the zoom at which the whole pasteboard fits the window, so
    // that pages anywhere on the pasteboard can be fitted together.
    Fixed FitZoomFloor() const;

    // --- State
    DocMan* GetDocMan() const override;
    int16_t GetDrawFlags() const { return drawMode_; }
    // Stores the mode and tells the aide; with redraw and a changed mode
    // draws the visible area at once.
    void SetDrawMode(int16_t mode, bool redraw);
    // The mode of the three view flags: web first, then keyline and fast.
    static int16_t DrawModeForFlags(bool keyline, bool fast, bool web);
    // The mode of this view's flags in its document.
    int16_t ComputeDrawMode() const;
    uint32_t GetViewFlags() const { return flags_; }
    // Passes drawn since start-up (every view).
    static int32_t DrawingPassCount();

    void SetAideLink(GrafViewAideLink* link) { link_ = link; }
    GrafViewAideLink* GetAideLink() const { return link_; }
    // -- display: selection marks
    // The drawing environment of tracking feedback and selection marks
    // (null until the view has a window-side aide).
    DrawEnvZero* GetDrawEnv() const override { return link_ ? link_->GetDrawEnv() : nullptr; }
    // The track keys ("TrackBegin", "TrackMoved", "TrackMovedSetup",
    // "TrackEndSetup", "TrackEnd"): the tracker's feedback drawn, moved or
    // taken off through the view's drawing environment; false for another
    // key.
    bool TrackFeedbackKey(Object* key, Object* tracker);
    // -- end display

    // The visible area in document units; false when it is empty or the
    // view has no window.
    bool GetVisibleDocRect(FixedRect* out) const override;
    bool GetVisibleDocRect(FixedRect& out) const { return GetVisibleDocRect(&out); }
    // One device pixel in document units.
    Fixed GetPixelSize() const override;
    // Whether a key of the view's board is yes; ClearBoardKey sets it to no.
    bool GetBoardFlag(std::string_view key) const override;
    void ClearBoardKey(std::string_view key) override;
    Fixed GetZoom() override;
    void SetIdleTimer(int32_t milliseconds);
    // The centre of the visible part of the document bounds.
    void GetVisibleCenter(FixedPoint& out) override;
    void CenterOnObject(Object* object);
    void ScrollBy(Fixed dx, Fixed dy);

    // --- Drawing
    // One direct pass over the rectangles (above 1 the first bounds the
    // rest and is skipped). Errors are posted with context 110.
    void DrawRects(const FixedRect* rects, int32_t count) override;
    // On an unbuffered view with text edited in place: draws the marks' and
    // the edited text's area afresh (true), instead of taking the marks off
    // and drawing them again.
    // After a typed character or a deletion that only changed lines, the
    // editing state redraws those lines (TextPresenter::DrawChangedLines)
    // between taking the marks off and drawing them again.
    bool RedrawEditedTextArea();
    bool RedrawChangedTextLines(OnscreenTextMgr* text);
    // The idle pass over every view of the document with pending changes.
    void PrepareOffscreen() override;
    void InitDrawInfo(DrawInfo& info);
    // Copies what was drawn so far to the screen once the record's deadline
    // has passed, and sets the next deadline.
    void ShowDrawProgress(DrawInfo& info) override;
    void BeginLayerDrawing(int16_t layer) override;
    void EndLayerDrawing(int16_t layer) override;
    // Adds to a layer's pending areas (two a layer; null: the visible area).
    void InvalLayerRect(int16_t layer, const FixedRect* rect) override;
    void InvalLayerRect(int16_t layer, const FixedRect& rect) { InvalLayerRect(layer, &rect); }
    // Restoring a layer prepares it for new drawing; updating copies it to
    // the layer above (through the aide's copies).
    void RestoreLayer(int16_t layer) override;
    void UpdateLayer(int16_t layer) override;
    // Layer 0..2, area 0 or 1 (empty when its left equals its right).
    const FixedRect& GetLayerRect(int16_t layer, int32_t which) const {
        return layers_.areas[(2 - layer) * 2 + which];
    }
    // Adds rectangles (the visible area, or the document bounds with
    // wholeDocument, for none) to the document's dirty area.
    void InvalidateDocRects(const FixedRect* rects, int32_t count, bool wholeDocument);
    void InvalidateDocRects(const FixedRect* rects, int32_t count) override {
        InvalidateDocRects(rects, count, false);
    }
    // Sets flags 0x2 and 0x10 and asks for an idle update.
    void RequestIdleRefresh() override;
    // Announces the zoom on the document's board as "LastDocViewScale"
    // (decimal text), so that whoever watches the document hears a zoom.
    void ZoomChanged(Fixed zoom) override;
    // The idle refresh done at once.
    void DrawPending() override { PrepareOffscreen(); }
    int16_t GetDrawMode() const override { return drawMode_; }
    void SetDrawModeQuietly(int16_t mode) override { SetDrawMode(mode, false); }
    // The aide goes away: the view draws nowhere until it gets another.
    void ForgetAide() override;
    // Makes the visible-area page current when the view no longer shows the
    // current page (flag 0x10 and "ViewingSetsActivePage").
    void UpdateActivePage();

    // --- Selection highlight
    // Draws the selection's highlight: into layer 1 over the artwork restored
    // from layer 2 and then to the screen for a buffered view, straight into
    // the window otherwise; sets flag 0x4. Errors are posted with context 0.
    void DrawSelection(bool full);
    // Clears flag 0x4; an unbuffered view whose highlight was drawn draws it
    // once more (the highlight inverts, so this erases it).
    void UndrawSelection();
    // The same over every view of the document.
    static void RedrawSelectionInViews(GrafView* view, bool full);
    static void UndrawSelectionInViews(GrafView* view);
    // Puts the inverted marks back on an unbuffered view (the edited text
    // left as it is) after UndrawSelection took them off.
    void RedrawSelectionMarks();
    // After a selection change that did not take the marks off first: a
    // buffered view draws its highlight layer again; an unbuffered view
    // whose inverted marks are drawn draws the artwork under them afresh
    // (drawing the new marks over the old ones would invert both), then the
    // new marks. A view whose marks are off draws the new ones, unless it
    // is tracking or has a pass pending, which draws them after the artwork.
    void ReplaceSelectionMarks();

    // --- Tool
    // The view's tool: the argument, or the temporary tool, or the
    // application's "ActiveTool".
    void SetTool(Object* tool, bool temporary, bool replace);
    Object* GetTool() const { return tool_.get(); }
    Object* GetTemporaryTool() const { return tempTool_.get(); }
    // The override tool (the tool the on-screen manager substitutes) and
    // the tool that tracks the drag (null while no drag runs).
    Object* GetOverrideTool() const { return tempTool_.get(); }
    Object* GetTrackingTool() const { return tracker_.get(); }
    // The tool a press uses: the override tool, else the current tool.
    Object* GetClickTool() const { return tempTool_ ? tempTool_.get() : tool_.get(); }

    // --- Pointer and key dispatch: the window's events turned into calls
    // of the tool protocol (tools/Tool.h; defined with the tools, in
    // tools/GrafViewDispatch.cpp). Points are document coordinates. Every
    // operation reports the errors of the tools (PostError) and raises
    // nothing.
    // The click operation of the element part under the point, or the
    // click hook's (SetClickHook) when one is installed. The kind is what
    // the click carries to the element: a colour dropped on the view,
    // which the element takes on its fill or its stroke by the part kind
    // of the click, as one undoable command (named by item 20 of the
    // command names for the fill side, 21 for the stroke).
    virtual void ClickObjectAt(Object* kind, Fixed x, Fixed y);
    // The paint (fill or stroke colour) that the element under the point
    // shows there; null when none.
    virtual Object* PaintAt(Fixed x, Fixed y);
    // The element part under the point as the view's click finds it: the
    // picked element, a composite path's member standing for the whole
    // path; null (the view's nothing) when there is none.
    Element* FindPartAt(Fixed x, Fixed y);
    // A key: to the tracking tool's KeyHook while a drag runs, to the
    // in-place text editor while one is attached; otherwise the arrows nudge
    // the selection ("CursorKeyDistance", with Shift
    // "ShiftCursorKeyDistance"), Delete and Backspace clear it, Tab
    // deselects (leaving the print-area tool for the pointer), 95 and 96
    // select the parents, Escape leaves the print-area tool; every key
    // except those goes to the application's tool keys.
    virtual void Key(int32_t key);
    // Opens the first selected element, a placed image, in an external
    // editing application and takes the edited graphic back (defined with
    // the tools, tools/LaunchAndEdit.cpp). Errors are reported, not raised.
    void LaunchAndEdit();
    // A press: clickInfo's low 16 bits are the click count; source 0 the
    // document, 1 the horizontal ruler, 2 the vertical ruler, 3 the ruler
    // origin corner.
    virtual void MouseDown(Fixed x, Fixed y, int32_t clickInfo, int16_t source);
    virtual void MouseMoved(Fixed x, Fixed y);
    virtual void MouseUp(Fixed x, Fixed y, bool commit);
    virtual void MouseMovedWithPressure(Fixed x, Fixed y, int32_t pressure);
    // The rulers and the tracking display follow the pointer.
    virtual void TrackInfo(Fixed x, Fixed y);
    // The tool that applies at the point: the on-screen manager may
    // substitute one (the override tool), else the current tool.
    virtual void PickTool(Fixed x, Fixed y);
    // The tracking tool's feedback around an automatic scroll.
    virtual void EraseFeedbackForScroll();
    virtual void RedrawFeedbackAfterScroll();
    // The pointer enters and leaves the view while no button is held.
    virtual void EnterHover();
    virtual void LeaveHover();
    bool IsHovering() const { return (flags_ & kViewPointerOver) != 0; }
    // The feedback bracket around a tool's press (and a release that asks
    // for it): tools may draw feedback straight into the view while it is
    // open.
    void SetFeedbackOpen(bool open) { feedbackDepth_ += open ? 1 : (feedbackDepth_ > 0 ? -1 : 0); }
    bool IsFeedbackOpen() const { return feedbackDepth_ > 0; }

    // The window's calls (AideView), served by the operations above.
    MRespond* ClickWithToolKind(int16_t kind, FixedPoint point, int16_t modifiers, int16_t clicks) override;
    bool IsTracking() override;
    void MoveTracker(FixedPoint point) override;
    void MoveTrackerWithPressure(FixedPoint point, int32_t pressure) override;
    void EndToolTracking(FixedPoint point, bool accept) override;
    // The cursor of the tracking tool, else of the tool a press would use.
    MCursor* GetToolCursor() override;
    void ShowPointerPosition(FixedPoint point) override;
    bool ToolTakesPressure() override;
    // The pressure of a press, for the tool the press will use (its starting
    // width; tools/InkwrightLineTool.cpp).
    void SetToolPressure(int32_t pressure) override;
    int16_t GetTrackerKind() override;
    void HideTrackFeedback() override { EraseFeedbackForScroll(); }
    void ShowTrackFeedback() override { RedrawFeedbackAfterScroll(); }
    void PointerEntered(FixedPoint point) override;
    void PointerLeft() override { LeaveHover(); }
    bool ToolAllowsDragOut() override;
    int32_t ToolContextQuery() override;
    int32_t ToolContextAction(FixedPoint point) override;
    void ToolIdle() override;
    // The trace tool as the click tool, and its marching-ants step (the
    // trace tool's file answers them).
    bool TraceToolIsCurrent() override;
    void DrawTraceFeedback(int16_t request) override;
    // The view's own key handling (Key without a tracking tool or text
    // editor; EditingCommands.cpp).
    void ViewKey(int32_t key);
    // The idle step of the view's on-screen manager (the text editor's caret
    // blink), on the view's idle timer.
    void OnScreenManagerIdle() override;

private:
    void DrawDocumentPass(DrawInfo& info, const FixedRect* rects, int32_t count);
    bool ViewFlag(std::string_view key) const;

    OPtr<Object> tool_;
    OPtr<Object> tempTool_;
    OPtr<Object> tracker_;
    int32_t feedbackDepth_ = 0;
    RedrawLayers layers_;
    uint32_t flags_ = 0;
    int16_t drawMode_ = 2;
    bool activated_ = false;
    GrafViewAideLink* link_ = nullptr;  // not owned
    GrafViewAide* viewAide_ = nullptr;  // not owned
    // -- display: selection marks
    // What the shown marks were drawn for (the selected elements, compared
    // by identity only) and the area they cover: inverted marks are taken
    // off by drawing them again only while the selection is the same;
    // otherwise their area is drawn afresh.
    std::vector<const void*> marksDrawnFor_;
    FixedRect marksArea_{};
    // Set while DrawSelection draws the marks alone (the edited text was
    // just drawn by its changed lines).
    bool marksOnly_ = false;
    // -- end display

public:
    // --- Command operations (the menu commands the view carries out on its
    // document; defined in GrafViewCommands.cpp). Those that run a builder
    // post its error with the builder's command name; the others post with
    // no name.
    // Writes the view flags keyline, fast drawing and web of the draw mode
    // (DrawInfo.h), then announces the change; another mode only announces.
    virtual void SetDisplayMode(int16_t mode);
    // The page after (before) the view's "CurrentPage" in its "PageList",
    // wrapping around, becomes current and is fitted.
    virtual void NextPage();
    virtual void PreviousPage();
    // A further document window on the view's document, shown and made
    // active; every window of the document is titled again ("name:1",
    // "name:2", ...). A full view list posts error 52 and opens nothing;
    // other failures are posted with their code.
    virtual void NewWindow();
    virtual void ZoomToPage();
    virtual void ZoomToFitAll();
    virtual void ToggleRulers();
    virtual void ToggleTextRulers();
    virtual void ToggleRemoveOriginalPaths();
    virtual void Undo();
    virtual void Redo();
    virtual void Duplicate();
    virtual void CloneCommand();
    virtual void EmptySelected();
    // kind 0 forward, 1 backward, 2 to the front, 3 to the back (items 1,
    // 27, 28, 29).
    virtual void Arrange(int16_t kind);
    // Group (item 34) or ungroup (item 35); nothing with nothing selected.
    virtual void GroupSelection(bool group);
    // Lock (item 24) or unlock (item 31).
    virtual void LockSelection(bool lock);
    // Blend, Blend Along Path, Join and Split Paths of the Modify menu.
    virtual void BlendSelection();
    virtual void AttachBlendToPath();
    virtual void PathOperation();
    virtual void Split();
    // The page commands of View > Pages. Unlike the commands above they
    // post nothing: their errors (45 no free place, -108) go to the
    // caller, the command dispatch. Add: a page of the current page's kind,
    // size, bleed and custom paper, placed in a free spot beside it. Delete:
    // the current page with the elements on it, when the document has
    // another page. Duplicate: a copy of the current page and its elements
    // placed near it, within the document bounds and the active view
    // (AddPageAtCorner).
    virtual void AddPageLikeCurrent();
    virtual void DeleteCurrentPage();
    void DuplicateCurrentPage() { AddPageAtCorner(); }
    virtual void SelectAll();
    virtual void Save();
    // View > Document Units: a copy of the document's "Units" handler with
    // the unit code (kUnitPoints to kUnitWholePoints) becomes "Units"
    // (DocMan::SetCurrent), which the header keeps and the rulers and the
    // tracking display follow. Errors are posted with no name.
    virtual void SetUnits(int16_t code);
    // The aide's centre-selection-on-point: the selection's bounds, and
    // moving the selection through the transform builders (EditingCommands.cpp).
    // While a text is edited in place with a range selected, the selection
    // bounds are the range's highlight bounds (every block of the chain
    // that shows part of it), not the whole blocks.
    bool GetSelectionBounds(FixedRect* out) override;
    // The highlight bounds of the edited text's range (page coordinates);
    // false without an edited text or with only a caret.
    bool GetTextSelectionBounds(FixedRect* out);
    // Fit Selection while a range of the edited text is selected: fits its
    // highlight bounds; false (nothing done) otherwise.
    bool ZoomToTextSelection();
    void NudgeSelection(Fixed dx, Fixed dy) override;
    // A key of the document window (the aide's codes: kTextLeft to kTextDown
    // for the arrows, 127 Delete, 8 Backspace, 9 Tab, or a character): Key.
    void TextCommand(int32_t code) override { Key(code); }
    // --- Text wrap (in-place text editing)
    // The run-around editing of the selection: refused with warning 3 for
    // blends and groups, else the run-around dialog starts from the
    // selection's common standoffs and SetRunaround applies its choice.
    virtual void EditTagValues();
    void EditRunaround() { EditTagValues(); }
    // --- Page navigation, page and point commands and typing
    // (GrafViewPageCommands.cpp).
    // The page at the index of "PageList" (the current page for a negative
    // index or one past the list) becomes "CurrentPage" and is fitted;
    // answers its index (0 when it is not in the list).
    virtual int32_t GoToPage(int32_t index);
    // A copy of the current page and its artwork in the square of a fifth
    // of the pasteboard (3232.8) standing on the page's lower-left corner,
    // cut to the document bounds and to the active view (that view's area
    // alone when they do not meet). Errors go to the caller.
    virtual void AddPageAtCorner();
    // That square for a page (before the fall-back to a place beside the
    // page when it holds no free place).
    FixedRect AddPageAtCornerArea(Object* page);
    // The point type (0 corner, 1 connector, 2 curve) of the selected
    // points of the selected paths; nothing for a type with bit 15 set.
    virtual void AssocSelection(int16_t pointType);
    // The first or the second handle of the selected points onto their
    // anchors; nothing when no selected path has a selected point.
    virtual void RetractHandle(bool first);
    // Every unlocked selected path closed or opened.
    virtual void SetPathsClosed(bool closed);
    // The character typed into the in-place text editor; answers 0 when
    // no editor takes it, else the character.
    virtual int32_t TypeCharacter(char16_t character);
    // The selected characters of the first selected element that holds
    // text (a clip group stands for its first member), at most capacity
    // UTF-16 units into buffer; *copied receives the count. The length is
    // measured first and then cut to the capacity, and a cut never splits a
    // character of two units. False without a document or such an element.
    virtual bool GetSelectedText(char16_t* buffer, int32_t capacity, int32_t* copied);
    // The character a special-character menu command types (0 for another
    // id).
    static char16_t SpecialCharacterForCommand(int32_t menuId);
    // The rectangle the last ZoomToPage fitted (the pages with margins).
    FixedRect GetLastZoomToPageRect() const { return lastZoomToPageRect_; }

private:
    FixedRect lastZoomToPageRect_{};

public:
    // --- Drops, colours, stroke widths, the text editor and the document
    // dialogs (GrafViewDropCommands.cpp).
    // The stroke width of the selection stepped by delta (relative) or set
    // to it, one command named by item 26 when anything changed (menus 425
    // and 426 step by -1.0 and +1.0). Errors are posted with no name.
    virtual void StepStrokeWidth(Fixed delta, bool relative);
    // A named clone of the colour added to the document's "ColorList" as
    // one command (item 63), the clone becoming the current colour; nothing
    // for a null colour. Errors go to the caller.
    virtual void AddColor(Object* color);
    // The file at the path placed at natural size with its lower-left
    // corner at the snapped point (item 50); a file that cannot be read is
    // posted under that name and nothing is placed. The window's file drop
    // calls it once per file.
    virtual void PlaceFileAt(const std::string& path, Fixed x, Fixed y);
    // Dropped objects: a pending master page (SetPendingMasterPage) goes to
    // the page under the point; other objects are placed centred on the
    // point (item 50) and the area around them is drawn again.
    virtual void DropAt(Object* objects, Fixed x, Fixed y);
    // A style dropped on the element under the point (on the text under
    // the point for a text), one command named by item 64.
    virtual void DropStyleAt(Object* style, Fixed x, Fixed y);
    // The text editor window (panel 416) on the first selected element that
    // holds text (a clip group gives its first member). Errors are posted
    // with no name.
    virtual void EditText();
    // The edit documents of the distinct symbols of the selected symbol
    // instances (made when missing). Errors end it silently.
    virtual void EditSelectedSymbols();
    // The alignment the align panel applied last, again.
    virtual void RepeatAlignment();
    // The selection's transform handles (not while the handle tool is the
    // current tool, nor with nothing selected).
    virtual void ShowTransformHandles();
    // The tool options of the toolbox tool of the menu command (709 to 716),
    // that tool chosen afterwards; false for another id.
    static int32_t ToolOptionIndexForCommand(int32_t menuId);

    // --- Text conversions, the document's files and the modal dialog
    // (GrafViewFileCommands.cpp; SelectAllOnPage with the tools,
    // tools/GrafViewSelectOnPage.cpp).
    // The selected text blocks converted to outlines (item 57); a failure
    // with code 0 (nothing the user must hear about) is not posted.
    virtual void ConvertTextToPaths();
    // The selected unlocked text columns (a clip group gives its path)
    // replaced by their columns' own rebuilt blocks, one association
    // command under the name (items 70 and 109 of the menus); the selection
    // follows the replacements.
    virtual void TextColumnCommand(int32_t nameItem);
    // The selected text on the selected path (item 68).
    virtual void AttachTextToPath();
    // The font manager's choice applied to the selected text or the typing
    // attributes (item 40).
    virtual void ApplyManagerFont();
    // The view interface's document command: text flowed inside the
    // selected path (item 69).
    virtual void RunDocCommand();
    // Save, Save As and Export (with the Export dialog's kind; again: the
    // remembered files and format, without the dialog) of the document the
    // view shows, run with that document as the current document context;
    // errors are posted with the detail code 109. The application's file
    // commands (ViewFileCommandHooks) do it when installed, else the
    // document's own operations.
    virtual void SaveAs();
    virtual void Export(int32_t kind, bool again);
    // The document read again from its file (errors posted with no name);
    // then, failed or not, the view deactivates and activates again so that
    // it publishes the document's keys afresh.
    virtual void Revert();
    // Every element inside the current page's bleed (those that refuse area
    // selection and hidden ones left out) becomes the selection; in-place
    // text editing or a modal text dialog selects its whole text instead.
    // A document that does not take elements selects all. Errors are
    // posted with no name.
    virtual void SelectAllOnPage();

    // --- Clipboard and editing commands (GrafViewEditCommands.cpp): Cut
    // (item 48), Copy (49), Clear (38; with the print-area tool the print
    // area goes), Paste (50, in the formats given, null: the best one),
    // PasteWithPlacement (in front 53, behind 92), PasteInside (51),
    // CopyAttributes (49), PasteAttributes (87, errors under 50),
    // TransformAgain (32). Paste and Paste Attributes end an in-place text
    // edit first; Paste Attributes still gives the copied text attributes
    // to the range the edit had (or, at a caret, to its paragraph). Errors
    // are posted under the command's name.
    virtual void Cut();
    virtual void Copy();
    virtual void Clear();
    virtual void Paste(Object* formats);
    virtual void PasteWithPlacement(bool behind);
    virtual void PasteInside();
    virtual void CopyAttributes();
    virtual void PasteAttributes();
    virtual void TransformAgain();

    // The older names of the command operations, for their callers.
    void UndoCommand() { Undo(); }
    void RedoCommand() { Redo(); }
    void DuplicateCommand() { Duplicate(); }
    void ReleaseClipCommand() { EmptySelected(); }
    void BlendCommand() { BlendSelection(); }
    void BlendAlongPathCommand() { AttachBlendToPath(); }
    void JoinPathsCommand() { PathOperation(); }
    void SplitPathsCommand() { Split(); }
    void SelectAllCommand() { SelectAll(); }
    void SaveCommand() { Save(); }
    void MoveForward() { Arrange(0); }
    void MoveBackward() { Arrange(1); }
    void BringToFront() { Arrange(2); }
    void SendToBack() { Arrange(3); }
    void GroupCommand() { GroupSelection(true); }
    void UngroupCommand() { GroupSelection(false); }
    void LockCommand() { LockSelection(true); }
    void UnlockCommand() { LockSelection(false); }
    // --- End of the command operations.
};

// Select All for the text being edited: the view's in-place text editor
// ("OSMgr"), else the document's open modal text dialog, selects its whole
// text; false when neither is there (the elements are to be selected).
bool SelectAllInTextEditor(GrafView* view);

// The master page a drag from the master-page list carries until it is
// dropped on a page (DropAt) or the drag ends elsewhere (null).
void SetPendingMasterPage(Object* masterPage);
Object* GetPendingMasterPage();

}  // namespace iw
