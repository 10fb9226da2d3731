/*
 * Turns stored preference text into capture options, follows one drag, and commits the fitted
 * stroke as a command at the release. TrackBegin takes hold of the selected path and reads the
 * options before the base class records the press, TrackMove compares the pointer with the ends,
 * and TrackEnd builds, paints, simplifies, joins or closes the result. The track cursor carries
 * state between the last two: TrackEnd closes a stroke when the closing cursor is still set. One
 * shared instance lives in the Runtime state, which both Init and GetInkwrightTool consult.
 */
#include "tools/InkwrightTool.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "Core/Command/CommandBuilders.h"
#include "Core/Command/DeleteBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Db/Element.h"
#include "Core/Db/Path.h"
#include "Core/Db/PathOps.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathBoolean.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Tag.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/GrafView.h"
#include "tools/ToolInstances.h"
#include "tools/TracePaths.h"

namespace iw {

IW_REGISTER_CLASS(InkwrightTool);

namespace inkwrighttool_detail {

// A stroke drawn as an outline shows the line it stands for: the outline
// is filled with the colour of the document's line (its fill when it has no
// line, black when it has neither) and has no line of its own, which would
// widen the thinnest parts of the stroke.
void PaintAsLine(Element* outline) {
    // The line colour has to be read first, because the last statement removes the stroke. Without
    // a line colour an existing BasicFill stays as it is, while a fill of another kind is replaced
    // by black like a missing one.
    auto* line = ObjectCast<BasicLine>(outline->GetAttr(PropKey(Key::kStroke)));
    if (line && line->GetColor()) {
        OPtr<BasicFill> fill(MakeBasicFill(line->GetColor()));
        outline->SetAttr(PropKey(Key::kFill), fill.get());
    } else if (!ObjectCast<BasicFill>(outline->GetAttr(PropKey(Key::kFill)))) {
        OPtr<Object> black(NewBlackFill(true));
        outline->SetAttr(PropKey(Key::kFill), black.get());
    }
    outline->SetAttr(PropKey(Key::kStroke), nullptr);
}

// Holds the shared pencil for the Runtime; an empty pointer means that it has not been made yet.
struct InkwrightToolState : RuntimeState {
    OPtr<InkwrightTool> tool;
};

// These texts repeat the fallbacks written in ReadPencilOptions and the member defaults of
// PencilOptions, so a changed default has to be changed in all three places.
PrefDefault gConnectDots("IWToolConnectDots", "Yes");
PrefDefault gPrecision("IWToolPrecision", "5");
PrefDefault gVariable("IWToolVariableWidth", "No");
PrefDefault gMinWidth("IWToolMinWidth", "0.0");
PrefDefault gMaxWidth("IWToolMaxWidth", "16.0");
PrefDefault gCalligraphic("IWToolCalligraphic", "No");
PrefDefault gCalligraphicAngle("IWToolCalligraphicAngle", "45.0");
PrefDefault gCalligraphicWidth("IWToolCalligraphicWidth", "16.0");
PrefDefault gAutoSimplify("IWToolAutoSimplify", "No");

// The square of half-size r around c contains p.
bool InSquare(FixedPoint c, Fixed r, FixedPoint p) {
    // The subtraction is done in 64 bits because two 16.16 coordinates can lie further apart than
    // a Fixed can hold: 30000 and -30000 differ by 60000, beyond the limit of about 32768. The
    // border counts as inside.
    return std::abs(static_cast<int64_t>(p.x) - c.x) <= r && std::abs(static_cast<int64_t>(p.y) - c.y) <= r;
}

FixedPoint Anchor(Element* e, int16_t i) {
    PathPoint p;
    e->AccessPoint(i, &p, true);
    return p.anchor;
}

// The only selected element when it is an unlocked path.
Path* OnlySelectedPath(DocMan* doc) {
    List* selection = doc ? doc->GetSelection() : nullptr;
    if (!selection || selection->Count() != 1)
        return nullptr;
    // A first entry that is not an Element gives null here and is rejected with the locked and
    // non-path ones, so the cast below sees nothing but paths.
    auto* e = ObjectCast<Element>(selection->At(0));
    if (!e || !e->IsKindOf(classid::kPath) || e->IsLocked())
        return nullptr;
    return static_cast<Path*>(e);
}

// The path a text in or along a path follows, when that text is the only
// selected element and is not locked.
Path* OnlySelectedTextPath(DocMan* doc) {
    List* selection = doc ? doc->GetSelection() : nullptr;
    if (!selection || selection->Count() != 1)
        return nullptr;
    auto* e = ObjectCast<Element>(selection->At(0));
    if (!e || !e->IsKindOf(classid::kTextInPath) || e->IsLocked())
        return nullptr;
    TagValue value;
    e->GetTag(tag::kTextPath, &value);
    auto* path = ObjectCast<Path>(value.AsObject());
    return path && path->IsKindOf(classid::kPath) ? path : nullptr;
}

bool MouseRightDown() {
    MApp* app = GetCurrentAide();
    return app && (app->GetKeyState() & kModRightButton);
}

}  // namespace inkwrighttool_detail

double ReadPrefNumber(const char* name, double fallback) {
    MString* text = GetPrefValue(name);
    if (!text)
        return fallback;
    const std::string s = text->GetString();
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    // std::from_chars accepts neither leading blanks nor a plus sign, so both are skipped by hand.
    // Text after the number is ignored: " +12.5 pt" reads as 12.5.
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    if (begin < end && *begin == '+')
        ++begin;
    double value = 0;
    auto [stop, ec] = std::from_chars(begin, end, value);
    (void)stop;
    // Besides unreadable and out-of-range text this rejects "inf" and "nan", which from_chars
    // parses successfully and which the clamps of the callers could not all handle.
    if (ec != std::errc() || !std::isfinite(value))
        return fallback;
    return value;
}

std::string PrefNumberText(double value) {
    char text[32];
    // Rounding to four places first removes the small error of a 16.16 value before the single
    // decimal is chosen. For example 3276/65536 is 0.04999; it becomes 0.05 and prints as "0.1",
    // where printing it directly would give "0.0".
    const double rounded = std::round(value * 10000.0) / 10000.0;
    auto [end, ec] = std::to_chars(text, text + sizeof text, rounded, std::chars_format::fixed, 1);
    return ec == std::errc() ? std::string(text, end) : std::string("0.0");
}

PencilOptions ReadPencilOptions() {
    // Widths are kept within what a 16.16 sample width can carry.
    auto width = [](const char* name, double fallback) {
        return DoubleToFixed(std::clamp(ReadPrefNumber(name, fallback), 0.0, 1000.0));
    };
    PencilOptions o;
    // A plain GetPrefBool could not tell a missing preference from a "No", and this option is on
    // when nothing is stored.
    o.connectDots = GetPrefValue("IWToolConnectDots") ? GetPrefBool("IWToolConnectDots") : true;
    const double precision = ReadPrefNumber("IWToolPrecision", 5);
    // Clamped first, then truncated: 7.9 gives 7, 0 gives 1 and 50 gives 10.
    o.precision = static_cast<int16_t>(std::clamp(precision, 1.0, 10.0));
    o.variableWidth = GetPrefBool("IWToolVariableWidth");
    o.minWidth = width("IWToolMinWidth", 0.0);
    o.maxWidth = width("IWToolMaxWidth", 16.0);
    o.calligraphic = GetPrefBool("IWToolCalligraphic");
    // The remainder keeps the angle inside the 16.16 range and keeps its sign: 405 becomes 45, and
    // -30 stays -30.
    o.calligraphicAngle = DoubleToFixed(std::fmod(ReadPrefNumber("IWToolCalligraphicAngle", 45.0), 360.0));
    o.calligraphicWidth = width("IWToolCalligraphicWidth", 16.0);
    o.autoSimplify = GetPrefBool("IWToolAutoSimplify");
    return o;
}

void StorePencilOptions(const PencilOptions& o) {
    SetPrefByName("IWToolConnectDots", o.connectDots ? "Yes" : "No");
    SetPrefByName("IWToolPrecision", std::to_string(o.precision));
    SetPrefByName("IWToolVariableWidth", o.variableWidth ? "Yes" : "No");
    SetPrefByName("IWToolMinWidth", PrefNumberText(FixedToDouble(o.minWidth)));
    SetPrefByName("IWToolMaxWidth", PrefNumberText(FixedToDouble(o.maxWidth)));
    SetPrefByName("IWToolCalligraphic", o.calligraphic ? "Yes" : "No");
    SetPrefByName("IWToolCalligraphicAngle", PrefNumberText(FixedToDouble(o.calligraphicAngle)));
    SetPrefByName("IWToolCalligraphicWidth", PrefNumberText(FixedToDouble(o.calligraphicWidth)));
    SetPrefByName("IWToolAutoSimplify", o.autoSimplify ? "Yes" : "No");
}

InkwrightTool::InkwrightTool(const InkwrightTool& other)
    : InkwrightLineTool(other), willClose_(other.willClose_), willExtend_(other.willExtend_),
      willStart_(other.willStart_) {
    // The base copy does not know these raw pointers, and the destructor of every copy releases
    // them, so each copy needs its own reference.
    RetainObj(willClose_);
    RetainObj(willExtend_);
    RetainObj(willStart_);
}

InkwrightTool::~InkwrightTool() {
    ReleaseObj(std::exchange(willClose_, nullptr));
    ReleaseObj(std::exchange(willExtend_, nullptr));
    ReleaseObj(std::exchange(willStart_, nullptr));
}

Object* InkwrightTool::Init(int32_t classId) {
    auto& state = Runtime::Get().State<inkwrighttool_detail::InkwrightToolState>();
    // When a different shared pencil already exists, this object is left uninitialised and the
    // shared one is returned, so a caller has to go on with the returned object and not with the
    // one it called.
    if (state.tool && state.tool.get() != this)
        return state.tool.get();
    Object* self = Tool::Init(classId);
    OPtr<MCursor> pencil(LoadToolCursorQuietly("pencil"));
    SetDefaultCursor(pencil.get());
    auto keep = [](MCursor*& slot, const char* name) {
        MCursor* c = LoadToolCursorQuietly(name);
        // The new cursor is retained before the old one is released, so a second Init that loads
        // the same cursor object cannot drop its last reference in between.
        RetainObj(c);
        ReleaseObj(std::exchange(slot, c));
    };
    keep(willClose_, "willclose");
    keep(willExtend_, "willextend");
    keep(willStart_, "willstart");
    hideDots_ = false;
    variable_ = false;
    prevWidth_ = currentWidth_ = 0;
    minWidth_ = kFixedOne;
    maxWidth_ = 16 * kFixedOne;
    return self;
}

void InkwrightTool::ReadOptions() {
    const PencilOptions o = ReadPencilOptions();
    Fixed minWidth = o.minWidth, maxWidth = o.maxWidth;
    // With a fixed width both limits get the same value, the nib width for a calligraphic stroke
    // and 1.0 otherwise; the stored minimum and maximum are ignored.
    if (!o.variableWidth) {
        minWidth = maxWidth = o.calligraphic ? o.calligraphicWidth : kFixedOne;
    }
    SetCaptureOptions(!o.connectDots, o.variableWidth, minWidth, maxWidth, o.calligraphic, o.calligraphicAngle,
                      o.precision);
}

Tool* InkwrightTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    using namespace inkwrighttool_detail;
    // Objects of an earlier stroke are dropped first, so that a press without a document or
    // without a suitable selection cannot join to an old path.
    ReleaseHeld();
    if (doc) {
        if (List* selection = doc->GetSelection())
            heldList_ = selection->Clone();
        heldPath_ = OnlySelectedPath(doc);
    }
    // The options have to be in place before the base press, which clamps the first sample's width
    // into their limits.
    ReadOptions();
    return InkwrightLineTool::TrackBegin(x, y, doc, clickInfo, view);
}

int32_t InkwrightTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    const int32_t m = InkwrightLineTool::TrackMove(x, y, doc);
    // This is more than display: TrackEnd reads the cursor back to decide about closing. The test
    // uses current_, not x and y, and therefore follows the base call.
    SetTrackCursor(WillClose(current_) ? willClose_ : nullptr);
    return m;
}

bool InkwrightTool::WillClose(FixedPoint point) const {
    using namespace inkwrighttool_detail;
    // Both directions count, from the held path's last point to its first and the reverse. With a
    // tolerance of 3 and a press at (10, 10), a pointer at (12, 9) closes through the final test
    // and one at (14, 10) does not. That test also holds right after the press, before the pointer
    // has moved away.
    const Fixed r = SnapTolerance();
    if (auto* held = ObjectCast<Path>(heldPath_.get()); held && held->GetPointCount() > 0) {
        const FixedPoint first = Anchor(held, 0);
        const FixedPoint last = Anchor(held, static_cast<int16_t>(held->GetPointCount() - 1));
        if ((InSquare(start_, r, last) && InSquare(point, r, first)) ||
            (InSquare(point, r, last) && InSquare(start_, r, first)))
            return true;
    }
    return InSquare(start_, r, point);
}

bool InkwrightTool::WillExtend(DocMan* doc, FixedPoint point) const {
    using namespace inkwrighttool_detail;
    // Asks the document's present selection instead of heldPath_, which is not filled until a
    // press. A closed path has no ends to extend.
    Path* path = OnlySelectedPath(doc);
    if (!path)
        path = OnlySelectedTextPath(doc);
    if (!path || path->IsClosed() || path->GetPointCount() < 1)
        return false;
    const Fixed r = SnapTolerance();
    return InSquare(Anchor(path, 0), r, point) ||
           InSquare(Anchor(path, static_cast<int16_t>(path->GetPointCount() - 1)), r, point);
}

void InkwrightTool::Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) {
    Tool::Hover(x, y, doc, view, env);
    SetTrackCursor(WillExtend(doc, current_) ? willExtend_ : nullptr);
}

bool InkwrightTool::WantsPressure() {
    // Reads the preference directly, since variable_ still holds the value of the previous stroke
    // until TrackBegin reads the options.
    return GetPrefBool("IWToolVariableWidth");
}

void InkwrightTool::ShowOptions() {
    RunPencilOptions();
}

void InkwrightTool::TrackEnd(DocMan* doc, GrafView* view) {
    using namespace inkwrighttool_detail;
    FlagNonTextAction();
    Tool::TrackEnd(doc, view);
    FixedRect damage = strokeBox_;
    // The stroke box bounds the sample points, so half the largest width is added for the ink
    // beside them and one pixel for the edge.
    const Fixed grow = maxWidth_ / 2 + pixelSize_;
    damage.x0 -= grow;
    damage.y0 -= grow;
    damage.x1 += grow;
    damage.y1 += grow;
    if (!doc)
        return;
    // The first test matters when the closing cursor could not be loaded: both pointers would then
    // be null and compare equal.
    const bool willClose = trackCursor_ && trackCursor_ == willClose_;
    try {
        bool outline = false;
        OPtr<Element> made = BuildPath(doc, &outline);
        // No path came out of the stroke, so there is nothing to commit, but the feedback drawn
        // during the drag still has to be repainted.
        if (!made) {
            doc->InvalidateRect(damage);
            doc->UpdateSelection(false);
            StopBusyIndicator();
            return;
        }
        // The document's attributes are cloned, so that painting the stroke below does not alter
        // the block's own list. They must be set before PaintAsLine, which takes its colour from
        // the stroke attribute.
        if (Block* block = doc->AccessBlock())
            if (PropLst* attrs = block->GetPropLst())
                made->SetAttrList(static_cast<PropLst*>(attrs->Clone()));
        made->SetParent(doc->GetDefaultContainer());
        if (outline)
            inkwrighttool_detail::PaintAsLine(made.get());
        // The right button held at the release asks for simplifying once, without the preference.
        // The step runs after PaintAsLine so that the simplified element copies the finished fill;
        // when it yields nothing or raises an ExceptionRec, the stroke goes on unsimplified.
        if ((variable_ || calligraphic_) && (GetPrefBool("IWToolAutoSimplify") || MouseRightDown())) {
            try {
                PHandle* ph = ElemToPHandle(made.get(), nullptr);
                PHandle* merged = ph ? PHandleRemoveOverlap(ph, 0) : nullptr;
                OPtr<Element> simple = AdoptPHandleElems(merged, nullptr, false);
                PHandleFreeAll();
                if (simple) {
                    CopyElemAttrs(made.get(), simple.get());
                    simple->SetEvenOdd(false);
                    simple->SetParent(doc->GetDefaultContainer());
                    made = simple;
                }
            } catch (const ExceptionRec&) {
                // The outline stays as it was fitted.
                PHandleFreeAll();
            }
        }
        OPtr<Element> joined;
        auto* held = ObjectCast<Path>(heldPath_.get());
        // Taken after the simplifying step, which may have replaced made. If the result is no
        // longer a Path, fresh is null and both joining and closing are skipped.
        auto* fresh = ObjectCast<Path>(made.get());
        if (held && fresh && !held->IsClosed() && !fresh->IsClosed()) {
            Fixed distance = 0;
            const int16_t pairing = held->NearestEnds(fresh, &distance);
            if (pairing != 0 && distance <= SnapTolerance()) {
                // The join works on copies, so the held path in the document stays untouched until
                // the command replaces it, and a failure halfway leaves it whole.
                OPtr<Path> freshCopy(static_cast<Path*>(fresh->Clone()));
                OPtr<Path> heldCopy(static_cast<Path*>(held->Clone()));
                freshCopy->ReverseDirection();
                heldCopy->ReverseDirection();
                Fixed d2 = 0;
                // The pairing is asked again because the first answer was for the unreversed paths
                // in the opposite order and does not fit these copies.
                const int16_t again = freshCopy->NearestEnds(heldCopy.get(), &d2);
                if (again != 0) {
                    freshCopy->AppendPath(heldCopy.get(), again, SnapTolerance());
                    freshCopy->ReverseDirection();
                    CopyElemAttrs(held, freshCopy.get());
                    freshCopy->SetParent(held->GetParent());
                    // The limit is four times the one used for the cursor, which leaves room for
                    // fitted ends that lie a little off the pointer positions: with a tolerance of
                    // 2 the limit is 8.
                    if (willClose)
                        freshCopy->CloseIfEndsMeet(4 * SnapTolerance());
                    joined = freshCopy.get();
                }
            }
        }
        if (!joined && willClose && fresh && !fresh->IsClosed())
            fresh->CloseIfEndsMeet(4 * SnapTolerance());
        doc->InvalidateRect(damage);
        if (joined)
            ReplaceElementsCmd(CommandName(kPencilCommandItem), doc, held, joined.get());
        else
            RunElementCommand(CommandName(kPencilCommandItem), doc, made.get());
    } catch (...) {
        // The area is repainted and the busy indicator stopped before the exception travels on;
        // the elements made so far are released by their OPtr holders.
        doc->InvalidateRect(damage);
        doc->UpdateSelection(false);
        StopBusyIndicator();
        throw;
    }
    StopBusyIndicator();
}

InkwrightTool* GetInkwrightTool() {
    OPtr<InkwrightTool>& slot = Runtime::Get().State<inkwrighttool_detail::InkwrightToolState>().tool;
    if (!slot) {
        // The slot is filled after Init, not before: Init finds it empty and sets up this object,
        // and if Init raises, the slot stays empty and the next call tries again.
        OPtr<InkwrightTool> tool(NewToolObject<InkwrightTool>());
        tool->Init(classid::kInkwrightTool);
        slot = tool;
    }
    return slot.get();
}

namespace inkwrighttool_detail {
Tool* InkwrightToolGetter() {
    return GetInkwrightTool();
}
}  // namespace inkwrighttool_detail

using inkwrighttool_detail::InkwrightToolGetter;
IW_REGISTER_TOOL_GETTER(classid::kInkwrightTool, InkwrightToolGetter);

}  // namespace iw
