/*
 * Paints fills, strokes and 8 x 8 patterns through the current port. The plain colour routines
 * leave their colour and pen settings behind in the port, while the hairline and both painting
 * passes of the tiles work inside a PortSaver. For a stroke, DrawPatternTiles reads the pen back
 * from the port's frame, so width, cap, join and miter limit must be set before it is called.
 */
#include "Core/Paint/ScreenDrawing.h"

#include <algorithm>
#include <memory>

#include "Core/Math/FixedMath.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/LinePat.h"
#include "Core/Paint/Procedure.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "platform/base.h"
#include "platform/constants.h"
#include "platform/gfx.h"

namespace iw {

namespace screendrawing_detail {

// The hook sits in a function-local static, so it can be installed during another file's static
// initialisation, whatever the order.
ShapeElementBounds& TheShapeElementBounds() {
    static ShapeElementBounds bounds = nullptr;
    return bounds;
}

void SetColor(const DrawInfo& info, Object* color) {
    if (auto* c = ObjectCast<Color6>(color))
        c->SetPortColor(info.drawMode);
    else
        PortSetColor(0, 0, 0);
}

}  // namespace screendrawing_detail

void SetShapeElementBounds(ShapeElementBounds bounds) {
    screendrawing_detail::TheShapeElementBounds() = bounds;
}

void FillShapeWithColor(DrawInfo& info, const FigureShape& shape, Object* color) {
    screendrawing_detail::SetColor(info, color);
    FillShape(shape);
}

void StrokeShapeWithColor(DrawInfo& info, const FigureShape& shape, Object* color, Fixed width, uint8_t cap,
                          uint8_t join, Fixed miterLimit, Object* dash) {
    PortSetLineWidth(width);
    PortSetLineCap(cap);
    PortSetLineJoin(join);
    PortSetMiterLimit(miterLimit);
    screendrawing_detail::SetColor(info, color);
    auto* pattern = ObjectCast<LinePat>(dash);
    if (pattern)
        pattern->ApplyToPort();
    FrameShape(shape);
    if (pattern)
        PortSetDashPattern(0, nullptr, 0);
}

void StrokeHairline(Fixed x0, Fixed y0, Fixed x1, Fixed y1) {
    PortSaver saver;
    PortSetGray(0);
    PortSetLineWidth(0);
    PortNewPath();
    PortMoveTo(x0, y0);
    PortLineTo(x1, y1);
    PortStroke();
}

bool PatternNeedsTiles(const DrawInfo& info) {
    MCanvas* canvas = PortGetCanvas();
    return info.drawMode != 4 && canvas && (canvas->GetDeviceFlags() & kCanvasInverted);
}

void DrawPatternTiles(DrawInfo& info, const FigureShape& shape, Object* color, const uint8_t pattern[8], bool fill) {
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    if (!dc || !pattern)
        return;
    PortForceFocus();
    // The shape's bounds in device pixels.
    FixedRect box = shape.rect;
    if (ShapeElementBounds bounds = screendrawing_detail::TheShapeElementBounds();
        shape.kind == 0 && shape.element && bounds)
        bounds(shape.element, &box);
    const PortFrame* f = PortCurrentFrame();
    const FixedMatrix m = f ? f->userMatrix : kIdentityMatrix;
    // A stroke reaches past the shape's outline: half the pen each side, a
    // miter join up to the limit times that, a square cap the half pen's
    // diagonal. The tiles cover all of it, so that no part of the stroke is
    // left in the first pass's black.
    if (!fill && f) {
        // With a width of 2 and a miter limit of 4, half is 1 and the reach 4. The limit counts as
        // at least 1, so a miter join never reaches less than half the pen. Covering too much only
        // costs time, as tiles outside the stroke cancel out.
        const Fixed half = f->lineWidth / 2;
        Fixed reach = half;
        if (f->lineJoin == 0)
            reach = FixedMul(half, std::max(f->miterLimit, kFixedOne));
        if (f->lineCap == 2)
            reach = std::max(reach, FixedMul(half, 92682));  // the square root of 2
        box = FixedRect{box.x0 - reach, box.y0 - reach, box.x1 + reach, box.y1 + reach};
    }
    // All four corners are mapped because under a rotation or skew any of them can become the
    // extreme one.
    const FixedPoint corners[4] = {MtxTransformPoint(m, box.x0, box.y0), MtxTransformPoint(m, box.x1, box.y0),
                                   MtxTransformPoint(m, box.x0, box.y1), MtxTransformPoint(m, box.x1, box.y1)};
    Fixed minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const FixedPoint& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    // One device pixel more each side for the rasteriser's rounding.
    const int32_t left = FixedToInt(minX) - 1;
    const int32_t top = FixedToInt(minY) - 1;
    const int32_t right = FixedToInt(maxX) + 1;
    const int32_t bottom = FixedToInt(maxY) + 1;
    // One pattern bit becomes s device pixels: at 300 dpi (300 + 36) / 72 gives 4, so the tile is
    // 32 pixels square; at 96 dpi it gives 1 and the tile is 8.
    const int32_t s = std::max(1, (dc->caps(static_cast<int>(plat::LOGPIXELSX)) + 36) / 72);
    const int32_t t = 8 * s;
    // The tile as the stretched one-bit pattern maps onto the device: 0 bits
    // black (the text colour), 1 bits white (the background).
    plat::Bitmap tile = plat::Bitmap::create(t, t, 32);
    // Bit 7 is the leftmost pixel of a row: with s = 4, x = 5 tests 0x40.
    for (int32_t y = 0; y < t; ++y)
        for (int32_t x = 0; x < t; ++x)
            tile.setPixelValue(x, y, (pattern[y / s] & (0x80 >> (x / s))) ? 0xFFFFFFu : 0u);
    // Checked before the first stamp, so giving up here leaves the device as it was.
    std::unique_ptr<plat::DC> source = plat::DC::onBitmap(tile);
    if (!source)
        return;
    // Tiles start at multiples of t from the device origin, not at the shape, so patterns of
    // neighbouring shapes line up. Division truncates towards zero: with t = 32, left = -40 gives
    // -32, which lies right of the edge, and the step back makes it -64. Both stamps must cover
    // the same pixels, or the second would not undo the first.
    auto stamp = [&] {
        int32_t x0 = left / t * t;
        int32_t y0 = top / t * t;
        if (x0 <= 0)
            x0 -= t;
        if (y0 <= 0)
            y0 -= t;
        for (int32_t y = y0; y <= bottom; y += t)
            for (int32_t x = x0; x <= right; x += t)
                dc->bitBlt(plat::Rect{x, y, x + t, y + t}, source.get(), plat::Point{0, 0}, plat::SRCINVERT);
    };
    auto paint = [&] {
        if (fill)
            FillShape(shape);
        else
            FrameShape(shape);
    };
    stamp();
    {
        PortSaver pass;
        PortSetGray(0);
        PortSetPenMode(0);
        paint();
        PortForceFocus();
    }
    // A pixel 0x336699 under a white tile bit became 0xCC9966 in the first stamp. Outside the
    // shape this stamp turns it back to 0x336699; inside, where the shape was painted 0, it leaves
    // the tile's own 0xFFFFFF.
    stamp();
    {
        PortSaver pass;
        screendrawing_detail::SetColor(info, color);
        PortSetPenMode(2);
        paint();
        PortForceFocus();
        PortSetPenMode(0);
    }
    PortForceFocus();
}

}  // namespace iw
