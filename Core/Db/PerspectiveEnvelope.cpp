#include "Core/Db/PerspectiveEnvelope.h"

#include <utility>

#include "Core/Db/ElemTraversal.h"
#include "Core/Db/PerspectiveGrid.h"
#include "Core/Props/PropLst.h"
#include "Core/Math/FixedMath.h"
#include "Core/Geometry/EnvelopeMesh.h"
#include "Core/Object/NoteableStream.h"
#include "Core/Paint/Procedure.h"

namespace iw {

IW_REGISTER_CLASS(PerspectiveEnvelope);

namespace perspenv_detail {

FixedPoint Mid(FixedPoint a, FixedPoint b) {
    return {static_cast<Fixed>((static_cast<int64_t>(a.x) + b.x) / 2),
            static_cast<Fixed>((static_cast<int64_t>(a.y) + b.y) / 2)};
}

// Where the edge a-b meets the line from the vanishing point through c;
// without vanishing point, the line through c along the direction given.
FixedPoint EdgeSplit(FixedPoint a, FixedPoint b, FixedPoint c, bool valid, FixedPoint vanishing,
                     FixedPoint direction) {
    FixedPoint through = valid ? vanishing : FixedPoint{c.x + direction.x, c.y + direction.y};
    FixedPoint out;
    if (IntersectLines(a, b, c, through, &out))
        return out;
    return Mid(a, b);
}

// The point at the fraction of the segment's length from a towards b.
FixedPoint AtFraction(FixedPoint a, FixedPoint b, Fixed fraction) {
    const Fixed dx = b.x - a.x;
    const Fixed dy = b.y - a.y;
    const Fixed length = FixedVectorLength(dx, dy);
    if (length == 0)
        return a;
    FixedPoint out;
    FixedOffsetPoint(dx, dy, FixedMul(fraction, length), a.x, a.y, &out);
    return out;
}

// A direction of a side pair as a short vector (the halving line's
// direction when the pair is parallel).
FixedPoint Direction(FixedPoint from, FixedPoint to) {
    const Fixed dx = to.x - from.x;
    const Fixed dy = to.y - from.y;
    const Fixed length = FixedVectorLength(dx, dy);
    if (length == 0)
        return {0, kFixedOne};
    return {FixedDiv(dx, length), FixedDiv(dy, length)};
}

Fixed MapFraction(Fixed value, Fixed origin, Fixed extent) {
    return extent == 0 ? 0 : FixedDiv(value - origin, extent);
}

}  // namespace perspenv_detail

void PerspectiveEnvelope::SwapMembers(Object& other) {
    Envelope::SwapMembers(other);
    auto& o = static_cast<PerspectiveEnvelope&>(other);
    std::swap(vanishing_, o.vanishing_);
    std::swap(strokeScale_, o.strokeScale_);
}

void PerspectiveEnvelope::FileFields(NoteableStream& stream) {
    Envelope::FileFields(stream);
    stream.Long(&strokeScale_);
}

void PerspectiveEnvelope::InsertPoint(int16_t, const PathPoint&, bool) {}

bool PerspectiveEnvelope::SplitAt(KnifeRecord&) {
    return false;
}

void PerspectiveEnvelope::SmoothPoint(int16_t, int16_t, Fixed, Fixed) {}

bool PerspectiveEnvelope::BuildMesh() {
    vanishing_ = Vanishing{};
    if (GetPointCount() < 4)
        return true;
    PathPoint p[4];
    for (int16_t i = 0; i < 4; ++i)
        const_cast<PerspectiveEnvelope*>(this)->Path::AccessPoint(i, &p[i], true);
    vanishing_.firstValid = IntersectLines(p[0].anchor, p[3].anchor, p[1].anchor, p[2].anchor, &vanishing_.first);
    vanishing_.secondValid = IntersectLines(p[0].anchor, p[1].anchor, p[3].anchor, p[2].anchor, &vanishing_.second);
    return true;
}

void PerspectiveEnvelope::CellOf(Fixed u, Fixed v, int32_t* column, int32_t* row, Fixed* fx, Fixed* fy) {
    const Fixed a = FixedMul(u, kCells * kFixedOne);
    const Fixed b = FixedMul(v, kCells * kFixedOne);
    auto split = [](Fixed value, int32_t* cell, Fixed* fraction) {
        int32_t whole = value >> 16;
        Fixed part = value & 0xFFFF;
        if (whole >= kCells) {
            whole = kCells - 1;
            part = kFixedOne;
        } else if (whole < 0) {
            whole = 0;
            part = 0;
        }
        *cell = whole;
        *fraction = part;
    };
    split(a, column, fx);
    split(b, row, fy);
}

FixedPoint PerspectiveEnvelope::MapPoint(int32_t column, int32_t row, Fixed fx, Fixed fy) const {
    using namespace perspenv_detail;
    auto* self = const_cast<PerspectiveEnvelope*>(this);
    FixedPoint q[4]{};
    const std::array<int32_t, 4> corners = GetCorners();
    const int16_t count = self->GetPointCount();
    for (int32_t k = 0; k < 4; ++k) {
        int32_t index = corners[k] >= 0 ? corners[k] : k;
        if (index >= count)
            return {};
        PathPoint p;
        self->Path::AccessPoint(static_cast<int16_t>(index), &p, true);
        q[k] = p.anchor;
    }
    int32_t c0 = 0, r0 = 0, span = kCells;
    for (int32_t step = 0; step < 5; ++step) {
        FixedPoint centre;
        if (!IntersectLines(q[0], q[2], q[1], q[3], &centre))
            centre = Mid(q[0], q[2]);
        // Without a vanishing point the halving line runs along the side
        // pair it splits between (vertical and horizontal for a rectangle).
        const FixedPoint along03 = Direction(q[0], q[3]);
        const FixedPoint along01 = Direction(q[0], q[1]);
        const FixedPoint m01 = EdgeSplit(q[0], q[1], centre, vanishing_.firstValid, vanishing_.first, along03);
        const FixedPoint m32 = EdgeSplit(q[3], q[2], centre, vanishing_.firstValid, vanishing_.first, along03);
        const FixedPoint m12 = EdgeSplit(q[1], q[2], centre, vanishing_.secondValid, vanishing_.second, along01);
        const FixedPoint m03 = EdgeSplit(q[0], q[3], centre, vanishing_.secondValid, vanishing_.second, along01);
        span /= 2;
        const bool right = column >= c0 + span;
        const bool upper = row >= r0 + span;
        if (right)
            c0 += span;
        if (upper)
            r0 += span;
        if (!right && !upper)
            q[1] = m01, q[2] = centre, q[3] = m03;
        else if (right && !upper)
            q[0] = m01, q[2] = m12, q[3] = centre;
        else if (right && upper)
            q[0] = centre, q[1] = m12, q[3] = m32;
        else
            q[0] = m03, q[1] = centre, q[2] = m32;
    }
    const FixedPoint a = AtFraction(q[0], q[1], fx);
    const FixedPoint b = AtFraction(q[3], q[2], fx);
    const FixedPoint c = AtFraction(q[1], q[2], fy);
    const FixedPoint d = AtFraction(q[0], q[3], fy);
    FixedPoint out;
    if (IntersectLines(a, b, c, d, &out))
        return out;
    return AtFraction(a, b, fy);
}

OPtr<Element> PerspectiveEnvelope::DistortObject(Element* element, const FixedRect& source) {
    using namespace perspenv_detail;
    try {
        OPtr<Element> clone(static_cast<Element*>(element->Clone()));
        FixedMatrix toPage = kIdentityMatrix, fromPage = kIdentityMatrix;
        const bool moved = element->GetMatrix(&toPage, &fromPage, true) != 0;
        if (moved) {
            TransformRecord record;
            record.matrix = toPage;
            record.options = 8;
            clone->Transform(record, kPartWhole, 0);
        }
        if (strokeScale_ != kFixedOne)
            if (auto* stroke = ObjectCast<Procedure>(clone->GetAttr(PropKey(Key::kStroke)))) {
                OPtr<Procedure> copy(static_cast<Procedure*>(stroke->Clone()));
                LineParams params;
                copy->GetLineParams(&params, true);
                params.width = FixedMul(params.width, strokeScale_);
                copy->GetLineParams(&params, false);
                clone->SetAttr(PropKey(Key::kStroke), InternProcedure(copy.get()));
            }
        BuildMesh();
        const Fixed w = source.x1 - source.x0;
        const Fixed h = source.y1 - source.y0;
        auto map = [&](FixedPoint p) {
            int32_t column, row;
            Fixed fx, fy;
            CellOf(MapFraction(p.x, source.x0, w), MapFraction(p.y, source.y0, h), &column, &row, &fx, &fy);
            return MapPoint(column, row, fx, fy);
        };
        ElemTraversal t(kTraverseMembers, kTraverseNoLimit);
        t.Push(clone.get());
        while (t.depth > 0) {
            if (!t.current->TraverseStep(t))
                continue;
            Element* e = t.current;
            const int16_t n = e->GetPointCount();
            for (int16_t i = 0; i < n; ++i) {
                PathPoint p;
                e->AccessPoint(i, &p, true);
                const FixedPoint anchor = map(p.anchor);
                p.in = p.in == p.anchor ? anchor : map(p.in);
                p.out = p.out == p.anchor ? anchor : map(p.out);
                p.anchor = anchor;
                e->AccessPoint(i, &p, false);
            }
        }
        if (moved) {
            FixedMatrix back = fromPage;
            FixedMatrix envelopeToPage = kIdentityMatrix;
            if (GetMatrix(&envelopeToPage, nullptr, true) != 0)
                MtxConcat(envelopeToPage, back);
            TransformRecord record;
            record.matrix = back;
            record.options = 8;
            clone->Transform(record, kPartWhole, 0);
        }
        auto* sourcePath = ObjectCast<Path>(element);
        auto* clonePath = ObjectCast<Path>(clone.get());
        if (sourcePath && clonePath)
            clonePath->SetPathFlags(sourcePath->GetPathFlags());
        return clone;
    } catch (...) {
        return OPtr<Element>();
    }
}

PerspectiveEnvelope* NewPerspectiveEnvelope() {
    return NewObject<PerspectiveEnvelope>();
}

}  // namespace iw
