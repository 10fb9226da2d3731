/*
 * Turns a guide drag into a single document command at the drop. Both tools snap the pointer first
 * and hand the snapped point to the base class, so feedback and drop work from the same position.
 * The figure tool reads the guide's type when it takes the drag over, draws the displaced guide
 * while it moves, then edits the figure and its page's guides element together. The index tool
 * needs its page, index and direction set beforehand and leaves the edit to a guides command. Both
 * are shared instances kept in the runtime's state, so each drag starts by overwriting what the
 * last one left.
 */
#include "tools/DragGuideTool.h"

#include "Win/View/ViewCommands.h"

#include <utility>

#include "Core/Command/LockCmd.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/Command.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Element.h"
#include "Core/Db/Guides.h"
#include "Core/Db/Pages.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/Prefs.h"
#include "Win/Framework/MApp.h"
#include "Win/Framework/MCursor.h"
#include "Win/View/GrafView.h"
#include "Win/View/ViewCommands.h"
#include "tools/ToolInstances.h"

namespace iw {

IW_REGISTER_CLASS(DragNewGuideTool);
IW_REGISTER_CLASS(DragGuideTool);

namespace dragguide_detail {

// An empty slot means the tool has not been made yet. Init and the two getters below both read
// these slots.
struct DragGuideState : RuntimeState {
    OPtr<DragNewGuideTool> grab;
    OPtr<DragGuideTool> move;
};

DragGuideState& TheState() {
    return Runtime::Get().State<DragGuideState>();
}

// The new cursor is retained before the old one is released, so storing the cursor already in the
// slot cannot drop its last reference.
void Keep(MCursor*& slot, MCursor* cursor) {
    RetainObj(cursor);
    ReleaseObj(std::exchange(slot, cursor));
}

// Edges count as inside: with x from 0 to 612, a point at exactly 612 is still in.
bool Inside(const FixedRect& r, FixedPoint p) {
    return p.x >= r.x0 && p.x <= r.x1 && p.y >= r.y0 && p.y <= r.y1;
}

// Reads the keyboard state at the moment of the call, not the modifier word stored by the drag;
// without an application object Alt counts as up.
bool AltHeld() {
    MApp* app = GetCurrentAide();
    return app && (app->GetKeyState() & kModAlt) != 0;
}

// Guide drags snap to the grid and to points, never to another guide.
FixedPoint SnapGuidePoint(DocMan* doc, FixedPoint p, Fixed pixel) {
    // A pixel size of zero or less is replaced by one whole unit, so the snap gets a positive
    // size. Without a document the point comes back unsnapped.
    if (doc)
        doc->SnapPoint(&p, pixel > 0 ? pixel : kFixedOne, kSnapGuideTools);
    return p;
}

// The line of a guide across the rectangle: horizontal at y, else vertical
// at x.
void GuideLine(const FixedRect& r, bool horizontal, FixedPoint at, FixedPoint* from, FixedPoint* to) {
    // Only one coordinate of the point matters. Across a page 612 wide, a horizontal guide at y
    // 100 runs from (0, 100) to (612, 100), whatever at.x holds.
    if (horizontal) {
        *from = FixedPoint{r.x0, at.y};
        *to = FixedPoint{r.x1, at.y};
    } else {
        *from = FixedPoint{at.x, r.y1};
        *to = FixedPoint{at.x, r.y0};
    }
}

}  // namespace dragguide_detail

// --- DragNewGuideTool

DragNewGuideTool::DragNewGuideTool(const DragNewGuideTool& other)
    : PointerTool(other), type_(other.type_), clicks_(other.clicks_), arrow_(other.arrow_),
      quickCopy_(other.quickCopy_) {
    // The initialiser list copied bare pointers; the copy needs references of its own because its
    // destructor releases both.
    RetainObj(arrow_);
    RetainObj(quickCopy_);
}

DragNewGuideTool::~DragNewGuideTool() {
    ReleaseObj(std::exchange(arrow_, nullptr));
    ReleaseObj(std::exchange(quickCopy_, nullptr));
}

Object* DragNewGuideTool::Init(int32_t classId) {
    using namespace dragguide_detail;
    DragGuideState& state = TheState();
    // May answer an object other than this one, which is then left without its cursors, so callers
    // must go on with the returned pointer. The first instance passes the test because its getter
    // fills the slot only after Init has returned.
    if (classId == classid::kDragNewGuideTool && state.grab && state.grab.get() != this)
        return state.grab.get();
    Object* self = PointerTool::Init(classId);
    OPtr<MCursor> arrow(LoadToolCursorQuietly("arrow"));
    OPtr<MCursor> copy(LoadToolCursorQuietly("quickcopy"));
    Keep(arrow_, arrow.get());
    Keep(quickCopy_, copy.get());
    SetDefaultCursor(arrow_);
    return self;
}

// The drag set has to be a single element here. Anything else casts to null, and the methods that
// use the figure test for that.
Element* DragNewGuideTool::Figure() const {
    return ObjectCast<Element>(dragSet_.get());
}

void DragNewGuideTool::TakeOverTrack(Fixed, Fixed, DocMan*, int32_t clickInfo, GrafView*) {
    // Cleared first, so that a figure that yields no type, or no figure at all, does not inherit
    // the type of the previous drag.
    type_ = -1;
    if (Element* figure = Figure())
        GetGuideInfo(figure, nullptr, nullptr, nullptr, &type_);
    clicks_ = ClickCount(clickInfo);
    erased_ = false;
    SetDefaultCursor(arrow_);
    RepublishActiveTool();
}

bool DragNewGuideTool::WouldCopy() const {
    return dragguide_detail::AltHeld() && GetPrefBool("EnableQuickCopy");
}

// The snap comes before the base call because the base records the point it is given. Alt is
// checked on each motion, so the cursor follows the key during the drag; a copy cursor that failed
// to load leaves the current one in place.
int32_t DragNewGuideTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    SetHoverCursor(nullptr);
    const FixedPoint p = dragguide_detail::SnapGuidePoint(doc, FixedPoint{x, y}, pixelSize_);
    const int32_t word = PointerTool::TrackMove(p.x, p.y, doc);
    MCursor* wanted = WouldCopy() ? quickCopy_ : arrow_;
    if (wanted && wanted != defaultCursor_) {
        SetDefaultCursor(wanted);
        RepublishActiveTool();
    }
    return word;
}

// Measured from the handle point, not from the press. With the handle at (100, 200) and the
// pointer at (130, 250), a vertical guide gets (30, 0), a horizontal one (0, 50) and any other
// shape (30, 50).
FixedPoint DragNewGuideTool::GuideOffset() const {
    FixedPoint d{current_.x - handlePoint_.x, current_.y - handlePoint_.y};
    if (type_ == 0)
        d.y = 0;
    else if (type_ == 1)
        d.x = 0;
    return d;
}

void DragNewGuideTool::DrawFeedback(GrafView* view, DrawEnvZero* env) {
    if (state_ == kBegun || state_ == kEnded || clicks_ >= 2 || !env)
        return;
    Element* figure = Figure();
    if (!figure)
        return;
    // The selection is undrawn once per drag. Without a view or document the flag stays clear, so
    // a later call can still do it.
    if (!erased_) {
        if (DocMan* doc = view ? view->GetDocMan() : nullptr) {
            doc->SetValue("UndrawSelection", nullptr);
            erased_ = true;
        }
    }
    const FixedPoint d = GuideOffset();
    Element* group = nullptr;
    Object* page = nullptr;
    if ((type_ == 0 || type_ == 1) && FindPageOfGuide(figure, &group, &page) && page) {
        // A line guide: its line across the page at the moved position.
        Fixed position = 0;
        GetGuideInfo(figure, nullptr, &position, nullptr, nullptr);
        // The figure itself has not moved yet, so its stored position plus the offset gives the
        // line: a vertical guide at 72 dragged by 10 is drawn at x 82. The other coordinate is
        // ignored by GuideLine.
        const FixedPoint at{type_ == 0 ? position + d.x : 0, type_ == 1 ? position + d.y : 0};
        FixedPoint from{}, to{};
        dragguide_detail::GuideLine(PageGetRect(page), type_ == 1, at, &from, &to);
        env->MoveTo(from);
        env->LineTo(to);
        env->StrokeKeepDash();
        return;
    }
    TransformRecord move;
    MtxSetTranslate(move.matrix, d.x, d.y);
    figure->DrawPartDrag(kPartWhole, modifiers_, move, env, false);
}

int16_t DragNewGuideTool::AutoScrollMode() {
    return GetPrefBool("GuidesAutoscroll") ? kAutoScrollOutside : kAutoScrollNone;
}

void DragNewGuideTool::TrackEnd(DocMan* doc, GrafView* view) {
    using namespace dragguide_detail;
    PointerTool::TrackEnd(doc, view);
    Element* figure = Figure();
    Element* group = nullptr;
    Object* page = nullptr;
    if (!doc || !figure || !FindPageOfGuide(figure, &group, &page) || !page)
        return;
    // Keeps the figure alive to the end of the method, since the command may take it out of its
    // group.
    OPtr<Element> holdFigure(figure);
    const FixedRect pageRect = PageGetRect(page);
    int32_t type = -1;
    Fixed position = 0;
    Fixed scale = kFixedOne;
    GetGuideInfo(figure, nullptr, &position, &scale, &type);
    // For a line guide only the coordinate across the line is compared with the page, because the
    // line spans the page in the other direction. Other shapes need the whole point inside.
    bool inside = type == 0   ? current_.x >= pageRect.x0 && current_.x <= pageRect.x1
                  : type == 1 ? current_.y >= pageRect.y0 && current_.y <= pageRect.y1
                              : Inside(pageRect, current_);
    // Tested before the motion check, so a double click during which the pointer slipped still
    // opens the dialog and builds no command.
    if (clicks_ >= 2) {
        if (GetDocumentDialogHooks().editGuides)
            GetDocumentDialogHooks().editGuides(view, figure);
        return;
    }
    if (current_.x == start_.x && current_.y == start_.y)
        return;
    FixedRect visible{};
    // The visible area is tested with both coordinates, unlike the page above, and a missing view
    // counts as outside.
    if (!inside || !view || !view->GetVisibleDocRect(&visible) || !Inside(visible, current_))
        inside = false;
    // Asked once, so every step below acts on the same answer even if the key changes meanwhile.
    const bool copy = WouldCopy();
    auto* guides = ObjectCast<Guides>(PageGetGuides(page));
    OPtr<AssocCmd> command(AssocCmd::Create(doc, GetCommandName(kMoveGuideCommandItem)));
    const FixedPoint d = GuideOffset();
    if (inside) {
        if (type == 0 || type == 1) {
            const bool vertical = type == 0;
            const Fixed moved = position + (vertical ? d.x : d.y);
            // The guides element lists positions apart from the figures, so both change in the
            // same command. Moving a vertical guide from 72 by 10 removes 72 and adds 82; a copy
            // only adds 82.
            if (guides) {
                if (!copy)
                    guides->RemoveGuideCmd(command.get(), position, vertical);
                guides->AddGuideCmd(command.get(), moved, vertical);
            }
            if (copy) {
                // A line guide's copy is built anew across the page. The direction that does not
                // apply is passed as kGuideNone.
                OPtr<Element> clone(NewGuideFigure(figure, pageRect, vertical ? moved : kGuideNone,
                                                   vertical ? kGuideNone : moved, scale));
                clone->SetParent(figure->GetParent());
                command->AddInsertion(figure, clone.get());
            } else {
                MoveGuideCmd(command.get(), figure, pageRect, moved, scale, type);
            }
        } else {
            // Shapes other than lines leave the guides element untouched; only the figure or its
            // clone is transformed.
            TransformRecord move;
            MtxSetTranslate(move.matrix, d.x, d.y);
            if (copy) {
                OPtr<Element> clone(static_cast<Element*>(figure->Clone()));
                clone->Transform(move, kPartWhole, modifiers_);
                clone->SetParent(figure->GetParent());
                command->AddInsertion(figure, clone.get());
            } else if (auto* moved = ObjectCast<Element>(command->GetCopy(figure))) {
                // The transform goes to the command's copy, not to the figure. Its cached bounds
                // no longer fit afterwards and are invalidated.
                moved->Transform(move, kPartWhole, modifiers_);
                moved->InvalidateBBox();
            }
        }
    } else {
        // The copy choice plays no part in this branch: a drop outside removes the guide with or
        // without Alt.
        if (guides && (type == 0 || type == 1))
            guides->RemoveGuideCmd(command.get(), position, type == 0);
        command->Associate(figure, nullptr);
    }
    if (!command->IsEmpty())
        doc->DoCommand(command.get());
    if (erased_)
        doc->SetValue("RedrawSelection", nullptr);
    erased_ = false;
}

// --- DragGuideTool

DragGuideTool::DragGuideTool(const DragGuideTool& other)
    : PointerTool(other), vmove_(other.vmove_), hmove_(other.hmove_) {
    RetainObj(vmove_);
    RetainObj(hmove_);
}

DragGuideTool::~DragGuideTool() {
    ReleaseObj(std::exchange(vmove_, nullptr));
    ReleaseObj(std::exchange(hmove_, nullptr));
}

Object* DragGuideTool::Init(int32_t classId) {
    using namespace dragguide_detail;
    DragGuideState& state = TheState();
    // As in the other tool, a second instance answers the shared one and loads no cursors.
    if (classId == classid::kDragGuideTool && state.move && state.move.get() != this)
        return state.move.get();
    Object* self = PointerTool::Init(classId);
    OPtr<MCursor> v(LoadToolCursorQuietly("vmove"));
    OPtr<MCursor> h(LoadToolCursorQuietly("hmove"));
    Keep(vmove_, v.get());
    Keep(hmove_, h.get());
    SetDefaultCursor(hmove_);
    return self;
}

// The index must be the one in that page's guides element. A null page is accepted: feedback then
// draws nothing and the drop makes no command.
void DragGuideTool::SetGuide(Object* page, int16_t index, bool horizontal) {
    guidePage_ = page;
    guideIndex_ = index;
    horizontalGuide_ = horizontal;
}

// Chosen at each query because one shared tool serves both directions. The cursor names the
// motion, so a horizontal guide, which moves up and down, shows "vmove".
MCursor* DragGuideTool::GetCursor() {
    SetDefaultCursor(horizontalGuide_ ? vmove_ : hmove_);
    return PointerTool::GetCursor();
}

int32_t DragGuideTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    SetHoverCursor(nullptr);
    const FixedPoint p = dragguide_detail::SnapGuidePoint(doc, FixedPoint{x, y}, pixelSize_);
    return PointerTool::TrackMove(p.x, p.y, doc);
}

int16_t DragGuideTool::AutoScrollMode() {
    return GetPrefBool("GuidesAutoscroll") ? kAutoScrollOutside : kAutoScrollNone;
}

void DragGuideTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    Object* page = guidePage_.get();
    if (!page)
        return;
    // The line's ends are stored before the environment is tested, so LineFrom and LineTo are
    // current even when nothing is drawn.
    dragguide_detail::GuideLine(PageGetRect(page), horizontalGuide_, current_, &lineFrom_, &lineTo_);
    if (!env)
        return;
    env->MoveTo(lineFrom_);
    env->LineTo(lineTo_);
    env->StrokeKeepDash();
}

void DragGuideTool::TrackEnd(DocMan* doc, GrafView* view) {
    FlagNonTextAction();
    PointerTool::TrackEnd(doc, view);
    Object* page = guidePage_.get();
    if (!doc || !page || (current_.x == start_.x && current_.y == start_.y)) {
        StopBusyIndicator();
        return;
    }
    FixedRect visible{};
    // Without a view, or when the view gives no visible rectangle, the drop counts as outside.
    const bool shown = view && view->GetVisibleDocRect(&visible) && dragguide_detail::Inside(visible, current_);
    const FixedPoint to = shown ? current_ : FixedPoint{-kFixedOne, -kFixedOne};
    auto* group = ObjectCast<Element>(PageGetGuideGroup(page));
    // The command takes a flag for vertical guides, hence the negation.
    OPtr<GuidesCmd> command(GuidesCmd::Create(doc, GetCommandName(kMoveGuideCommandItem), group, to.x, to.y,
                                              guideIndex_, !horizontalGuide_));
    if (command)
        doc->DoCommand(command.get());
    StopBusyIndicator();
}

// --- Instances and the pointer's hand-off

DragNewGuideTool* GetDragNewGuideTool() {
    // The slot is filled only after Init returns, so an exception on the way leaves it empty and
    // the next call tries again.
    OPtr<DragNewGuideTool>& slot = dragguide_detail::TheState().grab;
    if (!slot) {
        OPtr<DragNewGuideTool> tool(NewToolObject<DragNewGuideTool>());
        tool->Init(classid::kDragNewGuideTool);
        slot = tool;
    }
    return slot.get();
}

DragGuideTool* GetDragGuideTool() {
    OPtr<DragGuideTool>& slot = dragguide_detail::TheState().move;
    if (!slot) {
        OPtr<DragGuideTool> tool(NewToolObject<DragGuideTool>());
        tool->Init(classid::kDragGuideTool);
        slot = tool;
    }
    return slot.get();
}

// Writes its three results only when it answers true; after false the caller's variables are
// unchanged.
bool GrabbedGuideFields(Element* figure, Object** page, int16_t* index, bool* horizontal) {
    Element* group = nullptr;
    Object* owner = nullptr;
    if (!figure || !FindPageOfGuide(figure, &group, &owner) || !owner)
        return false;
    int32_t type = -1;
    Fixed position = 0;
    GetGuideInfo(figure, nullptr, &position, nullptr, &type);
    auto* guides = ObjectCast<Guides>(PageGetGuides(owner));
    if ((type != 0 && type != 1) || !guides)
        return false;
    // Links a figure to its entry by position and direction: a vertical figure at 72 needs a
    // vertical entry at 72. A negative result means there is none.
    const int32_t found = guides->FindGuide(position, type == 0);
    if (found < 0)
        return false;
    *page = owner;
    *index = static_cast<int16_t>(found);
    *horizontal = type == 1;
    return true;
}

static Tool* DragNewGuideToolGetter() {
    return GetDragNewGuideTool();
}
static Tool* DragGuideToolGetter() {
    return GetDragGuideTool();
}

// Registers the function and not an object, so the tool is made when the getter is first called.
IW_REGISTER_TOOL_GETTER(classid::kDragNewGuideTool, DragNewGuideToolGetter);
IW_REGISTER_TOOL_GETTER(classid::kDragGuideTool, DragGuideToolGetter);

}  // namespace iw
