/*
 * Bends a tree of artwork (the original) into a closed outline with four corners and keeps the
 * bent copy (the result) beside it. Rebuild is the centre: it makes a mesh from the outline,
 * measures the original, sends it through DistortContents and frees the mesh again. Drawing and
 * PostScript output go to the result, while a dropped colour finds its way back to the original
 * through marker attributes. autoRebuild_ holds back rebuilds during a series of changes, and
 * busy_ makes the envelope ignore change reports it causes itself. After a read, markers and grid
 * are made late, by EnsureLinked.
 */
#include "Core/Db/Envelope.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "Core/Db/AddressSet.h"
#include "Core/Db/CompositePath.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Group.h"
#include "Core/Db/NewBlend.h"
#include "Core/Props/PropLst.h"
#include "Core/Db/Symbols.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Db/AssocCmd.h"
#include "Core/Db/CopyElementsCmd.h"
#include "Core/Db/ElemPHandle.h"
#include "Core/Geometry/EnvelopeMesh.h"
#include "Core/Geometry/PHandle.h"
#include "Core/Geometry/PathFit.h"
#include "Core/Geometry/Segment.h"
#include "Core/Db/AppShell.h"

namespace iw {

IW_REGISTER_CLASS(Envelope);

namespace {

// Fractions are stored in runs of at most this many values per transfer.
constexpr int32_t kFractionRun = 256;
// Each share computed from the segment lengths is raised by this much, so
// that a side parameter of 1.0 is reached slightly before the side's end.
constexpr Fixed kFractionBias = 6;
// Refitting of mapped outlines.
constexpr Fixed kRefitTolerance = kFixedHalf;
constexpr Fixed kRefitCornerAngle = 60 * kFixedOne;
constexpr int32_t kRefitDensity = 16;
// Tree walks of the original and the result.
constexpr uint32_t kMarkerWalk = kTraverseMembers | kTraverseSkipContainers | kTraverseNoSubpaths;  // 0xa2
constexpr uint32_t kNestedWalk = kTraverseMembers | kTraverseSkipContainers;                        // 0x22

MName* MarkerKey() { return PropKey(Key::kEnveloperMarker); }

// Takes over an element handed out retained (count + 1).
OPtr<Element> Adopt(Element* retained) {
    // The holder takes its own reference before the handed-over one is released, so the count
    // cannot reach zero in between.
    OPtr<Element> held(retained);
    if (retained)
        retained->Release();
    return held;
}

// Answers a reference, so the setter at the end of the file writes through it. While the hook is
// null, a text column yields no outlines and DistortContents raises for it.
EnvelopeTextOutlinesHook& TextOutlinesHook() {
    static EnvelopeTextOutlinesHook hook = nullptr;
    return hook;
}

// The distortion of a text column: its outlines (a lone path put into a
// group with the column's parent) distorted as a group, each part of the
// answer marked with the column's marker so that a hit on a distorted
// glyph names the column. Null when the column gives nothing.
OPtr<Element> DistortTextThrough(Envelope* envelope, Element* text, const FixedRect& source) {
    const EnvelopeTextOutlinesHook hook = TextOutlinesHook();
    OPtr<Element> outlines = hook ? Adopt(hook(text)) : OPtr<Element>();
    if (!outlines)
        return {};
    if (!outlines->IsKindOf(classid::kGroup)) {
        OPtr<Group> group(NewGroup());
        group->InsertElem(outlines.get(), kAppendIndex);
        outlines = group.get();
    }
    // The outlines need the column's ancestors above them, because DistortObject takes each piece
    // to the page and back through the matrices of its parents.
    outlines->SetParent(text->GetParent());
    OPtr<Element> answer = envelope->DistortContents(outlines.get(), source);
    Object* marker = nullptr;
    text->HasAttr(MarkerKey(), &marker);
    for (int16_t i = 0; answer && marker && i < answer->GetCount(); ++i)
        if (Element* part = answer->GetElem(i))
            part->SetAttr(MarkerKey(), marker);
    return answer;
}

OPtr<Element> CloneElement(const Element* element) {
    return OPtr<Element>(static_cast<Element*>(element->Clone()));
}

// Every element of the tree the walk visits.
template <class Visit>
void WalkTree(Element* root, uint32_t flags, Visit visit) {
    if (!root)
        return;
    // The visitor must not add or remove elements, since the traversal is still standing in the
    // tree. FlattenNestedEnvelopes therefore collects first and replaces afterwards.
    ElemTraversal t(flags, kTraverseNoLimit);
    t.Push(root);
    while (t.depth > 0)
        if (t.current->TraverseStep(t))
            visit(t.current);
}

// Restores a flag when the scope ends, also by an exception.
class FlagScope {
public:
    // Saves the value found rather than assuming one, so scopes on the same flag can nest: an
    // inner scope ending inside Rebuild leaves the flag as the outer one set it.
    FlagScope(bool& flag, bool value) : flag_(flag), saved_(flag) { flag_ = value; }
    ~FlagScope() { flag_ = saved_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool saved_;
};

// Frees a path record when the scope ends.
struct PHandleHolder {
    PHandle* ph = nullptr;
    ~PHandleHolder() {
        if (ph)
            PHandleFree(ph);
    }
};

// A segment takes the outgoing handle of its first point and the incoming handle of its second;
// the other two handles belong to the neighbouring segments.
CubicSegment SegmentBetween(const PathPoint& a, const PathPoint& b) {
    return CubicSegment{a.anchor, a.out, b.in, b.anchor};
}

// The modulo closes the outline: with 8 points, segment 7 runs from point 7 back to point 0.
int32_t SegmentLength(const PathPoint* points, int32_t count, int32_t i) {
    return SegmentApproxLength(SegmentBetween(points[i], points[(i + 1) % count]));
}

// The side (0..3) that the segment beginning at point i belongs to.
int SideOf(const std::array<int32_t, 4>& corners, int32_t i) {
    for (int k = 0; k < 3; ++k) {
        const int32_t from = corners[static_cast<size_t>(k)], to = corners[static_cast<size_t>(k) + 1];
        if (from <= to ? (i >= from && i < to) : (i >= from || i < to))
            return k;
    }
    return 3;
}

// (len << 16) / total rounded to nearest, for totals beyond 32 bits too.
Fixed Share(int64_t len, int64_t total) {
    if (total <= 0)
        return 0;
    return static_cast<Fixed>(((len << 16) + total / 2) / total);
}

PathPoint ShapePoint(FixedPoint in, FixedPoint anchor, FixedPoint out, int16_t kind) {
    PathPoint p;
    p.kind = kind;
    p.marks = 3;
    p.anchor = anchor;
    p.in = in;
    p.out = out;
    return p;
}

void AddRect(FixedRect& into, const FixedRect& r) {
    into.x0 = std::min(into.x0, r.x0);
    into.y0 = std::min(into.y0, r.y0);
    into.x1 = std::max(into.x1, r.x1);
    into.y1 = std::max(into.y1, r.y1);
}

// Joins the page box of the element to box. The depth limit ends the recursion on trees nested too
// deeply; what lies below it is not measured.
void AddContentsBounds(Element* element, FixedRect& box, int depth) {
    if (!element || depth > kTraverseMaxDepth)
        return;
    // An envelope is also a path, so it has to be caught before the figure case, which would
    // measure its outline instead of the artwork it shows. GetResult may build that result here.
    if (auto* envelope = ObjectCast<Envelope>(element)) {
        AddContentsBounds(envelope->GetResult(), box, depth + 1);
        return;
    }
    if (auto* clip = ObjectCast<ClipGroup>(element)) {
        // Only the clipping path counts.
        AddContentsBounds(clip->GetClipPath(), box, depth + 1);
        return;
    }
    if (element->IsKindOf(classid::kFigure)) {
        FixedMatrix toPage = kIdentityMatrix;
        element->GetMatrix(&toPage, nullptr, true);
        FixedRect r = kEmptyUnionBox;
        FigureBounds(element, nullptr, &toPage, &r);
        AddRect(box, r);
        // Brush artwork can reach beyond the figure it is painted along, so its own bounds are
        // joined to those of the figure.
        if (Object* stroke = element->GetAttr(PropKey(Key::kStroke)))
            if (GetBrushHooks().getBrushArtwork)
                if (OPtr<Element> art = Adopt(GetBrushHooks().getBrushArtwork(stroke, element)))
                    AddContentsBounds(art.get(), box, depth + 1);
        return;
    }
    if (element->IsKindOf(classid::kGroup) || element->IsKindOf(classid::kCompositePath)) {
        for (int16_t i = 0; i < element->GetCount(); ++i)
            AddContentsBounds(element->GetElem(i), box, depth + 1);
        return;
    }
    // The remaining kinds answer from a cached box; dropping it first makes GetBBox measure the
    // element as it stands now.
    element->InvalidateBBox();
    FixedRect r = kEmptyUnionBox;
    element->GetBBox(3, &r);
    AddRect(box, r);
}

// Copies the attributes (and for two paths the point-kind word) of one
// element to another.
void CopyAttrsOf(Element* from, Element* to) {
    if (PropLst* list = from->GetAttrList())
        to->SetAttrList(static_cast<PropLst*>(list->Clone()));
    auto* a = ObjectCast<Path>(from);
    auto* b = ObjectCast<Path>(to);
    if (a && b) {
        uint16_t word = 0;
        a->PointKindAccess(&word, true);
        b->PointKindAccess(&word, false);
    }
}

}  // namespace

// --- Construction and copies

Envelope* NewEnvelope() {
    return NewObject<Envelope>();
}

// Only the shape is copied. The original and the grid are left out, and Clone gives the copy its
// own, since both need parent pointers or markers that belong to one envelope.
Envelope::Envelope(const Envelope& other)
    : Path(other), corners_(other.corners_), fractions_(other.fractions_), autoRebuild_(true) {}

// Each element of the original carries a marker naming itself, a ring that would keep it alive
// after the envelope lets go. The markers in the result and in the grid results are taken off as
// well.
Envelope::~Envelope() {
    StripEnvelopeMarkers(original_.get());
    StripEnvelopeMarkers(result_.get());
    for (auto& line : gridResult_)
        StripEnvelopeMarkers(line.get());
}

Object* Envelope::Clone() const {
    // An envelope just read has no markers or grid lines yet; they are made before anything is
    // copied from it.
    const_cast<Envelope*>(this)->EnsureLinked();
    NewGuard<Envelope> copy(static_cast<Envelope*>(Path::Clone()));
    {
        // SetOriginal and ShowGrid each end in a rebuild. With the flag off both return early
        // there, and the copy is distorted once, below. The original goes in first because the
        // grid is laid over its bounds.
        FlagScope off(copy->autoRebuild_, false);
        if (original_)
            copy->SetOriginal(CloneElement(original_.get()).get());
        copy->ShowGrid(gridShown_);
    }
    copy->RebuildIfAuto();
    return copy.Hand();
}

void Envelope::SwapMembers(Object& other) {
    Path::SwapMembers(other);
    auto& o = static_cast<Envelope&>(other);
    std::swap(original_, o.original_);
    std::swap(result_, o.result_);
    std::swap(corners_, o.corners_);
    std::swap(fractions_, o.fractions_);
    std::swap(gridShown_, o.gridShown_);
    std::swap(gridLines_, o.gridLines_);
    std::swap(gridResult_, o.gridResult_);
    std::swap(autoRebuild_, o.autoRebuild_);
    std::swap(hitChild_, o.hitChild_);
    std::swap(members_, o.members_);
    std::swap(busy_, o.busy_);
    std::swap(mesh_, o.mesh_);
    std::swap(linkPending_, o.linkPending_);
    // The parent pointers of the exchanged elements still name the envelope they came from, and
    // nothing else would correct them.
    ReparentOwned();
    o.ReparentOwned();
}

void Envelope::ReparentOwned() {
    if (original_)
        original_->SetParent(this);
    if (result_)
        result_->SetParent(this);
}

// --- Filing

void Envelope::FileFields(NoteableStream& stream) {
    Path::FileFields(stream);
    stream.ObjectRefOf(original_);
    // The collecting pass only wants the references, and those have been handed over by now.
    if (stream.IsCollecting())
        return;
    // The values pass through locals, so corners, fractions and the grid flag of this envelope
    // change only after every one of them has been read.
    std::array<int32_t, 4> corners = corners_;
    stream.LongsC(4, corners.data());
    uint8_t grid = gridShown_ ? 1 : 0;
    stream.Bytes(1, &grid);
    int32_t n = static_cast<int32_t>(fractions_.size());
    stream.LongC(&n);
    std::vector<Fixed> fractions;
    if (stream.IsReading()) {
        // The points are in place already (the element array comes first):
        // a count that does not fit them is refused before any further
        // read, so no huge allocation follows from a bad file.
        if (n != GetPointCount() + 1 || grid > 1)
            Raise(err::kBadData);
        fractions.resize(static_cast<size_t>(n));
    } else {
        fractions = fractions_;
    }
    // With 600 values the runs are 256, 256 and 88.
    for (int32_t done = 0; done < n; done += kFractionRun)
        stream.Longs(std::min(kFractionRun, n - done), fractions.data() + done);
    if (stream.IsReading()) {
        corners_ = corners;
        fractions_ = std::move(fractions);
        gridShown_ = grid != 0;
    }
}

namespace {

// Whether an element of the tree (its members, and the originals of the
// envelopes in it, each once) carries a marker naming anything but itself.
// The envelope marks each element of its original with itself and takes
// the marks off when it goes; a marker naming another object (the
// envelope, a layer, a group above) is a ring that nothing takes apart.
bool MarkedWithAnother(Element* root) {
    // The set of visited elements ends the walk even when the references read from a file lead in
    // a circle, and the explicit stack keeps deep trees from exhausting the call stack.
    AddressSet seen;
    std::vector<Element*> pending{root};
    MName* const key = MarkerKey();
    while (!pending.empty()) {
        Element* e = pending.back();
        pending.pop_back();
        if (!e || !seen.Insert(e))
            continue;
        Object* marker = nullptr;
        if (e->HasAttr(key, &marker) && marker && marker != e)
            return true;
        if (auto* list = ObjectCast<ElemList>(e)) {
            MList* members = list->GetElems();
            for (int32_t i = 0; members && i < members->Count(); ++i)
                pending.push_back(ObjectCast<Element>(members->At(i)));
        } else if (auto* envelope = ObjectCast<Envelope>(e)) {
            // A nested envelope is followed through its original only; its result is made from
            // that and is not filed. A null original is skipped when popped.
            pending.push_back(envelope->GetOriginal());
        }
    }
    return false;
}

}  // namespace

void Envelope::CheckReadMarkers(Object* object) {
    auto* envelope = static_cast<Envelope*>(object);
    if (envelope->original_ && MarkedWithAnother(envelope->original_.get())) {
        // The original is released before the error goes out, because the foreign marker may close
        // a ring through it.
        envelope->original_.reset();
        Raise(err::kBadData);
    }
}

void Envelope::ReadFrom(NoteableStream& stream) {
    Path::ReadFrom(stream);
    // Corners index the point array from here on (SideOf, BuildMesh), so they are checked before
    // any other use.
    CheckShape(corners_, fractions_);
    // The original is the envelope's alone; nothing parents it before its
    // first use (the checks of element lists walk through it). A refused
    // original is let go: it may lead back to the envelope, a ring that
    // would keep the objects read alive.
    try {
        ClaimReadElement(original_.get(), this);
    } catch (...) {
        original_.reset();
        throw;
    }
    // The markers of the original, once all of it is read.
    if (!stream.CheckWhenReadAhead(this, &Envelope::CheckReadMarkers))
        CheckReadMarkers(this);
    // The original is read after this envelope (references follow the
    // object that names them): its grid and markers are made at first use.
    linkPending_ = true;
}

void Envelope::EnsureLinked() {
    if (!linkPending_)
        return;
    // Cleared first, because ShowGrid, SetOriginal and the Rebuild inside them all call
    // EnsureLinked again.
    linkPending_ = false;
    // No result is made here: the rebuilds inside return at once. Rebuild and GetResult make it
    // when it is wanted.
    FlagScope off(autoRebuild_, false);
    if (gridShown_) {
        // The flag came from the file without any lines behind it. Left on, ShowGrid(true) would
        // see no change and return without making them.
        gridShown_ = false;
        ShowGrid(true);
    }
    // Setting the same original again gives it its markers, flattens it and fills members_. The
    // local holder keeps it alive while the field is cleared.
    OPtr<Element> original = original_;
    original_.reset();
    SetOriginal(original.get());
}

// From generation 4 on, the envelope is written as it is. Below that, a plain copy of its result
// stands in for it, or null when there is none.
Object* Envelope::WriteAsResult(int32_t generation) {
    if (generation >= 4)
        return this;
    Rebuild();
    if (!result_)
        return nullptr;
    NewGuard<Element> copy(static_cast<Element*>(result_->Clone()));
    // The markers name elements of this envelope's original, which the copy must not keep alive or
    // refer to.
    StripEnvelopeMarkers(copy.get());
    copy->SetParent(GetParent());
    return copy.Hand();
}

// --- Shape

void Envelope::CheckShape(const std::array<int32_t, 4>& corners, std::span<const Fixed> fractions) const {
    const int32_t points = const_cast<Envelope*>(this)->GetPointCount();
    if (static_cast<int32_t>(fractions.size()) != points + 1 || points < 4)
        Raise(err::kBadData);
    // Increasing in outline order except for one wrap-around.
    int wraps = 0;
    for (size_t k = 0; k < 4; ++k) {
        if (corners[k] < 0 || corners[k] >= points)
            Raise(err::kBadData);
        // With {0, 2, 4, 6} only 6 to 0 steps back, which is the one wrap allowed; {6, 0, 2, 4}
        // has its single wrap at the front. {0, 4, 2, 6} steps back twice and {0, 2, 2, 6} repeats
        // a corner, which also counts, so both are refused.
        if (corners[(k + 1) % 4] <= corners[k])
            ++wraps;
    }
    if (wraps != 1)
        Raise(err::kBadData);
}

void Envelope::SetCorners(const std::array<int32_t, 4>& corners) {
    const int32_t count = GetPointCount();
    // A dummy list of the right size lets CheckShape judge the corners and the point count alone;
    // the real fractions are replaced below.
    std::vector<Fixed> probe(static_cast<size_t>(count) + 1, 0);
    CheckShape(corners, probe);
    corners_ = corners;
    const PathPoint* points = Points();
    std::vector<int32_t> len(static_cast<size_t>(count));
    // Sums are kept in 64 bits, since the lengths of a whole side may not fit in 32.
    std::array<int64_t, 4> total{};
    for (int32_t i = 0; i < count; ++i) {
        len[static_cast<size_t>(i)] = SegmentLength(points, count, i);
        total[static_cast<size_t>(SideOf(corners_, i))] += len[static_cast<size_t>(i)];
    }
    // Each segment gets its share of its own side. Segments of 30 and 10 on a side of 40 give
    // 49152 and 16384, stored as 49158 and 16390 with the bias. The entry after the last point
    // stays 0.
    fractions_.assign(static_cast<size_t>(count) + 1, 0);
    for (int32_t i = 0; i < count; ++i)
        fractions_[static_cast<size_t>(i)] =
            Share(len[static_cast<size_t>(i)], total[static_cast<size_t>(SideOf(corners_, i))]) + kFractionBias;
}

std::vector<Fixed> Envelope::GetFractions() const {
    if (fractions_.empty())
        return {};
    // The closing 0 is internal and left off; SetFractions puts it back.
    return std::vector<Fixed>(fractions_.begin(), fractions_.end() - 1);
}

// Takes one value per point. Fewer are refused, further ones are ignored, and no rebuild follows.
void Envelope::SetFractions(std::span<const Fixed> fractions) {
    const size_t needed = static_cast<size_t>(GetPointCount()) + 1;
    if (fractions.size() < needed - 1)
        Raise(err::kBadData);
    fractions_.assign(fractions.begin(), fractions.begin() + static_cast<std::ptrdiff_t>(needed - 1));
    fractions_.push_back(0);
}

// Makes a rectangle of eight points, corners at even indices and side middles at odd ones, and
// leaves the rebuild to the caller.
void Envelope::InitDefaultShape(const FixedRect& r) {
    FlagScope off(autoRebuild_, false);
    const Fixed l = r.x0, t = r.y0, rt = r.x1, b = r.y1;
    // A sixth of the side is a third of each half. On a side from 0 to 600 the middle is 300 and
    // the handles of the first half lie at 100 and 200, so the curve is straight and evenly paced.
    const Fixed w6 = FixedDiv(rt - l, 6 * kFixedOne), h6 = FixedDiv(b - t, 6 * kFixedOne);
    const Fixed mx = l + (rt - l) / 2, my = t + (b - t) / 2;
    const PathPoint shape[8] = {
        ShapePoint({l, t + h6}, {l, t}, {l + w6, t}, 0),
        ShapePoint({mx - w6, t}, {mx, t}, {mx + w6, t}, 2),
        ShapePoint({rt - w6, t}, {rt, t}, {rt, t + h6}, 0),
        ShapePoint({rt, my - h6}, {rt, my}, {rt, my + h6}, 2),
        ShapePoint({rt, b - h6}, {rt, b}, {rt - w6, b}, 0),
        ShapePoint({mx + w6, b}, {mx, b}, {mx - w6, b}, 2),
        ShapePoint({l + w6, b}, {l, b}, {l, b - h6}, 0),
        ShapePoint({l, my + h6}, {l, my}, {l, my - h6}, 2),
    };
    // The calls name Path directly because the envelope's own DeletePoint and InsertPoint would
    // move corners, split fractions and rebuild for each point. Deleting from the end leaves the
    // remaining indices alone.
    while (GetPointCount() > 0)
        Path::DeletePoint(static_cast<int16_t>(GetPointCount() - 1));
    for (const PathPoint& p : shape)
        Path::InsertPoint(GetPointCount(), p, false);
    Path::SetClosed(true, false);
    corners_ = {0, 2, 4, 6};
    // Every side has two segments of equal length, so each gets half of it.
    fractions_.assign(8, kFixedHalf);
    fractions_.push_back(0);
}

// Makes a polygon: handles lie on their anchors, so all segments are straight.
void Envelope::InitFromPoints(const FixedPoint* points, int32_t n) {
    if (n < 4 || n > kMaxPathPoints)
        Raise(err::kBadData);
    FlagScope off(autoRebuild_, false);
    while (GetPointCount() > 0)
        Path::DeletePoint(static_cast<int16_t>(GetPointCount() - 1));
    for (int32_t i = 0; i < n; ++i)
        Path::InsertPoint(GetPointCount(), ShapePoint(points[i], points[i], points[i], 0), false);
    Path::SetClosed(true, false);
    // The corners are spread by count, not by distance: 10 points give 0, 2, 5 and 7. At least
    // four points are needed for the four to differ.
    corners_ = {0, n / 4, 2 * n / 4, 3 * n / 4};
    fractions_.assign(static_cast<size_t>(n), kFixedOne);
    fractions_.push_back(0);
}

// --- Original and result

void StripEnvelopeMarkers(Element* element) {
    WalkTree(element, kMarkerWalk, [](Element* e) { e->RemoveAttr(MarkerKey()); });
}

void Envelope::SetOriginal(Element* element) {
    // Setting parents and attributes may report changes to this envelope; busy_ keeps ChildChanged
    // from rebuilding while the original is half set.
    FlagScope busy(busy_, true);
    // Keeps the element alive through the reset below, which matters when it is the present
    // original.
    OPtr<Element> hold(element);
    // The markers have to come off while the tree can still be reached; afterwards each element
    // would hold itself through its own marker.
    StripEnvelopeMarkers(original_.get());
    original_.reset();
    members_.clear();
    if (element) {
        // The parent is needed before flattening, so that nested envelopes compute their results
        // in their final place. It is set again below because flattening can answer a different
        // element.
        element->SetParent(this);
        OPtr<Element> flat = FlattenNestedEnvelopes(this, element);
        flat->SetParent(this);
        original_ = flat;
        // Each element is marked with itself. Distorted pieces inherit the marker with the copied
        // attributes, and DropColor follows it back to the element here.
        WalkTree(original_.get(), kMarkerWalk, [this](Element* e) {
            e->SetAttr(MarkerKey(), e);
            members_.push_back(e);
        });
        // IsMember uses a binary search by address, which needs this order.
        std::sort(members_.begin(), members_.end());
    }
    busy_ = false;
    Rebuild();
}

bool Envelope::HoldsElement(const Element* member) {
    return member && member == original_.get();
}

// Compares addresses only, so the element asked about is not looked into.
bool Envelope::IsMember(const Element* element) const {
    const_cast<Envelope*>(this)->EnsureLinked();
    return std::binary_search(members_.begin(), members_.end(), element);
}

void Envelope::UnmarkResult() {
    if (!result_)
        return;
    StripEnvelopeMarkers(result_.get());
    result_.reset();
    // The remembered hit points into the result just dropped and must not outlive it.
    hitChild_ = nullptr;
}

// Does nothing without an original or while autoRebuild_ is off. If the distortion raises, the
// envelope is left without a result, and GetResult tries again at the next use.
void Envelope::Rebuild() {
    EnsureLinked();
    if (!original_ || !autoRebuild_)
        return;
    // With this flag off, any call that comes back into Rebuild returns at once, and busy_ does
    // the same for ChildChanged.
    FlagScope off(autoRebuild_, false);
    FlagScope busy(busy_, true);
    UnmarkResult();
    // The mesh lives only as long as one rebuild; this frees it on every way out, exceptions
    // included.
    struct MeshScope {
        Envelope* e;
        ~MeshScope() { e->FreeMesh(); }
    } meshScope{this};
    if (!BuildMesh()) {
        result_ = CloneElement(original_.get());
    } else {
        FixedRect source;
        // These bounds are the rectangle that gets mapped onto the outline. Every piece and the
        // grid must use the same one, or they would no longer fit together.
        EnvelopeContentsBounds(original_.get(), &source);
        result_ = DistortContents(original_.get(), source);
        if (gridShown_)
            for (size_t i = 0; i < gridLines_.size(); ++i) {
                StripEnvelopeMarkers(gridResult_[i].get());
                gridResult_[i] = DistortObject(gridLines_[i].get(), source);
            }
    }
    // The result lies in the envelope as the original does, and without this parent its matrix to
    // the page would lack the envelope's ancestors.
    result_->SetParent(this);
    if (DocMan* doc = GetCurrentDocMan())
        doc->QueueRedraw(this, 0);
}

void Envelope::RebuildIfAuto() {
    if (autoRebuild_)
        Rebuild();
}

// Builds the result on demand. Still null without an original or while automatic rebuilding is
// off.
Element* Envelope::GetResult() {
    if (!result_)
        Rebuild();
    return result_.get();
}

// Switching on rebuilds at once, so a caller can switch off, make several changes and switch on
// again for a single rebuild.
void Envelope::SetAutoRebuild(bool on) {
    autoRebuild_ = on;
    if (on)
        Rebuild();
}

bool Envelope::BuildMesh() {
    FreeMesh();
    // Without corners there is no mesh, and Rebuild then shows an unchanged copy of the original.
    if (corners_[0] < 0)
        return false;
    // The mesh is made in page coordinates, since pieces from different groups meet there;
    // DistortObject brings every outline to the same space.
    FixedMatrix toPage = kIdentityMatrix;
    GetMatrix(&toPage, nullptr, true);
    PHandleHolder holder;
    // corners_ and fractions_ count the points of this path, so the record must keep the same
    // points. The switch is not tied to this record and has to be turned on again on the error
    // path too.
    PHandleEnableCleanup(false);
    try {
        holder.ph = ElemToPHandle(this, &toPage);
    } catch (...) {
        PHandleEnableCleanup(true);
        throw;
    }
    PHandleEnableCleanup(true);
    if (!holder.ph)
        return false;
    std::vector<Fixed> fractions = fractions_;
    mesh_ = EnvelopeMeshBuild(holder.ph, corners_, fractions);
    return mesh_ != nullptr;
}

void Envelope::FreeMesh() {
    mesh_.reset();
}

// Takes the outline to the page, maps its points through the mesh, refits the curves and brings
// them back into the element's own space, so the answer can stand under the same parents.
OPtr<Element> Envelope::DistortObject(Element* element, const FixedRect& source) {
    FixedMatrix toPage = kIdentityMatrix, fromPage = kIdentityMatrix;
    element->GetMatrix(&toPage, &fromPage, true);
    PHandleHolder mapped, fitted;
    mapped.ph = ElemToPHandlePlain(element, &toPage);
    OPtr<Element> out;
    if (mapped.ph && mesh_) {
        EnvelopeMeshMapPHandle(*mesh_, mapped.ph, source);
        fitted.ph = PHandleMapContours(mapped.ph, kRefitTolerance, kRefitCornerAngle, kRefitDensity, true, true);
        if (fitted.ph)
            out = Adopt(PHandleToElems(fitted.ph, &fromPage));
    }
    // An element without an outline, or one the refit gives nothing for, is kept undistorted
    // rather than lost.
    if (!out)
        return CloneElement(element);
    // Besides fill and stroke this carries the marker over, which ties the new piece to its
    // source.
    CopyAttrsOf(element, out.get());
    return out;
}

// Chooses the treatment by kind and calls itself for whatever contains further elements. The order
// of the tests matters: an envelope is a path too and must be met before the path case. Never
// answers null; an element that cannot be handled raises.
OPtr<Element> Envelope::DistortContents(Element* element, const FixedRect& source) {
    OPtr<Element> answer;
    // A brush stroke is distorted as the artwork it paints.
    Object* stroke = element->GetAttr(PropKey(Key::kStroke));
    OPtr<Element> brushArt = stroke && GetBrushHooks().getBrushArtwork
                                 ? Adopt(GetBrushHooks().getBrushArtwork(stroke, element))
                                 : OPtr<Element>();
    // Were the hook to answer the element itself, distorting that as artwork would go on without
    // end.
    if (brushArt && brushArt.get() != element) {
        if (!brushArt->IsKindOf(classid::kGroup)) {
            OPtr<Group> group(NewGroup());
            group->SetParent(element->GetParent());
            group->InsertElem(brushArt.get(), kAppendIndex);
            brushArt = group.get();
        }
        answer = DistortContents(brushArt.get(), source);
    } else if (element->IsKindOf(classid::kTextColumn)) {
        answer = DistortTextThrough(this, element, source);
    } else if (auto* clip = ObjectCast<ClipGroup>(element)) {
        OPtr<Element> copy = CloneElement(clip);
        Element* first = copy->GetElem(0);
        if (first && first->IsKindOf(classid::kTextColumn)) {
            // A text clipping path: the distorted text alone stands for
            // the group, where the group stood.
            OPtr<Element> distorted = DistortContents(first, source);
            distorted->SetParent(clip->GetParent());
            answer = distorted;
        } else if (first) {
            OPtr<Element> distorted = DistortContents(first, source);
            // Only the first member, the clipping path, is exchanged; the ones after it stay as
            // cloned.
            copy->RemoveElem(first);
            copy->InsertElem(distorted.get(), 0);
        }
        answer = copy;
    } else if (element->IsKindOf(classid::kEnvelope)) {
        auto* nested = static_cast<Envelope*>(element);
        // The nested envelope stays an envelope: its outline is distorted like any path, and its
        // copy then bends its own original into the new outline.
        OPtr<Element> outline = DistortObject(nested, source);
        OPtr<Element> copyHold = CloneElement(nested);
        auto* copy = static_cast<Envelope*>(copyHold.get());
        {
            // The copy's points and corners do not match until SetCorners has run, so it must not
            // rebuild before that.
            FlagScope off(copy->autoRebuild_, false);
            const int16_t n = outline->GetPointCount();
            for (int16_t i = 0; i < n; ++i) {
                PathPoint p;
                outline->AccessPoint(i, &p, true);
                if (i < copy->GetPointCount())
                    copy->Path::AccessPoint(i, &p, false);
                else
                    copy->Path::InsertPoint(i, p, false);
            }
            // Points the new outline does not have are cut from the end.
            while (copy->GetPointCount() > n && copy->GetPointCount() > 0)
                copy->Path::DeletePoint(static_cast<int16_t>(copy->GetPointCount() - 1));
            // Every segment was split once, so a corner's index doubles. When
            // the refit joined pieces again, doubled indices would miss the
            // corners (or leave the outline): each corner then becomes the
            // point nearest its own mapped position.
            const int32_t before = nested->GetPointCount();
            std::array<int32_t, 4> corners = nested->corners_;
            // For example, 8 points with corners {0, 2, 4, 6} become 16 points with corners {0, 4,
            // 8, 12}.
            if (n == 2 * before) {
                for (int32_t& c : corners)
                    c *= 2;
            } else {
                corners = NearestMappedCorners(*nested, *copy, source);
            }
            // Only after the points are final: it checks the corners against their number and
            // computes the fractions from the new segment lengths.
            copy->SetCorners(corners);
        }
        copy->RebuildIfAuto();
        answer = copyHold;
    } else if (element->IsKindOf(classid::kCompositePath) || element->IsKindOf(classid::kPath)) {
        answer = DistortObject(element, source);
    } else if (element->IsKindOf(classid::kGroup)) {
        auto* group = static_cast<Group*>(element);
        // The new group takes the old one's transform and parent. The members come back from the
        // page through the inverse of exactly those matrices, so without them they would land
        // elsewhere.
        NewGuard<Group> copy(NewGroup());
        FixedMatrix transform;
        if (group->GetTransform(&transform))
            copy->SetOwnTransform(&transform);
        CopyAttrsOf(group, copy.get());
        copy->SetParent(group->GetParent());
        for (int16_t i = 0; i < group->GetCount(); ++i) {
            OPtr<Element> child = DistortContents(group->GetElem(i), source);
            copy->InsertElem(child.get(), kAppendIndex);
        }
        answer = copy.get();
    } else if (auto* blend = ObjectCast<NewBlend>(element)) {
        // A blend is turned into a plain group of its elements first, which then takes the group
        // case.
        OPtr<Group> expanded = blend->ExpandToGroup();
        answer = DistortContents(expanded.get(), source);
    } else if (auto* instance = ObjectCast<SymbolInstance>(element)) {
        // The instance's artwork, placed where the instance is, its nested
        // envelopes flattened.
        if (OPtr<Element> artwork = instance->GetArtwork()) {
            artwork->SetParent(instance->GetParent());
            OPtr<Element> flat = FlattenNestedEnvelopes(this, artwork.get());
            answer = DistortContents(flat.get(), source);
        }
    } else if (element->IsKindOf(classid::kOval) || element->IsKindOf(classid::kRectFigure)) {
        OPtr<Object> path(element->ConvertToPath(nullptr));
        if (auto* p = ObjectCast<Element>(path.get())) {
            // The new path has no place in the document yet; with the figure's parent it gets the
            // same matrix to the page.
            p->SetParent(element->GetParent());
            answer = DistortObject(p, source);
        }
    }
    if (!answer)
        Raise(err::kMemory);
    return answer;
}

// Requires the mesh, so it may run only during a rebuild that made one. Each corner travels to the
// page, through the mesh and back, and is then compared with the anchors of the copy.
std::array<int32_t, 4> Envelope::NearestMappedCorners(Envelope& nested, Envelope& copy, const FixedRect& source) {
    FixedMatrix toPage = kIdentityMatrix, fromPage = kIdentityMatrix;
    nested.GetMatrix(&toPage, &fromPage, true);
    std::array<int32_t, 4> corners{};
    const int16_t n = copy.GetPointCount();
    for (size_t k = 0; k < 4; ++k) {
        PathPoint c;
        nested.Path::AccessPoint(static_cast<int16_t>(nested.corners_[k]), &c, true);
        FixedPoint p = MtxTransformPoint(toPage, c.anchor.x, c.anchor.y);
        EnvelopeMeshMapPoints(*mesh_, &p, 1, source);
        p = MtxTransformPoint(fromPage, p.x, p.y);
        // Negative means that no point has been tried yet. Of two points equally near, the lower
        // index wins.
        double best = -1;
        for (int16_t i = 0; i < n; ++i) {
            PathPoint q;
            copy.Path::AccessPoint(i, &q, true);
            const double d = VectorLengthReal(static_cast<double>(q.anchor.x) - p.x, static_cast<double>(q.anchor.y) - p.y);
            if (best < 0 || d < best) {
                best = d;
                corners[k] = i;
            }
        }
    }
    return corners;
}

// Replaces nested envelopes by copies of their results. The tree is changed in place, so callers
// pass one they own; an element that is itself an envelope is not changed, and a copy of its
// result comes back instead.
OPtr<Element> FlattenNestedEnvelopes(Envelope* envelope, Element* element) {
    if (auto* nested = ObjectCast<Envelope>(element)) {
        Element* result = nested->GetResult();
        if (!result)
            return OPtr<Element>(element);
        OPtr<Element> copy = CloneElement(result);
        copy->SetParent(envelope);
        return copy;
    }
    std::vector<Envelope*> found;
    WalkTree(element, kNestedWalk, [&](Element* e) {
        if (e != element)
            if (auto* nested = ObjectCast<Envelope>(e))
                found.push_back(nested);
    });
    for (Envelope* nested : found) {
        Element* parent = nested->GetParentElement();
        Element* result = nested->GetResult();
        // An envelope without a parent or a result stays in the tree as it is.
        if (!parent || !result)
            continue;
        OPtr<Element> copy = CloneElement(result);
        // The index is taken before the removal, so the copy gets the same place in the stacking
        // order.
        const int16_t index = parent->IndexOfChild(nested);
        // The parent may hold the last reference; the result read above belongs to this envelope.
        OPtr<Element> hold(nested);
        parent->RemoveElem(nested);
        parent->InsertElem(copy.get(), index);
    }
    return OPtr<Element>(element);
}

// When nothing contributes, out stays the empty union box, whose right edge lies left of its left
// one. ShowGrid tests for that.
void EnvelopeContentsBounds(Element* element, FixedRect* out) {
    FixedRect box = kEmptyUnionBox;
    AddContentsBounds(element, box, 0);
    *out = box;
}

Envelope* FindEnclosingEnvelope(Element* element) {
    // The search starts at the parent, so an envelope passed in does not answer itself.
    for (Element* e = element ? element->GetParentElement() : nullptr; e; e = e->GetParentElement())
        if (auto* envelope = ObjectCast<Envelope>(e))
            return envelope;
    return nullptr;
}

OPtr<Element> Envelope::CopyOriginal() {
    EnsureLinked();
    // The result is built at first use: an envelope just read has none yet.
    Element* result = original_ ? GetResult() : nullptr;
    if (!result)
        return {};
    FlagScope busy(busy_, true);
    OPtr<Element> copy = CloneElement(original_.get());
    FixedRect a, b;
    EnvelopeContentsBounds(copy.get(), &a);
    EnvelopeContentsBounds(result, &b);
    TransformRecord move;
    // Moves the copy so that the centres of the two boxes coincide. An original from 0 to 200 and
    // a result from 80 to 180 have centres 100 and 130, so the copy moves by 30.
    MtxSetTranslate(move.matrix, (b.x0 + (b.x1 - b.x0) / 2) - (a.x0 + (a.x1 - a.x0) / 2),
                    (b.y0 + (b.y1 - b.y0) / 2) - (a.y0 + (a.y1 - a.y0) / 2));
    move.options = 0;
    copy->Transform(move, kPartWhole, 0);
    return copy;
}

// --- Grid

Element* Envelope::GetGridLine(int32_t i) const {
    return i >= 0 && static_cast<size_t>(i) < gridLines_.size() ? gridLines_[static_cast<size_t>(i)].get() : nullptr;
}

Element* Envelope::GetGridResult(int32_t i) const {
    return i >= 0 && static_cast<size_t>(i) < gridResult_.size() ? gridResult_[static_cast<size_t>(i)].get()
                                                                  : nullptr;
}

void Envelope::ShowGrid(bool show) {
    EnsureLinked();
    if (show == gridShown_)
        return;
    if (!show) {
        for (auto& line : gridResult_)
            StripEnvelopeMarkers(line.get());
        gridLines_.clear();
        gridResult_.clear();
        gridShown_ = false;
        return;
    }
    try {
        FixedRect box = kEmptyUnionBox;
        if (original_)
            EnvelopeContentsBounds(original_.get(), &box);
        if (box.x1 < box.x0 || box.y1 < box.y0)
            box = kEmptyFixedRect;  // nothing to cover: the lines collapse at the origin
        // Ten lines cut each direction into eleven equal strips: over a height of 1100 the
        // horizontal lines lie at 100, 200 and so on up to 1000.
        const Fixed dx = FixedDiv(box.x1 - box.x0, 11 * kFixedOne);
        const Fixed dy = FixedDiv(box.y1 - box.y0, 11 * kFixedOne);
        for (int32_t line = 0; line < kEnvelopeGridLines; ++line) {
            NewGuard<Path> path(NewPath());
            path->SetupTrack(nullptr, nullptr, nullptr, false, 0, nullptr);
            const int32_t i = line % 10;
            for (int32_t j = 0; j < kEnvelopeGridPoints; ++j) {
                const FixedPoint at = line < 10 ? FixedPoint{box.x0 + j * dx, box.y0 + (i + 1) * dy}
                                                : FixedPoint{box.x0 + (i + 1) * dx, box.y0 + j * dy};
                PathPoint p = MakeCornerPoint(at.x, at.y);
                p.kind = 2;
                path->InsertPoint(static_cast<int16_t>(j), p, false);
            }
            gridLines_.emplace_back(path.get());
            // A plain copy is put beside each line, so the two lists have the same length even
            // when no rebuild follows. Rebuild and Transform use one index for both.
            gridResult_.emplace_back(CloneElement(path.get()));
        }
        // Set before the rebuild, which distorts the lines only while the grid counts as shown.
        gridShown_ = true;
    } catch (...) {
        gridLines_.clear();
        gridResult_.clear();
        gridShown_ = false;
        throw;
    }
    Rebuild();
}

// --- Element protocol

void Envelope::GetTag(TagId id, TagValue* value) const {
    if (id == tag::kFill || id == tag::kStroke) {
        // The envelope paints nothing itself, so its fill and stroke are those of the original, or
        // an empty value without one.
        if (original_)
            original_->GetTag(id, value);
        else
            *value = TagValue();
        return;
    }
    if (id == tag::kFigureCapability) {
        *value = TagValue::Int(0);
        return;
    }
    Path::GetTag(id, value);
}

void Envelope::PutTag(TagId id, const TagValue* value) {
    if (id == tag::kFill || id == tag::kStroke) {
        // Whatever value comes in, null is stored.
        const TagValue none = TagValue::Obj(nullptr);
        Path::PutTag(id, &none);
        return;
    }
    Path::PutTag(id, value);
}

void Envelope::CopyPutTag(AssocCmd* command, TagId id, const TagValue* value) {
    // An envelope has no fill or stroke of its own: the command's copy gets
    // null for them, everything else as for any figure. Without one of its
    // own already it is left alone: a copy would record an edit that
    // changes nothing.
    if (id == tag::kFill || id == tag::kStroke) {
        Object* own = nullptr;
        if (!HasAttr(PropKey(id == tag::kFill ? Key::kFill : Key::kStroke), &own) || !own)
            return;
        const TagValue none = TagValue::Obj(nullptr);
        Path::CopyPutTag(command, id, &none);
        return;
    }
    Path::CopyPutTag(command, id, value);
}

bool Envelope::GetStrokedBounds(Element*, int16_t mode, FixedRect* out) {
    GetBBoxXformed(mode >= 2, nullptr, out);
    return true;
}

void Envelope::ChildChanged(Element* child) {
    if (busy_)
        return;
    Rebuild();
    // The parent learns that this envelope changed, not which element inside it. The null that
    // closes a change batch is passed on as null.
    if (Element* parent = GetParentElement())
        parent->ChildChanged(child ? this : nullptr);
}

bool Envelope::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    if (!original_ || !original_->UsesColor(color, flags, redraw, docMan))
        return false;
    // The result holds copies of the attributes, so it has to be made anew to show the changed
    // colour.
    Rebuild();
    return true;
}

Object* Envelope::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    auto* copy = static_cast<Envelope*>(Element::Duplicate(target, block, container, docMan));
    if (copy && original_) {
        // The copy already has a clone of the original, but that one was not prepared for the
        // target. A duplicate made for it takes its place; no container is given, since
        // SetOriginal links it.
        OPtr<Object> dup(original_->Duplicate(target, block, nullptr, docMan));
        copy->SetOriginal(ObjectCast<Element>(dup.get()));
    }
    return copy;
}

void Envelope::ForEachContents(ContentsCallback callback, void* user) {
    if (!result_)
        return;
    result_->ForEachContents(callback, user);
    callback(result_.get(), user);
}

void Envelope::GetBBoxXformed(bool withStroke, const FixedMatrix* matrix, FixedRect* out) {
    Path::GetBBoxXformed(withStroke, matrix, out);
    if (!result_)
        return;
    FixedRect r = kEmptyUnionBox;
    result_->GetBBoxXformed(withStroke, matrix, &r);
    FixedRect meet;
    // A result lying apart from the outline is left out: with an outline from 0 to 10, a result
    // from 5 to 20 gives 0 to 20, while one from 50 to 60 changes nothing.
    if (FixedRectIntersect(*out, r, meet) || FixedRectContainsRect(r, *out))
        AddRect(*out, r);
}

void Envelope::Draw(DrawInfo& context) {
    Element* result = GetResult();
    if (!result)
        return;
    // A change reported while drawing must not rebuild, as that would release the result being
    // drawn.
    FlagScope busy(busy_, true);
    result->Draw(context);
}

bool Envelope::DrawUnlessSelf(DrawInfo& context, Element* excluded) {
    return result_ ? result_->DrawUnlessSelf(context, excluded) : false;
}

bool Envelope::CopyIfInRect(Element* target, CopyRequest& request) {
    return result_ ? result_->CopyIfInRect(target, request) : false;
}

void Envelope::AdjustColors() {
    if (result_)
        result_->AdjustColors();
}

Object* Envelope::GetColorAt(Fixed x, Fixed y, int16_t kind) {
    return result_ ? result_->GetColorAt(x, y, kind) : nullptr;
}

void Envelope::WritePS(PSEmitter* emitter) {
    if (result_)
        result_->WritePS(emitter);
}

bool Envelope::WritePSUnlessSelf(PSEmitter* emitter, Element* excluded) {
    return result_ ? result_->WritePSUnlessSelf(emitter, excluded) : false;
}

Element* Envelope::FindHit(HitRequest& request, bool anyHit, int16_t mode, MList* exclusions, int16_t* status) {
    if (!result_)
        return nullptr;
    Element* hit = result_->FindHit(request, anyHit, mode, exclusions, status);
    // Remembered for DropColor, which needs the piece that was hit, while the caller only sees the
    // envelope. A miss clears it.
    hitChild_ = hit;
    return hit ? this : nullptr;
}

int16_t Envelope::HitsPoint(HitRequest& request) {
    if (!result_)
        return 0;
    if (int16_t hit = result_->HitsPoint(request))
        return hit;
    // The outline can be hit as well, but only where the artwork was not.
    return Path::HitsPoint(request);
}

bool Envelope::TraverseStep(ElemTraversal& t) {
    switch (t.phase) {
    case kPhaseVisit:
        if (t.flags & kTraverseSkipEnvelopes) {
            t.NextPhase();
            return false;
        }
        return Path::TraverseStep(t);
    case kPhaseEnvelopeSource:
        // The phase moves on before the push, so when the walk returns from the original it
        // continues after this step instead of pushing it again.
        t.NextPhase();
        if ((t.flags & kTraverseEnvelopeSource) && original_ && t.depth < t.depthLimit)
            t.Push(original_.get());
        return false;
    default:
        return Path::TraverseStep(t);
    }
}

void Envelope::GetRememberedBBox(int16_t flags, FixedRect* out) {
    Path::GetRememberedBBox(flags, out);
    if (result_) {
        FixedRect r = kEmptyUnionBox;
        result_->GetRememberedBBox(flags, &r);
        AddRect(*out, r);
    }
}

Object* Envelope::GetFill() {
    if (GetFlags() & (kElemLocked | 0x4))
        return Element::GetAttr(PropKey(Key::kFill));
    return nullptr;
}

Object* Envelope::GetAttr(MName* name) {
    return Element::GetAttr(name);
}

void Envelope::SetAttr(MName* name, Object* value) {
    if (name == PropKey(Key::kFill) || name == PropKey(Key::kStroke))
        value = nullptr;
    Path::SetAttr(name, value);
}

void Envelope::InsertElem(Element* element, int16_t) {
    // There is room for one element only: the index does not matter, and the new original replaces
    // the old one.
    SetOriginal(element);
}

int16_t Envelope::RemoveElem(Element* element) {
    if (element && element == original_.get()) {
        SetOriginal(nullptr);
        return 0;
    }
    return kAppendIndex;
}

void Envelope::AttachToDocument(DocMan* docMan) {
    if (original_)
        original_->AttachToDocument(docMan);
    Path::AttachToDocument(docMan);
}

void Envelope::DetachFromDocument(DocMan* docMan) {
    FlagScope busy(busy_, true);
    if (original_)
        original_->DetachFromDocument(docMan);
}

void Envelope::CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t flag) {
    if (Element* result = GetResult())
        result->CollectPSUsage(emitter, rect, flag);
}

void Envelope::DropColor(AssocCmd* command, Object* color, Fixed x, Fixed y, int16_t mode) {
    EnsureLinked();
    Element* under = hitChild_;
    const bool noCoordinates = x == 0 && y == 0;
    if (!under && noCoordinates)
        under = result_.get();
    // A remembered hit serves one drop only.
    hitChild_ = nullptr;
    if (!under)
        return;
    Object* marker = nullptr;
    // A piece may have no marker of its own; then the one on the element directly around it
    // counts.
    if (!under->HasAttr(MarkerKey(), &marker) || !marker)
        if (Element* parent = under->GetParentElement())
            parent->HasAttr(MarkerKey(), &marker);
    auto* target = ObjectCast<Element>(marker);
    // The marker may name something that is no longer part of the original, and such an element
    // must not be coloured.
    if (!target || !IsMember(target))
        return;
    if (target->IsKindOf(classid::kTextFormatter)) {
        Rebuild();
        mode = 6;
    }
    // The colour goes to the element of the original, not to the piece that was hit, which the
    // next rebuild throws away.
    target->DropColor(command, color, x, y, mode);
}

void Envelope::CopyRelinkParent(AssocCmd* command) {
    Path::CopyRelinkParent(command);
    Object* copyObject = nullptr;
    if (!command || !original_ || !command->Lookup(this, &copyObject))
        return;
    auto* copy = ObjectCast<Envelope>(copyObject);
    if (!copy || copy == this)
        return;
    // The command's copy of the envelope needs an original of its own, or an edit of the copy
    // would reach the artwork of this one.
    OPtr<MList> copies(CopyElementsCmd(original_.get(), command->GetDocument(), nullptr));
    if (copies->Count() == 0)
        return;
    copy->SetOriginal(static_cast<Element*>(copies->At(0)));
}

void Envelope::CallPointCb(DrawEnv* env, int16_t index, int16_t shape, Fixed x, Fixed y) {
    const bool corner = std::find(corners_.begin(), corners_.end(), int32_t{index}) != corners_.end();
    // Corners are shown with their own handles: shapes 0, 1 and 2 become 9, 10 and 11, and other
    // values pass unchanged.
    Path::CallPointCb(env, index, corner && shape >= 0 && shape <= 2 ? static_cast<int16_t>(shape + 9) : shape, x, y);
}

// The outline takes any transform. The contents follow only a plain move of the whole, fully
// selected envelope; otherwise they stay, and the rebuild fits them to the changed outline.
void Envelope::Transform(const TransformRecord& transform, int32_t part, int32_t flags) {
    Path::Transform(transform, part, flags);
    if (original_) {
        const bool whole = (transform.options & kXformMapped) || part == kPartWhole || part == kPartWholeCopy;
        const FixedMatrix& m = transform.matrix;
        const bool pureMove = m.a == kFixedOne && m.b == 0 && m.c == 0 && m.d == kFixedOne;
        if (whole && IsWholeSelected() && pureMove) {
            FlagScope busy(busy_, true);
            original_->Transform(transform, part, flags);
            if (result_)
                result_->Transform(transform, part, flags);
            for (size_t i = 0; i < gridLines_.size(); ++i) {
                gridLines_[i]->Transform(transform, part, flags);
                gridResult_[i]->Transform(transform, part, flags);
            }
        }
    }
    Rebuild();
}

// --- Points

void Envelope::SetPointProp(MName* name, int32_t index, Fixed x, Fixed y) {
    Path::SetPointProp(name, index, x, y);
    RebuildIfAuto();
}

void Envelope::AccessPoint(int16_t index, PathPoint* point, bool get) {
    Path::AccessPoint(index, point, get);
    // Only writing rebuilds. Code in this file that touches several points calls the Path version
    // to avoid one rebuild per point.
    if (!get)
        RebuildIfAuto();
}

void Envelope::SetClosed(bool closed, bool recompute) {
    // A request to open is ignored, since the fourth side runs through the closing segment.
    if (closed)
        Path::SetClosed(true, recompute);
}

void Envelope::InsertPoint(int16_t index, const PathPoint& point, bool recompute) {
    const int32_t before = GetPointCount();
    Path::InsertPoint(index, point, recompute);
    const int32_t count = GetPointCount();
    // Leaves corners and fractions alone when no point was added, or when there was no matching
    // list of fractions to begin with.
    if (count == before || fractions_.size() != static_cast<size_t>(before) + 1)
        return;
    for (int32_t& c : corners_)
        if (c >= index)
            ++c;
    const PathPoint* points = Points();
    const int32_t i = std::clamp<int32_t>(index, 0, count - 1);
    const int32_t prev = (i - 1 + count) % count;
    const int64_t a = SegmentLength(points, count, prev);
    const int64_t b = SegmentLength(points, count, i);
    // The entry of the segment the new point split (that of the point
    // before it, wrapping).
    const size_t split = static_cast<size_t>((i - 1 + before) % before);
    const Fixed f = fractions_[split];
    const Fixed s = Share(a, a + b);
    // The old entry is divided by length and its sum kept. An entry of 32768 split into lengths 10
    // and 30 gives 8192 for the first part and 24576 for the second.
    const Fixed first = FixedMul(s, f);
    fractions_[split] = f - first;
    fractions_.insert(fractions_.begin() + static_cast<std::ptrdiff_t>(split), first);
    if (split == static_cast<size_t>(before - 1) && i == 0) {
        // The new point became point 0: its entry leads the list.
        std::rotate(fractions_.begin(), fractions_.end() - 2, fractions_.end() - 1);
    }
    RebuildIfAuto();
}

int32_t Envelope::RemovePointAt(int16_t index) {
    const int32_t count = GetPointCount();
    if (index < 0 || index >= count)
        return 0;
    // The mesh needs its four corners, so a corner is moved rather than removed.
    const bool corner = std::find(corners_.begin(), corners_.end(), index) != corners_.end();
    if (corner) {
        // Move the corner onto the middle of the curve from its previous
        // point to its next point, taking that curve's halves as handles.
        const int32_t prev = (index - 1 + count) % count, next = (index + 1) % count;
        PathPoint p, c, n;
        Path::AccessPoint(static_cast<int16_t>(prev), &p, true);
        Path::AccessPoint(index, &c, true);
        Path::AccessPoint(static_cast<int16_t>(next), &n, true);
        // The curve is drawn as if the corner were not there, from the outgoing handle of the
        // previous point to the incoming one of the next.
        const CubicSegment whole{p.anchor, p.out, n.in, n.anchor};
        CubicSegment first, second;
        SegmentSplit(kFixedHalf, whole, first, second);
        p.out = first.c1;
        c.in = first.c2;
        c.anchor = first.p3;
        c.out = second.c1;
        n.in = second.c2;
        FlagScope off(autoRebuild_, false);
        Path::AccessPoint(static_cast<int16_t>(prev), &p, false);
        Path::AccessPoint(index, &c, false);
        Path::AccessPoint(static_cast<int16_t>(next), &n, false);
        return next;
    }
    Path::DeletePoint(index);
    for (int32_t& c : corners_)
        if (c > index)
            --c;
    if (fractions_.size() == static_cast<size_t>(count) + 1) {
        // The segment before the removed point now covers both, so it takes the sum of their
        // entries. The point was no corner, so both lie on one side and that side's total is
        // unchanged.
        const size_t prev = static_cast<size_t>((index - 1 + count) % count);
        fractions_[prev] += fractions_[static_cast<size_t>(index)];
        fractions_.erase(fractions_.begin() + index);
    }
    return index;
}

void Envelope::SmoothAllPoints() {
    // Every point of kind 2 gets handles on one line through its anchor,
    // each keeping its length.
    FlagScope off(autoRebuild_, false);
    const int16_t count = GetPointCount();
    for (int16_t i = 0; i < count; ++i) {
        PathPoint p;
        Path::AccessPoint(i, &p, true);
        if ((p.kind & 0xF) != 2)
            continue;
        // The line runs in the direction from the incoming to the outgoing handle. With the anchor
        // at (0, 0) and handles at (-10, 0) and (0, 10) it is the diagonal, and the handles move
        // to about (-7.07, -7.07) and (7.07, 7.07).
        const Fixed dx = p.out.x - p.in.x, dy = p.out.y - p.in.y;
        const double lenIn = VectorLengthReal(p.anchor.x - p.in.x, p.anchor.y - p.in.y);
        const double lenOut = VectorLengthReal(p.out.x - p.anchor.x, p.out.y - p.anchor.y);
        p.in = OffsetAlongVector(dx, dy, -DoubleToFixed(lenIn / kFixedOne), p.anchor.x, p.anchor.y);
        p.out = OffsetAlongVector(dx, dy, DoubleToFixed(lenOut / kFixedOne), p.anchor.x, p.anchor.y);
        Path::AccessPoint(i, &p, false);
    }
}

void Envelope::DeletePoint(int16_t index) {
    RemovePointAt(index);
    SmoothAllPoints();
    Rebuild();
}

void Envelope::DeleteSelectedPoints() {
    // Going backwards, a removal shifts only indices that have already been dealt with.
    for (int16_t i = static_cast<int16_t>(GetPointCount() - 1); i >= 0; --i) {
        PathPoint p;
        Path::AccessPoint(i, &p, true);
        if (p.marks & kPointSelected)
            RemovePointAt(i);
    }
    SmoothAllPoints();
    Rebuild();
}

void Envelope::SetPointAt(int16_t kind, FixedPoint anchor, FixedPoint in, FixedPoint out, int32_t part) {
    Path::SetPointAt(kind, anchor, in, out, part);
    Rebuild();
}

void Envelope::MovePointTo(const PathPoint& point, int32_t part, DrawEnv* env) {
    const bool was = GetAutoRebuild();
    SetAutoRebuild(false);
    try {
        Path::MovePointTo(point, part, env);
    } catch (...) {
        SetAutoRebuild(was);
        throw;
    }
    // Restoring through the setter, not a plain flag, makes the one rebuild the move needs when
    // rebuilding was on before.
    SetAutoRebuild(was);
}

List* Envelope::SplitSubpaths() {
    return nullptr;
}

void SetEnvelopeTextOutlinesHook(EnvelopeTextOutlinesHook hook) { TextOutlinesHook() = hook; }

}  // namespace iw
