/*
 * Turns pointer input into changes of the document's print area, or into a print. TrackBegin sorts
 * the press into a mode by where it falls on the stored area, and PendingArea computes the
 * rectangle for that mode; DrawFeedback draws it and TrackEnd stores it. Moving and resizing leave
 * the stored area alone until the release, so every step is worked out from the press and no error
 * adds up. A print happens in TrackEnd, while the return to the previously selected tool waits for
 * TrackCleanup.
 */
#include "tools/PrintAreaTool.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <utility>

#include "Core/Db/AppShell.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocPrintJob.h"
#include "Core/Db/DocPrinter.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageStrings.h"
#include "Win/Framework/Alerts.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/GrafView.h"
#include "Win/View/GrafViewAide.h"
#include "tools/ToolInstances.h"

namespace iw {

IW_REGISTER_CLASS(PrintAreaTool);

namespace printareatool_detail {

struct PrintAreaToolState : RuntimeState {
    OPtr<PrintAreaTool> tool;
};

PrintAreaToolState& TheState() {
    return Runtime::Get().State<PrintAreaToolState>();
}

// Sums are formed in 64 bits and cut off here, so an edge pushed past the range stops at its end
// instead of wrapping to the other sign.
Fixed ClampFixed(int64_t v) {
    return static_cast<Fixed>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

bool Within(int64_t v, int64_t lo, int64_t hi) {
    return v >= lo && v <= hi;
}

// The seven zones of an area for a point, each inclusive.
struct Bands {
    bool left, right, vcentre, bottom, top, hcentre, inner;
    Bands(const FixedRect& r, FixedPoint p, Fixed tolerance) {
        // With an area from 0 to 100 and a tolerance of 3, left is -3 to 3, vcentre 47 to 53 and
        // inner 3 to 97. The outer zones reach past the ends, so two of them overlap at each
        // corner; an area narrower than twice the tolerance has no inner zone.
        const int64_t a = tolerance, x = p.x, y = p.y;
        const int64_t x0 = r.x0, y0 = r.y0, x1 = r.x1, y1 = r.y1;
        const int64_t cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        const bool tall = Within(y, y0 - a, y1 + a), wide = Within(x, x0 - a, x1 + a);
        left = tall && Within(x, x0 - a, x0 + a);
        right = tall && Within(x, x1 - a, x1 + a);
        vcentre = tall && Within(x, cx - a, cx + a);
        bottom = wide && Within(y, y0 - a, y0 + a);
        top = wide && Within(y, y1 - a, y1 + a);
        hcentre = wide && Within(y, cy - a, cy + a);
        inner = Within(x, x0 + a, x1 - a) && Within(y, y0 + a, y1 - a);
    }
};

FixedRect Normalised(int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    return FixedRect{ClampFixed(std::min(x0, x1)), ClampFixed(std::min(y0, y1)), ClampFixed(std::max(x0, x1)),
                     ClampFixed(std::max(y0, y1))};
}

int64_t Sign(int64_t v) {
    return v < 0 ? -1 : 1;
}

// The document's active view (the document's, else the application's).
GrafView* ActiveViewOf(DocMan* doc) {
    if (doc)
        if (auto* view = ObjectCast<GrafView>(doc->GetValue("ActiveView")))
            return view;
    BlackBoard* app = GetAppBoard();
    return app ? dynamic_cast<GrafView*>(app->Lookup(MNameIntern("ActiveView"))) : nullptr;
}

bool HasRecord(DocMan* doc) {
    return doc && doc->GetDocPropValue("PrintAreaInfo") != nullptr;
}

void DeselectAll(DocMan* doc) {
    if (List* selection = doc->GetSelection(); selection && selection->Count() > 0)
        doc->SelectAllOrNone(false);
}

}  // namespace printareatool_detail

namespace patd = printareatool_detail;

// --- The zones

int16_t PrintAreaInfo::PartAt(const FixedRect& r, FixedPoint p, Fixed a) {
    // Zones for the cursor, not handles: 3 and 5 are the two diagonals, 1 the middle of a vertical
    // edge, 2 the middle of a horizontal one, 4 the rest of an edge, 6 the interior. Opposite
    // corners share a code because they stretch along the same line.
    const patd::Bands b(r, p, a);
    if (b.left)
        return b.top ? 3 : b.hcentre ? 1 : b.bottom ? 5 : 4;
    if (b.right)
        return b.top ? 5 : b.hcentre ? 1 : b.bottom ? 3 : 4;
    if (b.top || b.bottom)
        return b.vcentre ? 2 : 4;
    return b.inner ? 6 : 0;
}

// Codes run left to right, 1 to 3 along the bottom and 4 to 6 along the top, with 7 and 8 for the
// middles of the left and right edges; ResizeByHandle depends on this numbering. When a tiny area
// makes zones overlap, left wins over right and top over bottom.
int16_t PrintAreaInfo::HandleAt(const FixedRect& r, FixedPoint p, Fixed a) {
    const patd::Bands b(r, p, a);
    if (b.left || b.right) {
        if (b.top)
            return b.left ? 4 : 6;
        if (b.hcentre)
            return b.left ? 7 : 8;
        if (b.bottom)
            return b.left ? 1 : 3;
    }
    if (b.vcentre) {
        if (b.top)
            return 5;
        if (b.bottom)
            return 2;
    }
    return 0;
}

bool PrintAreaInfo::OnEdge(const FixedRect& r, FixedPoint p, Fixed a) {
    const patd::Bands b(r, p, a);
    return ((b.left || b.right) && !b.top && !b.hcentre && !b.bottom) ||
           ((b.top || b.bottom) && !b.left && !b.vcentre && !b.right);
}

bool PrintAreaInfo::InInner(const FixedRect& r, FixedPoint p, Fixed a) {
    return patd::Bands(r, p, a).inner;
}

FixedRect PrintAreaInfo::ResizeByHandle(const FixedRect& area, FixedPoint anchor, int16_t code, FixedPoint current,
                                        bool square) {
    // Edges move by the drag distance and do not jump to the pointer: a right edge at 100 pressed
    // at 102 and dragged to 112 ends at 110.
    const int64_t dx = int64_t{current.x} - anchor.x, dy = int64_t{current.y} - anchor.y;
    int64_t x0 = area.x0, y0 = area.y0, x1 = area.x1, y1 = area.y1;
    const int64_t cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
    // Which edges a corner moves: the left (or right) and the bottom (or top).
    const bool corner = code == 1 || code == 3 || code == 4 || code == 6;
    const bool leftEdge = code == 1 || code == 4, bottomEdge = code == 1 || code == 3;
    if (corner) {
        (leftEdge ? x0 : x1) += dx;
        (bottomEdge ? y0 : y1) += dy;
        // The longer side wins and only the dragged corner gives way. Pulling the top right corner
        // of 0 to 100 by (20, 50) makes 120 by 150, then x1 becomes 150. Sign keeps the side on
        // which the edge now lies, even past the opposite edge.
        if (square) {
            const int64_t w = std::llabs(x1 - x0), h = std::llabs(y1 - y0);
            if (w < h) {
                if (leftEdge)
                    x0 = x1 - patd::Sign(x1 - x0) * h;
                else
                    x1 = x0 + patd::Sign(x1 - x0) * h;
            } else if (h < w) {
                if (bottomEdge)
                    y0 = y1 - patd::Sign(y1 - y0) * w;
                else
                    y1 = y0 + patd::Sign(y1 - y0) * w;
            }
        }
    } else if (code == 2 || code == 5) {
        (code == 2 ? y0 : y1) += dy;
        // The other dimension is spread about the old centre; adding the whole h to x0 keeps an
        // odd length exact, which half on each side would not.
        if (square) {
            const int64_t h = std::llabs(y1 - y0);
            x0 = cx - h / 2;
            x1 = x0 + h;
        }
    } else if (code == 7 || code == 8) {
        (code == 7 ? x0 : x1) += dx;
        if (square) {
            const int64_t w = std::llabs(x1 - x0);
            y0 = cy - w / 2;
            y1 = y0 + w;
        }
    }
    return patd::Normalised(x0, y0, x1, y1);
}

FixedRect PrintAreaInfo::AreaFromDrag(FixedPoint press, FixedPoint current, bool square) {
    const int64_t dx = int64_t{current.x} - press.x, dy = int64_t{current.y} - press.y;
    if (!square)
        return patd::Normalised(press.x, press.y, current.x, current.y);
    // The press stays a corner: from (10, 10) to (40, -10) the side is 30 and the square runs from
    // (10, -20) to (40, 10).
    const int64_t side = std::max(std::llabs(dx), std::llabs(dy));
    return patd::Normalised(press.x, press.y, press.x + patd::Sign(dx) * side, press.y + patd::Sign(dy) * side);
}

// Turns the pick distance from pixels into document units, so the zones keep their size on screen
// at any zoom: a pixel size of 0.5 and a distance of 3 give 1.5. Without a view it answers false
// and leaves the output unchanged.
bool PrintAreaPickTolerance(DocMan* doc, Fixed* tolerance) {
    GrafView* view = patd::ActiveViewOf(doc);
    if (!view)
        return false;
    Fixed pixel = view->GetPixelSize();
    if (pixel <= 0)
        pixel = kFixedOne;
    const int32_t pick = GetPrefValue("PickDistance") ? GetPrefInteger("PickDistance") : 3;
    *tolerance = patd::ClampFixed(int64_t{pixel} * pick);
    return true;
}

// --- The tool

PrintAreaTool::PrintAreaTool() = default;

PrintAreaTool::~PrintAreaTool() {
    for (MCursor*& cursor : cursors_)
        ReleaseObj(cursor);
}

const char* PrintAreaTool::CursorName(int16_t index) {
    static const char* const kNames[kCursorCount] = {"scalehndu", "scalehndd", "scalehndy", "scalehndx",
                                                     "hand",      "printareago", "printarea"};
    return index >= 0 && index < kCursorCount ? kNames[index] : "printarea";
}

int16_t PrintAreaTool::CursorForZone(int16_t zone) {
    switch (zone) {
    case 1: return kCursorScaleX;
    case 2: return kCursorScaleY;
    case 3: return kCursorScaleU;
    case 4: return kCursorHand;
    case 5: return kCursorScaleD;
    case 6: return kCursorGo;
    default: return kCursorArea;
    }
}

Object* PrintAreaTool::Init(int32_t classId) {
    patd::PrintAreaToolState& state = patd::TheState();
    // A second tool of this class steps aside for the shared one. During the first Init the slot
    // is still empty, so the shared tool itself gets through.
    if (classId == classid::kPrintAreaTool && state.tool && state.tool.get() != this)
        return state.tool.get();
    Object* self = Tool::Init(classId);
    for (int16_t i = 0; i < kCursorCount; ++i)
        if (!cursors_[size_t(i)]) {
            MCursor* cursor = LoadToolCursorQuietly(CursorName(i));
            RetainObj(cursor);
            cursors_[size_t(i)] = cursor;
        }
    SetDefaultCursor(cursors_[kCursorArea]);
    return self;
}

int32_t PrintAreaTool::GetInspectorPageId() {
    DocMan* doc = GetCurrentDocMan();
    if (!doc)
        return 0;
    // The flag of GetPrintArea gives the direction: true reads into the rectangle, false writes
    // from it, as StoreArea does.
    FixedRect area{};
    doc->GetPrintArea(&area, true);
    return PrintAreaInfo::IsSet(area) ? classid::kPrintAreaInspectorInfo : 0;
}

// Ignoring the tool itself keeps the way back when it is asked for again while selected.
void PrintAreaTool::RecordPreviousTool(Object* tool) {
    if (!tool || tool == this)
        return;
    previous_ = tool;
}

void PrintAreaTool::ReturnToPreviousTool(DocMan* doc) {
    if (previous_) {
        // Forgotten before it is published, so that the choice it causes
        // sees no recorded tool.
        OPtr<Object> previous = std::move(previous_);
        SetSelectedTool(previous.get());
    }
    if (!doc)
        return;
    patd::DeselectAll(doc);
    doc->ApplyPrintArea();
}

// Leaves start_, current_ and returnAfterTrack_ alone; TrackEnd still compares the two points
// after this call.
void PrintAreaTool::ClearTrack() {
    mode_ = kNewArea;
    moveAnchor_ = FixedPoint{};
    handleAnchor_ = FixedPoint{};
    handle_ = 0;
    moved_ = false;
    feedback_ = FixedRect{};
}

void PrintAreaTool::StoreArea(DocMan* doc, const FixedRect& area) {
    // The three points of the record belong to the document; they are
    // carried over unchanged.
    FixedPoint a{}, b{}, c{};
    // Asked before the write, so points are written back only if they were read; a document
    // without a record gets no zero points from here.
    const bool had = patd::HasRecord(doc);
    if (had) {
        doc->AccessPrintAreaPairA(&a, true);
        doc->AccessPrintAreaPairB(&b, true);
        doc->AccessPrintAreaPairC(&c, true);
    }
    FixedRect stored = area;
    doc->GetPrintArea(&stored, false);
    if (had) {
        doc->AccessPrintAreaPairA(&a, false);
        doc->AccessPrintAreaPairB(&b, false);
        doc->AccessPrintAreaPairC(&c, false);
    }
}

Tool* PrintAreaTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    ClearTrack();
    SetHoverCursor(nullptr);
    FixedPoint point{x, y};
    if (doc) {
        Fixed pixel = view ? view->GetPixelSize() : kFixedOne;
        doc->SnapPoint(&point, pixel > 0 ? pixel : kFixedOne, 79);
    }
    Tool::TrackBegin(point.x, point.y, doc, clickInfo, view);
    Fixed a = 0;
    if (!patd::HasRecord(doc) || !PrintAreaPickTolerance(doc, &a))
        return this;
    FixedRect area{};
    doc->GetPrintArea(&area, true);
    // An empty record is no area: every press there starts a new one.
    if (PrintAreaInfo::IsSet(area)) {
        // The first test that holds decides. On an area of 0 to 100 with tolerance 3, (50, 50)
        // prints, (99, 99) takes handle 6 and (99, 30) moves the area.
        if (PrintAreaInfo::InInner(area, point, a)) {
            mode_ = kPrintClick;
            return this;
        }
        if (const int16_t code = PrintAreaInfo::HandleAt(area, point, a)) {
            mode_ = kResizeArea;
            handle_ = code;
            handleAnchor_ = point;
            return this;
        }
        if (PrintAreaInfo::OnEdge(area, point, a)) {
            mode_ = kMoveArea;
            moveAnchor_ = point;
            return this;
        }
    }
    // A press outside empties the area at once, so a click there without a drag removes it.
    FixedRect none{};
    StoreArea(doc, none);
    return this;
}

int32_t PrintAreaTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    FixedPoint point{x, y};
    if (doc)
        doc->SnapPoint(&point, pixelSize_, 79);
    const int32_t word = Tool::TrackMove(point.x, point.y, doc);
    if (current_.x != start_.x || current_.y != start_.y)
        moved_ = true;
    return word;
}

FixedRect PrintAreaTool::PendingArea(DocMan* doc) const {
    const bool square = (modifiers_ & kPrintAreaSquare) != 0;
    FixedRect area{};
    if (doc)
        doc->GetPrintArea(&area, true);
    switch (mode_) {
    case kMoveArea: {
        const int64_t dx = int64_t{current_.x} - moveAnchor_.x, dy = int64_t{current_.y} - moveAnchor_.y;
        return FixedRect{patd::ClampFixed(area.x0 + dx), patd::ClampFixed(area.y0 + dy),
                         patd::ClampFixed(area.x1 + dx), patd::ClampFixed(area.y1 + dy)};
    }
    case kResizeArea:
        return PrintAreaInfo::ResizeByHandle(area, handleAnchor_, handle_, current_, square);
    case kNewArea:
        return PrintAreaInfo::AreaFromDrag(start_, current_, square);
    case kPrintClick:
        break;
    }
    return FixedRect{};
}

void PrintAreaTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    DocMan* doc = GetCurrentDocMan();
    feedback_ = FixedRect{};
    if (mode_ == kPrintClick) {
        if (GrafViewAide* aide = [&]() -> GrafViewAide* {
                GrafView* active = patd::ActiveViewOf(doc);
                return active ? active->GetViewAide() : nullptr;
            }())
            aide->SetToolCursor(cursors_[kCursorGo] ? cursors_[kCursorGo] : Tool::GetCursor());
        return;
    }
    if (!env)
        return;
    const FixedRect r = PendingArea(doc);
    feedback_ = r;
    if (mode_ == kMoveArea || mode_ == kResizeArea) {
        const FixedPoint outline[4] = {{r.x0, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}, {r.x1, r.y0}};
        env->MoveTo(outline[0]);
        for (int32_t i = 1; i < 4; ++i)
            env->LineTo(outline[i]);
        env->ClosePath();
        env->StrokePath();
        return;
    }
    // A new area: dotted, red where the environment has colour.
    static const uint16_t kRed[3] = {0xFFFF, 0, 0};
    env->FrameRectDotted(r, kRed);
}

void PrintAreaTool::PrintArea(DocMan* doc) {
    doc->SetValue("DoingPrintArea", MStringFromBool(true));
    // Clears the mark on every way out: a refused alert, a finished print or an exception from
    // printing.
    struct Reset {
        DocMan* doc;
        ~Reset() { doc->SetValue("DoingPrintArea", MStringFromBool(false)); }
    } reset{doc};
    auto* header = ObjectCast<IWDocHeader>(DocumentHeaderOf(doc));
    if (header && header->TestFlags(0x40)) {
        const std::string text = LoadLanguageListString(kPrintAreaTextList, 1);
        if (ShowAlertDialog(text, kPrintAreaAlert, 0) != 6)
            return;
    }
    PrintDocument(doc);
    // Reached only when PrintDocument returns, so a refusal or an exception keeps this tool
    // selected.
    returnAfterTrack_ = true;
}

void PrintAreaTool::TrackEnd(DocMan* doc, GrafView* view) {
    FlagNonTextAction();
    Tool::TrackEnd(doc, view);
    // Taken before ClearTrack, which resets the mode and the anchors that PendingArea needs.
    const Mode mode = mode_;
    const FixedRect pending = PendingArea(doc);
    ClearTrack();
    if (!doc)
        return;
    try {
        if (mode == kMoveArea || mode == kResizeArea) {
            StoreArea(doc, pending);
            patd::DeselectAll(doc);
        } else if (mode == kPrintClick) {
            FixedRect area{};
            doc->GetPrintArea(&area, true);
            Fixed a = 0;
            // The release must still be inside; sliding off the interior calls the print off.
            if (PrintAreaPickTolerance(doc, &a) && PrintAreaInfo::InInner(area, current_, a)) {
                PrintArea(doc);
                if (MCursor* cursor = CursorAt(doc, current_))
                    SetDefaultCursor(cursor);
            }
        } else if (current_.x != start_.x || current_.y != start_.y) {
            StoreArea(doc, pending);
            patd::DeselectAll(doc);
        } else {
            patd::DeselectAll(doc);
        }
    } catch (const ExceptionRec& e) {
        PostError(e.code(), 0, nullptr);
    }
}

void PrintAreaTool::TrackCleanup() {
    // The flag is cleared before the switch, so the return happens once for each print, after
    // TrackEnd is done with the tool.
    if (std::exchange(returnAfterTrack_, false))
        ReturnToPreviousTool(GetCurrentDocMan());
}

// The answer is null while the cursor's slot is empty, hence the tests in the callers; the
// reference stays with cursors_.
MCursor* PrintAreaTool::CursorAt(DocMan* doc, FixedPoint point) {
    Fixed a = 0;
    if (!patd::HasRecord(doc) || !PrintAreaPickTolerance(doc, &a))
        return cursors_[kCursorArea];
    FixedRect area{};
    doc->GetPrintArea(&area, true);
    if (!PrintAreaInfo::IsSet(area))
        return cursors_[kCursorArea];
    return cursors_[size_t(CursorForZone(PrintAreaInfo::PartAt(area, point, a)))];
}

MCursor* PrintAreaTool::GetCursor() {
    if (MCursor* cursor = CursorAt(GetCurrentDocMan(), current_))
        SetDefaultCursor(cursor);
    return Tool::GetCursor();
}

void PrintAreaTool::Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) {
    Tool::Hover(x, y, doc, view, env);
    if (MCursor* cursor = CursorAt(doc, current_))
        SetDefaultCursor(cursor);
    GrafView* shown = view ? view : patd::ActiveViewOf(doc);
    // Asks Tool::GetCursor, since the own GetCursor would look up the zone again and for the
    // current document instead of this one.
    if (GrafViewAide* aide = shown ? shown->GetViewAide() : nullptr)
        aide->SetToolCursor(Tool::GetCursor());
}

// Asking is not free of effect: with a current document it applies the print area and drops the
// selection, and the answer is false either way.
bool PrintAreaTool::WantsPressure() {
    if (DocMan* doc = GetCurrentDocMan()) {
        doc->ApplyPrintArea();
        patd::DeselectAll(doc);
    }
    return false;
}

PrintAreaTool* GetPrintAreaTool() {
    OPtr<PrintAreaTool>& slot = patd::TheState().tool;
    if (!slot) {
        // Stored only after Init, so an exception leaves the slot empty and the next call starts
        // afresh.
        OPtr<PrintAreaTool> tool(NewToolObject<PrintAreaTool>());
        tool->Init(classid::kPrintAreaTool);
        slot = tool;
    }
    // Done on each call: the tool still selected at that moment becomes the one to return to.
    slot->RecordPreviousTool(GetSelectedTool());
    return slot.get();
}

namespace {

Tool* PrintAreaToolGetter() {
    return GetPrintAreaTool();
}

}  // namespace

IW_REGISTER_TOOL_GETTER(classid::kPrintAreaTool, PrintAreaToolGetter);

}  // namespace iw
