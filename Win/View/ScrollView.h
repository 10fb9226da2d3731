#pragma once
// Scroll views: the view that fills a document window's client area, owns
// the window's scroll bars and holds the clip view, which shows a moving
// part of the document view. IWScrollView, the document window's form, also
// lays out and feeds the two rulers and the origin box, keeps the zoom
// combo of the arrowhead editor, and binds the document's printer and the
// shared font-name list when its window becomes active (DocPrinter.h).
//
// Scroll geometry (from the clip view): I is the clip view's interior (the
// visible part, document coordinates), D the document view's frame, E the
// scrollable extent (D grown by one visible width on the left and right and
// one visible height at the bottom and top). Both bars span 0 .. 8192; a
// position p stands for the fraction p / 8192 of the scroll distance, and
// vertical position 0 shows the top of the extent.

#include <cstdint>
#include <string>

#include "Core/Object/ClassIds.h"
#include "Core/Geometry/FixedRect.h"
#include "Win/Framework/MView.h"
#include "platform/base.h"

namespace iw {

class DocMan;
class Element;
class IWRulerView;
class IWOriginView;
class MList;

inline constexpr int32_t kScrollBarRange = 8192;
inline constexpr Fixed kRulerSize = 18 * kFixedOne;
// The binding the document window gives its scroll view: follows the root
// view's width and height.
inline constexpr uint16_t kScrollViewBinding = 34;
// The zoom combo of the arrowhead editor.
inline constexpr uint32_t kZoomComboId = 15002;

// What the scroll view asks of the clip view between it and the document
// view. The clip view implements it; until the clip view exists, scroll
// views make the least clip view of ScrollView.cpp.
class ScrollClip {
public:
    virtual ~ScrollClip() = default;
    // The clip view itself.
    virtual MView* ClipAsView() = 0;
    virtual MView* GetDocumentView() = 0;
    virtual void SetDocumentView(MView* view) = 0;
    // I, D and E above (ClipView::GetScrollGeometry).
    virtual void GetScrollGeometry(FixedRect* interior, FixedRect* document, FixedRect* extent) = 0;
    // Moves the clip view's origin (the interior's left and bottom).
    virtual void ScrollTo(Fixed x, Fixed y) = 0;
    virtual FixedPoint ConstrainScrollPoint(FixedPoint point) = 0;
    virtual void SetBlitScrolling(bool on) = 0;
    virtual void SetImmediateRedraw(bool on) = 0;
    virtual void PrepareCanvas() = 0;
    // The document view's zoom (GrafViewAide::GetZoom).
    virtual Fixed GetDocumentZoom() = 0;
    // The document view scrolls by (dx, dy) (GrafView::ScrollBy), which
    // comes back through the scroll view's ScrollClipTo and SyncScrollBars.
    virtual void ScrollDocumentBy(Fixed dx, Fixed dy) = 0;
};

// Makes an initialised clip view over the frame (the real clip view
// installs itself here); null restores the least clip view.
using ClipViewFactory = ScrollClip* (*)(const FixedRect& frame);
void SetClipViewFactory(ClipViewFactory factory);

class ScrollView : public MView {
    IW_OBJECT_CLASS(ScrollView, classid::kScrollView)
public:
    static constexpr uint16_t kLiveScrolling = 0x1;

    ScrollView() = default;
    ~ScrollView() override;

    // The view's initialisation as a top view that follows its superview's
    // size, then the clip view over the same frame.
    virtual void InitScrollView(int32_t classId, const FixedRect* frame);

    void DrawSelf(const FixedRect* rects, int32_t count) override;
    void SuperFrameChanged(Fixed oldWidth, Fixed oldHeight) override;
    // The scroll view tracks presses that reach it.
    MRespond* Click(const ClickInfo&) override { return this; }
    void Track(int16_t phase, Fixed x, Fixed y) override;
    void MouseUp(Fixed x, Fixed y) override;
    bool AcceptsFirstClick() override { return true; }

    virtual void Activate(bool on) { (void)on; }
    virtual MView* GetDocumentView();
    // One scroll line in document units; an axis whose scroll distance is
    // not positive is left as it is.
    virtual void GetLineSteps(Fixed* dx, Fixed* dy);
    virtual void SyncScrollBars(ScrollClip* clip);
    virtual void ScrollClipTo(ScrollClip* clip, Fixed x, Fixed y);
    // One WM_HSCROLL / WM_VSCROLL: code 0 .. 5, the thumb position.
    virtual void HandleScrollBar(bool vertical, int16_t code, int32_t thumb);
    // The mouse wheel's scrolling: moves the view by `lines` eighths of the
    // visible window (positive: down or right), as far as the clip view lets
    // it. It works in document units, not in bar positions, so that a line
    // is the same share of the window at every zoom (a bar unit is 1/8192 of
    // the scroll distance, which at high zooms is more than a window).
    void ScrollLines(bool vertical, int32_t lines);
    virtual void SetBlitScrolling(bool on);
    virtual void SetImmediateRedraw(bool on);
    virtual void SetDocumentView(MView* view);
    virtual void SetLiveScrolling(bool on);
    virtual void SetupHorizontalBar(intptr_t ignored);
    virtual void SetupVerticalBar(intptr_t ignored);
    virtual void RefreshCanvas();
    virtual void Layout();

    ScrollClip* GetClip() const { return clip_; }
    MView* GetClipView() const;
    Fixed GetVisibleFraction(bool vertical) const { return vertical ? vFraction_ : hFraction_; }
    uint16_t GetOptions() const { return options_; }
    // Optional bar and size-box controls (none in a document window).
    void SetBarControls(plat::WindowId horizontal, plat::WindowId vertical, plat::WindowId sizeBox);
    // The window the bars belong to (the window of the view), or 0.
    plat::WindowId BarWindow() const;
    int32_t GetBarPosition(bool vertical) const;

protected:
    void Dispose() override;
    // Keeps the clip view's top-left document point while its frame becomes
    // the rectangle.
    void SetClipFrameKeepingTopLeft(const FixedRect& frame);

private:
    void SetBarPosition(bool vertical, int32_t position);
    // From the bar position from (-1: unknown) to position.
    void ScrollToBarPosition(bool vertical, int32_t position, int32_t from = -1);
    // Scrolls the document so that the clip view's origin, now the
    // interior's left and bottom, becomes the target as constrained.
    void ScrollOriginTo(const FixedRect& interior, FixedPoint target);

    ScrollClip* clip_ = nullptr;  // retained through its view
    Fixed hFraction_ = kFixedOne;
    Fixed vFraction_ = kFixedOne;
    plat::WindowId hBar_ = 0;
    plat::WindowId vBar_ = 0;
    plat::WindowId sizeBox_ = 0;
    uint16_t options_ = 0;
    // A thumb drag without live scrolling leaves the shown fraction unknown.
    bool thumbMoved_[2] = {false, false};
};

class IWScrollView : public ScrollView {
    IW_OBJECT_CLASS(IWScrollView, classid::kIWScrollView)
public:
    IWScrollView() = default;
    ~IWScrollView() override;

    // The scroll view, then the three ruler views (hidden), last zoom -1.0,
    // last origin (-30000.0, -30000.0), no lists.
    void InitScrollView(int32_t classId, const FixedRect* frame) override;

    void DrawSelf(const FixedRect* rects, int32_t count) override;
    void Activate(bool on) override;
    void SyncScrollBars(ScrollClip* clip) override;
    void ScrollClipTo(ScrollClip* clip, Fixed x, Fixed y) override;
    void RefreshCanvas() override;
    void Layout() override;

    virtual void AddCachedElement(Element* element);
    // The printer choice for the document; a printer other than the one
    // the document names marks it changed and has its fonts checked.
    virtual void ChooseDocumentPrinter();
    virtual IWRulerView* GetHorizontalRuler() const { return hRuler_; }
    virtual IWRulerView* GetVerticalRuler() const { return vRuler_; }
    virtual plat::WindowId CreateZoomCombo();
    virtual void ShowRulers(bool show);
    virtual void ScrollHook() {}
    virtual MList* GetCachedElements() const { return cachedElements_; }
    // The shared font-name list, built for the document first when there
    // is none yet.
    virtual MList* GetFontNameList(DocMan* doc);
    virtual void RemoveCachedElement(Element* element);
    virtual void RebuildCachedElements();

    // Keeps a reference to the shared list; with check the document's font
    // check runs (its errors are ignored); an open fonts panel refreshes.
    void RefreshDocumentFonts(DocMan* doc, bool check);
    IWOriginView* GetOriginView() const { return originBox_; }
    bool RulersShown() const { return rulersShown_; }
    plat::WindowId GetZoomCombo() const { return zoomCombo_; }
    Fixed GetLastZoom() const { return lastZoom_; }
    MList* GetFontNameReference() const { return fontNames_; }
    // The document this view shows (through the window's manager), or null.
    DocMan* GetDocument() const;

protected:
    void Dispose() override;

private:
    void ReleaseLists();
    IWRulerView* hRuler_ = nullptr;       // retained
    IWRulerView* vRuler_ = nullptr;       // retained
    IWOriginView* originBox_ = nullptr;   // retained
    MList* fontNames_ = nullptr;          // retained
    MList* cachedElements_ = nullptr;     // retained
    Fixed lastZoom_ = -kFixedOne;
    Fixed lastOriginX_ = -30000 * kFixedOne;
    Fixed lastOriginY_ = -30000 * kFixedOne;
    plat::WindowId zoomCombo_ = 0;
    bool rulersShown_ = false;
    bool activating_ = false;
};

// An initialised document-window scroll view over the frame; -108 when
// memory runs out (nothing is left behind).
IWScrollView* NewIWScrollView(const FixedRect* frame);

// The zoom as the combo and the status show it: up to 6400 % the rounded
// percentage and "%", above it the factor in its shortest form and "x"
// (1.0 "100%", 64.5 "64.5x", 128.0 "128x").
std::string FormatZoomText(Fixed zoom);

// The magnification submenu item whose command (433 + item) has the zoom:
// 3 .. 6 for 50 %, 100 %, 200 %, 400 %; 0xffff when none matches.
uint16_t MagnificationItemOfZoom(Fixed zoom);
// The menu dispatcher's check of the magnification submenu (resource
// string 432); installed by the menu code, nothing without it.
using MagnificationCheckHook = void (*)(uint16_t item);
void SetMagnificationCheckHook(MagnificationCheckHook hook);

// The zoom combo's choices: in the arrowhead editor's dialog the editor's
// view fits its drawing (index 0) or takes the zoom of a magnification
// command; elsewhere the menu command of the index is sent. Installed by
// the arrowhead editor; without it every choice goes to the menu.
struct ZoomComboHooks {
    bool (*isArrowheadEditor)(plat::WindowId parent) = nullptr;
    void (*zoomToFitAll)(ScrollView* view) = nullptr;
    void (*zoomToCommand)(ScrollView* view, int32_t command) = nullptr;
};
void SetZoomComboHooks(const ZoomComboHooks& hooks);
// The menu command of a zoom-combo index (0 .. 25), 0 for none.
int32_t ZoomComboMenuCommand(int32_t index);
// What a choice in the zoom combo of the scroll view does.
void ZoomComboChosen(ScrollView* view, plat::WindowId combo, int32_t index);

// A numeric field's scroll arrows: the value stepped by the scroll code
// (0 line down, 1 line up, 2 page down, 3 page up, 4 and 5 the thumb in
// whole units) for the unit, clamped to the minimum, then to the maximum.
Fixed StepValueByScrollCode(Fixed value, int16_t unit, int16_t code, int32_t thumb, Fixed minimum, Fixed maximum);

}  // namespace iw
