/*
 * A brush stroke holds no outline of its own: drawing, PostScript output and color picking each
 * ask the artwork hook for pieces built for the given element, then work on those pieces. The
 * hook's result passes through Adopt, which settles its reference count, and a missing hook or
 * artwork ends the call quietly. Brushes are compared by pointer, so blending and ordering depend
 * on strokes sharing the same brush object. The last functions keep the one piece of global state,
 * the generation document that Duplicate falls back on, and search element trees for brush
 * strokes.
 */
#include "Core/Db/BrushStroke.h"

#include <utility>
#include <vector>
#include <cstdlib>
#include <cmath>

#include "Core/Props/DocumentContext.h"
#include "Core/Db/Element.h"
#include "Core/Db/BaseDocMan.h"
#include "Core/Db/Block.h"
#include "Core/Db/Group.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Db/Symbols.h"
#include "Core/Db/SymbolLibrary.h"
#include "Core/Object/MString.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Tag.h"
#include "Core/Geometry/EditGeometry.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

IW_REGISTER_CLASS(BrushStroke);

namespace brushstroke_detail {

// The end-of-path template written before the artwork's own output.
inline constexpr int32_t kEndPathTemplate = 29;

// The hook hands its caller one reference to the artwork.
OPtr<Element> Adopt(Element* retained) {
    // The smart pointer takes its own reference before the hook's is given up; in the other order
    // the artwork could be destroyed while still being returned.
    OPtr<Element> held(retained);
    ReleaseObj(retained);
    return held;
}

}  // namespace brushstroke_detail

// The copy takes its own reference to the brush, matching the release in the destructor.
BrushStroke::BrushStroke(const BrushStroke& other)
    : Procedure(other), brush_(RetainObj(other.brush_)), scale_(other.scale_) {}

BrushStroke::~BrushStroke() {
    ReleaseObj(brush_);
}

// References travel with the swapped pointers, so no counts change. The cast relies on other being
// a BrushStroke.
void BrushStroke::SwapMembers(Object& other) {
    Procedure::SwapMembers(other);
    auto& o = static_cast<BrushStroke&>(other);
    std::swap(brush_, o.brush_);
    std::swap(scale_, o.scale_);
}

void BrushStroke::FileFields(NoteableStream& stream) {
    // One sequence serves reading and writing, so the order of these two calls is the stored
    // layout. A null brush passes the check below, which is why Duplicate and GetArtworkScaled
    // test for it.
    stream.ObjectRef(&brush_, true);
    if (stream.IsReading() && brush_ && !brush_->IsKindOf(classid::kBrush))
        Raise(err::kBadData);
    stream.Long(&scale_);
}

// With checkOnly a null result means that blending is possible; refusal is reported by the
// exception alone. The difference is written only when the strokes are equal and is otherwise left
// as the caller set it.
Object* BrushStroke::Interpolate(Object* other, Fixed t, int32_t checkOnly, int16_t* difference) {
    auto* o = ObjectCast<BrushStroke>(other);
    if (other == this || (o && CompareFields(o, false, false) == 0)) {
        if (difference)
            *difference = 0;
        return checkOnly ? nullptr : this;
    }
    if (!o || o->brush_ != brush_)
        Raise(kErrCannotBlend);
    if (checkOnly)
        return nullptr;
    // The product is taken in 64 bits because it outgrows 32 even for modest scales. From 1.0 to
    // 3.0 at t = 0.5 it is 32768 * 131072 = 2^32; divided by 65536 it adds 1.0, giving 2.0.
    const int64_t scale = scale_ + (static_cast<int64_t>(t) * (static_cast<int64_t>(o->scale_) - scale_)) / kFixedOne;
    return NewBrushStroke(brush_, static_cast<Fixed>(scale));
}

Object* BrushStroke::Duplicate(DocumentContext*, Block* block, Object*, DocMan* docMan) {
    if (!brush_)
        return nullptr;
    // A copy made without a target document is made for the document
    // whose brushes are being worked with.
    DocMan* target = docMan ? docMan : dynamic_cast<DocMan*>(GetBrushGenerationDocument());
    // A symbol never shows a brush made of itself while it is edited: in
    // its editing document the copy gets a plain black line.
    if (auto* editing = ObjectCast<BaseDocMan>(target))
        if (auto* edited = ObjectCast<SymbolClass>(editing->GetEditedObject()))
            if (auto uses = GetBrushListHooks().usesSymbolNamed; uses && uses(brush_, edited->GetName())) {
                // If there is no block, there is no black to fetch and the line keeps the color
                // that Reset left.
                BasicLine* line = NewBasicLine();
                line->Reset();
                Object* black = block ? static_cast<Object*>(block->GetBlack()) : nullptr;
                if (black)
                    line->AccessColor(&black, 0, false);
                return InternOrDrop(line);
            }
    // The brush is brought into the target block (matched there by name).
    Object* brush = block ? DuplicateBrush(brush_, nullptr, block, docMan) : brush_;
    if (!brush)
        return nullptr;
    // An unchanged brush needs no new stroke, so this one is interned itself; InternOrDrop
    // receives just the objects created in this call.
    if (brush == brush_)
        return InternProcedure(this);
    return InternOrDrop(NewBrushStroke(brush, scale_));
}

// Names are matched by pointer, so the caller must pass the interned name. The scale has no part
// in the answer, and other names give 0.
int32_t BrushStroke::GetIntProp(MName* name, int32_t) {
    return name == PropName(Prop::kWidth) ? kFixedOne : 0;
}

int32_t BrushStroke::CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const {
    if (int32_t c = Procedure::CompareFields(other, deep, ignoreWidth))
        return c;
    const auto* o = static_cast<const BrushStroke*>(other);
    // std::less gives a total order even for unrelated pointers, which the plain operator does not
    // promise. The order follows addresses, so it can differ from one run to the next.
    if (brush_ != o->brush_)
        return std::less<const Object*>()(brush_, o->brush_) ? -1 : 1;
    return scale_ < o->scale_ ? -1 : scale_ > o->scale_ ? 1 : 0;
}

void BrushStroke::Draw(DrawInfo& request, const FigureShape& shape) {
    auto getArt = GetBrushHooks().getBrushArtwork;
    if (!getArt || !shape.element)
        return;
    OPtr<Element> art = brushstroke_detail::Adopt(getArt(this, shape.element));
    if (!art)
        return;
    // The artwork is made in the element's own coordinates, and it belongs
    // to no layer of the document.
    DrawInfo copy = request;
    // The element's matrix is applied first and the request's matrix after it. Working on a copy
    // leaves the caller's request as it was.
    FixedMatrix toPage = kIdentityMatrix;
    shape.element->GetMatrix(&toPage, nullptr, true);
    MtxConcat(toPage, copy.matrix);
    // This has to be a named local: a temporary would end before the artwork is drawn.
    AcceptAllScope acceptAll(copy.document);
    art->Draw(copy);
}

void BrushStroke::WritePS(PSEmitter* emitter, Element* figure, bool) {
    auto getArt = GetBrushHooks().getBrushArtwork;
    if (!getArt || !figure)
        return;
    OPtr<Element> art = brushstroke_detail::Adopt(getArt(this, figure));
    if (!art)
        return;
    // The early returns above come before the save, so they never leave it without its restore.
    // Ending the path inside the saved state lets the restore bring back the caller's current
    // path.
    emitter->SetState(kPSGsave);
    emitter->WriteTemplate(brushstroke_detail::kEndPathTemplate);
    art->WritePS(emitter);
    emitter->SetState(kPSGrestore);
}

OPtr<Element> BrushStroke::GetArtworkScaled(Element* element, Fixed factor) {
    auto getArt = GetBrushHooks().getBrushArtwork;
    if (!getArt || !brush_ || !element)
        return {};
    if (factor == kFixedOne)
        return brushstroke_detail::Adopt(getArt(this, element));
    // The cache is set aside while the scaled artwork is made, and put back.
    TagValue cached;
    element->GetTag(tag::kCachedObject, &cached);
    // This reference keeps the cached object alive once the next line clears the element's tag.
    OPtr<Object> held(cached.AsObject());
    element->PutTag(tag::kCachedObject, nullptr);
    OPtr<Element> art;
    // A failure recorded as ExceptionRec becomes a null result, so control still reaches the lines
    // that put the cache back.
    try {
        OPtr<BrushStroke> scaled(NewBrushStroke(brush_, FixedMul(scale_, factor)));
        art = brushstroke_detail::Adopt(getArt(scaled.get(), element));
    } catch (const ExceptionRec&) {
        art = nullptr;
    }
    const TagValue restore = TagValue::Obj(held.get());
    element->PutTag(tag::kCachedObject, &restore);
    return art;
}

namespace brushstroke_detail {

// An outline flattened into closed polygons (16 pieces a curve).
class PolygonSink final : public OutlineSink {
public:
    // MoveTo starts a new ring and the other calls extend the last one. A line or curve arriving
    // first starts a ring at its own first point.
    std::vector<std::vector<FixedPoint>> rings;
    void MoveTo(Fixed x, Fixed y) override { rings.push_back({{x, y}}); }
    void LineTo(Fixed x, Fixed y) override {
        if (rings.empty())
            MoveTo(x, y);
        else
            rings.back().push_back({x, y});
    }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        if (rings.empty())
            MoveTo(c1x, c1y);
        // The start point is copied, not referenced, since push_back may move the storage and
        // back() changes with each piece added.
        const FixedPoint p0 = rings.back().back();
        // Counting starts at 1 because the start point is already in the ring; k = 16 gives t = 1,
        // the exact end point.
        for (int k = 1; k <= 16; ++k) {
            const double t = k / 16.0, u = 1 - t;
            auto at = [&](Fixed a, Fixed b, Fixed c, Fixed d) {
                return static_cast<Fixed>(std::llround(u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d));
            };
            rings.back().push_back({at(p0.x, c1x, c2x, x), at(p0.y, c1y, c2y, y)});
        }
    }
    // Nothing is stored here, because HitPiece joins the last point to the first by index.
    void ClosePath() override {}
};

// 0 no hit, 1 fill, 2 stroke.
int HitPiece(Element* piece, const FixedMatrix& m, FixedPoint p, Fixed tolerance) {
    PolygonSink sink;
    piece->PathForAll(&m, sink);
    bool near = false;
    int winding = 0;
    const bool closed = piece->IsClosed();
    for (const auto& ring : sink.rings) {
        for (size_t i = 0; i < ring.size(); ++i) {
            const FixedPoint& a = ring[i];
            const FixedPoint& b = ring[(i + 1) % ring.size()];
            // The closing edge counts for the stroke only if the piece is closed, whereas the
            // winding below includes it for open pieces too.
            if ((i + 1 < ring.size() || closed) && PointSegmentDistance(a.x, a.y, b.x, b.y, p.x, p.y) <= tolerance)
                near = true;
            // The crossing number of a ray to the right.
            if ((a.y <= p.y) != (b.y <= p.y)) {
                const double x = a.x + (static_cast<double>(p.y) - a.y) * (static_cast<double>(b.x) - a.x) /
                                           (static_cast<double>(b.y) - a.y);
                if (x > p.x)
                    winding += b.y > a.y ? 1 : -1;
            }
        }
    }
    // Each crossing adds 1 or -1, so the sum has the parity of the crossing count. Comparing with
    // 0 also handles negative sums, where -1 % 2 is -1.
    const bool inside = piece->IsEvenOdd() ? (winding % 2) != 0 : winding != 0;
    TagValue stroke, fill;
    piece->GetTag(tag::kStroke, &stroke);
    piece->GetTag(tag::kFill, &fill);
    // The stroke wins where both apply. A near miss on a piece without a stroke can still hit its
    // fill.
    if (near && stroke.AsObject())
        return 2;
    if (inside && fill.AsObject())
        return 1;
    return 0;
}

// The paint of the topmost piece of the artwork under p (its stroke or
// its fill); m maps the element given into the brushed element's
// coordinates. The paint is held by the piece's attributes, which share it
// with the artwork the piece was copied from.
Object* PaintAt(Element* e, const FixedMatrix& m, FixedPoint p, Fixed tolerance) {
    if (!e)
        return nullptr;
    if (auto* instance = ObjectCast<SymbolInstance>(e)) {
        // The expanded artwork stands where the instance places it.
        OPtr<Element> art = instance->GetArtwork();
        return PaintAt(art.get(), m, p, tolerance);
    }
    if (e->IsKindOf(classid::kGroup)) {
        FixedMatrix inner = m;
        FixedMatrix own = kIdentityMatrix;
        if (static_cast<Group*>(e)->GetTransform(&own))
            MtxConcat(own, inner);  // the group's own matrix, then m
        // Children are tried from last to first, so the topmost hit wins. The signed index lets an
        // empty group start at -1 and skip the loop.
        for (int16_t i = e->GetCount() - 1; i >= 0; --i)
            if (Object* paint = PaintAt(e->GetElem(i), inner, p, tolerance))
                return paint;
        return nullptr;
    }
    const int kind = HitPiece(e, m, p, tolerance);
    if (!kind)
        return nullptr;
    TagValue value;
    e->GetTag(kind == 2 ? tag::kStroke : tag::kFill, &value);
    return value.AsObject();
}

}  // namespace brushstroke_detail

Object* BrushStroke::GetColorAt(Fixed x, Fixed y, Fixed, Fixed, Element* figure) {
    auto getArt = GetBrushHooks().getBrushArtwork;
    if (!getArt || !figure)
        return nullptr;
    OPtr<Element> art = brushstroke_detail::Adopt(getArt(this, figure));
    if (!art)
        return nullptr;
    Fixed pick = 3 * kFixedOne;
    // The preference is read as a whole number: "5" gives 5.0, "2.5" gives 2.0, and text without
    // leading digits gives 0.
    if (MString* text = GetPrefValue("PickDistance"))
        pick = static_cast<Fixed>(std::atoi(text->GetString().c_str())) << 16;
    return brushstroke_detail::PaintAt(art.get(), kIdentityMatrix, {x, y}, pick);
}

Procedure* BrushStroke::Transformed(const TransformRecord& transform) {
    const Fixed scale = ScaleLineWidth(transform.matrix, scale_);
    // The result may be this very object, so callers must not assume a fresh one. A changed scale
    // goes into a clone, leaving other holders of this stroke unaffected.
    if (scale == scale_)
        return this;
    NewGuard<BrushStroke> copy(static_cast<BrushStroke*>(Clone()));
    copy->scale_ = scale;
    return copy.Hand();
}

BrushStroke* NewBrushStroke(Object* brush, Fixed scale) {
    // The guard owns the stroke until Hand passes it on.
    NewGuard<BrushStroke> stroke(NewObject<BrushStroke>());
    stroke->brush_ = RetainObj(brush);
    stroke->scale_ = scale;
    return stroke.Hand();
}

namespace {

DocumentContext* g_generationDocument = nullptr;

// The depth limit stops runaway recursion and answers false beyond it. Children are visited even
// when the element itself answers no, so a brush inside an envelope is still found.
bool TreeHasBrush(Element* element, int32_t depth) {
    if (!element || depth > 32001)
        return false;
    if (ElementHasBrush(element, nullptr))
        return true;
    for (int16_t i = 0; i < element->GetCount(); ++i)
        if (TreeHasBrush(element->GetElem(i), depth + 1))
            return true;
    return false;
}

}  // namespace

DocumentContext* GetBrushGenerationDocument() { return g_generationDocument; }

void SetBrushGenerationDocument(DocumentContext* document) { g_generationDocument = document; }

// Only the document currently set is cleared, so another one going away leaves the setting alone.
void ForgetBrushGenerationDocument(DocumentContext* document) {
    if (g_generationDocument == document)
        g_generationDocument = nullptr;
}

bool ElementsHaveBrush(const std::vector<Object*>& elements) {
    for (Object* o : elements)
        if (TreeHasBrush(ObjectCast<Element>(o), 0))
            return true;
    return false;
}

bool ElementHasBrush(Element* element, Object* brush) {
    if (!element || element->IsKindOf(classid::kEnvelope))
        return false;
    // The first member speaks for the whole, and the recursion follows nested clip groups and
    // blends down to a figure. An empty one holds no brush.
    if (element->IsKindOf(classid::kClipGroup) || element->IsKindOf(classid::kNewBlend)) {
        if (element->GetCount() == 0)
            return false;
        return ElementHasBrush(element->GetElem(0), brush);
    }
    TagValue value;
    element->GetTag(tag::kStroke, &value);
    auto* stroke = ObjectCast<BrushStroke>(value.AsObject());
    return stroke && (!brush || stroke->GetBrush() == brush);
}

}  // namespace iw
