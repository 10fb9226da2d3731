/*
 * Turns a dialog control into a small map of the document's pages, where pages can be marked,
 * dragged, zoomed to and panned. InstallPageOverview puts OverviewEvent in front of the control's
 * own procedure; it sends painting to PaintOverview and the mouse to Press, Move and Release,
 * which hand finished page moves to the DocInfo manager. One process-wide State holds the mode,
 * visible area, marks and running drag. ComputeOverviewArea must have set the area before pixels
 * and document coordinates can be converted, so painting and pressing call it when it is unset.
 * DocRectToOverview and OverviewRectToDoc do the conversion and flip the vertical axis.
 */
#include "Win/Panels/PageOverview.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MCursor.h"
#include "Win/Framework/PlatformChecks.h"
#include "Win/Panels/DocInfo.h"
#include "Win/Panels/PanelMenus.h"
#include "platform/app.h"
#include "platform/constants.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/font.h"
#include "platform/gfx.h"
#include "platform/menu.h"
#include "platform/resources.h"
#include "platform/window.h"
#include "tools/ModifierServices.h"

namespace iw {

namespace page_overview_detail {

// AddMark drops pages past this count without notice: a Shift range over pages 1 to 150 marks
// pages 1 to 100.
constexpr int32_t kMaxMarks = 100;
constexpr int32_t kDragThreshold = 4;  // pixels the mouse moves before a page does
constexpr uint32_t kHandCursor = 1009;
constexpr Fixed kOldAreaMin = -36 * kFixedOne, kOldAreaMax = 4032 * kFixedOne;

struct Mark {
    int32_t index = 0;
    Object* page = nullptr;  // not retained; compared only
};

// Shared by whichever aide has an overview installed, so mode, area and marks carry over from one
// to the next until ResetPageOverview. A non-null dragPage means a page drag is running;
// panDragging means the view itself is being pulled.
struct State {
    int32_t mode = DocInfoAide::kModeFifth;
    // The visible part in document coordinates, meaningful only once areaSet is true.
    FixedRect area{};
    bool areaSet = false;
    std::vector<Mark> marks;
    int32_t anchor[2] = {0, 0};
    // At 0 or 2 the next Shift click starts a range; at 1 it ends the range begun at anchor[0].
    int32_t shiftClicks = 0;
    // The drag of a page.
    OPtr<Object> dragPage;  // while the drag runs
    // dragRect is the page as it was at the press and supplies the size; constrained is where the
    // page would land after the manager's adjustments.
    FixedRect dragRect{}, constrained{};
    plat::Rect dragPixels{};
    // The distance from the mouse to the page's top-left corner in pixels, kept so that the page
    // does not jump to the pointer when the drag begins.
    int32_t offsetX = 0, offsetY = 0;
    plat::Point down{};
    bool moved = false, doubleClick = false;
    // Panning.
    bool panning = false, panDragging = false;
    // The mouse position of the previous pan step; every step shifts the area by the difference
    // and then replaces it.
    plat::Point last{};
    // The last press, for a double click the control's class does not report.
    uint32_t lastDownTime = 0;
    plat::Point lastDown{};
    bool haveLastDown = false;
};

State& St() {
    static State state;
    return state;
}

int32_t Round(double v) { return int32_t(std::lround(v)); }

// Prefers the document the aide's page belongs to and falls back to the current one; the result
// can still be null, so callers check it.
DocMan* DocumentOf(DocInfoAide* aide) {
    DocInfo* page = aide ? ObjectCast<DocInfo>(aide->GetManager()) : nullptr;
    DocMan* document = page ? DocManFromManager(page) : nullptr;
    return document ? document : GetCurrentDocMan();
}

MList* PagesOf(DocMan* document) { return document ? document->GetPageList() : nullptr; }

bool IsMasterDocument(DocMan* document) {
    return document && document->GetClassId() == classid::kMasterPageDocMan;
}

// Edges count as inside, so a page that only touches the area with a corner still passes.
bool CornerInside(const FixedRect& page, const FixedRect& area) {
    const auto in = [&](Fixed x, Fixed y) { return x >= area.x0 && x <= area.x1 && y >= area.y0 && y <= area.y1; };
    return in(page.x0, page.y0) || in(page.x1, page.y1) || in(page.x0, page.y1) || in(page.x1, page.y0);
}

void AddMark(int32_t index, Object* page) {
    State& st = St();
    if (int32_t(st.marks.size()) < kMaxMarks)
        st.marks.push_back(Mark{index, page});
}

// The sums use 64 bits because two coordinates can add up beyond a Fixed. The far edge is the near
// edge plus the full size, so halving loses nothing: width 5 about centre 10 gives 8 to 13.
FixedRect CentredIn(const FixedRect& r, const FixedRect& area) {
    const int64_t w = int64_t(r.x1) - r.x0, h = int64_t(r.y1) - r.y0;
    const int64_t cx = (int64_t(area.x0) + area.x1) / 2, cy = (int64_t(area.y0) + area.y1) / 2;
    return FixedRect{Fixed(cx - w / 2), Fixed(cy - h / 2), Fixed(cx - w / 2 + w), Fixed(cy - h / 2 + h)};
}

void DrawPage(plat::DC& dc, const FixedRect& rect, const plat::Rect& client, int32_t number, bool marked,
              bool current, bool labelled) {
    const State& st = St();
    plat::Rect r{};
    DocRectToOverview(rect, st.area, client, &r);
    // In a large document a page can shrink to nothing; it is kept at least one pixel wide and
    // high so that it still shows.
    if (r.right <= r.left)
        r.right = r.left + 1;
    if (r.bottom <= r.top)
        r.bottom = r.top + 1;
    dc.fillRect(r, plat::Brush::solid(plat::rgb(255, 255, 255)));
    dc.frameRect(r, plat::Brush::solid(marked || current ? plat::rgb(0, 0, 0) : plat::rgb(128, 128, 128)));
    if (!labelled)
        return;
    const std::string text = std::to_string(number);
    const plat::Size size = dc.textExtent(text);
    dc.setBkMode(plat::TRANSPARENT);
    dc.setTextColor(current ? plat::rgb(0, 0, 0) : plat::rgb(128, 128, 128));
    dc.textOut({(r.left + r.right - size.cx) / 2, (r.top + r.bottom - size.cy) / 2}, text);
}

// Draws everything into a bitmap of the client's size and copies it over in one go, so the partial
// stages are not seen while a drag repaints on every mouse move.
void PaintOverview(DocInfoAide* aide, plat::WindowId w, plat::DC& target) {
    State& st = St();
    const plat::Rect client = plat::clientRect(w);
    if (client.right <= 0 || client.bottom <= 0)
        return;
    plat::Bitmap bitmap = plat::Bitmap::create(client.right, client.bottom, 32);
    std::unique_ptr<plat::DC> dc = plat::DC::onBitmap(bitmap);
    if (!dc)
        return;
    const plat::Brush white = plat::Brush::solid(plat::rgb(255, 255, 255));
    DocMan* document = DocumentOf(aide);
    MList* pages = PagesOf(document);
    if (!document || !pages) {
        dc->fillRect(client, white);
    } else {
        if (!st.areaSet)
            ComputeOverviewArea(document);
        FixedRect bounds{};
        document->GetBounds(&bounds);
        // In the whole mode the area equals the document bounds, so there is no outside to paint
        // grey.
        if (st.mode == DocInfoAide::kModeWhole) {
            dc->fillRect(client, white);
        } else {
            dc->fillRect(client, plat::Brush::solid(plat::rgb(192, 192, 192)));
            const FixedRect seen{std::max(bounds.x0, st.area.x0), std::max(bounds.y0, st.area.y0),
                                 std::min(bounds.x1, st.area.x1), std::min(bounds.y1, st.area.y1)};
            // Panning can move the view entirely off the document; the intersection is then empty
            // and everything stays grey.
            if (seen.x0 < seen.x1 && seen.y0 < seen.y1) {
                plat::Rect r{};
                DocRectToOverview(seen, st.area, client, &r);
                dc->fillRect(r, white);
            }
        }
        if (MStringIsYes(ObjectCast<MString>(document->GetValue("IW4CompatPagePlacement")))) {
            plat::Rect r{};
            DocRectToOverview(FixedRect{kOldAreaMin, kOldAreaMin, kOldAreaMax, kOldAreaMax}, st.area, client, &r);
            dc->frameRect(r, plat::Brush::solid(plat::rgb(192, 192, 192)));
        }
        // The page numbers borrow the font of one of the sheet's controls; the font belongs to
        // that control and is only selected here.
        if (plat::WindowId sheet = aide ? aide->Window() : 0)
            if (auto* font = reinterpret_cast<const plat::Font*>(
                    plat::send(plat::dlgItem(sheet, DocInfoAide::kHeight), plat::Ev::GetFont, 0, 0, 0)))
                dc->setFont(*font);
        const bool master = IsMasterDocument(document);
        const bool labelled = st.mode != DocInfoAide::kModeWhole && !master;
        Object* current = document->GetValue("CurrentPage");
        int32_t currentIndex = -1;
        for (int32_t i = 0; i < pages->Count(); ++i) {
            Object* page = pages->At(i);
            // Master pages are drawn centred in the view whatever their own position, which is why
            // the visibility test below leaves them out.
            FixedRect rect = PageGetRect(page);
            if (master)
                rect = CentredIn(rect, st.area);
            if (page == current)
                currentIndex = i;
            if (!master && !CornerInside(rect, st.area))
                continue;
            DrawPage(*dc, rect, client, i + 1, IsOverviewPageMarked(page), false, labelled);
        }
        // The current page is drawn a second time, after the rest, so that its black frame and
        // number lie on top of overlapping pages. The index stays -1 when that page is not in this
        // list, and nothing is drawn.
        if (current && currentIndex >= 0) {
            FixedRect rect = PageGetRect(current);
            if (master)
                rect = CentredIn(rect, st.area);
            DrawPage(*dc, rect, client, currentIndex + 1, true, true, labelled);
        }
        // The outline appears only after the mouse has passed the threshold, so a plain click does
        // not flash a frame.
        if (st.dragPage && st.moved) {
            plat::Rect r{};
            DocRectToOverview(st.constrained, st.area, client, &r);
            dc->frameRect(r, plat::Brush::solid(plat::rgb(0, 0, 0)));
        }
    }
    target.bitBlt(client, dc.get(), {0, 0}, plat::SRCCOPY);
    // The focus rectangle goes to the window itself, after the copy, which would otherwise cover
    // it.
    if (plat::focus() == w) {
        plat::Rect inset{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
        plat::drawFocusRect(target, inset);
    }
}

void SetArrowOrHand(bool hand) {
    plat::CursorId cursor = hand ? LoadCursorResource(GetProgramModule(), plat::ResId(kHandCursor)) : 0;
    plat::setCursor(cursor ? cursor : plat::loadCursor(plat::IDC_ARROW));
}

// The whole mode already shows all of the document, so there is nothing to pan to.
bool CanPan(DocInfoAide* aide) {
    return St().mode != DocInfoAide::kModeWhole && DocumentOf(aide) != nullptr;
}

// The update forces the paint at once instead of waiting for the queue, so that a dragged outline
// keeps up with the mouse.
void Repaint(plat::WindowId w) {
    plat::invalidate(w, static_cast<const plat::Rect*>(nullptr), false);
    plat::update(w);
}

// Sends the point through as a rectangle without size; both of its corners are the same document
// point, so x0 and y1 give the position.
FixedPoint PointToDoc(plat::WindowId w, plat::Point p) {
    FixedRect r{};
    OverviewRectToDoc(plat::Rect{p.x, p.y, p.x, p.y}, plat::clientRect(w), St().area, &r);
    return FixedPoint{r.x0, r.y1};
}

// Forgets the page drag but leaves mouse capture and panning alone; callers deal with those
// themselves.
void EndDrag() {
    State& st = St();
    st.dragPage.reset();
    st.moved = st.doubleClick = false;
}

// Handles a press in three steps: a pan grab if the space bar is down, then the marks, then, for
// the left button only, the start of a page drag. A press on empty ground changes neither marks
// nor drag.
void Press(DocInfoAide* aide, plat::WindowId w, const plat::Event& e, bool doubleClick) {
    State& st = St();
    DocMan* document = DocumentOf(aide);
    MList* pages = PagesOf(document);
    if (!document || !pages)
        return;
    if (st.panning && st.mode != DocInfoAide::kModeWhole) {
        if (e.code == plat::VK_LBUTTON) {
            st.panDragging = true;
            st.last = {plat::xOf(e.lparam), plat::yOf(e.lparam)};
            plat::setCapture(w);
        }
        return;
    }
    // The hit test converts pixels through the area, so it must be set first.
    if (!st.areaSet)
        ComputeOverviewArea(document);
    const plat::Point at{plat::xOf(e.lparam), plat::yOf(e.lparam)};
    Object* page = FindPageAt(pages, PointToDoc(w, at), false);
    if (!page)
        return;
    const int32_t index = pages->IndexOf(page);
    if (e.wparam & plat::MK_SHIFT) {
        // The first Shift click only sets the anchor and goes on, so it can still start a drag.
        // The second marks everything between the two in either direction and returns: an anchor
        // at index 6 and a click at index 2 mark 2 to 6.
        if (st.shiftClicks != 1) {
            st.marks.clear();
            st.anchor[0] = index;
            st.shiftClicks = 1;
        } else {
            st.anchor[1] = index;
            st.shiftClicks = 2;
            st.marks.clear();
            for (int32_t i = std::min(st.anchor[0], index); i <= std::max(st.anchor[0], index); ++i)
                AddMark(i, pages->At(i));
            Repaint(w);
            return;
        }
    } else if (e.wparam & plat::MK_CONTROL) {
        // Control adds to the marks already there. When this is the first mark, a half-finished
        // Shift range is forgotten.
        AddMark(index, page);
        if (st.marks.size() == 1)
            st.shiftClicks = 0;
    } else {
        st.marks.clear();
        AddMark(index, page);
        st.shiftClicks = 0;
    }
    Repaint(w);
    // Other buttons stop at marking; the right button's menu waits for the release.
    if (e.code != plat::VK_LBUTTON)
        return;
    EndDrag();
    st.dragPage = page;
    st.dragRect = st.constrained = PageGetRect(page);
    DocRectToOverview(st.dragRect, st.area, plat::clientRect(w), &st.dragPixels);
    // With the page's left edge at 40 and the press at 46 the offset is -6, so a mouse at 60 puts
    // the edge at 54.
    st.offsetX = st.dragPixels.left - at.x;
    st.offsetY = st.dragPixels.top - at.y;
    st.down = at;
    st.moved = false;
    st.doubleClick = doubleClick;
    // With the capture, moves and the release still arrive when the mouse leaves the control.
    plat::setCapture(w);
    // Paired with ClearFreeSpace, which runs on release or when the capture is lost.
    if (auto* manager = ObjectCast<DocInfo>(aide->GetManager()))
        manager->BeginPageDrag(page);
}

// Serves three cases in order: pulling the view, starting to pan when no page is held, and
// dragging a page.
void Move(DocInfoAide* aide, plat::WindowId w, const plat::Event& e) {
    State& st = St();
    const plat::Point at{plat::xOf(e.lparam), plat::yOf(e.lparam)};
    if (st.panDragging) {
        const plat::Rect client = plat::clientRect(w);
        if (client.right > 0 && client.bottom > 0) {
            const double sx = (double(st.area.x1) - st.area.x0) / client.right;
            const double sy = (double(st.area.y1) - st.area.y0) / client.bottom;
            // The area moves against the mouse so that the pages follow it: with 1000 units across
            // 200 pixels, 10 pixels right shift the area by -50. The vertical sign is reversed
            // because document y grows upward. The clamp keeps the conversion to Fixed within
            // range.
            const Fixed dx = Fixed(std::clamp(-(at.x - st.last.x) * sx, -1e9, 1e9));
            const Fixed dy = Fixed(std::clamp((at.y - st.last.y) * sy, -1e9, 1e9));
            st.area = FixedRect{st.area.x0 + dx, st.area.y0 + dy, st.area.x1 + dx, st.area.y1 + dy};
        }
        st.last = at;
        Repaint(w);
        return;
    }
    if (!st.dragPage) {
        // Moving over the overview with the space bar down starts panning.
        if (plat::keyState(plat::VK_SPACE) < 0 && CanPan(aide)) {
            if (plat::focus() != w)
                plat::setFocus(w);
            st.panning = true;
            SetArrowOrHand(true);
        }
        return;
    }
    // A shift of 4 pixels is still a click and 5 starts the drag. Once moved is set the test is
    // skipped, so coming back to the start does not turn the drag into a click.
    if (!st.moved && std::abs(at.x - st.down.x) <= kDragThreshold && std::abs(at.y - st.down.y) <= kDragThreshold)
        return;
    st.moved = true;
    const int32_t px = at.x + st.offsetX, py = at.y + st.offsetY;
    FixedRect corner{};
    OverviewRectToDoc(plat::Rect{px, py, px, py}, plat::clientRect(w), st.area, &corner);
    const int64_t width = int64_t(st.dragRect.x1) - st.dragRect.x0, height = int64_t(st.dragRect.y1) - st.dragRect.y0;
    // The converted pixel is the page's top-left corner, which in document terms is x0 and y1; the
    // other two edges follow from the size at the press.
    FixedRect rect{corner.x0, Fixed(int64_t(corner.y1) - height), Fixed(int64_t(corner.x0) + width), corner.y1};
    if (auto* manager = ObjectCast<DocInfo>(aide->GetManager()))
        manager->ConstrainPageDrag(&rect);
    st.constrained = rect;
    Repaint(w);
}

void Release(DocInfoAide* aide, plat::WindowId w, const plat::Event& e) {
    State& st = St();
    if (st.panDragging) {
        st.panDragging = false;
        plat::releaseCapture();
        // If the space bar was let go during the pull, panning was kept visible until now and ends
        // here; if it is still down, the next press pulls again.
        if (plat::keyState(plat::VK_SPACE) >= 0) {
            st.panning = false;
            SetArrowOrHand(false);
        }
        return;
    }
    if (e.code == plat::VK_RBUTTON) {
        if (plat::MenuId menu = aide->OverviewMenu()) {
            plat::MenuId sub = plat::subMenu(menu, 0);
            aide->PrepareMenu(sub, false);
            const plat::Point screen = plat::toScreen(w, {plat::xOf(e.lparam), plat::yOf(e.lparam)});
            const uint32_t chosen =
                plat::trackPopup(sub, plat::TPM_RETURNCMD | plat::TPM_RIGHTBUTTON, screen, aide->Window());
            // A result of 0 means the menu was dismissed without a choice.
            if (chosen)
                aide->MenuCommand(chosen);
        }
        return;
    }
    if (!st.dragPage)
        return;
    // Taken before the capture goes: losing it ends a drag.
    OPtr<Object> page = st.dragPage;
    st.dragPage.reset();
    plat::releaseCapture();
    // Still the drag's own values: dragPage was already empty when the capture went, so the
    // CaptureChanged branch did not call EndDrag.
    const bool moved = st.moved, zoom = st.doubleClick;
    const FixedRect rect = moved ? st.constrained : PageGetRect(page.get());
    st.moved = st.doubleClick = false;
    auto* manager = ObjectCast<DocInfo>(aide->GetManager());
    if (manager) {
        // Holds a reference to the manager across both calls, in case they make others let go of
        // it.
        OPtr<DocInfo> hold(manager);
        manager->ClearFreeSpace();
        // Also called for a plain click, then with the page's present corner, so that the manager
        // selects instead of moving; zoom carries the double click.
        manager->MoveOrSelectPage(page.get(), rect.x0, rect.y0, true, zoom);
    }
    if (moved)
        ClearPageMarks();
    // The calls above may have closed the window, so it is checked before painting.
    if (plat::isWindow(w))
        Repaint(w);
}

// The window procedure of the overview. An ExceptionRec thrown by any handler stops here and the
// event counts as handled, so it does not pass into the platform's event loop.
intptr_t OverviewEvent(DocInfoAide* aide, const plat::WndProc& base, plat::Event& e) {
    State& st = St();
    try {
        switch (e.kind) {
        case plat::Ev::Paint: {
            plat::Rect area{};
            bool erase = false;
            std::unique_ptr<plat::DC> dc = plat::DC::paint(e.window, area, erase);
            if (dc)
                PaintOverview(aide, e.window, *dc);
            return 0;
        }
        // Reported as done because PaintOverview fills the whole client area itself; erasing first
        // would only flicker.
        case plat::Ev::EraseBkgnd:
            return 1;
        // Asks the dialog for all keys, so that the space bar reaches the panning code below.
        case plat::Ev::GetDlgCode:
            return plat::DLGC_WANTALLKEYS;
        case plat::Ev::SetFocus:
        case plat::Ev::KillFocus:
            Repaint(e.window);
            return 0;
        case plat::Ev::SetCursor:
            SetArrowOrHand(st.panning);
            return 1;
        case plat::Ev::KeyDown:
            if (e.wparam == plat::VK_SPACE) {
                // Key repeat sends further presses while the bar is held; the panning test ignores
                // them.
                if (CanPan(aide) && !st.panning) {
                    st.panning = true;
                    SetArrowOrHand(true);
                }
                return 0;
            }
            UpdateToolboxModifiers();
            return 0;
        case plat::Ev::KeyUp:
            if (e.wparam == plat::VK_SPACE) {
                st.panning = false;
                // While the view is still being pulled the hand stays, and Release puts the arrow
                // back.
                if (!st.panDragging)
                    SetArrowOrHand(false);
                return 0;
            }
            UpdateToolboxModifiers();
            return 0;
        case plat::Ev::ButtonDown:
        case plat::Ev::ButtonDblClk: {
            if (plat::focus() != e.window)
                plat::setFocus(e.window);
            const plat::Point at{plat::xOf(e.lparam), plat::yOf(e.lparam)};
            bool twice = e.kind == plat::Ev::ButtonDblClk;
            // Two left presses close together in time and place count as a double click even when
            // the control reports them singly.
            if (!twice && st.haveLastDown && e.code == plat::VK_LBUTTON &&
                e.time - st.lastDownTime <= plat::doubleClickTime() &&
                std::abs(at.x - st.lastDown.x) <= kDragThreshold && std::abs(at.y - st.lastDown.y) <= kDragThreshold)
                twice = true;
            if (e.code == plat::VK_LBUTTON) {
                // Cleared after a double click, so a third quick press starts a new pair instead
                // of making a second double click.
                st.haveLastDown = !twice;
                st.lastDownTime = e.time;
                st.lastDown = at;
            }
            Press(aide, e.window, e, twice);
            return 0;
        }
        case plat::Ev::MouseMove:
            Move(aide, e.window, e);
            return 0;
        case plat::Ev::ButtonUp:
            Release(aide, e.window, e);
            return 0;
        case plat::Ev::CaptureChanged:
            // Capture passing to this same window is not a loss; otherwise the drag is abandoned
            // without moving the page.
            if (st.dragPage && e.lparam != intptr_t(e.window)) {
                if (auto* manager = ObjectCast<DocInfo>(aide->GetManager()))
                    manager->ClearFreeSpace();
                EndDrag();
            }
            st.panDragging = false;
            return 0;
        default:
            return base ? base(e) : plat::defaultProc(e);
        }
    } catch (const ExceptionRec&) {
        return 0;
    }
}

}  // namespace page_overview_detail

namespace pod = page_overview_detail;

int32_t GetOverviewMode() { return pod::St().mode; }

void SetOverviewMode(int32_t mode, DocMan* document) {
    // An unknown mode is ignored and the present one stays.
    if (mode != DocInfoAide::kModeWhole && mode != DocInfoAide::kModeFifth && mode != DocInfoAide::kModeFifteenth)
        return;
    pod::St().mode = mode;
    if (document)
        ComputeOverviewArea(document);
}

// Sets the visible area from the mode: the full bounds, or a square around the current page, or
// around the middle of the bounds when there is no current page.
void ComputeOverviewArea(DocMan* document) {
    pod::State& st = pod::St();
    if (!document)
        return;
    FixedRect bounds{};
    document->GetBounds(&bounds);
    st.areaSet = true;
    if (st.mode == DocInfoAide::kModeWhole) {
        st.area = bounds;
        return;
    }
    FixedPoint centre{Fixed((int64_t(bounds.x0) + bounds.x1) / 2), Fixed((int64_t(bounds.y0) + bounds.y1) / 2)};
    if (Object* page = document->GetValue("CurrentPage")) {
        const FixedRect r = PageGetRect(page);
        centre = FixedPoint{Fixed((int64_t(r.x0) + r.x1) / 2), Fixed((int64_t(r.y0) + r.y1) / 2)};
    }
    // The square takes a fifth or a fifteenth of the shorter side of the bounds. For bounds of
    // 4500 by 6000 the fifth is 900, so a page centred at 1000 shows 550 to 1450.
    const int64_t side =
        std::min(int64_t(bounds.x1) - bounds.x0, int64_t(bounds.y1) - bounds.y0) /
        (st.mode == DocInfoAide::kModeFifth ? 5 : 15);
    st.area = FixedRect{Fixed(centre.x - side / 2), Fixed(centre.y - side / 2), Fixed(centre.x - side / 2 + side),
                        Fixed(centre.y - side / 2 + side)};
}

FixedRect GetOverviewArea() { return pod::St().area; }

void ClearPageMarks() { pod::St().marks.clear(); }

bool IsOverviewPageMarked(const Object* page) {
    for (const pod::Mark& m : pod::St().marks)
        if (m.page == page)
            return true;
    return false;
}

int32_t OverviewMarkCount() { return int32_t(pod::St().marks.size()); }

// Replaces the whole state, mode included, so the view returns to the fifth and the area is
// computed again at the next paint or press.
void ResetPageOverview() {
    pod::EndDrag();
    pod::St() = pod::State{};
}

// Scales each axis on its own and measures y from the area's top. With an area of 0 to 1000 on a
// client 200 pixels high, y = 250 lies 750 below the top and lands on pixel 150.
void DocRectToOverview(const FixedRect& doc, const FixedRect& area, const plat::Rect& client, plat::Rect* out) {
    const double aw = double(area.x1) - area.x0, ah = double(area.y1) - area.y0;
    const double cw = double(client.right) - client.left, ch = double(client.bottom) - client.top;
    // An area without width or height cannot be scaled; the result is then an empty rectangle at
    // the client's corner.
    if (aw <= 0 || ah <= 0) {
        *out = plat::Rect{client.left, client.top, client.left, client.top};
        return;
    }
    const double sx = cw / aw, sy = ch / ah;
    // Clamped before rounding, so coordinates far outside the view stay in a small pixel range
    // instead of overflowing.
    const auto px = [&](Fixed x) { return client.left + pod::Round(std::clamp((double(x) - area.x0) * sx, -3e4, 3e4)); };
    const auto py = [&](Fixed y) { return client.top + pod::Round(std::clamp((double(area.y1) - y) * sy, -3e4, 3e4)); };
    *out = plat::Rect{px(doc.x0), py(doc.y1), px(doc.x1), py(doc.y0)};
}

// The inverse of DocRectToOverview: pixel 150 of 200 over an area of 0 to 1000 gives y = 250
// again. The bottom pixel edge becomes y0 and the top one y1. An empty client yields the area's
// top-left corner.
void OverviewRectToDoc(const plat::Rect& pixels, const plat::Rect& client, const FixedRect& area, FixedRect* out) {
    const double aw = double(area.x1) - area.x0, ah = double(area.y1) - area.y0;
    const double cw = double(client.right) - client.left, ch = double(client.bottom) - client.top;
    if (cw <= 0 || ch <= 0) {
        *out = FixedRect{area.x0, area.y1, area.x0, area.y1};
        return;
    }
    const double sx = aw / cw, sy = ah / ch;
    const auto dx = [&](int32_t x) { return Fixed(std::clamp(area.x0 + (x - client.left) * sx, -2e9, 2e9)); };
    const auto dy = [&](int32_t y) { return Fixed(std::clamp(area.y1 - (y - client.top) * sy, -2e9, 2e9)); };
    *out = FixedRect{dx(pixels.left), dy(pixels.bottom), dx(pixels.right), dy(pixels.top)};
}

void InstallPageOverview(DocInfoAide* aide, plat::WindowId overview) {
    if (!aide || !overview)
        return;
    // The former procedure is kept in the handler and gets the events the overview does not treat
    // itself.
    plat::WndProc base = plat::proc(overview);
    plat::setProc(overview, [aide, base](plat::Event& e) -> intptr_t {
        // The handler holds a plain pointer to the aide, so the aide is checked on every event
        // before use; once it is gone the control behaves as it did before.
        if (!IsValidObject(aide))
            return base ? base(e) : plat::defaultProc(e);
        return pod::OverviewEvent(aide, base, e);
    });
}

}  // namespace iw
