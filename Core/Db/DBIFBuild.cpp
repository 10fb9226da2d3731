// The element factories, the path protocol and the transformations of the
// document-building interface: each factory pushes what it makes, the path
// operations act on the path on top, and the transformations on the
// element or procedure on top.

#include <cmath>

#include "Core/Db/AppShell.h"
#include "Core/Db/ArrowPath.h"
#include "Core/Db/Block.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Import.h"
#include "Core/Db/Layer.h"
#include "Core/Db/NewBlend.h"
#include "Core/Db/Path.h"
#include "Core/Db/Shapes.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MetaClass.h"
#include "Core/Paint/Procedure.h"
#include "Core/Props/PropLst.h"

namespace iw {

namespace {

// Packs both handle kinds into one byte, the incoming kind in bits 3-5 and the outgoing one in
// bits 0-2: inKind 2 and outKind 1 give 2 * 8 + 1 = 17. Higher bits of either kind are masked off,
// so they cannot spill into the other. PathCurveTo, PathClose and PathAccessPoint rely on this
// layout.
PathPoint PointRecord(int16_t type, Fixed ax, Fixed ay, uint8_t inKind, Fixed ix, Fixed iy, uint8_t outKind, Fixed ox,
                      Fixed oy) {
    PathPoint p;
    p.kind = type;
    p.marks = 0;
    p.handleModes = static_cast<uint8_t>(((inKind & 7) << 3) | (outKind & 7));
    p.anchor = FixedPoint{ax, ay};
    p.in = FixedPoint{ix, iy};
    p.out = FixedPoint{ox, oy};
    return p;
}

// Both handles lie on the anchor and are fixed, so the point adds no curvature to the segments on
// either side.
PathPoint CornerAt(Fixed x, Fixed y) {
    return PointRecord(0, x, y, kHandleModeFixed, x, y, kHandleModeFixed, x, y);
}

}  // namespace

Block* DBIF::DefaultAttrBlock() const {
    if (Block* block = GetBlock())
        return block;
    // A bound document without a block answers null here, so its elements never pick up attributes
    // from whichever document happens to be current.
    if (header_)
        return nullptr;
    DocMan* current = GetCurrentDocMan();
    return current ? current->AccessBlock() : nullptr;
}

// Looks only at the interface's own block, without the fallback to the current document that
// DefaultAttrBlock has. When there is no block or no list, the element keeps the attributes it
// already has.
void DBIF::ApplyDefaultAttrs(Element* element) {
    Block* block = GetBlock();
    if (!element || !block || !block->GetAttrList())
        return;
    // Each element gets its own clone, so a later change to its list does not alter the block's
    // defaults.
    OPtr<PropLst> copy(static_cast<PropLst*>(block->GetAttrList()->Clone()));
    element->SetAttrList(copy.get());
}

// --- Elements

OPtr<Path> DBIF::MakeLoosePath() {
    CurrentDocContextScope scope(document_);
    OPtr<Path> path(iw::NewPath());
    // The path starts without a parent; it joins a container later, when EndElem or AddTo puts it
    // there.
    path->Attach(nullptr, nullptr);
    if (Block* block = DefaultAttrBlock(); block && block->GetAttrList()) {
        OPtr<PropLst> copy(static_cast<PropLst*>(block->GetAttrList()->Clone()));
        path->SetAttrList(copy.get());
    }
    return path;
}

Path* DBIF::NewPath() {
    OPtr<Path> path = MakeLoosePath();
    Push(path.get());
    // The local reference ends on return and the stack's reference keeps the path alive, so the
    // answer is good only while the entry stays on the stack or the caller retains it.
    return path.get();
}

void DBIF::NewCompositePath() {
    CurrentDocContextScope scope(document_);
    OPtr<CompositePath> composite(iw::NewCompositePath());
    // This lookup can fall back to the current document. ApplyDefaultAttrs below then replaces the
    // list only if the interface has a block of its own with attributes; otherwise the list set
    // here stays.
    if (Block* block = DefaultAttrBlock(); block && block->GetAttrList()) {
        OPtr<PropLst> copy(static_cast<PropLst*>(block->GetAttrList()->Clone()));
        composite->SetAttrList(copy.get());
    }
    ApplyDefaultAttrs(composite.get());
    Push(composite.get());
}

void DBIF::NewLine(Fixed x1, Fixed y1, Fixed x2, Fixed y2) {
    CurrentDocContextScope scope(document_);
    OPtr<Path> path(iw::NewPath());
    path->Attach(nullptr, nullptr);
    // The handles start on the anchors but are in automatic mode, unlike the fixed corners that
    // PathLineTo makes.
    PathPoint first = PointRecord(0, x1, y1, kHandleModeAuto, x1, y1, kHandleModeAuto, x1, y1);
    PathPoint second = PointRecord(0, x2, y2, kHandleModeAuto, x2, y2, kHandleModeAuto, x2, y2);
    path->InsertPoint(0, first, false);
    path->InsertPoint(1, second, false);
    ApplyDefaultAttrs(path.get());
    Push(path.get());
}

void DBIF::NewRectangle(const FixedRect& rect, Fixed a, Fixed b) {
    CurrentDocContextScope scope(document_);
    OPtr<RectFigure> figure(NewRectFigure(nullptr, nullptr, a, b, rect, nullptr));
    ApplyDefaultAttrs(figure.get());
    Push(figure.get());
}

void DBIF::NewEllipse(const FixedRect& rect) {
    CurrentDocContextScope scope(document_);
    OPtr<Oval> oval(NewOval(nullptr, nullptr, rect, nullptr));
    ApplyDefaultAttrs(oval.get());
    Push(oval.get());
}

void DBIF::NewGroup(bool transform) {
    CurrentDocContextScope scope(document_);
    OPtr<Group> group(iw::NewGroup());
    if (transform)
        group->ReplaceTransform(&kIdentityMatrix);
    else
        group->ReplaceTransform(nullptr);
    Push(group.get());
}

// Needs two entries: Peek raises when the stack is shallower, when the top is no group or when the
// entry below is no element. Null entries come through Peek as null, which is why both pointers
// are tested.
void DBIF::MakeClipGroup() {
    auto* group = static_cast<Group*>(Peek(0, classid::kGroup));
    auto* clip = static_cast<Element*>(Peek(1, classid::kElement));
    if (!clip || !group || !(clip->IsKindOf(classid::kFigure) || clip->IsKindOf(classid::kCompositePath))) {
        // Only the group is released, together with its hold on its members; the unsuitable entry
        // below stays and becomes the top.
        Pop(1);
        return;
    }
    CurrentDocContextScope scope(document_);
    OPtr<ClipGroup> made(NewClipGroup());
    made->ReplaceTransform(nullptr);
    // The clipping path must take index 0, so the contents start at index 1.
    clip->AddTo(made.get(), 0);
    FixedMatrix matrix;
    if (group->GetTransform(&matrix)) {
        group->AddTo(made.get(), 1);
    } else {
        // The members move from the group to the clip group, in order.
        int16_t index = 1;
        // Member 0 is taken each time because removal moves the rest down. A group of A, B and C
        // ends up as clip path 0, A 1, B 2, C 3.
        while (group->GetCount() > 0) {
            // This reference keeps the member alive between leaving the group and entering the
            // clip group.
            OPtr<Element> member(group->GetElem(0));
            group->RemoveElem(member.get());
            member->AddTo(made.get(), index++);
        }
    }
    // Both entries go before the result is pushed, so this works even with all 64 entries in use.
    Pop(2);
    Push(made.get());
}

void DBIF::NewPlacedEPS(const FixedRect& rect) {
    CurrentDocContextScope scope(document_);
    OPtr<Object> made(NewObjectByClassId(classid::kEPSImport));
    // The cast answers null both when no object was made and when it is not an import, so one test
    // covers the two cases.
    auto* placed = dynamic_cast<Import*>(made.get());
    if (!placed)
        Raise(err::kMemory);
    placed->Init(nullptr, nullptr);
    placed->SetBounds(rect);
    ApplyDefaultAttrs(placed);
    Push(placed);
}

void DBIF::NewPlacedImage(uint16_t flags, const FixedRect& rect) {
    // Without a block nothing is pushed, so a caller cannot count on a new top entry.
    Block* block = GetBlock();
    if (!block)
        return;
    CurrentDocContextScope scope(document_);
    OPtr<ImageImport> image(NewImageImport());
    image->InitAttrs(block->GetBlack(), nullptr, false);
    image->SetBounds(rect);
    image->SetShortProp(MNameIntern("transparent"), 0, static_cast<int16_t>(flags & 1));
    ApplyDefaultAttrs(image.get());
    Push(image.get());
}

void DBIF::NewBlend(int16_t steps, int16_t sel1, int16_t sel2, int32_t start, int32_t finish) {
    // The key objects are the two elements on top: the first below, the
    // last on top. Without two there is nothing to blend.
    const int16_t depth = GetDepth();
    // The depth is tested first so that a shallow stack ends in -29103 below rather than in Peek's
    // -29102.
    Object* lastEntry = depth >= 2 ? Peek(0, classid::kObject) : nullptr;
    Object* firstEntry = depth >= 2 ? Peek(1, classid::kObject) : nullptr;
    auto* first = dynamic_cast<Element*>(firstEntry);
    auto* last = dynamic_cast<Element*>(lastEntry);
    // The same object pushed twice is refused as well, since a blend needs two distinct keys.
    if (!first || !last || first == last)
        Raise(dbiferr::kWrongKind);
    Block* block = GetBlock();
    CurrentDocContextScope scope(document_);
    OPtr<BlendObject> blend(NewBlendObject());
    blend->Attach(block ? block->GetDefaultLayer() : nullptr, nullptr);
    // The keys are cloned and the originals stay on the stack until the conversion has succeeded,
    // so a failure leaves both entries in place. The order of adding matters: the lower entry is
    // the first key, the top one the last.
    OPtr<Element> firstCopy(static_cast<Element*>(first->Clone()));
    OPtr<Element> lastCopy(static_cast<Element*>(last->Clone()));
    firstCopy->AddTo(blend.get(), kAppendIndex);
    lastCopy->AddTo(blend.get(), kAppendIndex);
    blend->SetShortProp(MNameIntern("steps"), 0, steps);
    blend->SetShortProp(MNameIntern("sel1"), 0, sel1);
    blend->SetShortProp(MNameIntern("sel2"), 0, sel2);
    blend->SetIntProp(MNameIntern("start"), 0, start);
    blend->SetIntProp(MNameIntern("finish"), 0, finish);
    // The BlendObject only carries the keys and settings into the conversion, so every property
    // has to be set before this call; the converted object is what gets pushed.
    OPtr<Element> made(blend->ConvertToNewBlend());
    if (!made)
        Raise(dbiferr::kWrongKind);
    Pop(2);
    Push(made.get());
}

void DBIF::NewArrowhead() {
    CurrentDocContextScope scope(document_);
    OPtr<ArrowPath> arrow(NewArrowPath());
    arrow->SetLineParams(true, true, 0, 0, 0, nullptr);
    Push(arrow.get());
}

// --- Paths

Path* DBIF::TopPath() {
    return static_cast<Path*>(Peek(0, classid::kPath));
}

void DBIF::PathAppendPoint(int16_t type, Fixed ax, Fixed ay, uint8_t inKind, Fixed ix, Fixed iy, uint8_t outKind,
                           Fixed ox, Fixed oy) {
    Path* path = TopPath();
    if (!path)
        Raise(dbiferr::kWrongKind);
    // A path of 31999 points still takes one more; at 32000 the append is refused before anything
    // is written.
    if (path->GetPointCount() > kMaxPathPoints - 1)
        Raise(err::kPathTooBig);
    path->AppendPoint(PointRecord(type, ax, ay, inKind, ix, iy, outKind, ox, oy));
}

void DBIF::PathAppendPointFast(int16_t type, Fixed ax, Fixed ay, uint8_t inKind, Fixed ix, Fixed iy, uint8_t outKind,
                               Fixed ox, Fixed oy) {
    Path* path = TopPath();
    if (!path)
        Raise(dbiferr::kWrongKind);
    // Beyond the reserved room the storage grows (never written past).
    path->AppendPointFast(PointRecord(type, ax, ay, inKind, ix, iy, outKind, ox, oy), false);
}

void DBIF::PathReserve(int32_t n) {
    Path* path = TopPath();
    if (!path)
        Raise(dbiferr::kWrongKind);
    // The range is tested before narrowing to 16 bits: 32000 fits, while 65537 would otherwise
    // turn into 1.
    if (n < 0 || n >= kMaxPathPoints + 1)
        Raise(err::kPathTooBig);
    path->ReservePoints(static_cast<int16_t>(n));
}

// Shared by PathMoveTo and FinishPath to settle the path being drawn. An empty stack or another
// kind of top entry, such as the composite before its first path, is left alone, so both may call
// it unconditionally.
void DBIF::EndOrDropTopPath() {
    if (GetDepth() == 0)
        return;
    auto* path = dynamic_cast<Path*>(Peek(0, classid::kObject));
    if (!path)
        return;
    if (path->GetPointCount() > 1) {
        // The even-odd flag is added to the existing flags, so a path closed by PathClose stays
        // closed.
        path->SetPathFlags(static_cast<uint16_t>(path->GetPathFlags() | kPathEvenOdd));
        EndElem(true, false);
    } else {
        Pop(1);
    }
}

void DBIF::PathMoveTo(Fixed x, Fixed y) {
    // The old path must be settled while it is still on top; once the new one is pushed, EndElem
    // would act on that instead.
    EndOrDropTopPath();
    Path* path = NewPath();
    path->AppendPoint(CornerAt(x, y));
}

void DBIF::PathLineTo(Fixed x, Fixed y) {
    PathAppendPoint(0, x, y, kHandleModeFixed, x, y, kHandleModeFixed, x, y);
}

// A curve is split over two points: c1 becomes the outgoing handle of the previous point, c2 the
// incoming handle of the new one. From (0,0) with c1 (1,2), c2 (3,2) and end (4,0), point 0 gets
// out (1,2) and point 1 gets in (3,2) with out (4,0), so a following line starts straight.
void DBIF::PathCurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) {
    Path* path = TopPath();
    if (!path)
        Raise(dbiferr::kWrongKind);
    if (const int16_t count = path->GetPointCount(); count > 0) {
        PathPoint last;
        path->AccessPoint(static_cast<int16_t>(count - 1), &last, true);
        last.out = FixedPoint{c1x, c1y};
        // Only the low three bits change; the previous point keeps its incoming mode.
        last.handleModes = static_cast<uint8_t>((last.handleModes & ~7) | kHandleModeFixed);
        path->AccessPoint(static_cast<int16_t>(count - 1), &last, false);
    }
    PathAppendPoint(0, x, y, kHandleModeFixed, c2x, c2y, kHandleModeFixed, x, y);
}

void DBIF::PathClose() {
    Path* path = TopPath();
    if (!path)
        Raise(dbiferr::kWrongKind);
    const int16_t count = path->GetPointCount();
    if (count < 2 || path->IsClosed())
        return;
    PathPoint first, last;
    path->AccessPoint(0, &first, true);
    path->AccessPoint(static_cast<int16_t>(count - 1), &last, true);
    // Points (0,0), (10,0), (10,10), (0,0) become three, and the closed flag supplies the segment
    // back to the start. The last point's incoming handle shapes that final segment, so it moves
    // to the first point before the duplicate is deleted. When the anchors differ, all points stay
    // and the flag alone joins the ends.
    if (first.anchor == last.anchor) {
        first.in = last.in;
        first.handleModes = static_cast<uint8_t>((first.handleModes & ~(7 << 3)) | (kHandleModeFixed << 3));
        path->AccessPoint(0, &first, false);
        path->DeletePoint(static_cast<int16_t>(count - 1));
    }
    path->SetPathFlags(static_cast<uint16_t>(path->GetPathFlags() | kPathClosed));
}

void DBIF::PathAccessPoint(int16_t index, int16_t* type, FixedPoint* anchor, uint8_t* inKind, FixedPoint* in,
                           uint8_t* outKind, FixedPoint* out, bool read) {
    Path* path = TopPath();
    if (!path)
        Raise(dbiferr::kWrongKind);
    if (read) {
        PathPoint p;
        path->AccessPoint(index, &p, true);
        if (type)
            *type = p.kind;
        if (anchor)
            *anchor = p.anchor;
        if (inKind)
            *inKind = static_cast<uint8_t>((p.handleModes >> 3) & 7);
        if (in)
            *in = p.in;
        if (outKind)
            *outKind = static_cast<uint8_t>(p.handleModes & 7);
        if (out)
            *out = p.out;
        return;
    }
    // A write replaces the whole record and does not merge with the stored point: a missing anchor
    // becomes (0,0), missing handles fall on the anchor, and missing kinds become 0. To change one
    // field, read the point first and pass everything back.
    const FixedPoint a = anchor ? *anchor : FixedPoint{}, i = in ? *in : a, o = out ? *out : a;
    PathPoint p = PointRecord(type ? *type : 0, a.x, a.y, inKind ? *inKind : 0, i.x, i.y, outKind ? *outKind : 0, o.x,
                              o.y);
    path->AccessPoint(index, &p, false);
}

void DBIF::SetPathFlags(uint16_t flags) {
    auto* element = static_cast<Element*>(Peek(0, classid::kElement));
    if (auto* path = ObjectCast<Path>(element)) {
        // The flags are replaced here, not added to, so a bit left out is cleared. Automatic
        // handles are then recomputed, because closing or opening a path changes the neighbours of
        // its end points.
        path->SetPathFlags(static_cast<uint16_t>(flags & 7));
        if (path->GetPointCount() > 0)
            path->RefreshAutoHandles();
        return;
    }
    if (auto* composite = ObjectCast<CompositePath>(element)) {
        for (int16_t i = 0; i < composite->GetCount(); ++i) {
            // Each member is pushed for a moment so that the recursive call finds it on top. This
            // needs one free stack entry; on a full stack Push raises -29101.
            Push(composite->GetElem(i));
            SetPathFlags(static_cast<uint16_t>((flags & 7) | kPathEvenOdd));
            Pop(1);
        }
        return;
    }
    Raise(dbiferr::kWrongKind);
}

// Starts the path protocol: PathMoveTo then stacks a path above this composite, the line and curve
// calls extend it, and the next PathMoveTo or FinishPath ends it into the composite.
void DBIF::BeginCompositePath() {
    NewCompositePath();
    SetPathFlags(kPathEvenOdd);
}

// Works in place and pops nothing; a top entry that is neither a path nor a composite is ignored.
void DBIF::CleanPaths() {
    Object* top = Peek(0, classid::kObject);
    if (auto* path = ObjectCast<Path>(top)) {
        path->RemoveDuplicatePoints();
    } else if (auto* composite = ObjectCast<CompositePath>(top)) {
        for (int16_t i = 0; i < composite->GetCount(); ++i)
            if (auto* member = ObjectCast<Path>(composite->GetElem(i)))
                member->RemoveDuplicatePoints();
    }
}

void DBIF::FinishPath() {
    EndOrDropTopPath();
    auto* composite = static_cast<CompositePath*>(Peek(0, classid::kCompositePath));
    // This happens when every path drawn had fewer than two points and was dropped. The composite
    // is still on the stack when the error is raised.
    if (!composite || composite->GetCount() == 0)
        Raise(dbiferr::kNothingToFinish);
    CleanPaths();
    if (composite->GetCount() == 1) {
        // A lone path replaces its composite on the stack.
        OPtr<Element> path(composite->GetElem(0));
        composite->RemoveElem(path.get());
        path->SetParent(nullptr);
        Pop(1);
        Push(path.get());
    }
}

void DBIF::SetFlatness(int16_t value) {
    auto* figure = static_cast<Figure*>(Peek(0, classid::kFigure));
    if (figure)
        figure->AccessFlatness(&value, false);
}

// --- Transformations

void DBIF::Transform(const FixedMatrix& matrix) {
    Object* top = Peek(0, classid::kFileable);
    if (top && (top->IsKindOf(classid::kElement) || top->IsKindOf(classid::kVElement))) {
        TransformRecord record;
        record.matrix = matrix;
        record.options = 8;
        static_cast<Element*>(top)->Transform(record, -1, 0);
        return;
    }
    if (auto* procedure = ObjectCast<Procedure>(top)) {
        TransformRecord record;
        record.matrix = matrix;
        record.options = 8;
        Procedure* copy = procedure->Transformed(record);
        // Transformed may answer null or the procedure itself; the stack entry then stays as it
        // is.
        if (copy && copy != procedure) {
            OPtr<Procedure> held(copy);
            Pop(1);
            Push(held.get());
        }
        return;
    }
    Raise(dbiferr::kWrongKind);
}

void DBIF::ApplyTransform(Fixed a, Fixed b, Fixed c, Fixed d, Fixed tx, Fixed ty) {
    FixedMatrix m{};
    MtxSetValues(m, a, b, c, d, tx, ty);
    Transform(m);
}

void DBIF::ApplyTransformFloat(float a, float b, float c, float d, float tx, float ty) {
    // The entries hold the bit patterns of floats rather than Fixed values, which kMtxFloat marks.
    // MtxClassify has to run after they are filled in and before the matrix is used.
    FixedMatrix m{kMtxFloat, 0, MtxFloatBits(a), MtxFloatBits(b), MtxFloatBits(c), MtxFloatBits(d),
                  MtxFloatBits(tx), MtxFloatBits(ty)};
    MtxClassify(m);
    Transform(m);
}

}  // namespace iw
