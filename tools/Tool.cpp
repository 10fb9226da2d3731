/*
 * Keeps the record of one drag for the tools of a document window. The press sets start, previous
 * and current point to the same place, each motion shifts current into previous before storing the
 * new point, and the release leaves the points alone. The modifier words are shifted the same way,
 * so a subclass can compare the old word with the new one. Cursors are held as retained pointers,
 * and a changed hover or track cursor publishes the tool again as "ActiveTool". Snapping finds the
 * tool through that same board value when it wants to show a snap cursor.
 */
#include "tools/Tool.h"

#include <charconv>
#include <climits>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include "Core/Db/DocMan.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Props/Prefs.h"
#include "Core/Resources/LanguageLibraries.h"
#include "Win/Framework/MCursor.h"
#include "Win/Framework/StatusText.h"
#include "Win/Framework/TrackModifiers.h"
#include "Win/View/GrafView.h"
#include "Win/View/OnscreenMgr.h"
#include "Win/View/Rulers.h"
#include "Win/View/ToolSource.h"
#include "Win/View/TrkDisp.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(Tool);

namespace tool_detail {

// A distance preference read as a 16-bit integer; the default for a
// missing or unreadable text.
int16_t DistancePref(std::string_view name, int16_t fallback) {
    MString* value = GetPrefValue(name);
    if (!value)
        return fallback;
    const std::string text = value->GetString();
    // std::from_chars does not skip white space, so leading blanks and tabs are passed over here.
    // Text after the digits is ignored: " 5 px" gives 5.
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
        ++at;
    int32_t number = 0;
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), number);
    (void)end;
    // An empty text has no digits and ends in an error. "40000" fits 32 bits but is above 32767,
    // so it gives the fallback instead of a wrapped negative distance.
    if (ec != std::errc() || number < INT16_MIN || number > INT16_MAX)
        return fallback;
    return static_cast<int16_t>(number);
}

// The tools whose press leaves in-place text editing running, tested in
// this order.
constexpr int32_t kKeepTextEditing[] = {classid::kTextTool, classid::kMagnifyTool, classid::kRulerTool,
                                        classid::kPlaceTool, classid::kMutantTool, classid::kHandTool};

// The track keys in the order of TrackKeys, interned once per run.
constexpr const char* kTrackKeyNames[] = {"TrackSetup",      "TrackBegin",    "TrackMovedSetup", "TrackMoved",
                                          "TrackUpdateInfo", "TrackEndSetup", "TrackEnd"};

// The names hold the interned objects, while keys has plain pointers to the same objects. The two
// must be filled together and live equally long.
struct TrackKeyState : RuntimeState {
    OPtr<MName> names[7];
    TrackKeys keys{};
};

}  // namespace tool_detail

// The member list copies bare cursor pointers, so each one needs its own retain below; the
// destructors of both tools release them.
Tool::Tool(const Tool& other)
    : VeltoManager(other),
      TrackFeedback(),
      defaultCursor_(other.defaultCursor_),
      hoverCursor_(other.hoverCursor_),
      trackCursor_(other.trackCursor_),
      start_(other.start_),
      previous_(other.previous_),
      current_(other.current_),
      state_(other.state_),
      modifiers_(other.modifiers_),
      prevModifiers_(other.prevModifiers_),
      pixelSize_(other.pixelSize_),
      snapDistance_(other.snapDistance_),
      pickDistance_(other.pickDistance_),
      viewDrawFlags_(other.viewDrawFlags_) {
    RetainObj(defaultCursor_);
    RetainObj(hoverCursor_);
    RetainObj(trackCursor_);
}

// Each field is cleared before its cursor is released, so nothing that runs during the release can
// find a dying cursor in the tool.
Tool::~Tool() {
    ReleaseObj(std::exchange(defaultCursor_, nullptr));
    ReleaseObj(std::exchange(hoverCursor_, nullptr));
    ReleaseObj(std::exchange(trackCursor_, nullptr));
}

// The tool's own board is used when it has one, otherwise the application's; with neither, nothing
// is published. The value becomes this tool whichever tool stood there before.
void Tool::RepublishActiveTool() {
    Object* key = MNameIntern("ActiveTool");
    if (GetBoard())
        SetValue(key, this);
    else if (BlackBoard* app = GetAppBoard())
        app->Set(key, this);
}

// --- The protocol

void Tool::ShowRulerPosition(RulerMgr* rulers, int16_t) {
    if (rulers)
        rulers->SetCursorMarks(current_.x, current_.y);
}

// The cursors are left out on purpose of the copy: the receiving tool keeps its own. Null or the
// tool itself changes nothing.
void Tool::CopyState(const Tool* source) {
    if (!source || source == this)
        return;
    start_ = source->start_;
    previous_ = source->previous_;
    current_ = source->current_;
    state_ = source->state_;
    modifiers_ = source->modifiers_;
    prevModifiers_ = source->prevModifiers_;
    pixelSize_ = source->pixelSize_;
    snapDistance_ = source->snapDistance_;
    pickDistance_ = source->pickDistance_;
    viewDrawFlags_ = source->viewDrawFlags_;
}

// The modifier word is read once, so both words start equal and the first motion is compared with
// the state at the press. The distances are read again at each press, so a changed preference
// counts from the next drag. Without a view the pixel size is one unit and the draw flags are 0.
Tool* Tool::TrackBegin(Fixed x, Fixed y, DocMan*, int32_t, GrafView* view) {
    const int32_t word = GetTrackModifiers();
    const int16_t snap = tool_detail::DistancePref("SnapDistance", 3);
    const int16_t pick = tool_detail::DistancePref("PickDistance", 3);
    state_ = kBegun;
    start_ = previous_ = current_ = FixedPoint{x, y};
    modifiers_ = prevModifiers_ = word;
    pixelSize_ = view ? view->GetPixelSize() : kFixedOne;
    // The tolerances are products of this size, so it has to stay positive. With 0x8000 (half a
    // unit per pixel) and a snap distance of 3, SnapTolerance gives 0x18000, which is 1.5 units.
    if (pixelSize_ <= 0)
        pixelSize_ = kFixedOne;
    snapDistance_ = snap;
    pickDistance_ = pick;
    viewDrawFlags_ = view ? view->GetDrawFlags() : 0;
    // IsKindOf also matches derived classes, so a subclass of a listed tool keeps the text editing
    // running too.
    bool keepsEditing = false;
    for (int32_t id : tool_detail::kKeepTextEditing)
        if (IsKindOf(id)) {
            keepsEditing = true;
            break;
        }
    if (!keepsEditing && view)
        ReleaseOnscreenMgr(view);
    return this;
}

void Tool::TakeOverTrack(Fixed, Fixed, DocMan*, int32_t, GrafView*) {}

bool Tool::DrawsFeedback() { return false; }

// Hover and track cursors that are already stored stay in place while smart cursors are off, and
// count again once they are on.
MCursor* Tool::GetCursor() {
    if (!SmartCursorsOn())
        return defaultCursor_;
    if (trackCursor_)
        return trackCursor_;
    return hoverCursor_ ? hoverCursor_ : defaultCursor_;
}

void Tool::TrackCleanup() {}

void Tool::ShowOptions() {}

// Points and modifiers stay as the last motion left them, so the whole drag can still be read
// after the release.
void Tool::TrackEnd(DocMan*, GrafView*) {
    state_ = kEnded;
    SetToolbarStatusText("");
}

bool Tool::KeyHook(int32_t, DocMan*) { return false; }

void Tool::ModifiersChanged() {}

// The old values must be saved before the new ones are stored. After a press at A and motions to B
// and C, start is A, previous is B and current is C.
int32_t Tool::TrackMove(Fixed x, Fixed y, DocMan*) {
    const int32_t word = GetTrackModifiers();
    previous_ = current_;
    state_ = kMoving;
    current_ = FixedPoint{x, y};
    prevModifiers_ = modifiers_;
    modifiers_ = word;
    return word;
}

Object* Tool::NextTool() { return nullptr; }

void Tool::TrackMoveWithPressure(Fixed, Fixed, int32_t, DocMan*) {}

// Retaining first keeps the cursor alive when the same one is set again. This works with smart
// cursors off as well, and does not republish the tool.
void Tool::SetDefaultCursor(MCursor* cursor) {
    RetainObj(cursor);
    ReleaseObj(std::exchange(defaultCursor_, cursor));
}

void Tool::SetHoverCursor(MCursor* cursor) {
    if (!SmartCursorsOn())
        return;
    RetainObj(cursor);
    MCursor* old = std::exchange(hoverCursor_, cursor);
    if (old != cursor)
        RepublishActiveTool();
    // The old cursor is released only after the republishing, so it is still valid for whoever
    // reacts to the changed board value.
    ReleaseObj(old);
}

bool Tool::ClickSetsActivePage() { return true; }

void Tool::Idle() {}

void Tool::DrawFeedback(GrafView*, DrawEnvZero*) {}

int32_t Tool::FeedbackFlags(DrawEnvZero*) { return kFeedbackErases; }

// Pixel size and distances are not stored here; they keep the values of the last press.
void Tool::Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero*) {
    const int32_t word = GetTrackModifiers();
    const Fixed pixel = view && view->GetPixelSize() > 0 ? view->GetPixelSize() : kFixedOne;
    // This has to come before the snap. Clearing afterwards would remove the snap cursor just set,
    // and not clearing would leave the last one showing after the point has moved off its target.
    SetHoverCursor(nullptr);
    FixedPoint point{x, y};
    if (doc) {
        // A snap onto a guide or a point shows its snap cursor as the
        // active tool's hover cursor (ShowSnapCursorOnActiveTool).
        doc->SnapPoint(&point, pixel, kSnapHover);
    }
    start_ = previous_ = current_ = point;
    state_ = kHovering;
    prevModifiers_ = modifiers_;
    modifiers_ = word;
}

int16_t Tool::AutoScrollMode() { return kAutoScrollOutside; }

bool Tool::CanDragOut() { return false; }

bool Tool::WantsHoverFeedback() { return false; }

bool Tool::WantsPressure() { return false; }

void Tool::UpdateTrackDisplay(TrkDisp* display, int16_t) {
    if (display)
        display->ShowPoint(current_.x, current_.y);
}

int32_t Tool::GetToolCmdId() { return 0; }

int32_t Tool::DoContextMenu() { return 0; }

bool Tool::HasContextMenu() { return false; }

// --- Cursors

bool Tool::SetTrackCursor(MCursor* cursor) {
    // When false is answered, no reference to the cursor has been taken.
    if (!SmartCursorsOn())
        return false;
    RetainObj(cursor);
    MCursor* old = std::exchange(trackCursor_, cursor);
    if (old != cursor)
        RepublishActiveTool();
    ReleaseObj(old);
    return true;
}

// The Exchange methods ignore the smart cursor setting and do not republish. To swap a cursor for
// a while, exchange it and later exchange the old one back: the tool retains it anew, so the
// caller still releases both cursors it was handed.
MCursor* Tool::ExchangeDefaultCursor(MCursor* cursor) {
    RetainObj(cursor);
    return std::exchange(defaultCursor_, cursor);
}

MCursor* Tool::ExchangeHoverCursor(MCursor* cursor) {
    RetainObj(cursor);
    return std::exchange(hoverCursor_, cursor);
}

MCursor* Tool::ExchangeTrackCursor(MCursor* cursor) {
    RetainObj(cursor);
    return std::exchange(trackCursor_, cursor);
}

// --- Shared

const TrackKeys& GetTrackKeys() {
    tool_detail::TrackKeyState& state = Runtime::Get().State<tool_detail::TrackKeyState>();
    // The setup key doubles as the "already filled" mark. It is set only after all seven names are
    // interned, so an exception on the way makes the next call start over.
    if (!state.keys.setup) {
        for (size_t i = 0; i < std::size(tool_detail::kTrackKeyNames); ++i)
            state.names[i] = MNameIntern(tool_detail::kTrackKeyNames[i]);
        state.keys = TrackKeys{state.names[0].get(), state.names[1].get(), state.names[2].get(),
                               state.names[3].get(), state.names[4].get(), state.names[5].get(),
                               state.names[6].get()};
    }
    return state.keys;
}

// True means that a suitable tool was found. With smart cursors off, SetHoverCursor still leaves
// its cursor as it was.
bool ShowSnapCursorOnActiveTool(const char* name) {
    if (!name)
        return false;
    const std::string_view text(name);
    if (text != "snaphoriz" && text != "snapvert" && text != "snappoint" && text != "snapobj")
        return false;
    BlackBoard* app = GetAppBoard();
    auto* active = app ? ObjectCast<Tool>(app->Lookup(MNameIntern("ActiveTool"))) : nullptr;
    if (!active || active->IsKindOf(classid::kPageTool))
        return false;
    OPtr<MCursor> cursor(LoadMCursor(classid::kMCursor, name));
    active->SetHoverCursor(cursor.get());
    return true;
}

MCursor* LoadToolCursorQuietly(const char* name) {
    return LoadToolCursorQuietlyFrom(GetProgramModule(), name);
}

MCursor* LoadToolCursorQuietlyFrom(const plat::Module* module, const char* name) {
    if (!module || !name)
        return nullptr;
    // The cursor on screen is noted before loading, because afterwards it may already be the new
    // one. It is put back only if there was one and the load changed it.
    const plat::CursorId shown = plat::cursor();
    MCursor* cursor = LoadMCursorFrom(classid::kMCursor, module, name);
    if (shown && plat::cursor() != shown)
        plat::setCursor(shown);
    return cursor;
}

}  // namespace iw
