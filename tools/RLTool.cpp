/*
 * Turns a press, drag and release into a rectangle or an ellipse in the document. TrackBegin fixes
 * the constrain rotation about the snapped press as constrain_ and inverse_. ComputeBox takes the
 * track points through the inverse, and both the rubber band and the committed element turn that
 * box back with constrain_, so the element lands where the band was. The shape classes supply the
 * outline and the element, while CommitShape does their common release work. The two shared tools
 * live in the runtime state, where GetRectTool and GetOvalTool create them on first use.
 */
#include "tools/RLTool.h"

#include <cstdlib>
#include <new>
#include <utility>

#include "Core/Command/CommandBuilders.h"
#include "Core/Db/AppShell.h"
#include "Core/Db/Block.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/DocManSnap.h"
#include "Core/Db/DrawEnvZero.h"
#include "Core/Db/Element.h"
#include "Core/Db/Shapes.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MName.h"
#include "Core/Object/Runtime.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropLst.h"
#include "Win/Framework/MCursor.h"
#include "Win/Framework/TrackModifiers.h"
#include "Win/View/GrafView.h"
#include "Win/View/TrkDisp.h"
#include "tools/ToolInstances.h"
#include "tools/ToolOptionDialogs.h"
#include "platform/window.h"

namespace iw {

IW_REGISTER_CLASS(RLTool);
IW_REGISTER_CLASS(RectTool);
IW_REGISTER_CLASS(OvalTool);

namespace rltool_detail {

// Holds the references that keep the shared tools alive; each is empty until its getter fills it.
struct RLToolState : RuntimeState {
    OPtr<RectTool> rect;
    OPtr<OvalTool> oval;
};

RLToolState& TheState() {
    return Runtime::Get().State<RLToolState>();
}

}  // namespace rltool_detail

// The copy shares the centre cursor, so it takes its own reference to balance the release in the
// destructor. normalCursor_ is left to its null default.
RLTool::RLTool(const RLTool& other)
    : Tool(other), constrain_(other.constrain_), inverse_(other.inverse_), centreCursor_(other.centreCursor_) {
    RetainObj(centreCursor_);
}

RLTool::~RLTool() {
    ReleaseObj(std::exchange(centreCursor_, nullptr));
}

Object* RLTool::Init(int32_t classId) {
    // Each shape tool exists once: initialising another instance of its
    // class answers the existing one.
    rltool_detail::RLToolState& state = rltool_detail::TheState();
    if (classId == classid::kRectTool && state.rect && state.rect.get() != this)
        return state.rect.get();
    if (classId == classid::kOvalTool && state.oval && state.oval.get() != this)
        return state.oval.get();
    Object* self = Tool::Init(classId);
    OPtr<MCursor> cross(LoadToolCursorQuietly("cross"));
    SetDefaultCursor(cross.get());
    MCursor* centre = LoadToolCursorQuietly("drawcenter");
    // The new cursor is retained before the old one is released, so a second Init that loads the
    // same cursor object cannot drop its last reference in between.
    RetainObj(centre);
    ReleaseObj(std::exchange(centreCursor_, centre));
    normalCursor_ = nullptr;
    ReleaseObj(ExchangeTrackCursor(nullptr));
    return self;
}

void RLTool::DrawShape(int32_t, const FixedRect&, DrawEnvZero*, Fixed) {}

Tool* RLTool::TrackBegin(Fixed x, Fixed y, DocMan* doc, int32_t clickInfo, GrafView* view) {
    ReleaseObj(ExchangeHoverCursor(nullptr));
    FixedPoint p{x, y};
    // Snapping comes before the base call, so the recorded start and the centre of the rotation
    // are the same snapped point. Without a view one pixel counts as one document unit.
    if (doc)
        doc->SnapPoint(&p, view ? view->GetPixelSize() : kFixedOne, kSnapShapeTools);
    Tool::TrackBegin(p.x, p.y, doc, clickInfo, view);
    if (doc)
        doc->SetCurrentPageAt(p);
    // Rotation by the constrain angle about the press.
    FixedMatrix toOrigin, back;
    // Move the press to the origin, rotate, move back; each MtxConcat leaves its product in the
    // second argument. A press at (100, 50) goes to (0, 0), stays there under the rotation and
    // returns to (100, 50), so the press is the fixed point of the whole track.
    MtxSetTranslate(toOrigin, -p.x, -p.y);
    FixedMatrix rotated = GetConstrainRotation();
    MtxConcat(toOrigin, rotated);
    MtxSetTranslate(back, p.x, p.y);
    MtxConcat(rotated, back);
    // Classified before it is stored, because CommitShape reads constrain_.flags to decide whether
    // the element needs a rotation.
    MtxClassify(back);
    constrain_ = back;
    if (!MtxInvert(constrain_, inverse_))
        inverse_ = kIdentityMatrix;
    MtxClassify(inverse_);
    UpdateTrackCursor();
    return this;
}

void RLTool::UpdateTrackCursor() {
    // Runs after every change of modifiers_ in this class, so that pressing or letting go of the
    // key during a track swaps the cursor at once.
    SetTrackCursor((modifiers_ & kToolModFromCentre) ? centreCursor_ : normalCursor_);
}

void RLTool::ModifiersChanged() {
    // The old word is saved first, since the next line overwrites it.
    prevModifiers_ = modifiers_;
    modifiers_ = GetTrackModifiers();
    UpdateTrackCursor();
}

int32_t RLTool::TrackMove(Fixed x, Fixed y, DocMan* doc) {
    ReleaseObj(ExchangeHoverCursor(nullptr));
    FixedPoint p{x, y};
    if (doc)
        doc->SnapPoint(&p, pixelSize_, kSnapShapeTools);
    const int32_t m = Tool::TrackMove(p.x, p.y, doc);
    UpdateTrackCursor();
    return m;
}

void RLTool::Hover(Fixed x, Fixed y, DocMan* doc, GrafView* view, DrawEnvZero* env) {
    // The base clears the hover cursor and snaps with the hover request.
    Tool::Hover(x, y, doc, view, env);
    UpdateTrackCursor();
}

FixedRect RLTool::ComputeBox() const {
    // In this frame the wanted box has sides parallel to the axes, which is what
    // ConstrainDragRectMin works with. The result must go through constrain_ again before it is a
    // place in the document.
    const FixedPoint a = MtxTransformPoint(inverse_, start_.x, start_.y);
    const FixedPoint o = MtxTransformPoint(inverse_, previous_.x, previous_.y);
    const FixedPoint p = MtxTransformPoint(inverse_, current_.x, current_.y);
    FixedRect box{};
    // The minimum size gives a purely horizontal or vertical drag a box with some extent on both
    // axes.
    ConstrainDragRectMin(a, o, p, (modifiers_ & kToolModConstrain) != 0, false, false,
                         (modifiers_ & kToolModFromCentre) != 0, &box, nullptr, kMinDragSize);
    return box;
}

void RLTool::DrawFeedback(GrafView*, DrawEnvZero* env) {
    if (!env)
        return;
    // Push and Pop enclose the try block, so the concatenated rotation is also undone when drawing
    // throws an ExceptionRec.
    env->Push();
    try {
        env->Concat(constrain_);
        DrawShape(0, ComputeBox(), env, kFixedOne);
    } catch (const ExceptionRec&) {
        // A failed band leaves the port as it was; the track goes on.
    }
    env->Pop();
}

void RLTool::UpdateTrackDisplay(TrkDisp* display, int16_t mode) {
    Tool::UpdateTrackDisplay(display, mode);
    if (!display || mode == kHovering)
        return;
    // The box from the points as they are (not rotated).
    FixedRect box{};
    ConstrainDragRectMin(start_, previous_, current_, (modifiers_ & kToolModConstrain) != 0, false, false,
                         (modifiers_ & kToolModFromCentre) != 0, &box, nullptr, kMinDragSize);
    // Picks the box corner on the pointer's side of the press. For a press at (10, 10) and a
    // pointer at (4, 30) that is x0 and y1, with a size of 6 by 20. Under Shift it is the corner
    // of the square, which can differ from the pointer.
    const Fixed x = current_.x < start_.x ? box.x0 : box.x1;
    const Fixed y = current_.y < start_.y ? box.y0 : box.y1;
    display->ShowRect(x, y, std::abs(box.x1 - box.x0), std::abs(box.y1 - box.y0));
}

// A null element makes CommitShape run no command.
Element* RLTool::MakeShape(const FixedRect&, Object*) {
    return nullptr;
}

void RLTool::CommitShape(DocMan* doc, int32_t commandItem) {
    FlagNonTextAction();
    Tool::TrackEnd(doc, nullptr);
    // Motion on one axis is enough; a track that ends exactly on its start creates no element.
    if (doc && (current_.x != start_.x || current_.y != start_.y)) {
        const FixedRect box = ComputeBox();
        Object* container = doc->GetDefaultContainer();
        OPtr<Element> element(MakeShape(box, container));
        // The element receives a clone of the document's attribute list, so the two do not share
        // one list object.
        if (element) {
            // The document-wide fill and stroke.
            if (Block* block = doc->AccessBlock())
                if (PropLst* attrs = block->GetPropLst())
                    element->SetAttrList(static_cast<PropLst*>(attrs->Clone()));
            // The box is in the unrotated frame, so the element is turned here, before the command
            // puts it into the document. With an identity matrix the step is skipped.
            if (!(constrain_.flags & kMtxIdentity)) {
                TransformRecord rotation;
                rotation.matrix = constrain_;
                rotation.options = 8;
                element->Transform(rotation, kPartWhole, 0);
            }
            RunElementCommand(CommandName(commandItem), doc, element.get());
        }
    }
    StopBusyIndicator();
}

// --- RectTool

void RectTool::ShowOptions() {
    RunRectangleOptions();
}

void RectTool::TrackEnd(DocMan* doc, GrafView*) {
    CommitShape(doc, kRectangleCommandItem);
}

void RectTool::DrawShape(int32_t, const FixedRect& box, DrawEnvZero* env, Fixed) {
    env->FrameRect(box, ReadCornerRoundness(), true);
}

Element* RectTool::MakeShape(const FixedRect& box, Object* container) {
    // Read from the same setting as the band in DrawShape, so the finished corners match the
    // outline; the one radius serves for both radius arguments.
    const Fixed radius = ReadCornerRoundness();
    return NewRectFigure(nullptr, nullptr, radius, radius, box, container);
}

// --- OvalTool

void OvalTool::TrackEnd(DocMan* doc, GrafView*) {
    CommitShape(doc, kEllipseCommandItem);
}

void OvalTool::DrawShape(int32_t, const FixedRect& box, DrawEnvZero* env, Fixed) {
    env->FrameOval(box);
}

Element* OvalTool::MakeShape(const FixedRect& box, Object* container) {
    return NewOval(nullptr, nullptr, box, container);
}

RectTool* GetRectTool() {
    OPtr<RectTool>& slot = rltool_detail::TheState().rect;
    if (!slot) {
        // The slot is filled only after Init has returned. Until then it is empty, so the check
        // for an existing instance in Init lets this one through, and an exception leaves the slot
        // empty for another attempt.
        OPtr<RectTool> tool(NewToolObject<RectTool>());
        tool->Init(classid::kRectTool);
        slot = tool;
    }
    return slot.get();
}

OvalTool* GetOvalTool() {
    OPtr<OvalTool>& slot = rltool_detail::TheState().oval;
    if (!slot) {
        OPtr<OvalTool> tool(NewToolObject<OvalTool>());
        tool->Init(classid::kOvalTool);
        slot = tool;
    }
    return slot.get();
}

}  // namespace iw

namespace iw {

// The registered getters return Tool*. A pointer to a function returning RectTool* does not
// convert to that type, hence these small adapters.
static Tool* RectToolGetter() {
    return GetRectTool();
}
static Tool* OvalToolGetter() {
    return GetOvalTool();
}

IW_REGISTER_TOOL_GETTER(classid::kRectTool, RectToolGetter);
IW_REGISTER_TOOL_GETTER(classid::kOvalTool, OvalToolGetter);

}  // namespace iw
