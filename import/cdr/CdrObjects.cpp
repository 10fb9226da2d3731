// CorelDRAW object records: the record table of one object, its geometry
// (rectangles, ellipses and arcs, curves, placed bitmaps), the effects list
// with its transformations, and the fill and outline records with their
// colours.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "Core/Db/DBIF.h"
#include "Core/Db/Element.h"
#include "Core/Db/Path.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "import/cdr/CdrContainer.h"

namespace iw::cdr {

namespace {

constexpr int kMaxRecords = 31;
constexpr Fixed kMiterLimit = 253212;

struct Color {
    uint8_t model = 1;
    uint8_t v[4] = {};  // spot: index low, index high, tint; process: c, m, y, k
};
struct Screen {
    uint8_t kind = 0;
    bool overprint = false;
    int16_t angle = 0;
    int16_t frequency = 0;
};
struct FillRecord {
    bool present = false;
    uint8_t type = 0;
    int16_t angle = 0;
    Color first, second;
    Screen screen;
    int16_t centreX = 0, centreY = 0;
};
struct OutlineRecord {
    bool present = false;
    uint8_t kind = 0;
    int16_t width = 0;
    Color color;
    Screen screen;
    uint8_t dashCount = 0;
    int8_t dashes[10] = {};
    uint8_t join = 1, cap = 1;
    int16_t startArrow = 0, endArrow = 0;
};

Color ReadColor(CdrBuf& b) {
    Color c;
    c.model = b.Byte();
    for (auto& v : c.v)
        v = b.Byte();
    return c;
}

Screen ReadScreen(CdrBuf& b) {
    Screen s;
    const uint8_t first = b.Byte();
    s.kind = first & 0x7F;
    if (s.kind > 2)
        s.kind = 0;
    s.overprint = (first & 0x80) != 0;
    s.angle = b.Short();
    s.frequency = b.Short();
    return s;
}

FillRecord ReadFill(CdrBuf& b) {
    FillRecord f;
    f.present = true;
    const size_t start = b.Pos();
    f.type = b.Byte();
    switch (f.type) {
    case 1:
        f.first = ReadColor(b);
        f.screen = ReadScreen(b);
        break;
    case 2:
    case 4:
        f.angle = b.Short();
        f.first = ReadColor(b);
        f.second = ReadColor(b);
        f.screen = ReadScreen(b);
        b.Skip(4);
        f.centreX = b.Short();
        f.centreY = b.Short();
        break;
    default:
        break;
    }
    b.SeekTo(start);
    b.Skip(33);
    return f;
}

OutlineRecord ReadOutline(CdrBuf& b) {
    OutlineRecord o;
    o.present = true;
    o.kind = b.Byte();
    o.width = b.Short();
    b.Skip(4);
    o.color = ReadColor(b);
    o.screen = ReadScreen(b);
    b.Skip(2);
    o.dashCount = b.Byte();
    for (auto& d : o.dashes)
        d = static_cast<int8_t>(b.Byte());
    o.join = b.Byte();
    if (o.join > 2)
        o.join = 1;
    b.Skip(1);
    o.cap = b.Byte();
    if (o.cap > 2)
        o.cap = 1;
    b.Skip(1);
    o.startArrow = b.Short();
    b.Skip(2);
    o.endArrow = b.Short();
    b.Skip(2);
    return o;
}

uint16_t Ink(int32_t percent) {
    return static_cast<uint16_t>(FixedMulDiv(65535, percent, 100));
}

// The colour (or its tint) applied to the procedure below in the slot.
void SetColor(DBIF* dbif, const Color& color, int16_t slot) {
    int32_t pc = 0, pm = 0, py = 0, pk = 0;
    char name[64];
    bool tinted = false;
    bool spot = false;
    if (color.model == 0) {
        const int32_t index = color.v[0] | color.v[1] << 8;
        const uint16_t tint = Ink(color.v[2]);
        tinted = tint != 65535;
        if (tinted)
            dbif->NewTint(tint);
        pk = 100;
        if (index == 0) {
            std::snprintf(name, sizeof name, "BLACK");
        } else {
            // Without a colour-library table the spot keeps its number.
            std::snprintf(name, sizeof name, "Spot %d", index);
            spot = true;
        }
    } else if (color.model == 1) {
        pc = color.v[0];
        pm = color.v[1];
        py = color.v[2];
        pk = color.v[3];
        std::snprintf(name, sizeof name, "C%d M%d Y%d K%d", pc, pm, py, pk);
    } else {
        Raise(kCdrColorModel);
    }
    const uint16_t c = Ink(pc), m = Ink(pm), y = Ink(py), k = Ink(pk);
    if (!spot && c == 0 && m == 0 && y == 0 && (k == 0 || k == 65535)) {
        if (k == 0)
            dbif->PushWhite();
        else
            dbif->PushBlack();
    } else {
        try {
            dbif->PushColorNamed(name);
        } catch (const ExceptionRec& e) {
            if (e.code() != dbiferr::kNamedMissing)
                throw;
            if (spot || color.model == 0)
                dbif->NewCMYKColor(0, c, m, y, k, false);
            else
                dbif->NewProcessColor(c, m, y, k);
            dbif->Push(dbif->PeekFileable(0));
            dbif->AddNamedColor(name);
        }
    }
    if (tinted)
        dbif->ApplyColor(0);
    dbif->ApplyColor(slot);
}

void ApplyScreen(DBIF* dbif, const Screen& screen) {
    static const char* const kNames[] = {"default", "dot", "line"};
    dbif->NewHalftone(kNames[screen.kind], (screen.angle * 65536) / 10, screen.frequency);
    dbif->ApplyHalftone();
}

void BuildFill(DBIF* dbif, const FillRecord& f) {
    const uint8_t kind = f.type & 0x7F;
    switch (kind) {
    case 0:
    case 6:
        dbif->Push(nullptr);
        dbif->ApplyFill();
        return;
    case 1:
        dbif->NewBasicFill(f.screen.overprint ? 1 : 0);
        SetColor(dbif, f.first, 0);
        break;
    case 2:
        dbif->NewTaperedFill((f.angle * 65536) / 10, 1);
        SetColor(dbif, f.first, 1);
        SetColor(dbif, f.second, 2);
        break;
    case 4:
        dbif->NewRadialFill(1, ((f.centreX + 50) * 65536) / 100, ((f.centreY + 50) * 65536) / 100, 1);
        SetColor(dbif, f.first, 1);
        SetColor(dbif, f.second, 2);
        break;
    default:
        return;  // the object keeps its default fill
    }
    dbif->ApplyFill();
    ApplyScreen(dbif, f.screen);
}

void BuildOutline(DBIF* dbif, const OutlineRecord& o) {
    const uint8_t kind = o.kind & 0x7F;
    if (kind == 0) {
        // No stroke: arrowheads have nothing to sit on and are not made.
        dbif->Push(nullptr);
        dbif->ApplyStroke();
        return;
    }
    dbif->NewBasicStroke(o.screen.overprint ? 1 : 0, CdrConv(o.width), kMiterLimit, o.join, o.cap);
    if (kind == 2 && o.dashCount > 0) {
        const int count = std::min<int>(o.dashCount, 10);
        Fixed dashes[10];
        for (int i = 0; i < count; ++i)
            dashes[i] = o.dashes[i] * 65536;
        dbif->SetStrokeDash(0, static_cast<int16_t>(count), dashes);
    }
    SetColor(dbif, o.color, 0);
    dbif->ApplyStroke();
}

FixedRect OrderedRect(int16_t w, int16_t h) {
    const Fixed x = CdrConv(w), y = CdrConv(h);
    return FixedRect{std::min<Fixed>(0, x), std::min<Fixed>(0, y), std::max<Fixed>(0, x), std::max<Fixed>(0, y)};
}

void ReadRectangle(CdrBuf& b, DBIF* dbif) {
    const int16_t w = b.Short(), h = b.Short(), r = b.Short();
    dbif->NewRectangle(OrderedRect(w, h), CdrConv(r), CdrConv(r));
}

struct ArcNode {
    FixedPoint anchor, in, out;
};

FixedPoint ArcPoint(Fixed angle, Fixed cx, Fixed cy, Fixed rx, Fixed ry) {
    return FixedPoint{cx + FixedMul(FixedCos(angle), rx), cy + FixedMul(FixedSin(angle), ry)};
}

constexpr Fixed kDeg90 = 90 * kFixedOne, kDeg360 = 360 * kFixedOne;

// Returns the object type (2 when an arc or pie was made).
int16_t ReadEllipse(CdrBuf& b, DBIF* dbif, uint16_t* closeFlags) {
    const int16_t w = b.Short(), h = b.Short();
    const int16_t start = b.Short(), end = b.Short(), pie = b.Short();
    const FixedRect r = OrderedRect(w, h);
    *closeFlags = 0;
    if (start == end) {
        dbif->NewEllipse(r);
        return 1;
    }
    // In 64 bits and reduced to one turn: stored angles outside 0 to 3600
    // would overflow the 16.16 range.
    int64_t a64 = ((3600 - static_cast<int64_t>(end)) * 65536) / 10;
    const int64_t b64 = ((3600 - static_cast<int64_t>(start)) * 65536) / 10;
    int64_t s64 = b64 - a64;
    if (s64 < 0)
        s64 += kDeg360;
    if (s64 > kDeg360 || s64 < 0) {
        s64 %= kDeg360;
        if (s64 <= 0)
            s64 += kDeg360;
    }
    a64 %= kDeg360;
    if (a64 < 0)
        a64 += kDeg360;
    Fixed a = static_cast<Fixed>(a64);
    Fixed sweep = static_cast<Fixed>(s64);
    const int d = sweep > 0 ? 1 : -1;
    const Fixed cx = r.x0 + (r.x1 - r.x0) / 2, cy = r.y0 + (r.y1 - r.y0) / 2;
    const Fixed rx = (r.x1 - r.x0) / 2, ry = (r.y1 - r.y0) / 2;
    const Fixed k = DoubleToFixed(1.1422364);
    const Fixed qx = FixedMul(k, rx), qy = FixedMul(k, ry);
    std::vector<ArcNode> nodes;
    const FixedPoint p0 = ArcPoint(a, cx, cy, rx, ry);
    nodes.push_back({p0, p0, p0});
    uint32_t quarters = static_cast<uint32_t>(sweep) / static_cast<uint32_t>(kDeg90);
    sweep -= static_cast<Fixed>(quarters) * kDeg90;
    for (uint32_t i = 0; i < quarters; ++i) {
        nodes.back().out = ArcPoint(a + d * 28 * kFixedOne, cx, cy, qx, qy);
        ArcNode n;
        n.in = ArcPoint(a + d * 61 * kFixedOne, cx, cy, qx, qy);
        n.anchor = n.out = ArcPoint(a + d * kDeg90, cx, cy, rx, ry);
        nodes.push_back(n);
        a += d * kDeg90;
    }
    if (sweep != 0) {
        const double rad = FixedToDouble(FixedMulDiv(sweep, DoubleToFixed(3.141592654), 180 * kFixedOne));
        const double t = (1 - std::cos(rad / 2)) * 1.3333333 / std::sin(rad / 2);
        const double m2 = std::sqrt(t * t + 1);
        const Fixed rx2 = DoubleToFixed(FixedToDouble(rx) * m2), ry2 = DoubleToFixed(FixedToDouble(ry) * m2);
        auto deg = [](double x) { return FixedMulDiv(DoubleToFixed(x), 180 * kFixedOne, DoubleToFixed(3.141592654)); };
        nodes.back().out = ArcPoint(a + d * deg(std::asin(t / m2)), cx, cy, rx2, ry2);
        ArcNode n;
        n.in = ArcPoint(a + d * deg(std::asin((std::sin(rad) - t * std::cos(rad)) / m2)), cx, cy, rx2, ry2);
        n.anchor = n.out = ArcPoint(a + d * sweep, cx, cy, rx, ry);
        nodes.push_back(n);
    }
    dbif->NewPath();
    dbif->PathReserve(static_cast<int32_t>(nodes.size()) + (pie ? 1 : 0));
    for (const auto& n : nodes)
        dbif->PathAppendPointFast(0, n.anchor.x, n.anchor.y, 1, n.in.x, n.in.y, 1, n.out.x, n.out.y);
    if (pie) {
        dbif->PathAppendPointFast(0, cx, cy, 1, cx, cy, 1, cx, cy);
        *closeFlags = 1;
    }
    dbif->SetPathFlags(*closeFlags);
    return 2;
}

using CurvePoint = CdrCurvePoint;

inline uint8_t Cls(uint8_t type) {
    return type & 0xC0;
}

int16_t Wrap16(int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

}  // namespace

int16_t CdrNearlyStraight(CurvePoint p, CurvePoint c, CurvePoint n, int16_t kind) {
    const int16_t d1 = Wrap16(Wrap16(p.y - c.y) * Wrap16(c.x - n.x));
    const int16_t d2 = Wrap16(Wrap16(c.y - n.y) * Wrap16(p.x - c.x));
    return std::abs(static_cast<int32_t>(d1) - static_cast<int32_t>(d2)) > 30 ? 0 : kind;
}

namespace {

struct NodeResult {
    int16_t kind;
    FixedPoint in, out;
};

FixedPoint ConvPoint(const CurvePoint& p) {
    return FixedPoint{CdrConv(p.x), CdrConv(p.y)};
}

// The node rules: the point kind and handles of the node at `current`.
void NodeHandles(const std::vector<CurvePoint>& pts, const std::vector<uint8_t>& types, size_t prev, size_t cur,
                 size_t next, bool closed, size_t* index, NodeResult* r) {
    const uint8_t cc = Cls(types[cur]), cn = Cls(types[next]), cp = Cls(types[prev]);
    const bool smooth = (types[cur] & 0x10) != 0;
    const int16_t half = smooth ? 1 : 0, full = smooth ? 2 : 0;
    auto straight = [&](int16_t k) { return CdrNearlyStraight(pts[prev], pts[cur], pts[next], k); };
    auto inPrev = [&] { r->in = ConvPoint(pts[prev]); };
    auto outNext = [&] {
        r->out = ConvPoint(pts[next]);
        ++*index;
    };
    auto bRule = [&] {
        if (cp == 0xC0) {
            r->kind = straight(half);
            inPrev();
        } else {
            r->kind = 0;
        }
    };
    switch (cc) {
    case 0xC0:
        r->kind = 0;
        break;
    case 0x80:
        if (next == cur) {
            r->kind = 0;
            inPrev();
            outNext();
        } else if (cn == 0x40) {
            bRule();
        } else if (cn == 0x80) {
            r->kind = 0;
        } else if (cn == 0xC0) {
            if (cp == 0xC0) {
                r->kind = full;
                inPrev();
                outNext();
            } else {
                r->kind = 0;
            }
        }
        // before a subpath start the kind stays as it was
        break;
    case 0x40:
        if (cn == 0x40) {
            if (cp == 0xC0) {
                r->kind = straight(half);
                inPrev();
            } else {
                r->kind = 0;
            }
        } else if (cn == 0xC0) {
            r->kind = straight(half);
            outNext();
        } else {
            r->kind = 0;
        }
        break;
    default:  // 0x00
        if (cn == 0x40) {
            if (closed)
                bRule();
            else
                r->kind = 0;
        } else if (cn == 0xC0) {
            if (!closed) {
                r->kind = 0;
                outNext();
            } else if (cp == 0x00) {
                r->kind = 0;
            } else if (cp == 0x40) {
                r->kind = straight(half);
                outNext();
            } else if (cp == 0x80) {
                r->kind = 0;
                outNext();
            } else {
                r->kind = full;
                inPrev();
                outNext();
            }
        } else {
            r->kind = 0;
        }
        break;
    }
}

void ReadCurve(CdrBuf& b, DBIF* dbif, uint16_t* closeFlags) {
    const int16_t n = b.Short();
    b.Skip(2);
    if (n < 0)
        Raise(kCdrBadLength);
    b.Need(static_cast<size_t>(n) * 5);
    std::vector<CurvePoint> pts(static_cast<size_t>(n));
    for (auto& p : pts) {
        p.x = b.Short();
        p.y = b.Short();
    }
    std::vector<uint8_t> types(static_cast<size_t>(n));
    for (auto& t : types)
        t = b.Byte();
    struct Sub {
        size_t start, nodes;
    };
    std::vector<Sub> subs;
    for (size_t i = 0; i < types.size(); ++i)
        if (Cls(types[i]) == 0x00)
            subs.push_back({i, 0});
    for (size_t s = 0; s < subs.size(); ++s) {
        const size_t end = s + 1 < subs.size() ? subs[s + 1].start : types.size();
        for (size_t i = subs[s].start; i < end; ++i)
            if (Cls(types[i]) != 0xC0)
                subs[s].nodes++;
    }
    if (subs.empty())
        return;
    const bool composite = subs.size() > 1;
    if (composite)
        dbif->NewCompositePath();
    bool lastClosed = false;
    for (size_t s = 0; s < subs.size(); ++s) {
        const size_t start = subs[s].start;
        const size_t end = s + 1 < subs.size() ? subs[s + 1].start : types.size();
        const size_t len = end - start;
        const size_t c = subs[s].nodes;
        dbif->NewPath();
        dbif->PathReserve(static_cast<int32_t>(c));
        const bool closed = (types[start] & 0x08) && (types[end - 1] & 0x08);
        size_t i = start;
        NodeResult r{0, {}, {}};
        for (size_t j = 1; j <= c && i < end; ++j) {
            const FixedPoint anchor = ConvPoint(pts[i]);
            r.in = r.out = anchor;
            const size_t prev = j == 1 ? (len >= 2 ? start + len - 2 : start) : i - 1;
            size_t next = j == c ? (closed ? start : i) : i + 1;
            if (next >= end)
                next = i;
            const size_t cur = i;
            ++i;
            NodeHandles(pts, types, prev, cur, next, closed, &i, &r);
            if (!(j == c && closed))
                dbif->PathAppendPointFast(r.kind, anchor.x, anchor.y, 1, r.in.x, r.in.y, 1, r.out.x, r.out.y);
            if (i < end && Cls(types[i]) == 0xC0)
                ++i;
        }
        dbif->SetPathFlags(closed ? 1 : 0);
        if (composite)
            dbif->EndElem(false, false);
        lastClosed = closed;
    }
    *closeFlags = lastClosed ? 1 : 0;
}

FixedMatrix ReadTransform(CdrBuf& b) {
    const int32_t a = b.Long(), c = b.Long(), tx = b.Long(), bb = b.Long(), d = b.Long(), ty = b.Long();
    FixedMatrix m{};
    m.a = a;
    m.b = bb;
    m.c = c;
    m.d = d;
    m.tx = CdrConv(tx);
    m.ty = CdrConv(ty);
    MtxClassify(m);
    return m;
}

struct Effect {
    int16_t kind, offset;
};

bool Listed(const CdrContext& context, int16_t id) {
    if (id == 0 || !context.hasLinks)
        return true;
    for (const auto& link : context.links) {
        if (link.kind == 'e' && (link.a == id || link.b == id || link.c == id))
            return true;
        if (link.kind == 'f' && link.a == id)
            return true;
    }
    return false;
}

// The element on top, placed by the matrix, must stay inside the drawing
// area: coordinates beyond it overflow the 16.16 arithmetic of the shapes.
void CheckPlacement(DBIF* dbif, const FixedMatrix& m) {
    auto* element = dynamic_cast<Element*>(dbif->PeekFileable(0));
    if (!element)
        return;
    FixedRect box{};
    element->ComputeBBox(0, &box);
    auto v = [&m](int32_t bits) { return (m.flags & kMtxFloat) ? static_cast<double>(MtxBitsFloat(bits)) : FixedToDouble(bits); };
    const double a = v(m.a), b = v(m.b), c = v(m.c), d = v(m.d), tx = v(m.tx), ty = v(m.ty);
    for (Fixed x : {box.x0, box.x1})
        for (Fixed y : {box.y0, box.y1}) {
            const double px = FixedToDouble(x), py = FixedToDouble(y);
            const double qx = a * px + c * py + tx, qy = b * px + d * py + ty;
            if (!(std::fabs(qx) < kCdrMaxCoordinate) || !(std::fabs(qy) < kCdrMaxCoordinate))
                Raise(kCdrOutside);
        }
}

}  // namespace

void CdrFlushPendingLink(DBIF* dbif, CdrContext* context) {
    if (!context->pendingLink)
        return;
    Object* held = context->pendingLink;
    context->pendingLink = nullptr;
    dbif->Push(held);
    held->Release();
    dbif->EndElem(false, false);
    context->objectsRead++;
}

void CdrReadObject(CdrBuf& b, DBIF* dbif, CdrContext* context, CdrLevel* level) {
    b.Skip(2);
    const int16_t n = b.Short();
    b.Skip(4);
    int16_t objectType = b.Short();
    if (n < 0 || n > kMaxRecords)
        Raise(kCdrBadLength);
    std::vector<uint16_t> offsets(static_cast<size_t>(n) + 1);
    for (auto& o : offsets)
        o = b.UShort();
    std::vector<int16_t> types(static_cast<size_t>(n));
    for (int16_t i = n - 1; i >= 0; --i)
        types[static_cast<size_t>(i)] = b.Short();

    FixedMatrix accumulated = level->matrix;
    FillRecord fill;
    OutlineRecord outline;
    bool made = false;
    uint16_t closeFlags = 0;
    for (int16_t i = 0; i < n; ++i) {
        const size_t at = offsets[static_cast<size_t>(i)];
        if (at < b.Pos())
            Raise(kCdrBehind);
        b.SeekTo(at);
        const int16_t type = types[static_cast<size_t>(i)];
        switch (type) {
        case 10: outline = ReadOutline(b); break;
        case 20: fill = ReadFill(b); break;
        case 30:
            switch (objectType) {
            case 0: ReadRectangle(b, dbif); made = true; break;
            case 1: objectType = ReadEllipse(b, dbif, &closeFlags); made = true; break;
            case 2: ReadCurve(b, dbif, &closeFlags); made = dbif->GetDepth() > 0 && dbif->PeekFileable(0); break;
            case 4: {
                const int16_t w = b.Short(), h = b.Short();
                b.Skip(32);
                dbif->NewPlacedImage(0, OrderedRect(w, h));
                made = true;
                break;
            }
            default: {
                // Text and OLE geometry make no element here; a group's own
                // record carries none.
                const size_t next = offsets[static_cast<size_t>(i) + 1];
                if (next < b.Pos())
                    Raise(kCdrBehind);
                b.SeekTo(next);
                break;
            }
            }
            if (made && !level->inGroup) {
                CheckPlacement(dbif, accumulated);
                dbif->ApplyTransform(accumulated.a, accumulated.b, accumulated.c, accumulated.d, accumulated.tx,
                                     accumulated.ty);
            }
            break;
        case 40:
        case 1010:
        case 3010: {
            const size_t next = offsets[static_cast<size_t>(i) + 1];
            if (next < b.Pos())
                Raise(kCdrBehind);
            b.SeekTo(next);
            break;
        }
        case 100: {
            const size_t base = b.Pos();
            b.Skip(2);
            const int16_t e = b.Short();
            if (e < 0)
                Raise(kCdrBadLength);
            b.Need(static_cast<size_t>(e) * 10);
            std::vector<Effect> effects(static_cast<size_t>(e));
            for (auto& fx : effects) {
                fx.kind = b.Short();
                b.Skip(4);
                fx.offset = b.Short();
                b.Skip(2);
            }
            std::stable_sort(effects.begin(), effects.end(),
                             [](const Effect& x, const Effect& y) { return static_cast<uint16_t>(x.offset) < static_cast<uint16_t>(y.offset); });
            for (const auto& fx : effects) {
                const size_t where = base + static_cast<uint16_t>(fx.offset);
                if (where < b.Pos())
                    Raise(kCdrBehind);
                b.SeekTo(where);
                if (fx.kind == 140) {
                    const FixedMatrix t = ReadTransform(b);
                    MtxConcat(t, accumulated);
                } else if (fx.kind == 60) {
                    b.Skip(93);
                }
                // Envelopes (20) and perspectives (40): the object is
                // imported unwarped.
            }
            break;
        }
        case 1000: b.Skip(25); break;
        case 3000:
            for (auto& v : context->fitText)
                v = b.Short();
            break;
        case 5000: b.Skip(4); break;
        default: Raise(kCdrRecordType);
        }
    }

    const bool drawn = objectType == 0 || objectType == 1 || objectType == 2 || objectType == 4;
    if (made && drawn) {
        if (objectType != 4) {
            if (outline.present)
                BuildOutline(dbif, outline);
            if (fill.present)
                BuildFill(dbif, fill);
        }
        if (objectType == 2 && fill.present && fill.type != 0) {
            if (auto* path = dynamic_cast<Path*>(dbif->PeekFileable(0)); path && path->GetClassId() == classid::kPath) {
                dbif->SetPathFlags(static_cast<uint16_t>(path->GetPathFlags() | 0x2));
            }
        }
    }
    if (made && !level->inGroup) {
        if (Listed(*context, level->linkId)) {
            dbif->EndElem(false, false);
            context->objectsRead++;
        } else if (!context->pendingLink) {
            Object* top = dbif->PeekFileable(0);
            top->Retain();
            context->pendingLink = top;
            dbif->Pop(1);
        } else {
            // Two linked objects that do not pair into text on a path are
            // added as ordinary elements.
            dbif->EndElem(false, false);
            CdrFlushPendingLink(dbif, context);
            context->objectsRead++;
        }
        return;
    }
    if (made && level->inGroup) {
        // An element inside a group list is ended into the group.
        dbif->EndElem(false, false);
        context->objectsRead++;
    }
    if (objectType == 6 || objectType == 7 || level->inGroup)
        level->matrix = accumulated;
}

}  // namespace iw::cdr
