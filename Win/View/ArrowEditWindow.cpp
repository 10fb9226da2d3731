/*
 * Puts a document view with zoom limits of its own into a dialog, in the place of a placeholder
 * control. NewArrowEditWindow stores the dialog and the placeholder's id, then starts the window
 * on the document's board; CreateAide hands both values to the aide, whose CreateWindow makes the
 * child window, while NewDocumentView supplies the view. Changes of four board keys go to a
 * listener instead of IWWindow. Because the dialog is modal, the aide's WindowProc runs pending
 * idle work itself after a message.
 */
#include "Win/View/ArrowEditWindow.h"

#include <algorithm>
#include <string_view>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/Element.h"
#include "Core/Object/BoardMessage.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Win/Framework/MWindow.h"
#include "Win/Framework/WindowBinding.h"
#include "Win/View/GrafViewAide.h"
#include "Win/View/TextPresenter.h"
#include "platform/dialog.h"
#include "platform/event.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(ArrowEditView);
IW_REGISTER_CLASS(ArrowEditWindow);
IW_REGISTER_CLASS(ArrowEditWindowAide);

namespace arrow_edit_window_detail {

// Both the subscriptions and the test in KeyChanged use this list, so a key added here is
// subscribed to and sent to the listener as well.
constexpr std::string_view kEditorKeys[] = {"Selection", "SelectionInfo", "DoneCmd", "UndoneCmd"};
constexpr uintptr_t kF9 = 0x78;

// Half the span is added to the low edge, so the sum of two large coordinates, which could
// overflow, is never formed: edges 10 and 30 give 10 + 20 / 2 = 20.
FixedPoint Centre(const FixedRect& r) {
    return FixedPoint{r.x0 + (r.x1 - r.x0) / 2, r.y0 + (r.y1 - r.y0) / 2};
}

// Names are interned, so comparing pointers is enough.
bool IsEditorKey(Object* key) {
    for (std::string_view name : kEditorKeys)
        if (key == MNameIntern(name))
            return true;
    return false;
}

}  // namespace arrow_edit_window_detail

namespace aewd = arrow_edit_window_detail;

// --- ArrowEditView

int32_t ArrowEditView::ZoomIndexForFit(Fixed fit) {
    // Finds the first table entry that reaches the fit, which relies on the table rising, then
    // applies the editor's minimum. In a table of 1, 2 and 4, a fit of 3 gives the index of 4, and
    // a fit of 9 stops at the same last index. The minimum is itself held to the last index, so
    // the answer stays inside the table.
    const int32_t last = ZoomLastIndex();
    int32_t index = 0;
    while (index < last && ZoomTableValue(index) < fit)
        ++index;
    return std::max(index, std::min(kArrowEditMinZoomIndex, last));
}

Fixed ArrowEditView::ZoomStep(Fixed current, int32_t steps) {
    const Fixed floor = ZoomTableValue(std::min(kArrowEditMinZoomIndex, ZoomLastIndex()));
    return std::max(ZoomTableStep(current, steps), floor);
}

// With byRect the zoom comes from the rectangle and is rounded to a table entry by
// ZoomIndexForFit; steps then only selects how the rectangle is read. Without it, steps moves from
// the current zoom, and point is the centre.
void ArrowEditView::ZoomTo(bool byRect, const FixedRect& rect, FixedPoint point, int32_t steps) {
    GrafViewAideLink* link = GetAideLink();
    if (!link)
        return;
    Fixed zoom = kFixedOne;
    FixedPoint centre = point;
    if (byRect) {
        Fixed fit = kFixedOne;
        if (steps >= 1) {
            fit = link->ZoomForRect(rect);
            centre = aewd::Centre(rect);
        } else {
            link->ZoomForRectRelative(rect, &fit, &centre);
        }
        zoom = ZoomTableValue(ZoomIndexForFit(fit));
    } else if (steps != 0) {
        zoom = ZoomStep(link->GetZoom(), steps);
    } else {
        // zoom is still kFixedOne here, so zero steps means actual size, raised to the editor's
        // minimum if that is larger.
        zoom = std::max(zoom, ZoomTableValue(kArrowEditMinZoomIndex));
    }
    link->ZoomAtPoint(zoom, centre);
    SetTool(nullptr, false, false);
}

void ArrowEditView::ZoomToFitAll() {
    GrafViewAideLink* link = GetAideLink();
    DocMan* doc = GetDocMan();
    if (!link || !doc)
        return;
    List* selection = doc->GetSelection();
    auto* first = selection && selection->Count() > 0 ? ObjectCast<Element>(selection->At(0)) : nullptr;
    FixedRect bounds{};
    // An inverted box is refused, but one without width or height, as a straight level line has,
    // is accepted.
    if (first && first->GetBBox(0, &bounds) && bounds.x0 <= bounds.x1 && bounds.y0 <= bounds.y1) {
        // The margin is a share of each side and is added at both ends: a share of 0.1 on a width
        // of 200 adds 20 left and right, 240 in all.
        const Fixed dx = FixedMul(bounds.x1 - bounds.x0, kArrowEditFitMargin);
        const Fixed dy = FixedMul(bounds.y1 - bounds.y0, kArrowEditFitMargin);
        const FixedRect grown{bounds.x0 - dx, bounds.y0 - dy, bounds.x1 + dx, bounds.y1 + dy};
        // The cap keeps a tiny box from asking for more than the table's largest zoom. The value
        // is not rounded to a table entry, unlike in ZoomTo.
        const Fixed zoom = std::min(link->ZoomForRect(grown), ZoomTableValue(ZoomLastIndex()));
        link->ZoomAtPoint(zoom, aewd::Centre(grown));
    } else {
        doc->GetBounds(&bounds);
        link->ZoomAtPoint(kArrowEditEmptyZoom, aewd::Centre(bounds));
    }
    doc->SnapshotSelection(false, false);
    doc->UpdateSelection(false);
}

// Keeps the middle of the visible area in place. The zoom is used as given, without the limits
// that ZoomStep applies.
void ArrowEditView::ZoomAtCentre(Fixed zoom) {
    GrafViewAideLink* link = GetAideLink();
    FixedRect visible{};
    if (!link || !link->GetVisibleRect(visible))
        return;
    link->ZoomAtPoint(zoom, aewd::Centre(visible));
}

// Only the codes listed reach GrafView; the rest are dropped without a sign, so a further command
// must be added here to work in this editor.
void ArrowEditView::TextCommand(int32_t code) {
    switch (code) {
        case kTextBackspace:
        case kTextDelete:
        case kTextTab:
        case kTextLeft:
        case kTextRight:
        case kTextUp:
        case kTextDown:
        case kPresenterLeft:
        case kPresenterUp:
        case kPresenterRight:
        case kPresenterDown:
            GrafView::TextCommand(code);
            return;
        default:
            return;
    }
}

void ArrowEditView::Paste(Object* formats) {
    Object* tool = GetTool();
    // The tool is exchanged before the paste, so that GrafView::Paste runs with the editor's own
    // select tool. A current tool of another class is left alone.
    if (Object* editorTool = editorSelectTool_.get();
        editorTool && tool && tool->GetClassId() == classid::kSelectTool) {
        SetSelectedTool(editorTool);
        SetTool(editorTool, false, false);
    }
    GrafView::Paste(formats);
}

void ArrowEditView::SetGridShown(bool shown) {
    DocMan* doc = GetDocMan();
    if (!doc)
        return;
    // Drawing the grid and snapping to it are switched together, so the two settings agree after
    // this call.
    doc->SetDrawGrid(shown);
    doc->SetCurrent("SnapToGrid", MStringFromBool(shown));
    InvalidateDocRects(nullptr, 0, true);
    RequestIdleRefresh();
}

// --- ArrowEditWindow

ArrowEditWindow::~ArrowEditWindow() = default;

// The caller owns the one reference taken here and must release it. Without a document the window
// starts with no board.
ArrowEditWindow* NewArrowEditWindow(DocMan* document, plat::WindowId dialog, uint32_t placeholder) {
    auto* window = new ArrowEditWindow();
    window->Retain();
    // Set before InitWithBoard, because CreateAide reads both.
    window->dialog_ = dialog;
    window->placeholder_ = placeholder;
    try {
        window->InitWithBoard(ArrowEditWindow::kClassId, document ? document->GetDocBoard() : nullptr);
    } catch (...) {
        // An aide may already exist when the start fails, so it is deleted before the window is
        // released.
        if (auto* aide = ObjectCast<ArrowEditWindowAide>(window->PeekAide()))
            aide->Delete();
        window->Release();
        throw;
    }
    return window;
}

Object* ArrowEditWindow::CreateAide() {
    return NewArrowEditWindowAide(dialog_, placeholder_);
}

VeltoManager* ArrowEditWindow::NewDocumentView(BlackBoard* windowBoard) {
    return NewObjectWith<ArrowEditView>(
        [windowBoard](ArrowEditView& view) { view.InitWithBoard(ArrowEditView::kClassId, windowBoard); });
}

ArrowEditView* ArrowEditWindow::GetView() {
    return ObjectCast<ArrowEditView>(GetWindowDocumentView(this));
}

// An editor key never reaches IWWindow, even when no listener is set. A change that comes while
// tracking_ is set is dropped, not kept for later.
void ArrowEditWindow::KeyChanged(Object* key, Object* value) {
    if (aewd::IsEditorKey(key)) {
        if (!tracking_ && listener_)
            listener_(key, value);
        return;
    }
    IWWindow::KeyChanged(key, value);
}

void ArrowEditWindow::ListenToEditorKeys(bool on) {
    // A repeated call with the same value does nothing, so the keys are not subscribed twice.
    if (on == listening_)
        return;
    listening_ = on;
    for (std::string_view name : aewd::kEditorKeys) {
        if (on)
            Subscribe(MNameIntern(name), selector::kManagers, true);
        else
            Unsubscribe(MNameIntern(name));
    }
}

// --- ArrowEditWindowAide

ArrowEditWindowAide* NewArrowEditWindowAide(plat::WindowId dialog, uint32_t placeholder) {
    auto* aide = new ArrowEditWindowAide();
    aide->dialog_ = dialog;
    aide->placeholder_ = placeholder;
    try {
        aide->InitAide(ArrowEditWindowAide::kClassId, 0);
    } catch (...) {
        // An aide that has been given a reference goes through Delete; one that never got that far
        // is freed directly.
        if (aide->GetRefCount() > 0)
            aide->Delete();
        else
            delete aide;
        throw;
    }
    return aide;
}

plat::WindowId ArrowEditWindowAide::CreateWindow(void*) {
    // Used as it stands when there is no dialog or no placeholder in it.
    plat::Rect rect{0, 0, 200, 200};
    if (plat::WindowId holder = dialog_ ? plat::dlgItem(dialog_, placeholder_) : 0) {
        // The placeholder's outer rectangle in the dialog's client area.
        const plat::Rect outer = plat::windowRect(holder);
        const plat::Point topLeft = plat::fromScreen(dialog_, plat::Point{outer.left, outer.top});
        rect = plat::Rect{topLeft.x, topLeft.y, topLeft.x + outer.width(), topLeft.y + outer.height()};
        // The placeholder goes before the new window takes over its id, so that the id names one
        // control and dlgItem then finds the view.
        plat::destroy(holder);
    }
    plat::CreateSpec spec;
    spec.cls = kDocumentWindowClass;
    spec.style = plat::WS_CHILD | plat::WS_VISIBLE | plat::WS_BORDER | plat::WS_HSCROLL | plat::WS_VSCROLL |
                 plat::WS_TABSTOP;
    spec.parent = dialog_;
    spec.rect = rect;
    spec.id = placeholder_;
    spec.param = this;
    // Clears kShown, so that the first Show does its full work.
    SetFlags(0);
    const plat::WindowId handle = plat::create(spec);
    if (!handle)
        Raise(err::kMemory);
    SetHandle(handle);
    return handle;
}

intptr_t ArrowEditWindowAide::WindowProc(plat::Event& e) {
    intptr_t answer = 0;
    try {
        if (e.kind == plat::Ev::KeyDown && e.wparam == aewd::kF9) {
            // F9 is handled as the typed character 0. The change is made on a copy, so the
            // caller's event stays as it was.
            plat::Event typed = e;
            typed.kind = plat::Ev::Char;
            typed.wparam = '0';
            answer = IWWindowAide::WindowProc(typed);
        } else {
            answer = IWWindowAide::WindowProc(e);
        }
    } catch (const ExceptionRec&) {
        // The idle check below still runs after a failed message.
        answer = 0;
    }
    // The main loop's idle pass does not run under the editor's modal
    // dialog: what the edit asked for (its publication, the redraw, its
    // errors) is done now, unless a drag is under way.
    if ((IdleUpdateRequested() || PendingErrorCount() > 0) && !ViewToolTracking() && !ViewButtonDown())
        RunAppIdle();
    return answer;
}

void ArrowEditWindowAide::Show() {
    const plat::WindowId handle = GetHWND();
    if (!handle)
        return;
    // Raises the window without moving or sizing it. This and the activation happen on each call,
    // the showing only while kShown is clear.
    plat::setPos(handle, plat::kZTop, {}, plat::SWP_NOMOVE | plat::SWP_NOSIZE);
    if (!(GetFlags() & kShown)) {
        plat::show(handle, plat::SW_SHOW);
        SetFlags(GetFlags() | kShown);
    }
    ActivateMWindow(this);
}

intptr_t ArrowEditWindowAide::DefaultProc(plat::Event& e) {
    return plat::defWindowProc(e);
}

}  // namespace iw
