// The Micrografx drawing operations: fills from fill codes, smooth points,
// angles and elliptical arcs, text runs and their colours.
#include <algorithm>
#include <cmath>
#include <string>

#include "Core/Db/DBIF.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "import/ArcSegments.h"
#include "import/MGXRdr.h"
#include "text/DBIFText.h"
#include "text/content/TextTagIds.h"
#include "text/content/TextTags.h"

namespace iw {

namespace mgxdraw_detail {

// A fill code of kind 0x80 picks a row by its low six bits. MgxSetFill tests the index against 32
// before it looks here, so that bound and the number of rows must change together; indices 32 to
// 63 get kSolid.
constexpr uint8_t kPatterns[32][8] = {
    {0x11, 0x22, 0x44, 0x88, 0x11, 0x22, 0x44, 0x88}, {0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70, 0xE0, 0xC1},
    {0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60, 0x60}, {0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66, 0x66},
    {0xC0, 0xC0, 0xC0, 0xC0, 0xC0, 0xFF, 0xC0, 0xC0}, {0x88, 0x88, 0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88},
    {0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0x77, 0xFF, 0xDD}, {0x33, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00},
    {0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}, {0xDD, 0xBB, 0x77, 0xEE, 0xDD, 0xBB, 0x77, 0xEE},
    {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}, {0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00, 0xAA, 0x00},
    {0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}, {0x22, 0x00, 0x88, 0x00, 0x22, 0x00, 0x88, 0x00},
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00}, {0x02, 0x20, 0x01, 0x08, 0x40, 0x04, 0x80, 0x10},
    {0x03, 0x1B, 0xC0, 0xC0, 0x0C, 0x8D, 0xC1, 0x30}, {0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00},
    {0x81, 0x00, 0x99, 0x00, 0x81, 0x00, 0x99, 0x00}, {0x30, 0x00, 0x06, 0x0C, 0x18, 0x00, 0xC0, 0x60},
    {0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F, 0xF0, 0xF0}, {0xFF, 0xC0, 0xC0, 0xC0, 0xFF, 0x0C, 0x0C, 0x0C},
    {0x18, 0x3C, 0x66, 0xC3, 0x81, 0x03, 0x06, 0x0C}, {0x48, 0x30, 0x0C, 0x02, 0x01, 0x01, 0x03, 0x84},
    {0x63, 0x3E, 0x1C, 0x1C, 0x26, 0xE3, 0x1C, 0x1C}, {0x3E, 0x66, 0xC3, 0x83, 0x03, 0x83, 0xC3, 0x67},
    {0x83, 0xC6, 0x6C, 0x38, 0x10, 0x00, 0xFF, 0x00}, {0xCC, 0x00, 0x00, 0x03, 0x87, 0xCC, 0x30, 0x78},
    {0x04, 0x0A, 0x55, 0x2A, 0x14, 0x08, 0x04, 0x00}, {0x62, 0x47, 0x8F, 0x17, 0x22, 0x71, 0xF0, 0x74},
    {0xE1, 0xE1, 0xEE, 0x13, 0x1F, 0x1F, 0xEE, 0x30}, {0x54, 0xAA, 0xFF, 0x02, 0x04, 0x08, 0x10, 0x20},
};

constexpr uint8_t kHatches[6][8] = {
    {0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10},
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0x10, 0x10, 0x10, 0xFF, 0x10, 0x10, 0x10, 0x10}, {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},
};

constexpr uint8_t kSolid[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace mgxdraw_detail

// The top two bits of the code choose the kind of fill and the low six an index: 0x83 is pattern
// 3, and 0xC7 is hatch 7, which is past the table and so comes out solid. Codes below 0x40 return
// before any call to the builder, so no fill is applied for them.
void MgxSetFill(DBIF* dbif, uint8_t code, uint32_t packedColor) {
    using namespace mgxdraw_detail;
    const uint8_t kind = code & 0xC0, index = code & 0x3F;
    int16_t number = 0;
    switch (kind) {
    case 0x00:
        return;
    case 0x40:
        if (index == 0) {
            dbif->NewBasicFill(0);
        } else {
            MgxStateA* state = MgxState();
            // Without a state, or with an index past the gradient table, the default entry is
            // used: a tapered fill at angle 0. Entry 0 of the table is not reached from here,
            // since index 0 means a basic fill.
            const MgxGradient entry =
                state && index < state->gradients.size() ? state->gradients[index] : MgxGradient{};
            if (entry.radial)
                dbif->NewRadialFill(0, 0, 0, 0);
            else
                dbif->NewTaperedFill(static_cast<Fixed>(entry.angleTenths / 10) * kFixedOne, 2);
            // A gradient takes two colours: the state's current colour goes in as number 1, and
            // the packed colour follows below as number 2. The other kinds have just the packed
            // colour, as number 0.
            MgxApplyRGB(dbif, state ? state->color : RGBRec16{}, true, 1);
            number = 2;
        }
        break;
    case 0x80:
        dbif->NewPatternFill(index < 32 ? kPatterns[index] : kSolid);
        break;
    default:
        // Hatches beyond the six have no pattern of their own: solid.
        dbif->NewPatternFill(index < 6 ? kHatches[index] : kSolid);
        break;
    }
    // The lowest byte is red, then green, then blue. Multiplying by 257 spreads a byte over the
    // full 16-bit range: 255 becomes 65535 and 128 becomes 32896.
    const RGBRec16 rgb{static_cast<uint16_t>((packedColor & 0xFF) * 257),
                       static_cast<uint16_t>((packedColor >> 8 & 0xFF) * 257),
                       static_cast<uint16_t>((packedColor >> 16 & 0xFF) * 257)};
    MgxApplyRGB(dbif, rgb, true, number);
    dbif->ApplyFill();
}

// The anchor is the midpoint of the segment. A smooth side puts its handle a sixth of the way in
// from that side's end, and a side that is not smooth leaves the handle on the anchor. From x0 = 0
// to x1 = 60 the anchor is 30, the smooth in handle about 10 and the smooth out handle about 50.
void MgxAppendSmoothPoint(DBIF* dbif, Fixed x0, Fixed y0, Fixed x1, Fixed y1, bool smoothIn, bool smoothOut) {
    const Fixed sixth = DoubleToFixed(0.166667), fiveSixths = DoubleToFixed(0.833333);
    // Each coordinate is halved before the sum, so that two large ones cannot overflow.
    const Fixed ax = x0 / 2 + x1 / 2, ay = y0 / 2 + y1 / 2;
    const Fixed ix = smoothIn ? FixedMul(x0, fiveSixths) + FixedMul(x1, sixth) : ax;
    const Fixed iy = smoothIn ? FixedMul(y0, fiveSixths) + FixedMul(y1, sixth) : ay;
    const Fixed ox = smoothOut ? FixedMul(x0, sixth) + FixedMul(x1, fiveSixths) : ax;
    const Fixed oy = smoothOut ? FixedMul(y0, sixth) + FixedMul(y1, fiveSixths) : ay;
    dbif->PathAppendPoint(0, ax, ay, 1, ix, iy, 1, ox, oy);
}

// The direction from the centre to the point in whole degrees, 0 to 360. The vertical and
// horizontal cases come first, which also keeps a zero dx out of the division; a point on the
// centre itself gives 90.
int32_t MgxVectorAngle(Fixed x, Fixed y, Fixed cx, Fixed cy) {
    if (x == cx)
        return y < cy ? 270 : 90;
    if (y == cy)
        return x >= cx ? 0 : 180;
    const int64_t dx = int64_t{x} - cx, dy = int64_t{y} - cy;
    // The differences are taken in 64 bits, and the ratio is clamped so that a nearly vertical
    // direction still fits a Fixed.
    const double ratio = std::clamp(static_cast<double>(dy) / static_cast<double>(dx), -32767.0, 32767.0);
    // The integer part of the arc tangent, toward zero.
    auto angle = static_cast<int32_t>(FixedToDouble(FixedArcTan(DoubleToFixed(ratio))));
    // The arc tangent covers only the right half, so the left half is turned by 180 and the lower
    // right quarter brought up from negative: dx = -1, dy = 1 gives about -45 + 180 = 135, and dx
    // = 1, dy = -1 about -45 + 360 = 315.
    if (x < cx)
        angle += 180;
    else if (y < cy)
        angle += 360;
    return angle;
}

FixedPoint MgxEllipsePoint(double degrees, Fixed cx, Fixed cy, Fixed rx, Fixed ry) {
    return ArcEllipsePoint(degrees, cx, cy, rx, ry);
}

FixedPoint MgxRotatePoint(Fixed degrees, Fixed cx, Fixed cy, Fixed x, Fixed y) {
    if (degrees == 0)
        return FixedPoint{x, y};
    FixedMatrix m{};
    MtxSetRotate(m, degrees);
    // Only the offset from the centre is turned; the centre is added back afterwards.
    const FixedPoint d = MtxTransformDelta(m, x - cx, y - cy);
    return FixedPoint{cx + d.x, cy + d.y};
}

// The arc of the ellipse inside the rectangle, from the direction of the first point to that of
// the second. The two points give only angles: they need not lie on the ellipse, as the path
// points are computed from the centre and radii.
int16_t MgxArcToPath(DBIF* dbif, Fixed x0, Fixed y0, Fixed x1, Fixed y1, Fixed left, Fixed top, Fixed right,
                     Fixed bottom, int16_t kind) {
    const Fixed rx = right / 2 - left / 2, ry = bottom / 2 - top / 2;
    const Fixed cx = left + rx, cy = top + ry;
    int32_t a = MgxVectorAngle(x0, y0, cx, cy);
    const int32_t e = MgxVectorAngle(x1, y1, cx, cy);
    int32_t sweep;
    int direction;
    if (kind == 14) {
        // Kind 14 runs with falling angles. A start of 0 counts as 360, so that start 0 and end 0
        // make a full turn instead of an empty sweep.
        if (a == 0)
            a = 360;
        sweep = a - e;
        direction = -1;
    } else {
        sweep = e - a;
        direction = 1;
    }
    // An arc that crosses angle 0 comes out negative and is wrapped: from 270 to 45 is -225, hence
    // 135.
    if (sweep < 0)
        sweep += 360;
    const std::vector<ArcPoint> points = ArcPoints(a, sweep, direction, cx, cy, rx, ry);
    MgxStateA* state = MgxState();
    // Kind 9 always makes a path of its own in the builder. Other kinds join the state's current
    // path when there is one, and only there are the points turned by the object's rotation.
    if (kind == 9 || !state || !state->path) {
        dbif->NewPath();
        for (const ArcPoint& p : points)
            dbif->PathAppendPoint(0, p.anchor.x, p.anchor.y, 1, p.in.x, p.in.y, 1, p.out.x, p.out.y);
    } else {
        const Fixed turn = state->rotation;
        const FixedPoint c = state->rotationCentre;
        for (const ArcPoint& p : points) {
            PathPoint point;
            point.handleModes = 1 | 1 << 3;
            point.anchor = MgxRotatePoint(turn, c.x, c.y, p.anchor.x, p.anchor.y);
            point.in = MgxRotatePoint(turn, c.x, c.y, p.in.x, p.in.y);
            point.out = MgxRotatePoint(turn, c.x, c.y, p.out.x, p.out.y);
            state->path->push_back(point);
        }
    }
    if (kind == 9) {
        // The centre is added after the arc's points. Passing it as both ends makes it the
        // midpoint too, and with neither side smooth both handles stay on it.
        MgxAppendSmoothPoint(dbif, cx, cy, cx, cy, false, false);
        dbif->SetPathFlags(1);
    }
    return kind;
}

void MgxTextFill(DBIF* dbif, Object* fill) {
    MgxStateA* state = MgxState();
    if (!state || state->run.empty())
        return;
    // The range is measured from the run still held in the state, so this must be called before
    // the run is cleared and before runStart moves on.
    DBIFTextSetRangeTag(*dbif, state->runStart, static_cast<int32_t>(state->run.size()), tag::kTextFill,
                        TagValue::Obj(fill));
}

void MgxApplyTextColor(DBIF* dbif) {
    MgxStateA* state = MgxState();
    if (!state || !state->textColorSet)
        return;
    dbif->NewBasicFill(0);
    // The fill is taken off the top of the builder's stack before Pop, since MgxTextFill needs it
    // afterwards.
    OPtr<Object> fill(dbif->PeekFileable(0));
    MgxApplyRGB(dbif, state->textColor, true, 0);
    dbif->Pop();
    MgxTextFill(dbif, fill.get());
}

void MgxFlushTextRun(DBIF* dbif) {
    MgxStateA* state = MgxState();
    if (!state || state->run.empty())
        return;
    try {
        const uint8_t flags = state->styleFlags & 3;
        const int32_t style = flags == 3 ? 3 : flags == 1 ? 1 : flags == 2 ? 2 : 0;
        const auto length = static_cast<int32_t>(state->run.size());
        DBIFTextAppend(*dbif, length, state->run.data());
        // The colour must come after the append, so that its range exists, and before the clear,
        // because MgxTextFill does nothing for an empty run. The length was saved above for the
        // font range.
        MgxApplyTextColor(dbif);
        state->run.clear();
        // A font index outside the table gives an empty font name rather than an error.
        const std::string name = state->fontIndex >= 0 && static_cast<size_t>(state->fontIndex) < state->fonts.size()
                                     ? state->fonts[static_cast<size_t>(state->fontIndex)]
                                     : std::string();
        DBIFTextSetRangeFont(*dbif, name, state->textSize, style, state->runStart, length, true);
        // The next run starts where this one ends: a run of 5 bytes at 10 moves the start to 15.
        state->runStart += length;
        if (state->leading != 0)
            DBIFSetTextAttr(*dbif, 0x8000, 16, state->leading);
    } catch (const ExceptionRec& e) {
        Raise(e.code());
    }
}

}  // namespace iw
