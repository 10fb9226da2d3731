#include "Core/Db/ArrowPath.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "Core/Db/Block.h"
#include "Core/Props/PropLst.h"
#include "Core/Object/MList.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Object/Runtime.h"
#include "Core/Object/Table.h"
#include "Core/Paint/Procedure.h"

namespace iw {

IW_REGISTER_CLASS(ArrowPath);
IW_REGISTER_CLASS(LineElement);

namespace {

inline constexpr Fixed kArrowScaleAtZero = 12818;  // 0.19559
inline constexpr Fixed kMinArrowWidth = kFixedOne / 4;

struct ArrowTableState : RuntimeState {
    OPtr<Table> table = NewTable();
};

int32_t CompareEntries(const Object* candidate, const Object* entry) {
    return candidate->Compare(entry);
}

int32_t Three(int32_t a, int32_t b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

// The stored bytes of a point record in field order (the marks byte, which
// is never stored, left out).
void StoredBytes(const PathPoint& p, signed char out[27]) {
    int k = 0;
    auto put16 = [&](int32_t v) {
        out[k++] = static_cast<signed char>((v >> 8) & 0xFF);
        out[k++] = static_cast<signed char>(v & 0xFF);
    };
    auto put32 = [&](int32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out[k++] = static_cast<signed char>((v >> shift) & 0xFF);
    };
    put16(p.kind);
    out[k++] = static_cast<signed char>(p.handleModes);
    put32(p.anchor.x);
    put32(p.anchor.y);
    put32(p.in.x);
    put32(p.in.y);
    put32(p.out.x);
    put32(p.out.y);
}

}  // namespace

ArrowPath::~ArrowPath() {
    if (auto* state = Runtime::Get().StateIfPresent<ArrowTableState>())
        state->table->Remove(this);
}

void ArrowPath::SwapMembers(Object& other) {
    Path::SwapMembers(other);
    auto& o = static_cast<ArrowPath&>(other);
    std::swap(miterLimit_, o.miterLimit_);
    std::swap(arrowFlags_, o.arrowFlags_);
    std::swap(join_, o.join_);
    std::swap(cap_, o.cap_);
}

int32_t ArrowPath::Compare(const Object* other) const {
    if (other == this)
        return 0;
    const auto* o = ObjectCast<ArrowPath>(other);
    if (!o)
        return Object::Compare(other);
    auto* self = const_cast<ArrowPath*>(this);
    auto* that = const_cast<ArrowPath*>(o);
    if (int32_t c = Three(static_cast<int16_t>(GetPathFlags()), static_cast<int16_t>(o->GetPathFlags())))
        return c;
    const int16_t n = self->GetPointCount();
    if (int32_t c = Three(n, that->GetPointCount()))
        return c;
    if (int32_t c = Three(miterLimit_, o->miterLimit_))
        return c;
    if (int32_t c = Three(static_cast<int16_t>(arrowFlags_), static_cast<int16_t>(o->arrowFlags_)))
        return c;
    if (int32_t c = Three(join_, o->join_))
        return c;
    if (int32_t c = Three(cap_, o->cap_))
        return c;
    for (int16_t i = 0; i < n; ++i) {
        signed char a[27], b[27];
        StoredBytes(Points()[i], a);
        StoredBytes(o->Points()[i], b);
        for (int k = 0; k < 27; ++k)
            if (int32_t c = Three(a[k], b[k]))
                return c;
    }
    return 0;
}

ArrowPath* ArrowPath::Intern() {
    Table* table = Runtime::Get().State<ArrowTableState>().table.get();
    return static_cast<ArrowPath*>(table->Intern(this, CompareEntries));
}

void ArrowPath::FileFields(NoteableStream& stream) {
    Path::FileFields(stream);
    stream.Long(&miterLimit_);
    int16_t flags = static_cast<int16_t>(arrowFlags_);
    stream.Short(&flags);
    stream.Bytes(1, &join_);
    stream.Bytes(1, &cap_);
    if (stream.IsReading())
        arrowFlags_ = static_cast<uint16_t>(flags);
}

void LineElement::FileFields(NoteableStream& stream) {
    Figure::FileFields(stream);
    stream.LongsC(4, values);
}

Object* ArrowPath::ResolveAfterRead(bool*) {
    SetAttrList(nullptr);
    return Intern();
}

Object* ArrowPath::Duplicate(DocumentContext*, Block* block, Object*, DocMan*) {
    ArrowPath* shared = Intern();
    if (block && block->GetArrowheads() && block->GetArrowheads()->IndexOf(shared) < 0)
        block->GetArrowheads()->Append(shared);
    return shared;
}

void ArrowPath::AccessLineParams(uint8_t* cap, uint8_t* join, Fixed* miterLimit, uint16_t* flags, bool get) {
    if (get) {
        if (cap)
            *cap = cap_;
        if (join)
            *join = join_;
        if (miterLimit)
            *miterLimit = miterLimit_;
        if (flags)
            *flags = arrowFlags_;
        return;
    }
    cap_ = cap ? *cap : 0;
    join_ = join ? *join : 0;
    miterLimit_ = miterLimit ? *miterLimit : kDefaultMiterLimit;
    if (flags)
        arrowFlags_ = *flags;
}

void ArrowPath::SetLineParams(bool fill, bool stroke, uint8_t join, uint8_t cap, Fixed miterLimit, Object* parent) {
    SetupTrack(nullptr, nullptr, parent, false, 0, nullptr);
    SetAttrList(nullptr);
    arrowFlags_ = static_cast<uint16_t>((fill ? kArrowFill : 0) | (stroke ? kArrowStroke : 0));
    join_ = join;
    cap_ = cap;
    miterLimit_ = miterLimit;
}

Fixed ArrowScale(Fixed width, bool fromMinimum) {
    if (fromMinimum) {
        const Fixed w = std::max(width, kMinArrowWidth);
        return FixedMul(FixedDiv(2 * kFixedOne, w) + 3 * kFixedOne, w);
    }
    if (width <= 0)
        return kArrowScaleAtZero;
    if (width < kFixedOne)
        return width;
    return FixedMul(width - kFixedOne, kArrowScaleAtZero) + kFixedOne;
}

void ArrowPath::PlaceAtEnd(Element* element, bool atStart, FixedMatrix* out, bool first) {
    auto* stroke = ObjectCast<Procedure>(element->GetAttr(PropKey(Key::kStroke)));
    if (!stroke)
        return;
    LineParams params;
    stroke->GetLineParams(&params, true);
    const int16_t count = element->GetPointCount();
    const int16_t index = atStart ? 0 : static_cast<int16_t>(count - 1);
    const FixedPoint dir = ArrowDirection(element, index, count, first);
    PathPoint end;
    element->AccessPoint(index, &end, true);
    FixedMatrix placement;
    MtxSetRotate(placement, FixedVectorAngle(dir.x, dir.y));
    FixedMatrix move;
    MtxSetTranslate(move, end.anchor.x, end.anchor.y);
    MtxConcat(placement, move);
    const Fixed s = ArrowScale(params.width, (arrowFlags_ & kArrowScaleFromMinimum) != 0);
    FixedMatrix scale;
    MtxSetScale(scale, s, s);
    MtxConcat(scale, move);
    *out = move;
}

FixedPoint ArrowDirection(Element* element, int16_t index, int16_t count, bool first) {
    PathPoint p;
    element->AccessPoint(index, &p, true);
    FixedPoint reference = p.anchor;
    if (index != 0) {
        reference = p.in;
        if (reference == p.anchor && index > 0) {
            PathPoint previous;
            element->AccessPoint(static_cast<int16_t>(index - 1), &previous, true);
            reference = previous.out != p.anchor ? previous.out : previous.anchor;
        }
    } else {
        reference = p.out;
        if (reference == p.anchor) {
            if (count >= 2) {
                PathPoint next;
                element->AccessPoint(1, &next, true);
                reference = next.in != p.anchor ? next.in : next.anchor;
            } else if (first) {
                reference.x = 32000 * kFixedOne;
            }
        }
    }
    return FixedPoint{p.anchor.x - reference.x, p.anchor.y - reference.y};
}

ArrowPath* NewArrowPath() {
    return NewObject<ArrowPath>();
}

int32_t ArrowTableCount() {
    return Runtime::Get().State<ArrowTableState>().table->GetCount();
}

void LineElement::SwapMembers(Object& other) {
    Figure::SwapMembers(other);
    auto& o = static_cast<LineElement&>(other);
    std::swap(values, o.values);
}

}  // namespace iw
