/*
 * Fills a figure with a repeated tile element, on screen and in PostScript. A TileProc holds the
 * tile, scales, offsets, angle and an optional placement matrix, and ComputeLayout turns these
 * into the grid that Draw, WritePS and RenderTile work from. For PostScript, CollectPSUsage
 * registers the fill with the emitter, RenderTile defines it as a named pattern, and WritePS then
 * paints by that name or, failing that, writes the tiles one by one. Drawing, collecting and
 * writing share one stack of active tiles, which stops a tile that contains its own fill from
 * recursing.
 */
#include "Core/Db/TileFill.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Core/Db/ElemList.h"
#include "Core/Db/ElemTraversal.h"
#include "Core/Db/Element.h"
#include "Core/Props/PropertyNames.h"
#include "Core/Db/Xform.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/NewGuard.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/NumberText.h"
#include "Core/Props/AttributedCopy.h"
#include "Core/Db/GradientFills.h"
#include "Core/Object/UserAbort.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/LensEffects.h"
#include "Core/Paint/PSEmitter.h"

namespace iw {

IW_REGISTER_CLASS(TileProc);
IW_REGISTER_CLASS(TileFill);

namespace tilefill_detail {

// The pattern procedure set every tiled fill's output needs.
constexpr uint16_t kPatternResource = 236;
// Emitter flag set while a tile definition is written.
constexpr int32_t kDefiningTile = 0x800;
// Both limits fit 16.16, which ends just below 32768, but the distance from minus to plus either
// one does not fit 32 bits. Code that takes the width of such a rectangle needs 64-bit arithmetic.
constexpr Fixed kWideArea = 30000 * kFixedOne;
constexpr Fixed kTileArea = 32767 * kFixedOne;

// Retains the new value before releasing the old, and updates the slot in between, so anything
// that runs during the release already sees the new value. Setting the same pointer again leaves
// the counts alone.
template <class T>
void SetRef(T*& slot, T* value) {
    if (slot == value)
        return;
    RetainObj(value);
    T* old = std::exchange(slot, value);
    ReleaseObj(old);
}

int32_t Order(int32_t a, int32_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The tiles being drawn or written, innermost last: a tile met again inside
// itself is skipped, so a tile that holds its own fill cannot recurse.
std::vector<const Element*>& TheActiveTiles() {
    static std::vector<const Element*> tiles;
    return tiles;
}

// Scope guard for one entry of the active stack. Guards must end in the reverse order of their
// creation, because the destructor pops the last entry without looking at it. One that did not
// enter, for a null or already active tile, pops nothing.
class ActiveTile {
public:
    explicit ActiveTile(const Element* tile) {
        auto& tiles = TheActiveTiles();
        entered_ = tile && std::find(tiles.begin(), tiles.end(), tile) == tiles.end();
        if (entered_)
            tiles.push_back(tile);
    }
    ~ActiveTile() {
        if (entered_)
            TheActiveTiles().pop_back();
    }
    // A copied guard would pop the same entry twice.
    ActiveTile(const ActiveTile&) = delete;
    ActiveTile& operator=(const ActiveTile&) = delete;
    // False when the tile is already being drawn or written further out.
    bool Entered() const { return entered_; }

private:
    bool entered_ = false;
};

// a, then b.
FixedMatrix Then(const FixedMatrix& a, const FixedMatrix& b) {
    // MtxConcat leaves its result in its second argument, so b is copied first.
    FixedMatrix r = b;
    MtxConcat(a, r);
    return r;
}

FixedMatrix Translation(Fixed x, Fixed y) {
    FixedMatrix m;
    MtxSetTranslate(m, x, y);
    return m;
}

// The bounding box of the rectangle under the matrix.
FixedRect MappedBox(const FixedMatrix& m, const FixedRect& r) {
    // All four corners count, since a rotation can make any of them the outermost one.
    FixedPoint corners[4];
    MtxTransformRect(m, r.x0, r.y0, r.x1, r.y1, corners);
    FixedRect out{corners[0].x, corners[0].y, corners[0].x, corners[0].y};
    for (const FixedPoint& p : corners) {
        out.x0 = std::min(out.x0, p.x);
        out.y0 = std::min(out.y0, p.y);
        out.x1 = std::max(out.x1, p.x);
        out.y1 = std::max(out.y1, p.y);
    }
    return out;
}

// The bounding box of the rectangle turned by degrees about the origin.
FixedRect RotatedBox(const FixedRect& r, Fixed degrees) {
    FixedMatrix m;
    MtxSetRotate(m, degrees);
    return MappedBox(m, r);
}

// floor(v / step) x step, in 16.16.
Fixed FloorToStep(Fixed v, Fixed step) {
    if (step <= 0)
        return v;
    // Integer division truncates towards zero, so a negative value that is not a multiple needs
    // one step more. With v = -5 and step = 3 the quotient -1 becomes -2 and the result is -6, not
    // -3.
    int64_t q = int64_t{v} / step;
    if (int64_t{v} % step != 0 && v < 0)
        --q;
    return static_cast<Fixed>(std::clamp<int64_t>(q * step, INT32_MIN, INT32_MAX));
}

// The tile-space step that becomes the page-space step under the scale.
Fixed CellStep(Fixed step, Fixed scale, Fixed size) {
    if (scale == 0)
        return size;
    // The magnitude of the scale is used, so mirrored tiles get a positive step too. A page step
    // of 50 at scale 0.5 gives a tile step of 100. The lower bound of one raw unit keeps the step
    // from becoming zero.
    const int64_t a = std::llabs(int64_t{scale});
    return static_cast<Fixed>(std::clamp<int64_t>((int64_t{step} << 16) / a, 1, INT32_MAX));
}

bool IsEmptyTile(Element* tile) {
    return !tile || (tile->IsKindOf(classid::kElemList) && tile->GetCount() == 0);
}

// Template 31's move: the step alone for counts of magnitude below 2 (0
// for none), else "step count mul".
std::string TileMove(Fixed step, int32_t count) {
    // Counts of 1 and -1 give the step or its negation as a plain number, while -3 gives the step
    // followed by "-3 mul".
    if (count == 0)
        return "0";
    if (std::abs(count) < 2)
        return FormatInUnits(count < 0 ? -step : step, 0);
    return FormatInUnits(step, 0) + " " + std::to_string(count) + " mul";
}

}  // namespace tilefill_detail

// --- Services

Fixed NormalizeTileAngle(Fixed angle) {
    // The angle is reduced in whole tenths of a degree to the range 0 to 359.9. The remainder
    // keeps the sign of its operand, so -450 tenths needs 3600 added and comes back as 3150, that
    // is 315 degrees.
    const int32_t tenths = FixedMulShort(angle + 1, 10);
    int32_t reduced = tenths % 3600;
    if (reduced < 0)
        reduced += 3600;
    return static_cast<Fixed>((int64_t{reduced} * 65536) / 10);
}

std::string TilePatternName(int32_t index) {
    char text[16];
    // The cast through uint32_t keeps the name at eight digits for any index, even where long has
    // 64 bits: 26 gives "0000001a".
    std::snprintf(text, sizeof text, "%08lx", static_cast<unsigned long>(static_cast<uint32_t>(index)));
    return text;
}

TileFill* NewTileFill() {
    return NewObject<TileFill>();
}

// --- TileProc

TileProc::TileProc(const TileProc& other)
    : Procedure(other),
      placement_(static_cast<Xform*>(RetainObj(other.placement_))),
      tile_(static_cast<Element*>(RetainObj(other.tile_))),
      word1_(other.word1_),
      word2_(other.word2_),
      scaleX_(other.scaleX_),
      scaleY_(other.scaleY_),
      offsetX_(other.offsetX_),
      offsetY_(other.offsetY_),
      angle_(other.angle_) {}

TileProc::~TileProc() {
    ReleaseObj(placement_);
    ReleaseObj(tile_);
}

// Exchanges the pointers without touching reference counts, since each reference simply changes
// its holder. A new field has to be added here as well as in the copy constructor.
void TileProc::SwapMembers(Object& other) {
    Procedure::SwapMembers(other);
    auto& o = static_cast<TileProc&>(other);
    std::swap(placement_, o.placement_);
    std::swap(tile_, o.tile_);
    std::swap(word1_, o.word1_);
    std::swap(word2_, o.word2_);
    std::swap(scaleX_, o.scaleX_);
    std::swap(scaleY_, o.scaleY_);
    std::swap(offsetX_, o.offsetX_);
    std::swap(offsetY_, o.offsetY_);
    std::swap(angle_, o.angle_);
}

// Reading and writing share this one sequence, so the order of the calls is the stored format and
// must not change.
void TileProc::FileFields(NoteableStream& stream) {
    stream.ObjectRefOf(&placement_, true);
    stream.ObjectRefOf(&tile_, true);
    stream.LongsC(1, &word1_);
    stream.LongsC(1, &word2_);
    // The five values travel as one run through a local array, so they have to be copied back to
    // the fields when reading.
    int32_t values[5] = {scaleX_, scaleY_, offsetX_, offsetY_, angle_};
    stream.LongsC(5, values);
    if (stream.IsReading()) {
        scaleX_ = values[0];
        scaleY_ = values[1];
        offsetX_ = values[2];
        offsetY_ = values[3];
        angle_ = values[4];
        // The tile is held by fills alone (a fill and its transformed copy
        // may share it), never by an element list, a blend or a symbol too.
        ClaimReadElement(tile_, this, ElementClaim::kFillArtwork);
    }
}

bool TileProc::UsesColor(Object* color, int32_t flags, bool redraw, DocMan* docMan) {
    if (!tile_)
        return false;
    // The tile can hold a figure filled with this same fill (its own, or
    // through a style): a tile whose colours are being looked at already
    // adds nothing new.
    ContentsEntry entry(ContentsWalk::kUsesColor, tile_);
    return entry.Entered() && tile_->UsesColor(color, flags, redraw, docMan);
}

// Clones this procedure, then gives the clone its own copy of the tile. Until SetRef replaces it,
// the clone still shares the tile of the original. The tile is in place and its attributes are
// linked before the result goes to InternOrDrop.
Object* TileProc::Duplicate(DocumentContext* target, Block* block, Object* container, DocMan* docMan) {
    using namespace tilefill_detail;
    // Met again inside its own tile: the copy being made.
    if (Procedure* making = DuplicatingFill::Find(this, block))
        return making;
    NewGuard<TileProc> copy(static_cast<TileProc*>(Clone()));
    if (tile_) {
        // The mark has to stand before the tile is copied, because the copying may come back to
        // this procedure and must then find the unfinished copy.
        DuplicatingFill mark(this, block, copy.get());
        OPtr<Object> tile;
        try {
            tile = CloneIfAttributed(tile_, target, block, container, docMan);
        } catch (...) {
            // What took the copy has gone with the copied tile; the mark's
            // hold is what is left of it.
            if (mark.MetAgain()) {
                copy.Hand();
                mark.LetGo();
            }
            throw;
        }
        // A result that is not an Element casts to null, which leaves the copy without a tile.
        auto* element = ObjectCast<Element>(tile.get());
        SetRef(copy->tile_, element);
        if (element)
            element->LinkAttrs(true, 0);
    }
    return InternOrDrop(copy.Hand());
}

// Walks the tile for what it needs, then registers the fill itself when resources are wanted. The
// walk comes first, so a tiled fill met inside the tile has its turn before this one.
void TileProc::CollectPSUsage(PSEmitter* emitter, FixedRect* rect, int32_t withResources) {
    using namespace tilefill_detail;
    if (!emitter || !tile_)
        return;
    ActiveTile active(tile_);
    if (!active.Entered())
        return;
    FixedRect saved{};
    emitter->GetRect(&saved);
    const FixedRect wide{-kWideArea, -kWideArea, kWideArea, kWideArea};
    // The tile's art lies in its own coordinates, which have nothing to do with the emitter's
    // current rectangle. A wide one stands in during the walk and the saved one is put back on
    // both the normal and the failing path.
    emitter->SetRect(&wide);
    try {
        if (withResources < 1) {
            tile_->CollectPSUsage(emitter, rect, withResources);
        } else {
            // The walk gets a local rectangle here, so the caller's rect is neither used nor
            // changed.
            FixedRect area = wide;
            tile_->CollectPSUsage(emitter, &area, 1);
        }
    } catch (...) {
        emitter->SetRect(&saved);
        throw;
    }
    emitter->SetRect(&saved);
    if (withResources >= 1) {
        emitter->FindResourceKey(kPatternResource);
        emitter->AddTileFill(this);
    }
}

// Gives a total order, with zero meaning equal. Tiles are compared by identity, so two separate
// tiles with the same content still differ. With ignoreWidth the scales are left out. The cast
// needs other to be a TileProc by the time the base comparison has returned zero.
int32_t TileProc::CompareFields(const Procedure* other, bool deep, bool ignoreWidth) const {
    using namespace tilefill_detail;
    if (int32_t c = Procedure::CompareFields(other, deep, ignoreWidth))
        return c;
    const auto* o = static_cast<const TileProc*>(other);
    // std::less gives a consistent order for unrelated pointers, which the plain operator does not
    // guarantee.
    if (tile_ != o->tile_)
        return std::less<const Object*>()(tile_, o->tile_) ? -1 : 1;
    if (!ignoreWidth) {
        if (int32_t c = Order(scaleX_, o->scaleX_))
            return c;
        if (int32_t c = Order(scaleY_, o->scaleY_))
            return c;
    }
    for (const auto& [a, b] : {std::pair{offsetX_, o->offsetX_}, std::pair{offsetY_, o->offsetY_},
                               std::pair{angle_, o->angle_}})
        if (int32_t c = Order(a, b))
            return c;
    return CompareObjects(placement_, o->placement_);
}

// Carries the change from oldProc to newProc over to a copy of this fill, field by field. A field
// takes the new value only where this fill still agrees with the old one: if the old scale is 1
// and the new one 2, a fill at 1 goes to 2 and a fill at 1.5 stays. When either argument is not a
// TileProc the result is a plain copy.
Procedure* TileProc::CloneReplacing(Procedure* oldProc, Procedure* newProc) {
    using namespace tilefill_detail;
    NewGuard<TileProc> copy(static_cast<TileProc*>(Clone()));
    auto* o = ObjectCast<TileProc>(oldProc);
    auto* n = ObjectCast<TileProc>(newProc);
    if (o && n) {
        if (tile_ == o->tile_)
            SetRef(copy->tile_, n->tile_);
        if (scaleX_ == o->scaleX_)
            copy->scaleX_ = n->scaleX_;
        if (scaleY_ == o->scaleY_)
            copy->scaleY_ = n->scaleY_;
        if (angle_ == o->angle_)
            copy->angle_ = n->angle_;
        // The offsets count as one position, so both must match before either is replaced.
        if (offsetX_ == o->offsetX_ && offsetY_ == o->offsetY_) {
            copy->offsetX_ = n->offsetX_;
            copy->offsetY_ = n->offsetY_;
        }
        if (placement_ == o->placement_)
            SetRef(copy->placement_, n->placement_);
    }
    return copy.Hand();
}

// A tile can hold many colours, so a read answers with the marker for several values, and a write
// is ignored.
void TileProc::AccessColor(Object** slot, int16_t, bool read) {
    if (read && slot)
        *slot = MultiValuedMarker();
}

void TileProc::Reset() {
    using namespace tilefill_detail;
    // The type is spelled out because a null pointer literal gives the template nothing to deduce
    // it from.
    SetRef<Element>(tile_, nullptr);
    SetRef<Xform>(placement_, nullptr);
    scaleX_ = scaleY_ = kFixedOne;
    offsetX_ = offsetY_ = angle_ = 0;
}

// The copy gets a tile of its own whose bounding box is marked stale, so the tile shared with
// other fills keeps its box.
Procedure* TileProc::CloneAdjusted() {
    using namespace tilefill_detail;
    NewGuard<TileProc> copy(static_cast<TileProc*>(Clone()));
    if (tile_) {
        OPtr<Element> tile(static_cast<Element*>(tile_->Clone()));
        tile->InvalidateBBox();
        SetRef(copy->tile_, tile.get());
    }
    return copy.Hand();
}

// Appends the transform to the placement and leaves scales, offsets and angle alone. For an
// identity the result is this very object and not a copy, so a caller must not modify it as if it
// were new.
Procedure* TileProc::Transformed(const TransformRecord& transform) {
    using namespace tilefill_detail;
    FixedMatrix m = transform.matrix;
    MtxClassify(m);
    if (m.flags & kMtxIdentity)
        return this;
    NewGuard<TileProc> copy(static_cast<TileProc*>(Clone()));
    // The clone shares the placement object with the original, so a fresh one is made instead of
    // changing the matrix in place.
    OPtr<Xform> placement(new Xform());
    placement->SetMatrix(Then(GetMatrix(), transform.matrix));
    SetRef<Xform>(copy->placement_, placement.get());
    return copy.Hand();
}

// Names are matched by pointer, so a name must be the same object that PropName returns. Others go
// to the base class.
int32_t TileProc::GetIntProp(MName* name, int32_t index) {
    if (name == PropName(Prop::kScaleX))
        return scaleX_;
    if (name == PropName(Prop::kScaleY))
        return scaleY_;
    if (name == PropName(Prop::kOffsetX))
        return offsetX_;
    if (name == PropName(Prop::kOffsetY))
        return offsetY_;
    if (name == PropName(Prop::kAngle))
        return angle_;
    return Procedure::GetIntProp(name, index);
}

// Values are stored as given; the angle is only reduced to one turn when ComputeLayout reads it.
void TileProc::SetIntProp(MName* name, int32_t index, int32_t value) {
    if (name == PropName(Prop::kScaleX))
        scaleX_ = value;
    else if (name == PropName(Prop::kScaleY))
        scaleY_ = value;
    else if (name == PropName(Prop::kOffsetX))
        offsetX_ = value;
    else if (name == PropName(Prop::kOffsetY))
        offsetY_ = value;
    else if (name == PropName(Prop::kAngle))
        angle_ = value;
    else
        Procedure::SetIntProp(name, index, value);
}

int16_t TileProc::GetShortProp(MName* name, int32_t index) {
    if (name == PropName(Prop::kProcType))
        return 7;
    return Procedure::GetShortProp(name, index);
}

Object* TileProc::GetObjectProp(MName* name, int32_t index) {
    if (name == PropName(Prop::kTile))
        return tile_;
    return Procedure::GetObjectProp(name, index);
}

void TileProc::SetObjectProp(MName* name, int32_t index, Object* value) {
    using namespace tilefill_detail;
    if (name == PropName(Prop::kTile)) {
        auto* tile = ObjectCast<Element>(value);
        // A value of another class is ignored and the old tile stays, whereas null clears the
        // tile.
        if (value && !tile)
            return;
        SetRef(tile_, tile);
        return;
    }
    Procedure::SetObjectProp(name, index, value);
}

// Sets the numbers and drops tile and placement, so the fill paints nothing until it is given a
// tile.
void TileProc::Init(Fixed scaleX, Fixed scaleY, Fixed offsetX, Fixed offsetY, Fixed angle) {
    using namespace tilefill_detail;
    scaleX_ = scaleX;
    scaleY_ = scaleY;
    offsetX_ = offsetX;
    offsetY_ = offsetY;
    angle_ = angle;
    SetRef<Element>(tile_, nullptr);
    SetRef<Xform>(placement_, nullptr);
}

FixedMatrix TileProc::GetMatrix() const {
    return placement_ ? placement_->GetMatrix() : kIdentityMatrix;
}

// Copies the parameters out to the record or in from it. On writing, a changed tile also moves the
// attribute links: the old tile is unlinked unless another fill in the procedure table still uses
// it, and the new one is linked.
void TileProc::AccessTileParams(bool read, TileParams* record) {
    using namespace tilefill_detail;
    if (!record)
        return;
    if (read) {
        record->tile = tile_;
        record->scaleX = scaleX_;
        record->scaleY = scaleY_;
        record->offsetX = offsetX_;
        record->offsetY = offsetY_;
        record->angle = angle_;
        record->placement = GetMatrix();
        return;
    }
    if (record->tile != tile_) {
        if (tile_) {
            // Another tiled fill of the table may share the old tile.
            bool shared = false;
            for (int32_t i = 0; i < ProcedureTableCount() && !shared; ++i) {
                auto* other = ObjectCast<TileProc>(ProcedureTableAt(i));
                shared = other && other != this && other->tile_ == tile_;
            }
            // This has to come before SetRef, which may drop the last reference to the old tile.
            if (!shared)
                tile_->LinkAttrs(false, 0);
        }
        SetRef(tile_, record->tile);
        if (tile_)
            tile_->LinkAttrs(true, 0);
    }
    scaleX_ = record->scaleX;
    scaleY_ = record->scaleY;
    offsetX_ = record->offsetX;
    offsetY_ = record->offsetY;
    angle_ = record->angle;
    // A new object is made each time, because copies of this fill may hold the present one.
    OPtr<Xform> placement(new Xform());
    placement->SetMatrix(record->placement);
    SetRef<Xform>(placement_, placement.get());
}

// Works out the spacing, count and matrix of the tiles. With a figure, the grid covers the
// figure's box and the matrix places the first tile. Without one, as RenderTile asks, there are no
// counts and the matrix holds just scale, rotation and placement. Steps are measured after
// scaling, cells before it.
TileLayout TileProc::ComputeLayout(Element* figure) const {
    using namespace tilefill_detail;
    TileLayout layout;
    layout.tile = tile_;
    layout.scaleX = scaleX_;
    layout.scaleY = scaleY_;
    layout.offsetX = offsetX_;
    layout.offsetY = offsetY_;
    layout.angle = NormalizeTileAngle(angle_);
    const FixedMatrix placement = GetMatrix();
    FixedMatrix inverse = kIdentityMatrix;
    // A placement that cannot be inverted is treated as identity for measuring the figure.
    if (!MtxInvert(placement, inverse))
        inverse = kIdentityMatrix;
    if (tile_) {
        FixedRect b{};
        tile_->GetBBox(0, &b);
        // A box with its edges reversed is taken as no box, so the layout keeps its default bounds
        // and size.
        if (b.x1 >= b.x0 && b.y1 >= b.y0) {
            layout.bounds = b;
            layout.width = b.x1 - b.x0;
            layout.height = b.y1 - b.y0;
        }
    }
    // Mirrored scales still give positive steps, and the minimum of one unit keeps the divisions
    // below away from zero. A tile 100 wide at scale 0.5 has a step of 50 and a cell of 100.
    layout.stepX = std::max(static_cast<Fixed>(std::llabs(int64_t{FixedMul(scaleX_, layout.width)})), kFixedOne);
    layout.stepY = std::max(static_cast<Fixed>(std::llabs(int64_t{FixedMul(scaleY_, layout.height)})), kFixedOne);
    layout.cellX = CellStep(layout.stepX, scaleX_, layout.width);
    layout.cellY = CellStep(layout.stepY, scaleY_, layout.height);
    FixedPoint origin{offsetX_, offsetY_};
    if (figure) {
        FixedRect fb{};
        figure->GetBBox(0, &fb);
        FixedRect tileSpace = MappedBox(inverse, fb);
        if (layout.angle != 0) {
            // Turning the box and the offset back by the angle makes the grid upright, so that
            // rows and columns can be counted along the axes.
            tileSpace = RotatedBox(tileSpace, -layout.angle);
            FixedMatrix turn;
            MtxSetRotate(turn, -layout.angle);
            origin = MtxTransformPoint(turn, origin.x, origin.y);
        }
        layout.figureBounds = tileSpace;
        // One extra column makes up for the truncated division and one for the grid starting left
        // of the box. For a box from 120 to 330 with step 50 and no offset, 210 / 50 gives 4, so
        // there are 6 columns. They start at 100 and reach 400.
        const int64_t cols = (int64_t{tileSpace.x1} - tileSpace.x0) / layout.stepX + 2;
        const int64_t rows = (int64_t{tileSpace.y1} - tileSpace.y0) / layout.stepY + 2;
        layout.columns = static_cast<int16_t>(std::clamp<int64_t>(cols, 0, INT16_MAX));
        layout.rows = static_cast<int16_t>(std::clamp<int64_t>(rows, 0, INT16_MAX));
        // The grid line at or before the bounds' left and top edges.
        origin.x = origin.x + FloorToStep(tileSpace.x0 - origin.x, layout.stepX);
        origin.y = origin.y + FloorToStep(tileSpace.y0 - origin.y, layout.stepY);
        // The snapped origin was found in the upright grid, so it is turned forward again.
        if (layout.angle != 0) {
            FixedMatrix back;
            MtxSetRotate(back, layout.angle);
            origin = MtxTransformPoint(back, origin.x, origin.y);
        }
    }
    // Applied to a tile point: minus the tile's corner, the scales, the
    // rotation, the placement, then the grid origin.
    FixedMatrix m = kIdentityMatrix;
    // Moves the tile's corner to zero first, so that scaling and turning happen about that corner.
    if (figure)
        m = Translation(-layout.bounds.x0, -layout.bounds.y0);
    FixedMatrix scale;
    MtxSetScale(scale, scaleX_, scaleY_);
    m = Then(m, scale);
    if (layout.angle != 0) {
        FixedMatrix turn;
        MtxSetRotate(turn, layout.angle);
        m = Then(m, turn);
    }
    m = Then(m, placement);
    if (figure)
        m = Then(m, Translation(origin.x, origin.y));
    layout.matrix = m;
    return layout;
}

// --- Drawing

void DrawTileGrid(DrawInfo& request, const FigureShape& shape, const TileLayout& layout) {
    using namespace tilefill_detail;
    if (IsEmptyTile(layout.tile))
        return;
    // Confines the clip to this function, including when an abort returns early.
    PortSaver saver(true);
    ClipShape(shape);
    for (int32_t r = 0; r < layout.rows; ++r)
        for (int32_t c = 0; c < layout.columns; ++c) {
            if (CheckUserAbort())
                return;
            // The cell offset is applied before the layout matrix, so the grid scales and turns
            // along with the tile. Column 2 with a cell of 100 lies at 200 in tile space, which is
            // 100 on the page at scale 0.5.
            const FixedMatrix cell =
                Then(Translation(static_cast<Fixed>(int64_t{layout.cellX} * c), static_cast<Fixed>(int64_t{layout.cellY} * r)),
                     layout.matrix);
            DrawInfo local = request;
            // The request's matrix gets the same cell transform as the port below, so the two stay
            // in agreement for the tile's drawing.
            local.matrix = Then(cell, request.matrix);
            // Undoes the concatenation after each tile; otherwise the cells would pile up on one
            // another.
            PortSaver cellSaver(true);
            PortConcat(cell);
            layout.tile->Draw(local);
        }
}

void TileProc::Draw(DrawInfo& request, const FigureShape& shape) {
    using namespace tilefill_detail;
    if (IsEmptyTile(tile_))
        return;
    // A tile reached again from inside its own drawing paints nothing at the inner level.
    ActiveTile active(tile_);
    if (!active.Entered())
        return;
    const TileLayout layout = ComputeLayout(shape.element);
    DrawTileGrid(request, shape, layout);
}

// --- PostScript

void TileProc::WriteEveryTile(PSEmitter* emitter, Element* figure, const TileLayout& layout) {
    using namespace tilefill_detail;
    // Writes the tiles out one after another. The layout matrix is concatenated once, and relative
    // moves in tile space then step from cell to cell, so each position depends on all the moves
    // before it.
    emitter->SetState(kPSGsave);
    emitter->WriteTemplate(30);
    emitter->WriteTemplate(29);
    FixedRect saved{};
    emitter->GetRect(&saved);
    FixedRect area{};
    if (figure)
        figure->GetBBox(0, &area);
    emitter->SetRect(&area);
    emitter->SetState(kPSConcat, &layout.matrix);
    const auto move = [&](int32_t cols, int32_t rows) {
        emitter->WriteTemplate(31, [&](char c) -> std::string {
            if (c == '0')
                return TileMove(layout.cellX, cols);
            if (c == '1')
                return TileMove(layout.cellY, rows);
            return {};
        });
    };
    try {
        for (int32_t r = 0; r < layout.rows; ++r) {
            for (int32_t c = 0; c < layout.columns; ++c) {
                if (ForwardUserAbortCheck())
                    Raise(err::kCancel);
                // Serves only the overlap test; the output itself gets its position from the
                // accumulated moves.
                FixedMatrix cell = Then(Translation(static_cast<Fixed>(int64_t{layout.cellX} * c),
                                                    static_cast<Fixed>(int64_t{layout.cellY} * r)),
                                        layout.matrix);
                const FixedRect placed = MappedBox(cell, layout.bounds);
                FixedRect common{};
                // A tile that misses the figure's box is not written, but the move after it still
                // is, or later tiles would shift. The save level around the tile keeps its own
                // state changes from disturbing the moves.
                if (FixedRectIntersect(placed, area, common)) {
                    emitter->SetState(kPSSave);
                    layout.tile->WritePS(emitter);
                    emitter->SetState(kPSRestore);
                }
                if (c + 1 < layout.columns)
                    move(1, 0);
            }
            // Goes back to the first column and on to the next row. With four columns, three moves
            // of one are followed by one of -3; with a single column the horizontal move is 0.
            move(-(layout.columns - 1), 1);
        }
    } catch (...) {
        // The emitter outlives this call, so its rectangle is put back even when a cancel is
        // raised.
        emitter->SetRect(&saved);
        throw;
    }
    emitter->SetRect(&saved);
    emitter->SetState(kPSGrestore);
}

void TileProc::WritePS(PSEmitter* emitter, Element* figure, bool keepPath) {
    using namespace tilefill_detail;
    if (!emitter || IsEmptyTile(tile_))
        return;
    ActiveTile active(tile_);
    if (!active.Entered())
        return;
    const TileLayout layout = ComputeLayout(figure);
    // A negative index means the fill was never registered, so there is no pattern to refer to by
    // name.
    const int32_t index = emitter->FindTileFill(this);
    // Painting inside a save level keeps the path for what follows.
    if (HasColorLensEffect() || index < 0) {
        WriteEveryTile(emitter, figure, layout);
    } else {
        emitter->SetState(kPSSave);
        emitter->WriteTemplate(223, [&](char c) -> std::string {
            switch (c) {
            case '0':
                return TilePatternName(index);
            case '1':
                return FormatInUnits(layout.width, 0);
            case '2':
                return FormatInUnits(layout.height, 0);
            case '3':
                return FormatInUnits(layout.bounds.x0, 0);
            case '4':
                return FormatInUnits(layout.bounds.y0, 0);
            case '5':
                // The pattern cell has its corner at the origin already.
                return MatrixToText(Then(Translation(layout.bounds.x0, layout.bounds.y0), layout.matrix));
            default:
                return {};
            }
        });
        emitter->SetState(kPSRestore);
    }
    if (!keepPath)
        emitter->WriteTemplate(29);
}

// Writes the definition of the pattern that WritePS refers to, with the tile's art between the
// opening and closing templates.
void TileProc::RenderTile(PSEmitter* emitter) {
    using namespace tilefill_detail;
    if (!emitter || IsEmptyTile(tile_))
        return;
    ActiveTile active(tile_);
    if (!active.Entered())
        return;
    // The pattern name comes from this index, and WritePS builds its name from FindTileFill, so
    // both calls must give the same number for a fill.
    const int32_t index = emitter->AddTileFill(this);
    // No figure is passed because the definition serves all uses of the fill; the grid origin is
    // added when a figure is painted.
    const TileLayout layout = ComputeLayout(nullptr);
    const FixedRect shifted{0, 0, layout.bounds.x1 - layout.bounds.x0, layout.bounds.y1 - layout.bounds.y0};
    // One set of replacements serves the opening and the closing template. It uses the same cell
    // steps as the tiles written one by one, so both ways of output have the same spacing.
    const PSEscapes params = [&](char c) -> std::string {
        switch (c) {
        case '0':
            return TilePatternName(index);
        case '1':
            return FormatInUnits(layout.width, 0);
        case '2':
            return FormatInUnits(layout.height, 0);
        case '3':
            return FormatInUnits(layout.bounds.x0, 0);
        case '4':
            return FormatInUnits(layout.bounds.y0, 0);
        case '5':
            return MatrixToText(layout.matrix);
        case '6':
            return FormatRect(shifted);
        case '7':
            return FormatInUnits(layout.cellX, 0);
        case '8':
            return FormatInUnits(layout.cellY, 0);
        default:
            return {};
        }
    };
    emitter->WriteTemplate(219, params);
    FixedRect savedArea{};
    emitter->GetRect(&savedArea);
    const int32_t savedFlags = emitter->GetFlags();
    const FixedRect tileArea{-kTileArea, -kTileArea, kTileArea, kTileArea};
    emitter->SetRect(&tileArea);
    // Adds the flag to those already set. Flags and rectangle are restored on success and on
    // failure, so a throw does not leave the emitter in its defining state.
    emitter->SetFlags(savedFlags | kDefiningTile);
    try {
        emitter->SetState(kPSSave);
        emitter->WriteTemplate(220);
        // The art is drawn with its corner at the origin of the cell.
        const FixedMatrix corner = Translation(-layout.bounds.x0, -layout.bounds.y0);
        emitter->SetState(kPSConcat, &corner);
        tile_->WritePS(emitter);
        emitter->WriteTemplate(221);
        emitter->SetState(kPSRestore);
    } catch (...) {
        emitter->SetFlags(savedFlags);
        emitter->SetRect(&savedArea);
        throw;
    }
    emitter->SetFlags(savedFlags);
    emitter->SetRect(&savedArea);
    emitter->WriteTemplate(222, params);
}

namespace tilefill_detail {

// The emitter's prolog defines every registered tile (WriteResources).
[[maybe_unused]] const bool kTileWriterInstalled = (PSEmitter::SetTileProcWriter([](Object* proc, PSEmitter* emitter) {
                                                        // Objects that are not a TileProc are skipped. The
                                                        // comma expression gives the constant its value, so
                                                        // the writer is installed during static
                                                        // initialisation, without an explicit call.
                                                        if (auto* fill = ObjectCast<TileProc>(proc))
                                                            fill->RenderTile(emitter);
                                                    }),
                                                    true);

}  // namespace tilefill_detail

}  // namespace iw
