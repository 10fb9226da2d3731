/*
 * Turns a drag in a document view into a rotation, scaling, reflection or skew of the selected
 * elements about a centre. The press takes the unlocked elements and fixes the centre, each move
 * rebuilds one matrix, feedback draws the elements through it, and the release hands it to a
 * command or to a duplicate. The base class runs this sequence and calls the virtual BuildMatrix,
 * PublishValues, OpenTransformPanel and GetCommandName; the four tools fill these in and mostly
 * redo the Shift constraint in their own way. One shared instance of each tool lives in the
 * runtime state, so whatever a drag leaves in its fields is still there at the next press. Two
 * file-level flags tell the transform panel whether its window is still to be made.
 */
#include "tools/TransformTools.h"

#include "tools/ArrowEditTools.h"

#include <cstdlib>
#include <new>
#include <utility>

#include "Core/Command/CommandBuilders.h"
#include "Core/Props/BlackBoard.h"
#include "Core/Command/DuplicateCmd.h"
#include "Core/Command/TransformBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Element.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MName.h"
#include "Core/Object/MString.h"
#include "Core/Object/MStringConvert.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/GrafView.h"
#include "Win/View/TrkDisp.h"
#include "tools/ToolInstances.h"
#include "platform/app.h"

#include "tools/PointerTool.h"
namespace iw {

IW_REGISTER_CLASS(TransformTool);
IW_REGISTER_CLASS(RotateTool);
IW_REGISTER_CLASS(ScaleTool);
IW_REGISTER_CLASS(ReflectTool);
IW_REGISTER_CLASS(SkewTool);

namespace transformtools_detail {

// The drag length that stands for a whole: 100 units or pixels change a scale factor by 1.0 and
// give a skew of 1.0.
constexpr Fixed kHundred = 100 * kFixedOne;

// The slots behind GetRotateTool and its siblings. They start empty, are filled by Singleton, and
// are read by each tool's Init to find out whether a shared instance already exists.
struct TransformToolsState : RuntimeState {
    OPtr<RotateTool> rotate;
    OPtr<ScaleTool> scale;
    OPtr<ReflectTool> reflect;
    OPtr<SkewTool> skew;
};

TransformToolsState& TheState() {
    return Runtime::Get().State<TransformToolsState>();
}

bool Same(FixedPoint a, FixedPoint b) {
    return a.x == b.x && a.y == b.y;
}

// The angle of a vector as atan2 gives it (-180 < a <= 180).
Fixed AngleOf(FixedPoint from, FixedPoint to) {
    return FixedVectorAngleSigned(to.x - from.x, to.y - from.y);
}

// Writes a board key on the application board the tool lives on.
void Publish(Tool* tool, const char* key, MString* text) {
    Object* name = MNameIntern(key);
    // A tool with a board of its own writes through SetValue; otherwise the application board
    // takes the value. With neither, nothing is published.
    if (tool->GetBoard())
        tool->SetValue(name, text);
    else if (BlackBoard* board = GetAppBoard())
        board->Set(name, text);
}

void PublishFixed(Tool* tool, const char* key, Fixed value) {
    OPtr<MString> text(FixedToMString(value));
    Publish(tool, key, text.get());
}

void PublishPair(Tool* tool, const char* key, Fixed x, Fixed y) {
    OPtr<MString> text(FixedPointToMString(x, y));
    Publish(tool, key, text.get());
}

// The drag from s to p, in device pixels when the view is zoomed in beyond
// 100 % (pixel size below one unit), else in document units.
FixedPoint DragInPixels(FixedPoint s, FixedPoint p, Fixed pixelSize) {
    FixedPoint d{p.x - s.x, p.y - s.y};
    // With a pixel size of 0.5 (zoomed in to 200 %) a drag of 10 units counts as 20 pixels. At 100
    // % or zoomed out the drag stays in document units, and the test above zero also keeps the
    // division from a zero divisor.
    if (pixelSize > 0 && pixelSize < kFixedOne) {
        d.x = FixedDiv(d.x, pixelSize);
        d.y = FixedDiv(d.y, pixelSize);
    }
    return d;
}

// A singleton of class T in the slot, made and initialised on first use.
template <class T>
T* Singleton(OPtr<T>& slot, int32_t classId) {
    if (!slot) {
        // The slot is still empty while Init runs, which is what lets ExistingSingleton answer
        // null and the real initialisation go ahead. It is filled only after success, so a failed
        // Init leaves it empty and the next call tries again.
        OPtr<T> tool(NewToolObject<T>());
        try {
            tool->Init(classId);
        } catch (const ExceptionRec& e) {
            throw ExceptionRec(e.code(), e.context());
        }
        slot = tool;
    }
    return slot.get();
}

// The singleton of the class when this tool is not it: the Init of a
// second instance answers the shared one.
template <class T>
Object* ExistingSingleton(const OPtr<T>& slot, const Object* self) {
    return slot && slot.get() != self ? slot.get() : nullptr;
}

void DrawAxis(DrawEnvZero* env, FixedPoint from, FixedPoint to) {
    env->MoveTo(from);
    env->LineTo(to);
    env->StrokeKeepDash();
}

// The distance from the centre to the farther corner of the visible area.
Fixed AxisReach(GrafView* view, FixedPoint c) {
    FixedRect visible{};
    // Without a view or a visible rectangle a fixed length of 1000 units still gives the axis
    // something to draw.
    if (!view || !view->GetVisibleDocRect(&visible))
        return 1000 * kFixedOne;
    const Fixed a = FixedVectorLength(c.x - visible.x0, c.y - visible.y0);
    const Fixed b = FixedVectorLength(visible.x1 - c.x, visible.y1 - c.y);
    return a > b ? a : b;
}

}  // namespace transformtools_detail

Fixed KeepScaleFactor(Fixed factor) {
    // Fixed has no factor between 0 and 1/65536 in size: only zero moves.
    return factor == 0 ? 1 : factor;
}

// MtxConcat leaves the product in its second argument, with the first argument applied first, so
// the result moves from m into back. For a scale of 2 about (10, 0) the point (15, 0) becomes (5,
// 0), then (10, 0), then (20, 0), and the centre itself stays put.
FixedMatrix MatrixAboutCentre(const FixedMatrix& linear, FixedPoint centre) {
    FixedMatrix toOrigin, back;
    MtxSetTranslate(toOrigin, -centre.x, -centre.y);
    FixedMatrix m = linear;
    MtxConcat(toOrigin, m);
    MtxSetTranslate(back, centre.x, centre.y);
    MtxConcat(m, back);
    MtxClassify(back);
    return back;
}

namespace {
// Shared by all the tools and the panel, not kept per tool or per document. The first flag is the
// request to make the window late; the second records that the window exists and blocks new
// requests.
bool switchPanelDeferred = false;
bool switchPanelWindow = false;
}  // namespace

void MarkSwitchPanelDeferred() {
    if (!switchPanelWindow)
        switchPanelDeferred = true;
}

bool IsSwitchPanelDeferred() {
    return switchPanelDeferred;
}

bool TakeSwitchPanelDeferred() {
    return std::exchange(switchPanelDeferred, false);
}

void NoteSwitchPanelWindow(bool exists) {
    // Leaves a request that is already marked as it is; only TakeSwitchPanelDeferred clears it.
    switchPanelWindow = exists;
}

void ShowTransformPanelFor(int32_t kind) {
    int32_t page = 0;
    switch (kind) {
        case kXformPageRotate: page = kRotatePanelId; break;
        case kXformPageReflect: page = kReflectPanelId; break;
        case kXformPageScale: page = kScalePanelId; break;
        case kXformPageSkew: page = kSkewPanelId; break;
        // Leaves before the mark below, so an unknown kind does not set a request that no page
        // follows up.
        default: return;
    }
    MarkSwitchPanelDeferred();
    ShowAppPanel(page, true, true, true);
}

void DuplicateTransformSelection(DocMan* doc, MName* name, const TransformRecord& record,
                                 const FixedPoint* centreBefore, const FixedPoint* centreAfter, bool) {
    (void)centreBefore;
    if (!doc)
        return;
    List* selection = doc->GetSelection();
    if (!selection || selection->Count() == 0)
        return;
    // The answer may be a list or a single object. A single one is wrapped in a list of its own,
    // so that the command below gets a list in both cases.
    OPtr<Object> unlocked = UnlockedElements(selection);
    auto* list = ObjectCast<MList>(unlocked.get());
    OPtr<MList> single;
    if (!list && unlocked) {
        single = NewMList(classid::kElement);
        single->Append(unlocked.get());
        list = single.get();
    }
    if (!list || list->Count() == 0)
        return;
    OPtr<DuplicateCmd> command(DuplicateCmd::CreateDuplicate(doc, name, list, &record, nullptr));
    // Without a command the document keeps its transform centre too, since that is set only after
    // the command has been done.
    if (!command)
        return;
    doc->DoCommand(command.get());
    if (centreAfter) {
        // A local copy, because the call takes a pointer it could write through and centreAfter is
        // const.
        FixedPoint c = *centreAfter;
        doc->AccessSnapState(&c, false);
    }
}

// --- TransformTool

TransformTool::TransformTool(const TransformTool& other)
    : Tool(other),
      matrix_(other.matrix_),
      elements_(other.elements_),
      centre_(other.centre_),
      preview_(other.preview_),
      moveCursor_(other.moveCursor_),
      starCursor_(other.starCursor_),
      phase_(other.phase_),
      view_(nullptr),
      altSeen_(other.altSeen_),
      quickCopy_(other.quickCopy_),
      leftStart_(other.leftStart_),
      copyCursor_(other.copyCursor_) {
    // The initialisers copied bare pointers, and the destructor releases all three cursors, so the
    // copy needs a reference of its own to each. The view is not copied: it belongs to the drag of
    // the original.
    RetainObj(moveCursor_);
    RetainObj(starCursor_);
    RetainObj(copyCursor_);
}

TransformTool::~TransformTool() {
    ReleaseObj(std::exchange(moveCursor_, nullptr));
    ReleaseObj(std::exchange(starCursor_, nullptr));
    ReleaseObj(std::exchange(copyCursor_, nullptr));
}

Object* TransformTool::Init(int32_t classId) {
    Object* self = Tool::Init(classId);
    // A loaded cursor is not held by anyone yet: the fields retain it.
    MCursor* move = LoadToolCursorQuietly("move");
    MCursor* star = LoadToolCursorQuietly("star");
    MCursor* copy = LoadToolCursorQuietly("copyxform");
    // The new cursors are retained before the old ones are released. If Init runs again and loads
    // the same cursor objects, they keep a reference throughout.
    RetainObj(move);
    RetainObj(star);
    RetainObj(copy);
    ReleaseObj(std::exchange(moveCursor_, move));
    ReleaseObj(std::exchange(starCursor_, star));
    ReleaseObj(std::exchange(copyCursor_, copy));
    SetDefaultCursor(starCursor_);
    return self;
}

void TransformTool::FillXformOptions(void* record) {
    auto* r = static_cast<TransformRecord*>(record);
    if (!r)
        return;
    r->matrix = matrix_;
    uint16_t options = 0;
    if (GetPrefBool("TransformFills"))
        options |= 1;
    if (GetPrefBool("TransformContents"))
        options |= 4;
    // Assigns the whole word, so an override has to call this first and add its own bits
    // afterwards, as ScaleTool does.
    r->options = options;
}

// Reads the live key state, not the modifier word of the drag. TrackMove stores the answer at each
// move, so the release acts on Alt as it was at the last move.
bool TransformTool::QuickCopyWanted() {
    MApp* app = GetCurrentAide();
    const bool alt = app && (app->GetKeyState() & kModAlt);
    return alt && GetPrefBool("EnableQuickCopy") && !ArrowheadEditorRunning();
}

Tool* TransformTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    ReleaseObj(ExchangeHoverCursor(nullptr));
    FixedPoint p{x, y};
    if (doc)
        doc->SnapPoint(&p, view ? view->GetPixelSize() : kFixedOne, kSnapShapeTools);
    Tool::TrackBegin(p.x, p.y, doc, clickInfo, view);
    // The unlocked elements of the selection, as they are now.
    OPtr<MList> elements(NewMList(classid::kElement));
    if (List* selection = doc ? doc->GetSelection() : nullptr)
        for (int32_t i = 0; i < selection->Count(); ++i)
            if (auto* e = ObjectCast<Element>(selection->At(i)); e && !e->IsLocked())
                elements->Append(e);
    elements_ = elements;
    if (modifiers_ & kXformModCentreOfBounds) {
        List* selection = doc ? doc->GetSelection() : nullptr;
        // The press point goes in first, so the centre has a value even when there is no selection
        // to measure.
        centre_ = p;
        if (selection && selection->Count() > 0)
            selection->GetBoundsCenter(&centre_);
    } else {
        centre_ = p;
    }
    matrix_ = kIdentityMatrix;
    view_ = view;
    preview_ = false;
    phase_ = kPressed;
    altSeen_ = 0;
    quickCopy_ = false;
    leftStart_ = false;
    // Idle runs when this time is up, switches the timer off and decides whether the drag gets a
    // preview.
    if (view)
        view->SetIdleTimer(static_cast<int32_t>(plat::doubleClickTime()));
    return this;
}

void TransformTool::TrackCleanup() {
    // TrackEnd still reads the list for the commit, so it has to run before this. Afterwards
    // DrawFeedback finds no elements and draws nothing.
    elements_ = nullptr;
}

void TransformTool::Idle() {
    if (view_) {
        view_->SetIdleTimer(0);
        view_ = nullptr;
    }
    // The pointer moved before the time was up: the drag is already under way and stays without an
    // armed preview.
    if (phase_ != kPressed)
        return;
    const int32_t n = elements_ ? elements_->Count() : 0;
    const int32_t limit = GetPrefInteger("PreviewDragLimit");
    // With a limit of 10, ten elements arm the preview and eleven do not; a limit of 0 turns
    // arming off. Arming only changes the phase and the cursor, and the next TrackMove switches
    // the preview on.
    if (n >= 1 && n <= limit) {
        phase_ = kPreviewArmed;
        SetDefaultCursor(moveCursor_);
        RepublishActiveTool();
    } else {
        phase_ = kDragging;
    }
}

int32_t TransformTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    const bool quick = QuickCopyWanted();
    Tool::TrackMove(x, y, doc);
    quickCopy_ = quick;
    // Starting from the identity at each move means that a pointer back on the start point shows
    // the elements untransformed, since BuildMatrix is skipped there.
    matrix_ = kIdentityMatrix;
    if (!transformtools_detail::Same(current_, start_))
        leftStart_ = true;
    if (leftStart_) {
        // Once the pointer has left the start point the release transforms,
        // also when Alt is held and the pointer came back.
        modifiers_ &= ~kXformModAltClick;
    }
    if (!transformtools_detail::Same(current_, start_)) {
        // Snaps the direction from the centre to 45-degree steps. The reflection keeps this
        // result; the rotate, scale and skew tools replace it afterwards with a constraint worked
        // out from the raw pointer.
        if (modifiers_ & kToolModConstrain) {
            FixedPoint constrained = current_;
            ConstrainTo45(centre_, current_, &constrained);
            current_ = constrained;
        }
        BuildMatrix();
    }
    // The first move ends the waiting phase either way. Only a drag that Idle had armed before it
    // moved starts with the preview on.
    if (phase_ == kPressed) {
        phase_ = kDragging;
    } else if (phase_ == kPreviewArmed) {
        phase_ = kDragging;
        preview_ = true;
    }
    return modifiers_;
}

void TransformTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    if (!elements_ || elements_->Count() == 0)
        return;
    // Shift has already shaped the current point and with it the matrix, so its bit is taken out
    // of the word the elements get. TrackEnd does the same for the commit.
    const int32_t w = modifiers_ & ~kToolModConstrain;
    if (w & kXformModAltRole) {
        // Remembers that Alt is down, so the preview flips once, at the first redraw after the key
        // is let go. Holding Alt over many redraws changes nothing, and a second press and release
        // flips it back.
        altSeen_ = 1;
    } else if (altSeen_) {
        altSeen_ = 0;
        preview_ = !preview_;
    }
    // The copy cursor wins over the preview cursor. The comparison below keeps an unchanged cursor
    // from being published again at each redraw.
    MCursor* wanted = quickCopy_ ? copyCursor_ : preview_ ? moveCursor_ : starCursor_;
    if (wanted && wanted != defaultCursor_) {
        SetDefaultCursor(wanted);
        RepublishActiveTool();
    }
    // Feedback needs the matrix only; the options from the preferences are added in TrackEnd
    // through FillXformOptions.
    TransformRecord record;
    record.matrix = matrix_;
    for (int32_t i = elements_->Count() - 1; i >= 0; --i)
        if (auto* e = ObjectCast<Element>(elements_->At(i)))
            e->DrawPartDrag(kPartWholeSelection, w, record, env, preview_);
}

void TransformTool::PublishCentre() {
    transformtools_detail::PublishPair(this, "XformCenter", centre_.x, centre_.y);
}

void TransformTool::TrackEnd(DocMan* doc, GrafView* view) {
    FlagNonTextAction();
    Tool::TrackEnd(doc, view);
    // Takes the flag and clears it in one step, so that a quick copy does not carry over into the
    // next drag.
    const bool quick = std::exchange(quickCopy_, false);
    view_ = nullptr;
    if (modifiers_ & kXformModAltClick) {
        // The values go out before the page opens, so that it can show the centre and amount of
        // this click. No command runs on this path.
        PublishValues();
        // Needed here for the reflect tool, whose OpenTransformPanel shows its page without
        // marking. For the others ShowTransformPanel marks once more, which changes nothing.
        MarkSwitchPanelDeferred();
        OpenTransformPanel();
    } else {
        // A release on the start point changes nothing in the document. ReflectTool moves its
        // current point by one unit to pass this test when a plain click is to reflect.
        if (doc && elements_ && elements_->Count() > 0 && !transformtools_detail::Same(current_, start_)) {
            TransformRecord record;
            FillXformOptions(&record);
            if (quick) {
                // The duplicate works on the document's selection at the release, while the plain
                // transform below uses the elements gathered at the press. Without a centreAfter
                // the document's transform centre is left alone.
                DuplicateTransformSelection(doc, GetCommandName(), record, nullptr, nullptr, true);
            } else {
                TransformOptions options;
                options.mode = kPartWholeSelection;
                options.flags = modifiers_ & ~kToolModConstrain;
                TransformOrRepeat(doc, GetCommandName(), elements_.get(), record, options, nullptr, nullptr, 0);
            }
        }
        PublishValues();
    }
    StopBusyIndicator();
    // Puts the default cursor back after a preview or a quick copy, so that hovering does not go
    // on with the cursor of the finished drag.
    if (starCursor_ && defaultCursor_ != starCursor_) {
        SetDefaultCursor(starCursor_);
        RepublishActiveTool();
    }
}

// --- RotateTool

Object* RotateTool::Init(int32_t classId) {
    // When a shared tool exists, a second instance stays uninitialised and the caller has to go on
    // with the returned object instead of this one. The other three tools do the same.
    if (Object* shared = transformtools_detail::ExistingSingleton(transformtools_detail::TheState().rotate, this))
        return shared;
    return TransformTool::Init(classId);
}

void RotateTool::ShowOptions() {
    ShowTransformPanel(kXformPageRotate);
}

int32_t RotateTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    using namespace transformtools_detail;
    const int32_t word = TransformTool::TrackMove(x, y, doc);
    // The base call has already built a matrix with its own constraint about the centre. It is
    // dropped here, because Shift must step the turn and not the absolute direction of the
    // pointer.
    matrix_ = kIdentityMatrix;
    const FixedPoint p{x, y};
    if (Same(p, start_))
        return word;
    if (modifiers_ & kToolModConstrain) {
        // The turn relative to the start direction in 45-degree steps.
        const Fixed g = AngleOf(centre_, start_);
        // With the start at 30 degrees and the pointer at 115, the difference of 85 snaps to 90
        // and g2 becomes 120, so GetAngle answers 120 - 30 = 90. The length l is the pointer's own
        // distance, so snapping changes only the direction.
        const Fixed l = FixedVectorLength(p.x - centre_.x, p.y - centre_.y);
        const Fixed m = AngleOf(centre_, p);
        FixedPoint q{centre_.x + FixedMul(l, FixedCos(m - g)), centre_.y + FixedMul(l, FixedSin(m - g))};
        FixedPoint snapped = q;
        ConstrainTo45(centre_, q, &snapped);
        const Fixed g2 = g + AngleOf(centre_, snapped);
        current_ = FixedPoint{centre_.x + FixedMul(l, FixedCos(g2)), centre_.y + FixedMul(l, FixedSin(g2))};
    }
    BuildMatrix();
    return word;
}

Fixed RotateTool::GetAngle() const {
    using namespace transformtools_detail;
    Fixed theta = AngleOf(centre_, current_);
    // The difference is not brought back into one turn: from 170 to -170 degrees it is -340, which
    // gives the same rotation as 20. A press on the centre has no start direction, so the angle
    // counts from the positive x axis.
    if (!Same(start_, centre_))
        theta -= AngleOf(centre_, start_);
    return theta;
}

void RotateTool::BuildMatrix() {
    FixedMatrix r;
    MtxSetRotate(r, GetAngle());
    matrix_ = MatrixAboutCentre(r, centre_);
}

void RotateTool::DrawFeedback(GrafView* view, DrawEnvZero* env) {
    TransformTool::DrawFeedback(view, env);
    if (!env || !elements_ || elements_->Count() == 0)
        return;
    FixedPoint u{current_.x - centre_.x, current_.y - centre_.y};
    // With the pointer on the centre there is no direction to draw, so a horizontal one stands in.
    if (u.x == 0 && u.y == 0)
        u = FixedPoint{100 * kFixedOne, 0};
    FixedPoint end{};
    FixedOffsetPoint(u.x, u.y, transformtools_detail::AxisReach(view, centre_), centre_.x, centre_.y, &end);
    transformtools_detail::DrawAxis(env, centre_, end);
}

void RotateTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    Tool::UpdateTrackDisplay(display, mode);
    if (!display || mode == kHovering)
        return;
    // Shows the direction from the centre to the pointer, as PublishValues does, not the turn: a
    // press at 30 degrees dragged to 120 reads 120 while the selection turns by 90.
    display->ShowPointAngle(centre_.x, centre_.y, transformtools_detail::AngleOf(centre_, current_));
}

void RotateTool::OpenTransformPanel() {
    ShowTransformPanel(kXformPageRotate);
}

void RotateTool::PublishValues() {
    PublishCentre();
    transformtools_detail::PublishFixed(this, "XformRotate", transformtools_detail::AngleOf(centre_, current_));
}

MName* RotateTool::GetCommandName() {
    return CommandName(kRotateCommandItem);
}

// --- ScaleTool

Object* ScaleTool::Init(int32_t classId) {
    if (Object* shared = transformtools_detail::ExistingSingleton(transformtools_detail::TheState().scale, this))
        return shared;
    return TransformTool::Init(classId);
}

void ScaleTool::FillXformOptions(void* record) {
    TransformTool::FillXformOptions(record);
    if (auto* r = static_cast<TransformRecord*>(record); r && GetPrefBool("TransformLines"))
        r->options |= 2;
}

Tool* ScaleTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    Tool* tracker = TransformTool::TrackBegin(x, y, doc, clickInfo, view);
    // The shared tool still holds the factors of the last drag. Resetting them lets a click
    // without a drag publish 100 % in both directions.
    sx_ = sy_ = kFixedOne;
    return tracker;
}

void ScaleTool::ShowOptions() {
    ShowTransformPanel(kXformPageScale);
}

int32_t ScaleTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    const int32_t word = TransformTool::TrackMove(x, y, doc);
    if (x == start_.x && y == start_.y)
        return word;
    if (modifiers_ & kToolModConstrain) {
        const Fixed dx = x - start_.x, dy = y - start_.y;
        // The larger distance wins with its sign, and a tie goes to dy. A drag of (30, -50)
        // becomes (-50, -50), so both factors are 0.5. The widening keeps the absolute value of
        // the most negative Fixed from overflowing.
        const Fixed a = std::abs(int64_t{dx}) > std::abs(int64_t{dy}) ? dx : dy;
        current_ = FixedPoint{start_.x + a, start_.y + a};
    }
    BuildMatrix();
    return word;
}

void ScaleTool::BuildMatrix() {
    using namespace transformtools_detail;
    const FixedPoint d = DragInPixels(start_, current_, pixelSize_);
    // A drag of 50 gives 1.5, one of -50 gives 0.5 and one of -150 gives -0.5, which mirrors. At
    // exactly -100 the factor would be zero, and KeepScaleFactor makes it 1/65536.
    sx_ = KeepScaleFactor(FixedDiv(d.x + kHundred, kHundred));
    sy_ = KeepScaleFactor(FixedDiv(d.y + kHundred, kHundred));
    FixedMatrix s;
    MtxSetScale(s, sx_, sy_);
    matrix_ = MatrixAboutCentre(s, centre_);
}

void ScaleTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    Tool::UpdateTrackDisplay(display, mode);
    if (!display || mode == kHovering)
        return;
    // The two numbers shown are the scale factors themselves, not angles.
    display->ShowPointAngles(centre_.x, centre_.y, sx_, sy_);
}

void ScaleTool::OpenTransformPanel() {
    ShowTransformPanel(kXformPageScale);
}

void ScaleTool::PublishValues() {
    PublishCentre();
    transformtools_detail::PublishPair(this, "XformScale", sx_, sy_);
}

MName* ScaleTool::GetCommandName() {
    return CommandName(kScaleCommandItem);
}

// --- ReflectTool

Object* ReflectTool::Init(int32_t classId) {
    if (Object* shared = transformtools_detail::ExistingSingleton(transformtools_detail::TheState().reflect, this))
        return shared;
    return TransformTool::Init(classId);
}

Tool* ReflectTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    Tool* tracker = TransformTool::TrackBegin(x, y, doc, clickInfo, view);
    if (!(modifiers_ & kToolModFromCentre) && transformtools_detail::Same(start_, centre_)) {
        BuildMatrix();
        // One unit straight up makes the current point differ from the start, so that TrackEnd
        // commits on a plain click. From the centre this points at 90 degrees, the same axis the
        // matrix was just built with.
        current_.y = current_.y + kFixedOne;
    }
    return tracker;
}

void ReflectTool::ShowOptions() {
    ShowTransformPanel(kXformPageReflect);
}

int32_t ReflectTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    const int32_t word = TransformTool::TrackMove(x, y, doc);
    if (x == start_.x && y == start_.y) {
        // The base call left the identity for a pointer on the start point, so the reflection is
        // built again here. The Alt-click bit is cleared as well, which makes the release reflect
        // and not open the panel.
        BuildMatrix();
        modifiers_ &= ~kXformModAltClick;
        // Comes after BuildMatrix, so the matrix uses the unshifted point. The shift is there only
        // for the comparison with the start point in TrackEnd.
        current_.y = current_.y + kFixedOne;
        quickCopy_ = QuickCopyWanted();
    }
    return word;
}

Fixed ReflectTool::GetAxisAngle() const {
    // Two equal points give no direction; the vertical axis stands in for it.
    if (transformtools_detail::Same(current_, centre_))
        return 90 * kFixedOne;
    return transformtools_detail::AngleOf(centre_, current_);
}

// Turns the axis onto the x axis, flips y and turns back, with the product moving from m to flip
// to back. For an axis of 90 degrees the point (1, 0) goes to (0, -1), then (0, 1), then (-1, 0):
// x changes sign and y stays.
void ReflectTool::BuildMatrix() {
    const Fixed theta = GetAxisAngle();
    FixedMatrix m, flip, back;
    MtxSetRotate(m, -theta);
    MtxSetScale(flip, kFixedOne, -kFixedOne);
    MtxConcat(m, flip);
    MtxSetRotate(back, theta);
    MtxConcat(flip, back);
    matrix_ = MatrixAboutCentre(back, centre_);
}

void ReflectTool::DrawFeedback(GrafView* view, DrawEnvZero* env) {
    TransformTool::DrawFeedback(view, env);
    if (!env || !elements_ || elements_->Count() == 0)
        return;
    FixedPoint u{current_.x - centre_.x, current_.y - centre_.y};
    if (u.x == 0 && u.y == 0)
        u = FixedPoint{0, 100 * kFixedOne};
    const Fixed r = transformtools_detail::AxisReach(view, centre_);
    FixedPoint a{}, b{};
    // The negative and the positive reach carry the line to both sides of the centre, where the
    // rotate tool draws one side only.
    FixedOffsetPoint(u.x, u.y, -r, centre_.x, centre_.y, &a);
    FixedOffsetPoint(u.x, u.y, r, centre_.x, centre_.y, &b);
    transformtools_detail::DrawAxis(env, a, b);
}

void ReflectTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    Tool::UpdateTrackDisplay(display, mode);
    if (!display || mode == kHovering)
        return;
    display->ShowPointAngle(centre_.x, centre_.y, GetAxisAngle());
}

void ReflectTool::OpenTransformPanel() {
    // The reflect page through the application's panel toggle.
    ShowAppPanel(kReflectPanelId, true, false, true);
}

void ReflectTool::PublishValues() {
    PublishCentre();
    transformtools_detail::PublishFixed(this, "XformReflect", GetAxisAngle());
}

MName* ReflectTool::GetCommandName() {
    return CommandName(kReflectCommandItem);
}

// --- SkewTool

Object* SkewTool::Init(int32_t classId) {
    if (Object* shared = transformtools_detail::ExistingSingleton(transformtools_detail::TheState().skew, this))
        return shared;
    return TransformTool::Init(classId);
}

Tool* SkewTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    Tool* tracker = TransformTool::TrackBegin(x, y, doc, clickInfo, view);
    // Clears the amounts of the previous drag, which the shared tool would otherwise still hold.
    kx_ = ky_ = 0;
    return tracker;
}

void SkewTool::ShowOptions() {
    ShowTransformPanel(kXformPageSkew);
}

int32_t SkewTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    const int32_t word = TransformTool::TrackMove(x, y, doc);
    if (x == start_.x && y == start_.y)
        return word;
    if (modifiers_ & kToolModConstrain) {
        const int64_t dx = std::abs(int64_t{x} - start_.x), dy = std::abs(int64_t{y} - start_.y);
        // Goes back to the raw pointer, since the base call may have replaced the current point
        // with one snapped to 45 degrees. A drag of (20, 5) then keeps x and drops y, for skews of
        // 0.2 and 0; equal distances keep x.
        current_ = FixedPoint{x, y};
        if (dx < dy)
            current_.x = start_.x;
        else
            current_.y = start_.y;
    }
    BuildMatrix();
    return word;
}

void SkewTool::BuildMatrix() {
    using namespace transformtools_detail;
    const FixedPoint d = DragInPixels(start_, current_, pixelSize_);
    // These are slopes, not angles: a drag of 50 gives 0.5.
    kx_ = FixedDiv(d.x, kHundred);
    ky_ = FixedDiv(d.y, kHundred);
    FixedMatrix k;
    MtxSetSkew(k, kx_, ky_);
    matrix_ = MatrixAboutCentre(k, centre_);
}

void SkewTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    Tool::UpdateTrackDisplay(display, mode);
    if (!display || mode == kHovering)
        return;
    // The slopes are turned into angles for display, so 0.5 reads as about 26.6 degrees.
    display->ShowPointAngles(centre_.x, centre_.y, FixedArcTan(kx_), FixedArcTan(ky_));
}

void SkewTool::OpenTransformPanel() {
    ShowTransformPanel(kXformPageSkew);
}

void SkewTool::PublishValues() {
    PublishCentre();
    transformtools_detail::PublishPair(this, "XformSkew", FixedDiv(current_.x - start_.x, 100 * kFixedOne),
                                       FixedDiv(current_.y - start_.y, 100 * kFixedOne));
}

MName* SkewTool::GetCommandName() {
    return CommandName(kSkewCommandItem);
}

// --- The shared tools

RotateTool* GetRotateTool() {
    return transformtools_detail::Singleton(transformtools_detail::TheState().rotate, classid::kRotateTool);
}

ScaleTool* GetScaleTool() {
    return transformtools_detail::Singleton(transformtools_detail::TheState().scale, classid::kScaleTool);
}

ReflectTool* GetReflectTool() {
    return transformtools_detail::Singleton(transformtools_detail::TheState().reflect, classid::kReflectTool);
}

SkewTool* GetSkewTool() {
    return transformtools_detail::Singleton(transformtools_detail::TheState().skew, classid::kSkewTool);
}

// The getters below answer the plain Tool pointer that the registrations share, where the public
// ones keep their own types.
static Tool* RotateToolGetter() {
    return GetRotateTool();
}
static Tool* ScaleToolGetter() {
    return GetScaleTool();
}
static Tool* ReflectToolGetter() {
    return GetReflectTool();
}
static Tool* SkewToolGetter() {
    return GetSkewTool();
}

// Pairs each class id with its getter, so a tool obtained this way is the shared instance, made at
// the first request.
IW_REGISTER_TOOL_GETTER(classid::kRotateTool, RotateToolGetter);
IW_REGISTER_TOOL_GETTER(classid::kScaleTool, ScaleToolGetter);
IW_REGISTER_TOOL_GETTER(classid::kReflectTool, ReflectToolGetter);
IW_REGISTER_TOOL_GETTER(classid::kSkewTool, SkewToolGetter);

}  // namespace iw
