// CorelDRAW object records: the record table of one object, its geometry
// (rectangles, ellipses and arcs, curves, placed bitmaps), the effects list
// with its transformations, and the fill and outline records with their
// colours.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "Core/Db/Block.h"
#include "Core/Db/Cache.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/Db/DBIF.h"
#include "Core/Db/Element.h"
#include "Core/Db/Import.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Path.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/VDict.h"
#include "Core/Paint/Color6.h"
#include "Core/Props/Data.h"
#include "Core/Props/VMpObj.h"
#include "Core/Resources/AppResources.h"
#include "Core/Resources/LanguageStrings.h"
#include "import/cdr/CdrEnvelope.h"
#include "import/cdr/CdrText.h"
#include "platform/resources.h"
#include "text/DBIFText.h"
#include "text/TFOnPath.h"

namespace iw::cdr {

namespace {

// CdrReadObject refuses a record count above this, or below zero, before it sizes its offset and
// type tables from it.
constexpr int kMaxRecords = 31;
// In 16.16, about 3.86. Strokes and the arrowheads set on them share this limit.
constexpr Fixed kMiterLimit = 253212;

// The defaults are process model with all four parts zero, which SetColor turns into plain white.
// How v is to be read depends on model, so nothing should use v before looking at model.
struct Color {
    uint8_t model = 1;
    uint8_t v[4] = {};  // spot: index low, index high, tint; process: c, m, y, k
};
// Angle and frequency stay as the file holds them; the angle is in tenths of a degree until
// ApplyScreen scales it.
struct Screen {
    uint8_t kind = 0;
    bool overprint = false;
    int16_t angle = 0;
    int16_t frequency = 0;
};
struct FillRecord {
    // Tells an object without a fill record, which keeps whatever fill it has, from one whose
    // record asks for no fill (type 0).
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

// Takes five bytes whatever the model is. An unknown model is not refused here but in SetColor, so
// it raises only when the colour is really used.
Color ReadColor(CdrBuf& b) {
    Color c;
    c.model = b.Byte();
    for (auto& v : c.v)
        v = b.Byte();
    return c;
}

// Five bytes. The first packs two values: the high bit is overprint and the low seven bits are the
// kind, so 0x81 is kind 1 with overprint.
Screen ReadScreen(CdrBuf& b) {
    Screen s;
    const uint8_t first = b.Byte();
    s.kind = first & 0x7F;
    // ApplyScreen uses the kind as an index into a table of three names, so anything above 2 has
    // to become 0 here.
    if (s.kind > 2)
        s.kind = 0;
    s.overprint = (first & 0x80) != 0;
    s.angle = b.Short();
    s.frequency = b.Short();
    return s;
}

// The record takes 33 bytes for each type, though the types use different amounts of it: a type 1
// fill reads 11 bytes, types 2 and 4 read 26, and others read just the type byte.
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
    // Going back to the start and skipping the full length leaves the reader at the same place for
    // every type. A new case above may therefore read up to 33 bytes without upsetting the records
    // that follow.
    b.SeekTo(start);
    b.Skip(33);
    return f;
}

// A fixed layout of 42 bytes, read straight through; every skip counts toward that length, so a
// changed read needs a matching change in the skips.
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
    // All ten dash bytes are in the record even when dashCount is smaller. The count itself is
    // kept as read, and BuildOutline limits it to ten.
    for (auto& d : o.dashes)
        d = static_cast<int8_t>(b.Byte());
    o.join = b.Byte();
    // Join and cap know the values 0 to 2; a larger one falls back to 1, the same value as the
    // defaults in OutlineRecord.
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

// Turns a percentage into 16-bit ink, 0 to 0 and 100 to 65535. SetColor relies on 100 giving
// exactly 65535 to recognise a full tint and full black.
uint16_t Ink(int32_t percent) {
    return static_cast<uint16_t>(FixedMulDiv(65535, percent, 100));
}

}  // namespace

// An index below 1 raises, while an index the name list has no text for gives an empty string.
// SetColor takes the empty string to mean that the colour is not in the library.
std::string CdrSpotName(int16_t index) {
    if (index < 1)
        Raise(kCdrSpotIndex);
    std::string name = LoadListString(kCdrSpotNameList, index);
    return name.empty() ? std::string() : "PANTONE " + name + " CV";
}

// Each colour has four 16-bit entries, and the first byte of each is a percentage. Index 2 gives
// offset 4 in 16-bit units, so byte 8, and the inks come from bytes 8, 10, 12 and 14.
bool CdrSpotInks(int16_t index, int32_t percent[4]) {
    const std::string* table = FindLanguageResource(plat::ResId(10u), plat::ResId(static_cast<uint32_t>(kCdrSpotInkTable)));
    if (!table)
        Raise(kCdrMissingResource);
    // The entry offset in 16-bit units, as the table is addressed.
    const int16_t offset = static_cast<int16_t>(index * 4 - 4);
    if (offset < 0)
        Raise(kCdrSpotIndex);
    const size_t at = static_cast<size_t>(offset) * 2;
    // An entry beyond the end of the table is an ordinary miss, not an error, and percent is left
    // untouched, so the caller's starting values survive.
    if (at + 8 > table->size())
        return false;
    for (int i = 0; i < 4; ++i)
        percent[i] = static_cast<uint8_t>((*table)[at + 2 * static_cast<size_t>(i)]);
    return true;
}

namespace {

// The colour (or its tint) applied to the procedure below in the slot.
// The named colour pushed: one the import made or found before, else the
// document's colour of the name, else a new one named and merged into the
// document. The colours the import made are remembered by name, so a
// drawing of many colours does not search the colour list for every use.
void PushNamedColor(DBIF* dbif, CdrContext* context, const char* name, bool spotColor, uint16_t c, uint16_t m,
                    uint16_t y, uint16_t k) {
    // The cheapest lookup comes first. It also finds colours made during this import, which the
    // set of document names below does not hold, since that set is filled just once.
    if (auto found = context->namedColors.find(name); found != context->namedColors.end()) {
        dbif->Push(found->second);
        return;
    }
    // The document's colour names are collected on the first miss. The flag is set before the
    // loop, so a document with no block or no colour list is not looked at again either.
    if (!context->documentColorsKnown) {
        context->documentColorsKnown = true;
        if (Block* block = dbif->GetBlock())
            if (MList* colors = block->GetColorList())
                for (int32_t i = 0; i < colors->Count(); ++i)
                    if (auto* color = ObjectCast<Color6>(colors->At(i)))
                        context->documentColorNames.insert(color->GetNameText());
    }
    if (context->documentColorNames.count(name)) {
        try {
            dbif->PushColorNamed(name);
            return;
        } catch (const ExceptionRec& e) {
            // The name was in the list when the names were collected, but the lookup can still
            // fail. A missing name falls through to making the colour; any other error goes on to
            // the caller.
            if (e.code() != dbiferr::kNamedMissing)
                throw;
        }
    }
    if (spotColor)
        dbif->NewCMYKColor(0, c, m, y, k, false);
    else
        dbif->NewProcessColor(c, m, y, k);
    Object* made = dbif->PeekFileable(0);
    MList* colors = dbif->GetBlock() ? dbif->GetBlock()->GetColorList() : nullptr;
    // The count before the merge is what shows afterwards whether an entry was appended. If the
    // list did not grow, nothing is remembered, and the next use of the name starts again with the
    // lookups above.
    const int32_t before = colors ? colors->Count() : 0;
    dbif->Push(made);
    dbif->AddNamedColor(name);
    // What a later search by name finds: the entry the merge appended.
    Object* listed = colors && colors->Count() > before ? colors->At(colors->Count() - 1) : nullptr;
    if (listed) {
        // The map's entry gets a reference of its own, beyond the one the colour list holds.
        listed->Retain();
        context->namedColors.emplace(name, listed);
    }
}

// Works on the stack with the procedure on top. A tint, if there is one, goes on first and the
// colour above it; the first ApplyColor then puts the colour into the tint, and the second puts
// the result into the procedure's slot. With a full tint no tint object is made and the colour
// goes straight into the slot.
void SetColor(DBIF* dbif, CdrContext* context, const Color& color, int16_t slot) {
    int32_t pc = 0, pm = 0, py = 0, pk = 0;
    char name[300];
    bool tinted = false;
    bool spot = false;
    if (color.model == 0) {
        // The index is stored low byte first: bytes 0x2C and 0x01 give 300.
        const int16_t index = static_cast<int16_t>(color.v[0] | color.v[1] << 8);
        const uint16_t tint = Ink(color.v[2]);
        tinted = tint != 65535;
        if (tinted)
            dbif->NewTint(tint);
        // Index 0 is not looked up, as CdrSpotName would raise for it. With 100 percent black and
        // spot left false it ends as the built-in black further down.
        if (index == 0) {
            std::snprintf(name, sizeof name, "BLACK");
            pk = 100;
        } else {
            const std::string library = CdrSpotName(index);
            int32_t percent[4] = {0, 0, 0, 100};
            const bool listed = CdrSpotInks(index, percent);
            pc = percent[0];
            pm = percent[1];
            py = percent[2];
            pk = percent[3];
            if (library.empty() || !listed) {
                // Not in the colour library: the spot keeps its number and
                // stays a plate of its own, printed as black.
                std::snprintf(name, sizeof name, "Spot %d", index);
                pc = pm = py = 0;
                pk = 100;
                spot = true;
            } else {
                std::snprintf(name, sizeof name, "%s", library.c_str());
            }
        }
    } else if (color.model == 1) {
        pc = color.v[0];
        pm = color.v[1];
        py = color.v[2];
        pk = color.v[3];
        // The name is built from the percentages, so equal mixtures get equal names and share one
        // colour through PushNamedColor. Parts of 0, 50, 100 and 0 give "C0 M50 Y100 K0".
        std::snprintf(name, sizeof name, "C%d M%d Y%d K%d", pc, pm, py, pk);
    } else {
        Raise(kCdrColorModel);
    }
    const uint16_t c = Ink(pc), m = Ink(pm), y = Ink(py), k = Ink(pk);
    // Pure white and pure black use the built-in colours and add nothing to the document's list. A
    // grey such as 50 percent black does become a named colour.
    if (!spot && c == 0 && m == 0 && y == 0 && (k == 0 || k == 65535)) {
        if (k == 0)
            dbif->PushWhite();
        else
            dbif->PushBlack();
    } else {
        PushNamedColor(dbif, context, name, color.model == 0, c, m, y, k);
    }
    if (tinted)
        dbif->ApplyColor(0);
    dbif->ApplyColor(slot);
}

void ApplyScreen(DBIF* dbif, const Screen& screen) {
    static const char* const kNames[] = {"default", "dot", "line"};
    // Tenths of a degree become 16.16 degrees: 450 gives 2949120, which is 45.0. Multiplying first
    // keeps the fraction, and the product of any 16-bit angle and 65536 still fits in 32 bits.
    dbif->NewHalftone(kNames[screen.kind], (screen.angle * 65536) / 10, screen.frequency);
    dbif->ApplyHalftone();
}

// The fill procedure: applied to the element below when direct, else
// taken off the stack and answered (null for none, and for the kinds that
// make nothing).
OPtr<Object> BuildFill(DBIF* dbif, CdrContext* context, const FillRecord& f, bool direct) {
    // The high bit of the type is ignored here. Each case that goes on leaves exactly one entry on
    // the stack, which the code after the switch either applies or takes off.
    const uint8_t kind = f.type & 0x7F;
    switch (kind) {
    case 0:
    case 6:
        // No fill is an explicit null on the stack, and applying it replaces the fill. That
        // differs from the default case, which pushes nothing and leaves the object's fill alone.
        dbif->Push(nullptr);
        break;
    case 1:
        dbif->NewBasicFill(f.screen.overprint ? 1 : 0);
        SetColor(dbif, context, f.first, 0);
        break;
    case 2:
        // The angle is in tenths of a degree. The two end colours go into slots 1 and 2, while a
        // basic fill has its single colour in slot 0.
        dbif->NewTaperedFill((f.angle * 65536) / 10, 1);
        SetColor(dbif, context, f.first, 1);
        SetColor(dbif, context, f.second, 2);
        break;
    case 4:
        // The centre is stored as a percentage away from the middle, and adding 50 moves it to a
        // fraction of the box: 0 gives 32768, which is 0.5, and 50 gives 65536, which is 1.0.
        dbif->NewRadialFill(1, ((f.centreX + 50) * 65536) / 100, ((f.centreY + 50) * 65536) / 100, 1);
        SetColor(dbif, context, f.first, 1);
        SetColor(dbif, context, f.second, 2);
        break;
    default:
        return nullptr;  // the object keeps its default fill
    }
    if (!direct) {
        // The procedure is taken hold of before the pop, because after it the stack no longer
        // keeps it. This path also returns before the screen is applied, so text gets no halftone
        // from its fill.
        OPtr<Object> procedure(dbif->PeekFileable(0));
        dbif->Pop(1);
        return procedure;
    }
    dbif->ApplyFill();
    // The halftone goes on after the fill, and not at all when there is no fill to screen.
    if (kind != 0 && kind != 6)
        ApplyScreen(dbif, f.screen);
    return nullptr;
}

// Null for number 0 and also for a number no arrowhead was read for, so the stroke is then made
// without that end. The pointer leads into context.arrowheads and must not be kept while
// arrowheads are being added.
const CdrArrowhead* FindArrowhead(const CdrContext& context, int16_t number) {
    if (number == 0)
        return nullptr;
    for (const auto& arrow : context.arrowheads)
        if (arrow.number == number)
            return &arrow;
    return nullptr;
}

OPtr<Object> BuildOutline(DBIF* dbif, CdrContext* context, const OutlineRecord& o, bool direct) {
    const uint8_t kind = o.kind & 0x7F;
    if (kind == 0) {
        // No stroke: arrowheads have nothing to sit on and are not made.
        dbif->Push(nullptr);
    } else {
        dbif->NewBasicStroke(o.screen.overprint ? 1 : 0, CdrConv(o.width), kMiterLimit, o.join, o.cap);
        // Dashes count only for kind 2. The file's count may be more than the ten entries the
        // record holds, so it is limited before either array is indexed.
        if (kind == 2 && o.dashCount > 0) {
            const int count = std::min<int>(o.dashCount, 10);
            Fixed dashes[10];
            for (int i = 0; i < count; ++i)
                dashes[i] = o.dashes[i] * 65536;
            dbif->SetStrokeDash(0, static_cast<int16_t>(count), dashes);
        }
        // The colour goes in while the stroke is still on top of the stack; the arrowheads pushed
        // below would cover it.
        SetColor(dbif, context, o.color, 0);
        const CdrArrowhead* start = FindArrowhead(*context, o.startArrow);
        const CdrArrowhead* end = FindArrowhead(*context, o.endArrow);
        // When either end has an arrowhead, two entries are pushed, start first and then end, with
        // null holding the place of a missing one. Otherwise ApplyArrowheads could not tell which
        // end a single arrowhead belongs to.
        if (start || end) {
            for (const CdrArrowhead* arrow : {start, end}) {
                if (!arrow) {
                    dbif->Push(nullptr);
                    continue;
                }
                // A copy per stroke: the line parameters are the stroke's.
                OPtr<Object> copy(arrow->path->Clone());
                dbif->Push(copy.get());
                // The last argument depends on whether the arrowhead's outline was closed: 1 for
                // closed, 2 for open.
                dbif->SetArrowheadLineParams(2, 0, kMiterLimit, arrow->closed ? 1 : 2);
            }
            dbif->ApplyArrowheads();
        }
    }
    if (!direct) {
        OPtr<Object> procedure(dbif->PeekFileable(0));
        dbif->Pop(1);
        return procedure;
    }
    dbif->ApplyStroke();
    return nullptr;
}

// One corner is the origin and the other comes from the stored extents, which may be negative.
// Taking the smaller and larger of each pair keeps x0 <= x1 and y0 <= y1, which the centre and
// radius sums in ReadEllipse count on.
FixedRect OrderedRect(int16_t w, int16_t h) {
    const Fixed x = CdrConv(w), y = CdrConv(h);
    return FixedRect{std::min<Fixed>(0, x), std::min<Fixed>(0, y), std::max<Fixed>(0, x), std::max<Fixed>(0, y)};
}

void ReadRectangle(CdrBuf& b, DBIF* dbif) {
    const int16_t w = b.Short(), h = b.Short(), r = b.Short();
    dbif->NewRectangle(OrderedRect(w, h), CdrConv(r), CdrConv(r));
}

// The handles are absolute points, not offsets from the anchor. A handle equal to the anchor means
// there is none on that side.
struct ArcNode {
    FixedPoint anchor, in, out;
};

// The angle is in 16.16 degrees. ReadEllipse also passes enlarged radii to get handles, which lie
// outside the ellipse.
FixedPoint ArcPoint(Fixed angle, Fixed cx, Fixed cy, Fixed rx, Fixed ry) {
    return FixedPoint{cx + FixedMul(FixedCos(angle), rx), cy + FixedMul(FixedSin(angle), ry)};
}

constexpr Fixed kDeg90 = 90 * kFixedOne, kDeg360 = 360 * kFixedOne;

// Returns the object type (2 when an arc or pie was made).
int16_t ReadEllipse(CdrBuf& b, DBIF* dbif, uint16_t* closeFlags) {
    // The stored angles are tenths of a degree and run the opposite way, so each is taken from
    // 3600 and the arc goes from the end angle to the start angle. Start 0 and end 900 give a =
    // 270 degrees and a sweep of 90.
    const int16_t w = b.Short(), h = b.Short();
    const int16_t start = b.Short(), end = b.Short(), pie = b.Short();
    const FixedRect r = OrderedRect(w, h);
    *closeFlags = 0;
    // Equal angles mean the whole ellipse. It stays type 1, whereas an arc is returned as type 2
    // and from then on is treated by CdrReadObject like a curve.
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
    // A sweep of more than one turn is cut down, and an exact number of turns counts as one full
    // turn. Start 0 and end 7200 give 720 degrees, whose remainder 0 becomes 360.
    if (s64 > kDeg360 || s64 < 0) {
        s64 %= kDeg360;
        if (s64 <= 0)
            s64 += kDeg360;
    }
    // The remainder of a negative number is negative in C++, so a turn is added to bring the start
    // angle into 0 to 360.
    a64 %= kDeg360;
    if (a64 < 0)
        a64 += kDeg360;
    Fixed a = static_cast<Fixed>(a64);
    Fixed sweep = static_cast<Fixed>(s64);
    const int d = sweep > 0 ? 1 : -1;
    const Fixed cx = r.x0 + (r.x1 - r.x0) / 2, cy = r.y0 + (r.y1 - r.y0) / 2;
    const Fixed rx = (r.x1 - r.x0) / 2, ry = (r.y1 - r.y0) / 2;
    // A quarter's handles lie on an ellipse grown by k. On a unit circle the usual handle length
    // of 0.552 puts a handle sqrt(1 + 0.552 x 0.552), about 1.14224, from the centre.
    const Fixed k = DoubleToFixed(1.1422364);
    const Fixed qx = FixedMul(k, rx), qy = FixedMul(k, ry);
    std::vector<ArcNode> nodes;
    const FixedPoint p0 = ArcPoint(a, cx, cy, rx, ry);
    // The first node starts with both handles on its anchor. Each later step fills in the out
    // handle of the last node before adding the next, so the two ends of an open arc keep no outer
    // handle.
    nodes.push_back({p0, p0, p0});
    // Whole quarters are made first and the rest gets one shorter segment. A sweep of 100 degrees
    // gives one quarter and 10 degrees left over.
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
    // The part left over is under 90 degrees. t is the handle length on a unit circle and m2 the
    // handle's distance from the centre. For 45 degrees t is about 0.265 and m2 about 1.035, which
    // puts the handles near 14.9 and 30.1 degrees. The test for zero also keeps sin(rad / 2) from
    // being a zero divisor.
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
    // A pie gets the centre as a last corner node and is closed, which draws both straight sides.
    // The extra place was reserved above.
    if (pie) {
        dbif->PathAppendPointFast(0, cx, cy, 1, cx, cy, 1, cx, cy);
        *closeFlags = 1;
    }
    dbif->SetPathFlags(*closeFlags);
    return 2;
}

using CurvePoint = CdrCurvePoint;

// The top two bits give the class of a point: 0x00 starts a subpath, 0xC0 is a handle, and 0x40
// and 0x80 are the other nodes. Bits 0x10 (smooth) and 0x08 (closed) are tested separately.
inline uint8_t Cls(uint8_t type) {
    return type & 0xC0;
}

// Keeps the low 16 bits as a signed number, so 40000 becomes -25536.
int16_t Wrap16(int32_t v) {
    return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF));
}

}  // namespace

// Compares the two products that are equal when the three points lie on one line, and returns kind
// if they differ by at most 30, else 0. For (0,0), (10,0), (20,1) they are 0 and 10, so the kind
// stays; with (20,4) they are 0 and 40, and the node becomes a corner. Differences and products
// wrap to 16 bits, but the last subtraction is done in 32.
int16_t CdrNearlyStraight(CurvePoint p, CurvePoint c, CurvePoint n, int16_t kind) {
    const int16_t d1 = Wrap16(Wrap16(p.y - c.y) * Wrap16(c.x - n.x));
    const int16_t d2 = Wrap16(Wrap16(c.y - n.y) * Wrap16(p.x - c.x));
    return std::abs(static_cast<int32_t>(d1) - static_cast<int32_t>(d2)) > 30 ? 0 : kind;
}

namespace {

// AppendNodes resets the handles for each node but not the kind, so a case below that leaves kind
// alone passes on the previous node's value.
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
    // Without the smooth bit both are 0 and the node is a corner. Half is for a node with a curve
    // on one side, and is kept only if the straightness test agrees; full is for a curve on both
    // sides and needs no test.
    const int16_t half = smooth ? 1 : 0, full = smooth ? 2 : 0;
    auto straight = [&](int16_t k) { return CdrNearlyStraight(pts[prev], pts[cur], pts[next], k); };
    auto inPrev = [&] { r->in = ConvPoint(pts[prev]); };
    // Taking the next point as the out handle also uses it up, hence the step of the caller's
    // index. AppendNodes then skips the second handle of the segment.
    auto outNext = [&] {
        r->out = ConvPoint(pts[next]);
        ++*index;
    };
    // For a node whose next segment is a line: it has an in handle only if the point before it is
    // a handle.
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
        // AppendNodes passes the node itself as next at the end of an open path. The out handle
        // then falls on the anchor, and the index moving past the end does no harm, as this was
        // the last node.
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
            // A line comes in and a curve goes out, so only the out handle is set, and a smooth
            // node must lie in line with it.
            r->kind = straight(half);
            outNext();
        } else {
            r->kind = 0;
        }
        break;
    default:  // 0x00
        if (cn == 0x40) {
            // In a closed outline the start has an incoming segment too, and prev is the point
            // before the repeated last node. An open start has nothing before it and stays a
            // corner.
            if (closed)
                bRule();
            else
                r->kind = 0;
        } else if (cn == 0xC0) {
            // An open start takes its out handle and nothing else. The closed cases below go by
            // what the closing segment is: with a handle before the last node, the start is curved
            // on both sides.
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

// The nodes of points start to end (count of them) by the node rules onto
// the path on top; the last node of a closed outline repeats the first and
// is left out unless asked for.
void AppendNodes(DBIF* dbif, const std::vector<CurvePoint>& pts, const std::vector<uint8_t>& types, size_t start,
                 size_t end, size_t c, bool closed, bool appendLast) {
    const size_t len = end - start;
    size_t i = start;
    NodeResult r{0, {}, {}};
    // Both limits are needed: c counts nodes while i runs over points, and types that do not fit
    // the pattern can use up the points before c nodes have been made.
    for (size_t j = 1; j <= c && i < end; ++j) {
        const FixedPoint anchor = ConvPoint(pts[i]);
        r.in = r.out = anchor;
        // For the first node prev is the last point but one, because the last point of a closed
        // outline repeats the first. A subpath of a single point uses itself.
        const size_t prev = j == 1 ? (len >= 2 ? start + len - 2 : start) : i - 1;
        // After the last node comes the start of a closed outline, or the node itself in an open
        // one. The check that follows keeps next inside the subpath when the points run out early.
        size_t next = j == c ? (closed ? start : i) : i + 1;
        if (next >= end)
            next = i;
        const size_t cur = i;
        ++i;
        NodeHandles(pts, types, prev, cur, next, closed, &i, &r);
        if (appendLast || !(j == c && closed))
            dbif->PathAppendPointFast(r.kind, anchor.x, anchor.y, 1, r.in.x, r.in.y, 1, r.out.x, r.out.y);
        // Trace for classes 00 C0 C0 80, open: the first node takes point 1 as its handle and
        // moves i to 2, this line moves it to 3, and the second node is point 3 with point 2 as
        // its in handle.
        if (i < end && Cls(types[i]) == 0xC0)
            ++i;
    }
}

// The points come first, four bytes each, and then one type byte per point. Leaves one path or one
// composite path on the stack, or nothing when no point starts a subpath.
void ReadCurve(CdrBuf& b, DBIF* dbif, uint16_t* closeFlags) {
    const int16_t n = b.Short();
    b.Skip(2);
    if (n < 0)
        Raise(kCdrBadLength);
    // Five bytes per point must be there before the two vectors are sized from the count.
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
    // Each 0x00 point opens a subpath that runs to the next one or to the end. Points ahead of the
    // first such point belong to no subpath and are left out.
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
    // A single subpath stays a plain path without a wrapper; CdrReadObject sets its extra path
    // flag only on that class.
    const bool composite = subs.size() > 1;
    if (composite)
        dbif->NewCompositePath();
    bool lastClosed = false;
    for (size_t s = 0; s < subs.size(); ++s) {
        const size_t start = subs[s].start;
        const size_t end = s + 1 < subs.size() ? subs[s + 1].start : types.size();
        const size_t c = subs[s].nodes;
        dbif->NewPath();
        dbif->PathReserve(static_cast<int32_t>(c));
        // Both the first and the last point must carry the closed bit.
        const bool closed = (types[start] & 0x08) && (types[end - 1] & 0x08);
        AppendNodes(dbif, pts, types, start, end, c, closed, false);
        dbif->SetPathFlags(closed ? 1 : 0);
        // Ends the finished path into the composite path below it. A single path stays open on the
        // stack for the caller to place and paint.
        if (composite)
            dbif->EndElem(false, false);
        lastClosed = closed;
    }
    *closeFlags = lastClosed ? 1 : 0;
}

// The file stores the matrix row by row, a, c, tx and then b, d, ty, which is not the member
// order. The first four are used as they are; the two offsets are in the file's unit and need
// CdrConv.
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

// True means the object can be added at once: it has no id, there are no links, or a link names
// it. False sends it to the pairing at the end of CdrReadObject. An 'e' link is searched in three
// fields, an 'f' link in one.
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
    // The matrix holds either float bits or 16.16 numbers, as its flags say. The check works in
    // doubles so that it cannot overflow on the very values it is looking for.
    auto v = [&m](int32_t bits) { return (m.flags & kMtxFloat) ? static_cast<double>(MtxBitsFloat(bits)) : FixedToDouble(bits); };
    const double a = v(m.a), b = v(m.b), c = v(m.c), d = v(m.d), tx = v(m.tx), ty = v(m.ty);
    // An affine matrix takes the extremes of a box to its corners, so testing the four corners
    // covers the whole box.
    for (Fixed x : {box.x0, box.x1})
        for (Fixed y : {box.y0, box.y1}) {
            const double px = FixedToDouble(x), py = FixedToDouble(y);
            const double qx = a * px + c * py + tx, qy = b * px + d * py + ty;
            // Written as "not less than" so that a NaN, for which every comparison is false, is
            // refused as well.
            if (!(std::fabs(qx) < kCdrMaxCoordinate) || !(std::fabs(qy) < kCdrMaxCoordinate))
                Raise(kCdrOutside);
        }
}

// A DIB (its info header first, as bitmaps are kept in the file) gets the
// 14-byte file header that makes it a BMP file; a BMP file stays as it is.
std::vector<uint8_t> BitmapFileBytes(const std::vector<uint8_t>& data) {
    // Data that cannot be recognised comes back unchanged from this function and is left to the
    // image reader to accept or not.
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M')
        return data;
    // The header fields read below reach up to byte 35, so shorter data must leave here.
    if (data.size() < 40)
        return data;
    const uint32_t header = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                            static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    if (header != 40 && header != 108 && header != 124)
        return data;
    const uint16_t bits = static_cast<uint16_t>(data[14] | data[15] << 8);
    uint32_t colours = static_cast<uint32_t>(data[32]) | static_cast<uint32_t>(data[33]) << 8 |
                       static_cast<uint32_t>(data[34]) << 16 | static_cast<uint32_t>(data[35]) << 24;
    // A colour count of zero means a full palette at 8 bits or fewer: 4 bits give 16 entries.
    if (colours == 0 && bits <= 8)
        colours = 1u << bits;
    const uint32_t compression = static_cast<uint32_t>(data[16]) | static_cast<uint32_t>(data[17]) << 8;
    // With compression 3, a 40-byte header is followed by three 4-byte masks, which push the
    // pixels back by 12 bytes. The longer headers hold the masks themselves.
    const uint32_t masks = (compression == 3 && header == 40) ? 12 : 0;
    // For a 40-byte header at 8 bits with a full palette this is 14 + 40 + 1024 = 1078. The sum is
    // in 64 bits so that a huge colour count cannot wrap and pass the test below.
    const uint64_t offset = 14 + uint64_t{header} + masks + uint64_t{colours} * 4;
    const uint64_t size = 14 + uint64_t{data.size()};
    if (offset > size || size > 0xFFFFFFFFu)
        return data;
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(size));
    auto put32 = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    out.push_back('B');
    out.push_back('M');
    put32(static_cast<uint32_t>(size));
    put32(0);
    put32(static_cast<uint32_t>(offset));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The image frame is made first, and the pixels are then looked for by number among the context's
// bitmaps. If no number matches, the frame stays on the stack without data.
void ReadPlacedBitmap(CdrBuf& b, DBIF* dbif, const CdrContext& context) {
    const int16_t w = b.Short(), h = b.Short();
    b.Skip(10);
    const int16_t number = b.Short();
    b.Skip(20);
    dbif->NewPlacedImage(0, OrderedRect(w, h));
    auto* image = ObjectCast<ImageImport>(dbif->PeekFileable(0));
    if (!image)
        return;
    for (const auto& bitmap : context.bitmaps) {
        if (bitmap.number != number)
            continue;
        const std::vector<uint8_t> bytes = BitmapFileBytes(bitmap.data);
        OPtr<DataList> data(NewDataList(static_cast<int32_t>(bytes.size())));
        if (!bytes.empty())
            BlobWriteBytes(data.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
        image->SetData(data.get());
        image->SetStoredDataType(DataTypeBMP());
        // The preview comes from the bytes; bytes no reader takes leave
        // the frame without pixels. The whole image is shown, stretched
        // over the object's rectangle.
        image->Reload(false);
        CacheImageSize size;
        RasterImageInfo info{};
        Cache* preview = image->PeekPreview();
        // The natural size must be above zero because the scale below divides by it. Without a
        // usable preview the frame keeps the rectangle it was made with.
        if (preview && preview->GetImageSize(&size) && preview->GetImageInfo(&info) && info.widthPt > 0 &&
            info.heightPt > 0) {
            ImageImport::Crop crop;
            crop.width = crop.cropWidth = size.width;
            crop.height = crop.cropHeight = size.height;
            image->SetCrop(crop);
            // The image at its own size, then scaled onto the rectangle.
            const FixedRect frame = OrderedRect(w, h);
            image->SetBounds(FixedRect{0, 0, info.widthPt, info.heightPt});
            // The scale is the frame's size over the natural size, so an image 200 points wide in
            // a frame of 100 gets 0.5. The frame's lower corner is the offset, which works because
            // the bounds were just set to start at the origin.
            dbif->ApplyTransform(FixedDiv(frame.x1 - frame.x0, info.widthPt), 0, 0,
                                 FixedDiv(frame.y1 - frame.y0, info.heightPt), frame.x0, frame.y0);
        }
        break;
    }
}

// Text on a path from the fit-text settings: the column below, the path on
// top.
void MakeTextOnPath(DBIF* dbif, const CdrContext& context, const FixedMatrix& matrix) {
    const int16_t* f = context.fitText;  // f[0] is f1
    int32_t a = 8;
    // This setting wins over f[8], which is looked at only when f[7] is not 1. Values not listed
    // in the switches fall back to their defaults.
    if (f[7] == 1) {
        a = 1;
    } else {
        switch (f[8]) {
        case 1: a = 16; break;
        case 2: case 3: a = 0; break;
        default: a = 8; break;
        }
    }
    int32_t sides = 0;
    switch (f[2]) {
    case 2: sides = 1; break;
    case 3: sides = 4; break;
    case 4: sides = 2; break;
    default: sides = 0; break;
    }
    DBIFNewTextOnPath(*dbif, matrix, a, sides, true);
    int32_t align = 0;
    switch (f[11]) {
    case 2: align = 1; break;
    case 3: align = 2; break;
    default: align = 0; break;
    }
    // The alignment is set as a paragraph attribute over the range 0 to 32000 of the text just
    // placed on the path.
    OPtr<VMpObj> paragraph(NewVMpObj());
    PutTagInt(paragraph.get(), onpathtag::kParagraphAlignment, align);
    DBIFSetTextAttrs(*dbif, paragraph.get(), nullptr, 0, 32000);
    dbif->EndElem(false, false);
}

// The element classes that can carry text on a path when two linked objects are paired.
bool PathKind(int32_t id) {
    return id == classid::kPath || id == classid::kRectFigure || id == classid::kOval || id == classid::kCompositePath;
}

}  // namespace

// Here the type bytes come before the points, with one byte between them, the reverse of a curve
// record. The finished path is kept in the context under its number, and BuildOutline clones it
// for each stroke.
void CdrReadArrowhead(CdrBuf& b, DBIF* dbif, CdrContext* context) {
    const int16_t number = b.Short();
    b.Skip(4);
    const int16_t p = b.Short();
    b.Skip(4);
    if (p < 0)
        Raise(kCdrBadLength);
    b.Need(static_cast<size_t>(p) * 5 + 1);
    std::vector<uint8_t> types(static_cast<size_t>(p));
    for (auto& t : types)
        t = b.Byte();
    b.Skip(1);
    std::vector<CurvePoint> pts(static_cast<size_t>(p));
    for (auto& pt : pts) {
        pt.x = b.Short();
        pt.y = b.Short();
    }
    size_t nodes = 0;
    for (uint8_t t : types)
        if (Cls(t) != 0xC0)
            ++nodes;
    // The test for p > 0 comes first because front and back must not be called on an empty vector.
    const bool closed = p > 0 && (types.front() & 0x08) && (types.back() & 0x08);
    const int16_t depth = dbif->GetDepth();
    try {
        dbif->NewArrowhead();
        dbif->PathReserve(static_cast<int32_t>(nodes));
        // The last argument keeps the repeated end node of a closed outline, which curves leave
        // out.
        if (p > 0)
            AppendNodes(dbif, pts, types, 0, types.size(), nodes, closed, true);
        const Fixed s = DoubleToFixed(0.094043887);
        dbif->ApplyTransform(s, 0, 0, s, 0, 0);
        Object* path = dbif->PeekFileable(0);
        // Retained before the pop, as the context's list goes on holding the path after the stack
        // lets go of it.
        path->Retain();
        dbif->Pop(1);
        context->arrowheads.push_back(CdrArrowhead{number, path, closed});
    } catch (...) {
        // Whatever was pushed before the failure is taken off again, so the caller finds the stack
        // at the depth it had on entry.
        while (dbif->GetDepth() > depth)
            dbif->Pop(1);
        throw;
    }
}

void CdrFlushPendingLink(DBIF* dbif, CdrContext* context) {
    if (!context->pendingLink)
        return;
    Object* held = context->pendingLink;
    // Cleared before the element is pushed and ended, so the context no longer points to it if one
    // of those calls throws. The reference taken when the object was set aside is released only
    // after the push.
    context->pendingLink = nullptr;
    dbif->Push(held);
    held->Release();
    dbif->EndElem(false, false);
    context->objectsRead++;
}

// Reads a table of records and then each record in turn. Fill and outline are kept until the end,
// transformations build up in accumulated, and geometry is placed as soon as it is read, so an
// effects record takes effect only if it comes before the geometry. Finished elements are added,
// set aside for pairing, or left to the group.
void CdrReadObject(CdrBuf& b, DBIF* dbif, CdrContext* context, CdrLevel* level) {
    b.Skip(2);
    const int16_t n = b.Short();
    b.Skip(4);
    int16_t objectType = b.Short();
    if (n < 0 || n > kMaxRecords)
        Raise(kCdrBadLength);
    // One offset more than there are records: the last one is where the final record ends, and
    // skipToNext needs it.
    std::vector<uint16_t> offsets(static_cast<size_t>(n) + 1);
    for (auto& o : offsets)
        o = b.UShort();
    std::vector<int16_t> types(static_cast<size_t>(n));
    // The types are stored in the reverse order of the offsets, so they are filled in from the
    // back to give both tables the same index.
    for (int16_t i = n - 1; i >= 0; --i)
        types[static_cast<size_t>(i)] = b.Short();

    FixedMatrix accumulated = level->matrix;
    // Kept apart from accumulated because a mesh must be moved only by transformations listed
    // after it. With A, envelope, B in the list, accumulated takes A and B while this one takes
    // only B.
    FixedMatrix envelopeMatrix = level->matrix;
    bool hasEnvelope = false;
    CdrMesh mesh;
    // Whether this object's own envelope is on the stack and still to be
    // taken off by this object.
    bool ownPushed = false;
    FillRecord fill;
    OutlineRecord outline;
    bool made = false;
    uint16_t closeFlags = 0;
    auto skipToNext = [&](int16_t i) {
        const size_t next = offsets[static_cast<size_t>(i) + 1];
        if (next < b.Pos())
            Raise(kCdrBehind);
        b.SeekTo(next);
    };
    for (int16_t i = 0; i < n; ++i) {
        const size_t at = offsets[static_cast<size_t>(i)];
        // Reading goes forward only: a gap before a record is skipped, but an offset behind the
        // current position raises.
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
            // ReadCurve can return without pushing anything, so made is taken from the stack
            // instead of being set outright.
            case 2: ReadCurve(b, dbif, &closeFlags); made = dbif->GetDepth() > 0 && dbif->PeekFileable(0); break;
            case kCdrArtisticText:
            case kCdrParagraphText:
                CdrReadText(b, dbif, context, objectType, accumulated);
                made = true;
                break;
            case 4: ReadPlacedBitmap(b, dbif, *context); made = true; break;
            case 9:
                // An OLE object: its data follows in an "ole " chunk.
                b.Skip(16);
                // The object's data is not here yet, so the matrix is saved for it along with the
                // flag.
                context->olePending = true;
                context->oleMatrix = accumulated;
                break;
            default:
                // A group's own record carries no geometry.
                skipToNext(i);
                break;
            }
            // Outside a group the element is checked, placed and then warped, in that order. The
            // check must see the box before the matrix is applied, and the warp comes last because
            // the stored mesh has already been mapped through a matrix of its own. Artistic text
            // may come back as type 2 and is then painted as a path.
            if (made && !level->inGroup) {
                CheckPlacement(dbif, accumulated);
                dbif->ApplyTransform(accumulated.a, accumulated.b, accumulated.c, accumulated.d, accumulated.tx,
                                     accumulated.ty);
                // Bitmaps are never warped; paragraph text keeps its
                // frame and stays text.
                if (!context->envelopes.empty() && objectType != 4 && objectType != kCdrParagraphText) {
                    CdrApplyEnvelopes(dbif, &objectType, context);
                }
                // This object's envelope has served its single use; envelopes of enclosing groups
                // stay on the stack.
                if (ownPushed) {
                    context->envelopes.pop_back();
                    ownPushed = false;
                }
            }
            break;
        case 40:
        case 1010:
        case 3010: skipToNext(i); break;
        case 100: {
            const size_t base = b.Pos();
            b.Skip(2);
            const int16_t e = b.Short();
            if (e < 0)
                Raise(kCdrBadLength);
            // Ten bytes for each entry of the list, checked before the vector is sized.
            b.Need(static_cast<size_t>(e) * 10);
            std::vector<Effect> effects(static_cast<size_t>(e));
            for (auto& fx : effects) {
                fx.kind = b.Short();
                b.Skip(4);
                fx.offset = b.Short();
                b.Skip(2);
            }
            // The effects are read by moving forward, so they are put in order of offset first.
            // The compare is unsigned because offsets above 32767 were read as negative shorts.
            std::stable_sort(effects.begin(), effects.end(),
                             [](const Effect& x, const Effect& y) { return static_cast<uint16_t>(x.offset) < static_cast<uint16_t>(y.offset); });
            for (const auto& fx : effects) {
                const size_t where = base + static_cast<uint16_t>(fx.offset);
                if (where < b.Pos())
                    Raise(kCdrBehind);
                b.SeekTo(where);
                if (fx.kind == 140) {
                    const FixedMatrix t = ReadTransform(b);
                    // The transformation always goes into the object's matrix, and into the
                    // envelope's only once a mesh has been read.
                    MtxConcat(t, accumulated);
                    if (hasEnvelope)
                        MtxConcat(t, envelopeMatrix);
                } else if (fx.kind == 20 || fx.kind == 40) {
                    mesh = fx.kind == 20 ? CdrReadEnvelope(b) : CdrReadPerspective(b);
                    // A ring of fewer than 25 points is no envelope: the
                    // object is imported unwarped.
                    hasEnvelope = mesh.points.size() >= static_cast<size_t>(kCdrMeshPoints);
                    if (hasEnvelope && level->inGroup)
                        level->envelopeScope = true;
                } else if (fx.kind == 60) {
                    b.Skip(93);
                }
            }
            if (hasEnvelope) {
                // Stored after the whole list has been read, so that transformations following the
                // envelope are already in its matrix. If the list holds several, the last mesh
                // read is the one stored.
                const bool pushed = CdrStoreEnvelope(envelopeMatrix, mesh, context);
                // When nothing was pushed the mark is taken back, so that it does not stand for a
                // record that is not on the stack.
                if (!pushed && level->inGroup)
                    level->envelopeScope = false;
                ownPushed = pushed && !level->inGroup;
            }
            break;
        }
        case 1000: b.Skip(25); break;
        case 3000:
            // Kept in the context because the text and its path are separate objects;
            // MakeTextOnPath uses the settings when the second of them arrives.
            for (auto& v : context->fitText)
                v = b.Short();
            break;
        case 5000: b.Skip(4); break;
        // An unknown record type stops the import, whereas an unknown effect kind above is simply
        // passed over.
        default: Raise(kCdrRecordType);
        }
    }
    // An envelope that came after the object's geometry was never applied;
    // it must not reach the objects that follow.
    if (ownPushed)
        context->envelopes.pop_back();

    const bool drawn = objectType == 0 || objectType == 1 || objectType == 2 || objectType == 4;
    const bool text = objectType == kCdrArtisticText || objectType == kCdrParagraphText;
    if (made && drawn) {
        // Bitmaps take neither stroke nor fill.
        if (objectType != 4) {
            if (outline.present)
                BuildOutline(dbif, context, outline, true);
            if (fill.present)
                BuildFill(dbif, context, fill, true);
        }
        if (objectType == 2 && fill.present && fill.type != 0) {
            // Only a single plain path gets the extra flag, added to the flags it has; composite
            // paths, rectangles and ovals are left as they are.
            if (auto* path = dynamic_cast<Path*>(dbif->PeekFileable(0)); path && path->GetClassId() == classid::kPath) {
                dbif->SetPathFlags(static_cast<uint16_t>(path->GetPathFlags() | 0x2));
            }
        }
    }
    if (made && text) {
        // Text takes both procedures in one call, so they are built and lifted off the stack
        // first. A missing record leaves its pointer null.
        OPtr<Object> stroke, paint;
        if (outline.present)
            stroke = BuildOutline(dbif, context, outline, false);
        if (fill.present)
            paint = BuildFill(dbif, context, fill, false);
        CdrTextFillStroke(dbif, paint.get(), stroke.get());
    }
    if (made && !level->inGroup) {
        if (Listed(*context, level->linkId)) {
            dbif->EndElem(false, false);
            context->objectsRead++;
        } else if (!context->pendingLink) {
            Object* top = dbif->PeekFileable(0);
            // Set aside until its partner comes: retained first, since the pop would otherwise
            // drop the stack's hold on it. It is not counted in objectsRead yet.
            top->Retain();
            context->pendingLink = top;
            dbif->Pop(1);
        } else {
            Object* held = context->pendingLink;
            Object* top = dbif->PeekFileable(0);
            const int32_t heldId = held->GetClassId(), topId = top->GetClassId();
            if (heldId == classid::kTextColumn && PathKind(topId)) {
                // The text goes below the path.
                OPtr<Object> path(top);
                // The path is lifted off, the column goes in below, and the path returns on top,
                // the order MakeTextOnPath expects. The pair counts as one object.
                dbif->Pop(1);
                dbif->Push(held);
                dbif->Push(path.get());
                context->pendingLink = nullptr;
                held->Release();
                MakeTextOnPath(dbif, *context, accumulated);
                context->objectsRead++;
            } else if (topId == classid::kTextColumn && PathKind(heldId)) {
                // Here the column is already on the stack, so pushing the held path over it gives
                // the right order at once.
                dbif->Push(held);
                context->pendingLink = nullptr;
                held->Release();
                MakeTextOnPath(dbif, *context, accumulated);
                context->objectsRead++;
            } else {
                // Two linked objects that do not pair into text on a path
                // are added as ordinary elements.
                dbif->EndElem(false, false);
                // The newer object was ended first, then the held one is added. Each is counted,
                // one of them inside CdrFlushPendingLink.
                CdrFlushPendingLink(dbif, context);
                context->objectsRead++;
            }
        }
        return;
    }
    if (made && level->inGroup) {
        // An element inside a group list is ended into the group.
        dbif->EndElem(false, false);
        context->objectsRead++;
    }
    // Objects of type 6 and 7, and those inside a group, hand their matrix on to the level, where
    // the next read starts from it. Elements placed outside a group have already returned above
    // and leave the level's matrix alone.
    if (objectType == 6 || objectType == 7 || level->inGroup)
        level->matrix = accumulated;
}

}  // namespace iw::cdr
