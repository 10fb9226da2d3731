/*
 * Implements a fill that shows what lies beneath its figure, changed by a colour effect or
 * magnified. Drawing, PostScript output and colour picking push the lens effect on a shared stack,
 * work while it is active and pop it again; a refused push ends recursion. LensMatrixWithCenter
 * places the contents, which come either live from the document or from a frozen snapshot group.
 * The placement matrices and the drawing depth are process-wide and steer nested drawing. Fills
 * may be shared between elements, so duplicating, replacing and expanding work on clones.
 */
#include "Core/Db/LensFill.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <utility>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/ElemList.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Db/Group.h"
#include "Core/Db/OrderList.h"
#include "Core/Db/Path.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/AttributedCopy.h"
#include "Core/Db/AppShell.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Props/Prefs.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

IW_REGISTER_CLASS(LensFill);

namespace lensfill_detail {


// The new value is retained before the old one is released, as the old object may be what keeps
// the new one alive. The slot is changed before the release, so code run by that release sees the
// new value.
template <class T>
void SetRef(T*& slot, T* value) {
    if (slot == value)
        return;
    RetainObj(value);
    T* old = std::exchange(slot, value);
    ReleaseObj(old);
}

int32_t Order(int64_t a, int64_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The shallow comparison orders by address, which holds within one run only; std::less gives a
// total order even for unrelated pointers.
int32_t CompareRefs(const Object* a, const Object* b, bool deep) {
    if (deep)
        return CompareObjects(a, b);
    if (a == b)
        return 0;
    return std::less<const Object*>()(a, b) ? -1 : 1;
}

// Colours are replaced by their shared equal; null and other objects pass through unchanged.
Object* Interned(Object* color) {
    auto* c = ObjectCast<Color6>(color);
    return c ? InternColor(c) : color;
}

FixedRect BoxOf(Element* e) {
    FixedRect b{};
    if (e)
        e->GetBBox(1 | 2, &b);
    return b;
}

// Must round as MidPoint does in the gathering, or the contents would be placed around a slightly
// different centre than they were gathered around.
FixedPoint Centre(const FixedRect& b) {
    return {static_cast<Fixed>((int64_t{b.x0} + b.x1) / 2), static_cast<Fixed>((int64_t{b.y0} + b.y1) / 2)};
}

// The flags of the given matrix may not be up to date, so a copy is classified and the argument
// stays as it is.
bool IsIdentity(const FixedMatrix& m) {
    FixedMatrix copy = m;
    MtxClassify(copy);
    return (copy.flags & kMtxIdentity) != 0;
}

struct LensProcessState {
    // Maps the centre point of a live lens in CenterForDrawing.
    FixedMatrix masterPlacement = kIdentityMatrix;
    // The offset a magnifying lens without centre point passes on when it paints the document
    // beneath it.
    FixedMatrix lensPlacement = kIdentityMatrix;
    // The counterpart of masterPlacement for PostScript output.
    FixedMatrix outputPlacement = kIdentityMatrix;
    // Above zero while the contents of a lens are being drawn; Draw then does without the raster
    // shortcut.
    int32_t drawingDepth = 0;
    // Set when CollectPSUsage meets a lens that is not a snapshot.
    bool liveLensInOutput = false;
};

// Plain values that hold no objects, so they can live as long as the process, outside the
// runtime's own state.
LensProcessState& TheLensProcessState() {
    static LensProcessState state;
    return state;
}

// Pops the lens effect and puts the drawing depth back however the drawing
// ends.
class LensEffectScope {
public:
    explicit LensEffectScope(bool pushed) : pushed_(pushed) {}
    ~LensEffectScope() {
        if (pushed_)
            PopLensEffect();
    }
    // A copied scope would pop the effect twice.
    LensEffectScope(const LensEffectScope&) = delete;
    LensEffectScope& operator=(const LensEffectScope&) = delete;

private:
    bool pushed_;
};

class LensDepthScope {
public:
    LensDepthScope() { ++TheLensProcessState().drawingDepth; }
    ~LensDepthScope() {
        int32_t& depth = TheLensProcessState().drawingDepth;
        // LensDrawingDepth hands out a writable reference, so the count may have been set to 0
        // inside the scope; the limit keeps it from becoming -1.
        depth = std::max(depth - 1, 0);
    }
    LensDepthScope(const LensDepthScope&) = delete;
    LensDepthScope& operator=(const LensDepthScope&) = delete;
};

}  // namespace lensfill_detail

// This is the state itself, not a copy: a matrix assigned here applies to all later drawing until
// it is assigned again.
FixedMatrix& CurrentMasterPlacement() {
    return lensfill_detail::TheLensProcessState().masterPlacement;
}

FixedMatrix& CurrentLensPlacement() {
    return lensfill_detail::TheLensProcessState().lensPlacement;
}

FixedMatrix& CurrentOutputPlacement() {
    return lensfill_detail::TheLensProcessState().outputPlacement;
}

int32_t& LensDrawingDepth() {
    return lensfill_detail::TheLensProcessState().drawingDepth;
}

// CollectObjectsUnder gathers nothing when this is below 1.
int32_t GetLensNestingLimit() {
    return MaxLensDepth();
}

LensFill* NewLensFill() {
    return NewObject<LensFill>();
}

bool HasLensFill(Element* element) {
    return element && ObjectCast<LensFill>(element->GetFill()) != nullptr;
}

// --- LensFill

LensFill::LensFill(const LensFill& other)
    : Procedure(other),
      color_(RetainObj(other.color_)),
      color2_(RetainObj(other.color2_)),
      third_(RetainObj(other.third_)),
      snapshot_(RetainObj(other.snapshot_)),
      amount_(other.amount_),
      centerX_(other.centerX_),
      centerY_(other.centerY_),
      flags_(other.flags_),
      type_(other.type_) {
    // The array cannot be copied in the initialiser list. The copy shares colours and snapshot
    // with the other lens by reference, so a member of the snapshot must not be changed through
    // either of them.
    std::copy(std::begin(other.reserved_), std::end(other.reserved_), reserved_);
}

LensFill::~LensFill() {
    ReleaseObj(color_);
    ReleaseObj(color2_);
    ReleaseObj(third_);
    ReleaseObj(snapshot_);
}

// The references change places along with the pointers, so no counts are touched. A new field has
// to be added here and also in the copy constructor, FileFields, CompareFields and CloneReplacing.
void LensFill::SwapMembers(Object& other) {
    Procedure::SwapMembers(other);
    auto& o = static_cast<LensFill&>(other);
    std::swap(color_, o.color_);
    std::swap(color2_, o.color2_);
    std::swap(third_, o.third_);
    std::swap(snapshot_, o.snapshot_);
    std::swap(amount_, o.amount_);
    std::swap(reserved_, o.reserved_);
    std::swap(centerX_, o.centerX_);
    std::swap(centerY_, o.centerY_);
    std::swap(flags_, o.flags_);
    std::swap(type_, o.type_);
}

// The order of these calls is the file format, for reading and writing alike.
void LensFill::FileFields(NoteableStream& stream) {
    stream.ObjectRef(&color_, true);
    stream.ObjectRef(&color2_, true);
    stream.ObjectRef(&third_, true);
    stream.ObjectRef(&snapshot_, true);
    // A collecting pass is after the referenced objects only; the plain numbers do not matter to
    // it.
    if (stream.IsCollecting())
        return;
    // The numbers pass through a local array, so a record that fails the checks below leaves the
    // amount, the centre and the flags unchanged.
    int32_t values[7] = {amount_, reserved_[0], reserved_[1], reserved_[2], reserved_[3], centerX_, centerY_};
    stream.LongsC(7, values);
    int16_t flags = static_cast<int16_t>(flags_);
    stream.Short(&flags);
    stream.Short(&type_);
    if (stream.IsReading()) {
        // A colour that is not a colour, a snapshot that is not a group or
        // an unknown effect is damage.
        if ((color_ && !color_->IsKindOf(classid::kColor6)) || (snapshot_ && !snapshot_->IsKindOf(classid::kGroup)) ||
            type_ < kLensTransparency || type_ > kLensMonochrome)
            Raise(err::kBadData);
        // The snapshot is held by lenses alone (a lens and its copies may
        // share it), never by an element list, a blend or a symbol too.
        ClaimReadElement(static_cast<Element*>(snapshot_), this, ElementClaim::kFillArtwork);
        // The places match the array above: 0 is the amount, 1 to 4 the reserved words, 5 and 6
        // the centre.
        amount_ = values[0];
        std::copy(values + 1, values + 5, reserved_);
        centerX_ = values[5];
        centerY_ = values[6];
        flags_ = static_cast<uint16_t>(flags);
    }
}

// No intermediate lens is worked out: each call raises, which is why nothing is returned.
Object* LensFill::Interpolate(Object*, Fixed, int32_t, int16_t*) {
    Raise(kErrCannotBlend);
}

bool LensFill::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    auto* c = ObjectCast<MpObject>(color_);
    return c && c->UsesColor(color, flags, redraw, docMan);
}

Object* LensFill::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    using namespace lensfill_detail;
    // Met again inside its own snapshot: the copy being made.
    if (Procedure* making = DuplicatingFill::Find(this, block))
        return making;
    // CloneIfAttributed may give back the object it was given; comparing pointers further down
    // tells whether anything was really copied.
    OPtr<Object> color(CloneIfAttributed(color_, target, block, container, docMan));
    // The copy exists before the snapshot is duplicated, for a member filled
    // with this lens to be given; it goes unused when nothing changed.
    NewGuard<LensFill> copy(static_cast<LensFill*>(Clone()));
    OPtr<Group> snapshot;
    bool snapshotChanged = false;
    if (auto* group = ObjectCast<Group>(snapshot_)) {
        // While this mark stands, a snapshot member filled with this same lens finds the
        // unfinished copy through DuplicatingFill::Find instead of duplicating the snapshot
        // without end.
        DuplicatingFill mark(this, block, copy.get());
        try {
            snapshot = OPtr<Group>(NewGroup());
            for (int16_t i = 0; i < group->GetCount(); ++i) {
                OPtr<Object> child(CloneIfAttributed(group->GetElem(i), target, block, container, docMan));
                if (auto* e = ObjectCast<Element>(child.get())) {
                    snapshot->InsertElem(e, kAppendIndex);
                    snapshotChanged = snapshotChanged || e != group->GetElem(i);
                }
            }
        } catch (...) {
            // What took the copy has gone with the copied snapshot; the
            // mark's hold is what is left of it.
            snapshot = OPtr<Group>();
            // A member had taken the copy, so it is withdrawn from the guard, which would
            // otherwise free it as well, and the mark's hold is dropped instead.
            if (mark.MetAgain()) {
                copy.Hand();
                mark.LetGo();
            }
            throw;
        }
        // A member that was given the copy refers to the new lens, so the copy must be used even
        // if no member differs by pointer.
        snapshotChanged = snapshotChanged || mark.MetAgain();
    }
    // Nothing changed, so the lens itself is shared and the unused copy goes with its guard.
    if (color.get() == color_ && !snapshotChanged)
        return InternProcedure(this);
    SetRef(copy->color_, color.get());
    // Without a change the copy goes on sharing the original snapshot, and the group built above
    // is dropped.
    if (snapshotChanged)
        SetRef<Object>(copy->snapshot_, snapshot.get());
    return InternOrDrop(copy.Hand());
}

void LensFill::CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t withResources) {
    if (!emitter)
        return;
    for (Object* o : {color_, color2_, third_})
        if (auto* mp = ObjectCast<MpObject>(o))
            mp->CollectPSUsage(emitter, rect, withResources);
    // A member of the snapshot can be filled with this same lens (its own
    // fill, or through a style): a snapshot being collected already is not
    // collected again.
    if (auto* group = ObjectCast<Group>(snapshot_))
        if (ContentsEntry entry(ContentsWalk::kPSUsage, group); entry.Entered())
            for (int16_t i = 0; i < group->GetCount(); ++i)
                group->GetElem(i)->CollectPSUsage(emitter, rect, withResources);
    if (!(flags_ & kLensSnapshot))
        lensfill_detail::TheLensProcessState().liveLensInOutput = true;
}

int32_t LensFill::CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const {
    using namespace lensfill_detail;
    if (int32_t c = Procedure::CompareFields(other, deep, ignoreWidth))
        return c;
    // The first difference decides. The fields are compared by order and not by subtraction, which
    // could overflow.
    const auto* o = static_cast<const LensFill*>(other);
    for (const auto& [a, b] : {std::pair{color_, o->color_}, std::pair{color2_, o->color2_}, std::pair{third_, o->third_}})
        if (int32_t c = CompareRefs(a, b, deep))
            return c;
    if (int32_t c = Order(amount_, o->amount_))
        return c;
    for (int i = 0; i < 4; ++i)
        if (int32_t c = Order(reserved_[i], o->reserved_[i]))
            return c;
    if (int32_t c = Order(centerX_, o->centerX_))
        return c;
    if (int32_t c = Order(centerY_, o->centerY_))
        return c;
    if (int32_t c = Order(type_, o->type_))
        return c;
    if (int32_t c = Order(static_cast<int16_t>(flags_), static_cast<int16_t>(o->flags_)))
        return c;
    // The snapshot is compared by identity even in a deep comparison: two lenses with equal
    // artwork gathered separately count as different.
    return CompareRefs(snapshot_, o->snapshot_, false);
}

// Carries an edit from oldProc to newProc over to this lens. A field that still equals the old one
// takes the new value, and one that differs keeps its own: with old amount 2 and new amount 4, a
// lens with 2 gets 4, but a lens with 3 stays at 3.
Procedure* LensFill::CloneReplacing(Procedure* oldProc, Procedure* newProc) {
    using namespace lensfill_detail;
    NewGuard<LensFill> copy(static_cast<LensFill*>(Clone()));
    auto* f = ObjectCast<LensFill>(oldProc);
    auto* t = ObjectCast<LensFill>(newProc);
    // If either of them is not a lens, the result is a plain clone.
    if (f && t) {
        if (color_ == f->color_)
            SetRef(copy->color_, t->color_);
        if (color2_ == f->color2_)
            SetRef(copy->color2_, t->color2_);
        if (third_ == f->third_)
            SetRef(copy->third_, t->third_);
        // The flags are compared as one word, so a single differing bit keeps all of this lens's
        // flags.
        if (flags_ == f->flags_)
            copy->flags_ = t->flags_;
        if (type_ == f->type_)
            copy->type_ = t->type_;
        if (amount_ == f->amount_)
            copy->amount_ = t->amount_;
        for (int i = 0; i < 4; ++i)
            if (reserved_[i] == f->reserved_[i])
                copy->reserved_[i] = t->reserved_[i];
        if (centerX_ == f->centerX_)
            copy->centerX_ = t->centerX_;
        if (centerY_ == f->centerY_)
            copy->centerY_ = t->centerY_;
        if (snapshot_ == f->snapshot_)
            SetRef(copy->snapshot_, t->snapshot_);
    }
    return copy.Hand();
}

void LensFill::AccessColor(Object** slot, int16_t, bool read) {
    // Reading lends the colour without a new reference. Writing with a null slot removes it.
    if (read) {
        if (slot)
            *slot = color_;
        return;
    }
    lensfill_detail::SetRef(color_, slot ? lensfill_detail::Interned(*slot) : nullptr);
}

void LensFill::Reset() {
    // Each lens holds its own reference to each colour (copies retain
    // them), so a reset releases them; the snapshot and the centre stay.
    lensfill_detail::SetRef<Object>(color_, nullptr);
    lensfill_detail::SetRef<Object>(color2_, nullptr);
    lensfill_detail::SetRef<Object>(third_, nullptr);
    // Clearing the flags also switches the centre point off; InitNew relies on this so that Init
    // treats a requested centre as newly switched on.
    flags_ = 0;
    type_ = 0;
    amount_ = 0;
}

bool LensFill::HasCenterPoint(FixedPoint* point) const {
    if (!(flags_ & kLensCenterPoint))
        return false;
    if (point)
        *point = GetCenter();
    return true;
}

int16_t LensFill::GetShortProp(MName* name, int32_t index) {
    if (name == PropName(Prop::kProcType))
        return 10;
    return Procedure::GetShortProp(name, index);
}

void LensFill::SetShortProp(MName* name, int32_t index, int16_t value) {
    // For a lens this property switches the centre-point flag: nonzero sets it, zero clears it.
    // The stored centre is not touched.
    if (name == PropName(Prop::kOverprint)) {
        flags_ = static_cast<uint16_t>(value ? (flags_ | kLensCenterPoint) : (flags_ & ~kLensCenterPoint));
        return;
    }
    Procedure::SetShortProp(name, index, value);
}

Object* LensFill::GetObjectProp(MName* name, int32_t index) {
    if (name == PropName(Prop::kColor))
        return color_;
    if (name == PropName(Prop::kColor2))
        return color2_;
    // The snapshot answers to the tile property; like the colours it is lent, not retained for the
    // caller.
    if (name == PropName(Prop::kTile))
        return snapshot_;
    return Procedure::GetObjectProp(name, index);
}

void LensFill::SetObjectProp(MName* name, int32_t, Object* value) {
    if (name == PropName(Prop::kColor))
        lensfill_detail::SetRef(color_, lensfill_detail::Interned(value));
}

Group* LensFill::GetSnapshot() const {
    return ObjectCast<Group>(snapshot_);
}

// Only the reference changes. The flag kLensSnapshot is separate, and the callers that freeze or
// thaw a lens set it themselves.
void LensFill::SetSnapshot(Group* snapshot) {
    lensfill_detail::SetRef<Object>(snapshot_, snapshot);
}

// Maps the contents to where the figure shows them. Free contents are relative to their own centre
// and only need to go to the middle of the box; other contents lie in page coordinates, so the
// viewed point must land there.
bool LensFill::LensMatrixWithCenter(const FixedRect& box, FixedMatrix* out, bool free, FixedPoint center) const {
    using namespace lensfill_detail;
    const FixedPoint b = Centre(box);
    // Snapshots are gathered relative to the view centre, so they count as free whatever the
    // caller passes.
    const bool isFree = free || (flags_ & kLensSnapshot);
    const FixedPoint m = (flags_ & kLensCenterPoint) ? center : b;
    FixedMatrix result = kIdentityMatrix;
    if (type_ == kLensMagnify) {
        // The clamped amount is used here only: the fill stays as it is.
        const Fixed a = std::clamp(amount_, kLensMagnifyMin, kLensMagnifyMax);
        // The move is chosen so that the viewed point m lands on the box middle b. With an amount
        // of 2 and b = m = 50, tx is 50 - 100 = -50: 50 stays at 50 and 60 goes to 70. With a
        // centre point at 300, tx is -550 and 300 goes to 50.
        const Fixed tx = isFree ? b.x : static_cast<Fixed>(int64_t{b.x} - ((int64_t{a} * m.x) >> 16));
        const Fixed ty = isFree ? b.y : static_cast<Fixed>(int64_t{b.y} - ((int64_t{a} * m.y) >> 16));
        MtxSetValues(result, a, 0, 0, a, tx, ty);
    } else {
        // A colour lens looking straight down shows page contents where they already are, so no
        // matrix is needed and out is left alone.
        if (!isFree && !(flags_ & kLensCenterPoint))
            return false;
        if (isFree)
            MtxSetTranslate(result, b.x, b.y);
        else
            MtxSetTranslate(result, b.x - m.x, b.y - m.y);
    }
    if (out)
        *out = result;
    return true;
}

// Uses the stored centre. Draw and WritePS call LensMatrixWithCenter directly, because their
// centre may have gone through a placement first.
bool LensFill::GetLensMatrix(const FixedRect& box, FixedMatrix* out, bool free) const {
    return LensMatrixWithCenter(box, out, free, GetCenter());
}

void LensFill::Init(int16_t type, Object* color, Fixed amount, Fixed centerX, Fixed centerY, uint16_t flags,
                    bool fromSelection) {
    using namespace lensfill_detail;
    FixedPoint centre{0, 0};
    // The old flags decide where the centre comes from, so they must be read before flags_ is
    // overwritten below. A lens that already has a centre point takes the given one; only a newly
    // switched-on point may come from the selection.
    if (flags_ & kLensCenterPoint) {
        if (flags & kLensCenterPoint)
            centre = {centerX, centerY};
    } else if (flags & kLensCenterPoint) {
        if (fromSelection) {
            DocMan* doc = GetCurrentDocMan();
            auto* selection = doc ? doc->GetSelection() : nullptr;
            auto* first = selection && selection->Count() > 0 ? ObjectCast<Element>(selection->At(0)) : nullptr;
            if (first) {
                FixedRect b{};
                first->GetBBox(0, &b);
                centre = Centre(b);
            } else {
                // With nothing selected there is no middle to take, so the centre point is given
                // up instead of being set to (0,0).
                flags = static_cast<uint16_t>(flags & ~kLensCenterPoint);
            }
        } else {
            centre = {centerX, centerY};
        }
    }
    type_ = type;
    amount_ = amount;
    centerX_ = centre.x;
    centerY_ = centre.y;
    flags_ = flags;
    SetRef(color_, Interned(color));
}

void LensFill::InitNew(int16_t type, Object* color, Fixed amount, Fixed centerX, Fixed centerY, uint16_t flags,
                       bool fromSelection) {
    // The reset comes first so that Init sees no earlier centre point. It also lets go of the
    // present colour, so a caller that passes this lens's own colour must hold it too.
    Reset();
    Init(type, color, amount, centerX, centerY, flags, fromSelection);
    lensfill_detail::SetRef<Object>(snapshot_, nullptr);
}

// Null pointers skip their value; the colour is lent without a new reference.
void LensFill::GetParams(int16_t* type, Object** color, Fixed* amount, FixedPoint* center, uint16_t* flags) const {
    if (type)
        *type = type_;
    if (color)
        *color = color_;
    if (amount)
        *amount = amount_;
    if (center)
        *center = GetCenter();
    if (flags)
        *flags = flags_;
}

// After true the caller owes one PopLensEffect; after false it must not pop.
bool LensFill::PushEffect(Element* element, int16_t drawMode) const {
    // The same lens already active (an identical lens seen through itself)
    // is refused: that ends recursion through nested views.
    const auto key = reinterpret_cast<uintptr_t>(this);
    for (int32_t i = 0; i < LensEffectCount(); ++i)
        if (LensEffectAt(i).key == key)
            return false;
    return PushLensEffect(type_, ObjectCast<Color6>(color_), amount_, drawMode, element, key);
}

bool LensFill::HasCenterPointFill(Object* fill) {
    auto* lens = ObjectCast<LensFill>(fill);
    return lens && (lens->flags_ & kLensCenterPoint);
}

// These are the lenses whose live view is not simply the artwork in its own place.
bool LensFill::HasCenterOrMagnify(Object* fill) {
    auto* lens = ObjectCast<LensFill>(fill);
    return lens && ((lens->flags_ & kLensCenterPoint) || lens->type_ == kLensMagnify);
}

FixedPoint LensFill::CenterForDrawing() const {
    FixedPoint c = GetCenter();
    // A frozen lens is placed by its box alone, so its centre needs no mapping.
    if (!(flags_ & kLensSnapshot) && !lensfill_detail::IsIdentity(CurrentMasterPlacement()))
        c = MtxTransformPoint(CurrentMasterPlacement(), c.x, c.y);
    return c;
}

// --- Drawing

void LensFill::Draw(DrawInfo& request, const FigureShape& shape) {
    using namespace lensfill_detail;
    Element* element = shape.element;
    if (!element)
        return;
    // The centre of this drawing, a local copy: a shared lens never changes.
    const FixedPoint centre = CenterForDrawing();
    // A refused effect (nesting limit, recursion) draws nothing.
    if (!PushEffect(element, request.drawMode))
        return;
    LensEffectScope effect(true);
    // Undoes colour, clip and matrix on each of the returns below.
    PortSaver saver(true);
    const bool kindPath = shape.kind == 0 || shape.kind == 4;
    if (!(flags_ & kLensObjectsOnly)) {
        // A colour lens over a screen drawing that shows what lies right
        // beneath it takes the drawn pixels under the figure through the
        // effects instead of drawing that artwork again.
        if (type_ != kLensMagnify && !HasMagnifyLens() && (request.drawMode == 2 || request.drawMode == 9) &&
            !request.overOwnPixels &&
            LensDrawingDepth() == 0 && !(flags_ & (kLensCenterPoint | kLensSnapshot)) &&
            RasterUnderFigure(element, shape, request.drawMode))
            return;
        // White paper as seen through the active effects goes down first, so that the gaps between
        // the contents show the lens colour. An objects-only lens leaves these gaps open.
        const uint16_t white[3] = {65535, 65535, 65535};
        uint16_t paper[3];
        ApplyLensEffectsRGB(paper, white, request.drawMode);
        PortSetForeColor(paper);
        FillShape(shape);
    }
    // Lenses met among the contents see a depth above zero and draw in the full way.
    LensDepthScope depth;
    if (kindPath) {
        PortNewPath();
        element->AddOutlineToPort();
    }
    // The clip has to be set before the matrices below are applied, because the outline is in the
    // coordinates valid up to here.
    ClipShape(shape);
    const FixedRect box = BoxOf(element);
    FixedMatrix toPage = kIdentityMatrix;
    // Takes back the figure's drawing matrix; its own transform and then the lens matrix follow,
    // so the contents pass through the lens matrix first. A matrix without inverse is simply not
    // taken back.
    if (MtxInvert(request.matrix, toPage))
        PortConcat(toPage);
    FixedMatrix own = kIdentityMatrix;
    if (element->AccessTransform(&own, true) && !IsIdentity(own))
        PortConcat(own);
    FixedMatrix lensMatrix;
    if (LensMatrixWithCenter(box, &lensMatrix, false, centre))
        PortConcat(lensMatrix);
    // The port now carries the whole placement, so the contents are drawn with an identity matrix;
    // keeping the old one would apply it a second time.
    DrawInfo local = request;
    local.matrix = kIdentityMatrix;
    if ((flags_ & kLensSnapshot) && GetSnapshot()) {
        Group* snapshot = GetSnapshot();
        // The update rectangles belong to the page, while the snapshot's members lie around their
        // own centre, so the rectangles are not used to choose among them.
        local.updateRects = nullptr;
        local.updateRectCount = 0;
        local.boundsFilter = kDrawEmptyRect;
        // Every child is drawn; a failure is reported after the last one.
        bool failed = false;
        for (int16_t i = 0; i < snapshot->GetCount(); ++i) {
            try {
                snapshot->GetElem(i)->Draw(local);
            } catch (const ExceptionRec&) {
                failed = true;
            }
        }
        if (failed)
            Raise(err::kMemory, 110);
        return;
    }
    // The request may carry no document or something that is not a DocMan; the current document
    // then stands in.
    auto* doc = dynamic_cast<DocMan*>(request.document);
    if (!doc)
        doc = GetCurrentDocMan();
    OrderList* order = doc ? doc->GetOrderList() : nullptr;
    if (!order)
        return;
    // Tells the order list how far away the lens looks. A box centred at x 50 with a centre point
    // at 300 gives 250. A colour lens without centre point passes null.
    FixedMatrix offset = kIdentityMatrix;
    const FixedMatrix* offsetPtr = nullptr;
    if (flags_ & kLensCenterPoint) {
        const FixedPoint b = Centre(box);
        MtxSetTranslate(offset, centre.x - b.x, centre.y - b.y);
        offsetPtr = &offset;
    } else if (type_ == kLensMagnify) {
        offset = CurrentLensPlacement();
        offsetPtr = &offset;
    }
    order->PaintUnderLens(element, local, offsetPtr);
}

bool LensFill::RasterUnderFigure(Element* element, const FigureShape& shape, int16_t drawMode) const {
    // The clip is undone on return, so Draw can carry on in the ordinary way when the answer is
    // false.
    PortSaver saver(true);
    if (shape.kind == 0 || shape.kind == 4) {
        PortNewPath();
        element->AddOutlineToPort();
    }
    ClipShape(shape);
    return RasterLensEffectInPortClip(drawMode);
}

// --- PostScript

void LensFill::WritePS(PSEmitter* emitter, Element* figure, bool keepPath) {
    using namespace lensfill_detail;
    if (!emitter || !figure)
        return;
    FixedPoint centre = GetCenter();
    // The same rule as in CenterForDrawing, with the output placement: a frozen lens does not need
    // its centre mapped.
    if (!(flags_ & kLensSnapshot) && !IsIdentity(CurrentOutputPlacement()))
        centre = MtxTransformPoint(CurrentOutputPlacement(), centre.x, centre.y);
    if (!PushEffect(figure, 0))
        return;
    LensEffectScope effect(true);
    if (!(flags_ & kLensObjectsOnly)) {
        OPtr<Color6> white(NewColor6());
        white->SetCMYK(0, 0, 0, 0);
        Object* paper = white.get();
        emitter->SetState(kPSColor, &paper);
        // The paper is painted keeping the outline: the lens clips to it
        // next (painting without keeping it left an empty clip, and nothing
        // beneath the lens was seen).
        emitter->WriteTemplate(33);
    }
    // The clip and the matrices below last until the matching restore, so they do not reach what
    // is written after the lens.
    emitter->SetState(kPSGsave);
    Path* asPath = ObjectCast<Path>(figure);
    // A path that is a simple outline is clipped with the nonzero rule even if its figure is
    // marked even-odd.
    const bool evenOdd = figure->IsEvenOdd() && !(asPath && asPath->IsSimpleOutline());
    emitter->SetState(evenOdd ? kPSEvenOdd : kPSNonZero);
    emitter->Write("\n");
    emitter->WriteTemplate(30);
    emitter->WriteTemplate(29);
    FixedRect box{};
    figure->GetBBox(0, &box);
    emitter->ClipTo(&box);
    // The figure's own transform comes before the lens matrix, as in Draw, so that print and
    // screen agree.
    FixedMatrix own = kIdentityMatrix;
    if (figure->AccessTransform(&own, true) && !IsIdentity(own))
        emitter->SetState(kPSConcat, &own);
    FixedMatrix lensMatrix;
    if (LensMatrixWithCenter(BoxOf(figure), &lensMatrix, false, centre))
        emitter->SetState(kPSConcat, &lensMatrix);
    // A frozen lens writes its snapshot and, without one, nothing; it does not fall back on the
    // live document. A live lens has the block write its members up to this figure.
    if (flags_ & kLensSnapshot) {
        if (Group* snapshot = GetSnapshot())
            snapshot->WritePS(emitter);
    } else if (DocMan* doc = GetCurrentDocMan()) {
        if (Block* block = doc->AccessBlock())
            block->WritePSUntil(nullptr, emitter, figure);
    }
    emitter->SetState(kPSGrestore);
    if (!keepPath)
        emitter->WriteTemplate(29);
}

// --- Colour at a point

Object* LensFill::GetColorAt(Fixed x, Fixed y, Fixed, Fixed, Element* figure) {
    using namespace lensfill_detail;
    // The pick distance is 3 units unless the preference gives another whole number; the text "5"
    // becomes 5.0 in Fixed.
    Fixed pick = 3 * kFixedOne;
    if (MString* text = GetPrefValue("PickDistance"))
        pick = static_cast<Fixed>(std::atoi(text->GetString().c_str())) << 16;
    if (PortIsInitialized()) {
        FixedPoint d{};
        // The distance is meant on screen and is brought into drawing units: at double size 3
        // becomes 1.5. Measuring the vector's length keeps this right under rotation.
        PortInverseTransformDelta(pick, 0, d);
        pick = FixedVectorLength(d.x, d.y);
    }
    uint16_t inks[4] = {0, 0, 0, 0};
    bool hit = false;
    if (figure) {
        // These contents are already placed as the lens shows them, so the point can be tested
        // without mapping it.
        OPtr<Group> contents = GetContents(figure, nullptr, nullptr);
        HitRequest request = MakeHitRequest(x, y, pick / 2, 2);
        int16_t state = 0;
        Element* found = contents ? contents->FindHit(request, false, 2, nullptr, &state) : nullptr;
        if (found) {
            hit = true;
            (void)HitElementAtPoint(pick, x, y, found);
            // An imported image counts as hit but gives no colour, so the effects start from zero
            // inks.
            if (!found->IsKindOf(classid::kImageImport))
                if (auto* c = ObjectCast<Color6>(found->GetColorAt(x, y, 0)))
                    c->GetCMYK(inks);
        }
    }
    // If the effect is refused, the colour found beneath comes back unchanged.
    uint16_t out[4] = {inks[0], inks[1], inks[2], inks[3]};
    if (PushEffect(figure, 0)) {
        LensEffectScope effect(true);
        // An objects-only lens over nothing adds no colour of its own, so the inks stay zero.
        if (hit || !(flags_ & kLensObjectsOnly))
            ApplyLensEffectsCMYK(out, inks[0], inks[1], inks[2], inks[3]);
    }
    Color6* color = NewColor6();
    color->SetCMYK(out[0], out[1], out[2], out[3]);
    return color;
}

// The result is a plain background fill and not a lens, or null for an objects-only lens. No
// effect is pushed here, so only effects already active colour it.
Procedure* LensFill::CloneAdjusted() {
    if (Group* snapshot = GetSnapshot())
        snapshot->InvalidateBBox();
    // The caller takes the result as it takes any adjusted copy: as an
    // object no one holds yet.
    Procedure* background = NewBackgroundFill(true, false);
    if (!background)
        return nullptr;
    return InternOrDrop(background);
}

Element* LensFill::Expand(Element* element, Element** outParent, Fixed, bool) {
    using namespace lensfill_detail;
    if (!element)
        return nullptr;
    // Replaces the lens by ordinary artwork: a clone of the figure whose fill is the plain
    // background and whose contents are the gathered copies. The given element stays as it is.
    NewGuard<Element> clone(static_cast<Element*>(element->Clone()));
    if (outParent)
        *outParent = element->GetParentElement();
    int32_t groups = 0, ancestors = 0;
    for (Element* e = element->GetParentElement(); e; e = e->GetParentElement()) {
        ++ancestors;
        if (e->IsKindOf(classid::kGroup))
            ++groups;
    }
    OPtr<Group> contents;
    OPtr<Procedure> background(MakeBackgroundAndContents(element, &contents));
    // The background came with one reference for this method and the holder took its own, so the
    // extra one is given back.
    if (background)
        background->Release();
    clone->SetParent(nullptr);
    MName* contentsKey = PropKey(Key::kContents);
    // Keeps the total nesting below 8 groups and 20 levels. Inside 3 groups, contents 4 groups
    // deep make 7 and pass; 5 deep make 8, and the clone then gets no contents, though it still
    // gets its background.
    if (contents && groups + contents->GroupDepth(true) < 8 && ancestors + contents->GroupDepth(false) < 20) {
        FixedMatrix own = kIdentityMatrix;
        // The contents were placed without the figure's own transform, which Draw applies through
        // the port, so here it is worked into them.
        if (element->AccessTransform(&own, true) && !IsIdentity(own)) {
            TransformRecord move;
            move.matrix = own;
            contents->Transform(move, kPartWhole, 0);
        }
        clone->SetAttr(contentsKey, contents.get());
    }
    MName* fillKey = PropKey(Key::kFill);
    // Without a background the lens fill must still go, or the result would remain a lens.
    if ((flags_ & kLensObjectsOnly) || !background)
        clone->RemoveAttr(fillKey);
    else
        clone->SetAttr(fillKey, background.get());
    return clone.Hand();
}

}  // namespace iw
