/*
 * Draws shapes and their contents through the screen port: plain fills and strokes, contents
 * clipped to a shape, eight-by-eight bit patterns and repeated tiles. Clipped contents are first
 * drawn in one pass; when that fails with code -2009, the device area is cut into twice as many
 * horizontal strips and the drawing starts again. Errors that a clip leaves in the port are turned
 * into exceptions here, and the strip loop depends on that. A small runtime state keeps the last
 * strip count and the tiling flag for the two getters.
 */
#include "Core/Render/ScreenDrawing.h"

#include <algorithm>
#include <memory>

#include "Core/Db/Element.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Object/UserAbort.h"
#include "Core/Paint/LinePat.h"
#include "Core/Paint/Procedure.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/LensEffects.h"
#include "platform/base.h"
#include "platform/constants.h"
#include "platform/gfx.h"

namespace iw {

namespace screendrawing_detail {

struct ScreenDrawingState : RuntimeState {
    // True while DrawTiledContents runs; a nested call puts back the value it found.
    bool tiling = false;
    // Written before each attempt, so after a failed drawing it holds the strip count that failed.
    int32_t lastStrips = 1;
};

ScreenDrawingState& TheScreenDrawingState() { return Runtime::Get().State<ScreenDrawingState>(); }

void SetColor(const DrawInfo& info, Object* color) {
    if (auto* c = ObjectCast<Color6>(color))
        c->SetPortColor(info.drawMode);
    else
        PortSetColor(0, 0, 0);
}

// Restores the canvas's device area at the end of a strip.
struct DeviceRectKeeper {
    // Read at construction, so the keeper has to exist before the area is narrowed. Its destructor
    // also runs when a strip throws, which lets the next attempt start from the full area.
    plat::Rect saved = CanvasDeviceRect();
    ~DeviceRectKeeper() { SetCanvasDeviceRect(saved); }
};

// Without an element the result is an all-zero rectangle. All four corners are mapped because
// under a rotation or skew any of them can supply an extreme; two opposite corners would be enough
// only for an axis-aligned matrix.
FixedRect ElementDeviceBounds(Element* element) {
    FixedRect box{};
    if (!element)
        return box;
    element->GetBBox(1, &box);
    const PortFrame* f = PortCurrentFrame();
    const FixedMatrix m = f ? f->userMatrix : kIdentityMatrix;
    const FixedPoint a = MtxTransformPoint(m, box.x0, box.y0);
    const FixedPoint b = MtxTransformPoint(m, box.x1, box.y0);
    const FixedPoint c = MtxTransformPoint(m, box.x0, box.y1);
    const FixedPoint d = MtxTransformPoint(m, box.x1, box.y1);
    return FixedRect{std::min({a.x, b.x, c.x, d.x}), std::min({a.y, b.y, c.y, d.y}), std::max({a.x, b.x, c.x, d.x}),
                     std::max({a.y, b.y, c.y, d.y})};
}

bool MemberMeets(const DrawInfo& info, Element* member) {
    FixedRect box{};
    member->GetBBox(1, &box);
    return DrawInfoMeets(info, RectTransform(info.matrix, box));
}

// The shape's outline is added again for every strip: a clip consumes the
// port path.
void ClipToShape(const FigureShape& shape) {
    // Without an element, the path already in the port becomes the clip.
    if (shape.element) {
        PortNewPath();
        shape.element->AddOutlineToPort();
    }
    if (shape.evenOdd)
        PortEoClip();
    else
        PortClip();
    PortNewPath();
}

// One strip of the clipped drawing.
void DrawStrip(DrawInfo& info, const FigureShape& shape, Element* element) {
    // With an element, the shape is the clip and the element is the content. Without one, the
    // shape's own element is a group whose member 0 is the clip and whose members from 1 on are
    // the content, so a group of fewer than two draws nothing.
    if (element) {
        ClipToShape(shape);
        // The port only records an error, so it is cleared and thrown here. Left in place it would
        // be taken for a failure of the next clip.
        if (const int16_t code = PortLastError()) {
            PortLastError() = 0;
            throw ExceptionRec(code);
        }
        element->Draw(info);
        return;
    }
    Element* group = shape.element;
    if (!group || group->GetCount() < 2)
        return;
    DrawInfo local = info;
    Element* clip = group->GetElem(0);
    // A rectangle figure as clip drops the update rectangles from the local copy and skips the
    // clip's own test against them.
    const bool everything = local.updateRects && clip && clip->IsKindOf(classid::kRectFigure);
    if (everything)
        local.updateRects = nullptr;
    if (!clip || (!everything && !MemberMeets(local, clip)))
        return;
    PortNewPath();
    clip->AddOutlineToPort();
    if (clip->IsEvenOdd())
        PortEoClip();
    else
        PortClip();
    PortNewPath();
    if (const int16_t code = PortLastError()) {
        PortLastError() = 0;
        throw ExceptionRec(code);
    }
    for (int16_t i = 1; i < group->GetCount(); ++i) {
        Element* member = group->GetElem(i);
        if (!member || member->IsHidden() || !MemberMeets(local, member))
            continue;
        // Drawing stops at the first member with this lens active, so the members after it in the
        // group are left out as well.
        if (local.lensKey && IsLensActive(member, reinterpret_cast<uintptr_t>(local.lensKey)))
            break;
        member->Draw(local);
        ShowDrawProgress(local);
    }
    // Only the count goes back to the caller; the changed update rectangles stay in the copy.
    info.drawnCount = local.drawnCount;
}

}  // namespace screendrawing_detail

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
    // The dash is the one setting undone after the stroke. Width, cap, join and miter limit stay
    // in the port as set here.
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

// Each strip narrows the canvas device area before the clip is built. MPath::MakeRegion keeps only
// edges that reach into that area and raises -2009 beyond 5000 of them, so a lower strip can
// succeed where the whole height fails.
void DrawClippedContentsInStrips(DrawInfo& info, const FigureShape& shape, Element* element) {
    using namespace screendrawing_detail;
    const plat::Rect device = CanvasDeviceRect();
    const FixedRect bounds = ElementDeviceBounds(shape.element ? shape.element : element);
    const FixedRect visible{device.left * kFixedOne, device.top * kFixedOne, device.right * kFixedOne,
                            device.bottom * kFixedOne};
    const FixedRect area{std::max(bounds.x0, visible.x0), std::max(bounds.y0, visible.y0),
                         std::min(bounds.x1, visible.x1), std::min(bounds.y1, visible.y1)};
    // Only a truly inverted area is skipped; one of zero height still gets a strip of one row.
    if (area.x0 > area.x1 || area.y0 > area.y1)
        return;
    const int32_t top = FixedToInt(area.y0);
    const int32_t height = FixedToInt(area.y1 - area.y0);
    for (int32_t strips = 1;; strips *= 2) {
        TheScreenDrawingState().lastStrips = strips;
        try {
            // The added 1 makes the strips cover the height despite integer division: 100 rows in
            // 8 strips give 13 each, 104 in all, where 12 each would leave 4 rows undrawn. The
            // last strip is cut to the saved bottom.
            const int32_t stripHeight = height / strips + 1;
            for (int32_t s = 0; s < strips; ++s) {
                DeviceRectKeeper keep;
                plat::Rect strip = keep.saved;
                strip.top = std::max(keep.saved.top, top + s * stripHeight);
                strip.bottom = std::min(keep.saved.bottom, top + (s + 1) * stripHeight);
                if (strip.top >= strip.bottom)
                    continue;
                SetCanvasDeviceRect(strip);
                // Clip regions are built within the narrowed area, so the
                // strip bounds what the clip lets through.
                PortSaver saver;
                DrawStrip(info, shape, element);
            }
            return;
        } catch (const ExceptionRec& e) {
            // Only -2009 is worth another try with lower strips; other codes, or -2009 at the
            // strip limit, go to the caller. A new attempt begins at the first strip, so strips
            // already painted are drawn again.
            if (e.code() != -2009 || strips >= kMaxClipStrips)
                throw;
        }
    }
}

bool PatternNeedsTiles(const DrawInfo& info) {
    MCanvas* canvas = PortGetCanvas();
    return info.drawMode != 4 && canvas && (canvas->GetDeviceFlags() & kCanvasInverted);
}

// The pattern is laid down by exclusive-or. The first stamp inverts the area by the pattern, the
// shape is then painted black, and the second stamp cancels the first outside the shape while
// leaving the plain pattern inside it. The colour is then painted over the shape in pen mode 2.
void DrawPatternTiles(DrawInfo& info, const FigureShape& shape, Object* color, const uint8_t pattern[8], bool fill) {
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    if (!dc || !pattern)
        return;
    PortForceFocus();
    // The shape's bounds in device pixels.
    FixedRect box = shape.rect;
    if (shape.kind == 0 && shape.element)
        shape.element->GetBBox(1, &box);
    const PortFrame* f = PortCurrentFrame();
    const FixedMatrix m = f ? f->userMatrix : kIdentityMatrix;
    const FixedPoint a = MtxTransformPoint(m, box.x0, box.y0);
    const FixedPoint b = MtxTransformPoint(m, box.x1, box.y1);
    const int32_t left = FixedToInt(std::min(a.x, b.x));
    const int32_t top = FixedToInt(std::min(a.y, b.y));
    const int32_t right = FixedToInt(std::max(a.x, b.x));
    const int32_t bottom = FixedToInt(std::max(a.y, b.y));
    // Device pixels per pattern bit, rounded and at least 1: 96 dpi gives 132 / 72 = 1, 144 dpi
    // gives 180 / 72 = 2 and so a tile of 16 pixels.
    const int32_t s = std::max(1, (dc->caps(static_cast<int>(plat::LOGPIXELSX)) + 36) / 72);
    const int32_t t = 8 * s;
    // The tile as the stretched one-bit pattern maps onto the device: 0 bits
    // black (the text colour), 1 bits white (the background).
    plat::Bitmap tile = plat::Bitmap::create(t, t, 32);
    // The high bit is the leftmost pixel. With s = 2, columns 0 and 1 read bit 0x80 and columns 14
    // and 15 read bit 0x01.
    for (int32_t y = 0; y < t; ++y)
        for (int32_t x = 0; x < t; ++x)
            tile.setPixelValue(x, y, (pattern[y / s] & (0x80 >> (x / s))) ? 0xFFFFFFu : 0u);
    std::unique_ptr<plat::DC> source = plat::DC::onBitmap(tile);
    if (!source)
        return;
    auto stamp = [&] {
        // Tiles start on multiples of t from the device origin, so patterns of neighbouring shapes
        // line up. Division truncates towards zero, hence the extra step back: with t = 8, left =
        // -5 gives 0, then -8.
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
    // This has to cover exactly the tiles of the first stamp, or inverted pixels would remain
    // around the shape.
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

int32_t LastClipStripCount() { return screendrawing_detail::TheScreenDrawingState().lastStrips; }

bool TilingUnderWay() { return screendrawing_detail::TheScreenDrawingState().tiling; }

void DrawTiledContents(DrawInfo& info, const FigureShape& shape, Element* contents, const FixedMatrix& tileMatrix,
                       int32_t columns, int32_t rows, Fixed columnStep, Fixed rowStep) {
    using namespace screendrawing_detail;
    if (!contents || columns <= 0 || rows <= 0)
        return;
    ScreenDrawingState& state = TheScreenDrawingState();
    // The guard below is declared before the port saver, so it runs last: the port state comes
    // back first, then the flag is restored and the path emptied. This also holds for an abort or
    // an exception.
    const bool wasTiling = state.tiling;
    state.tiling = true;
    struct Restore {
        ScreenDrawingState& s;
        bool was;
        ~Restore() {
            s.tiling = was;
            PortNewPath();
        }
    } restore{state, wasTiling};
    // Static because the copied info keeps a pointer to it. The one large rectangle replaces the
    // caller's update area, which does not follow the moving tiles.
    static const FixedRect kTileArea{-16128 * kFixedOne, -16128 * kFixedOne, 16128 * kFixedOne, 16128 * kFixedOne};
    DrawInfo local = info;
    local.updateRects = &kTileArea;
    local.updateRectCount = 1;
    local.boundsFilter = kDrawEmptyRect;
    PortSaver saver;
    ClipToShape(shape);
    if (const int16_t code = PortLastError()) {
        PortLastError() = 0;
        throw ExceptionRec(code);
    }
    PortConcat(tileMatrix);
    for (int32_t r = 0; r < rows; ++r) {
        for (int32_t c = 0; c < columns; ++c) {
            // Asked before each tile; an abort leaves the caller's drawn count as it was.
            if (CheckUserAbort())
                return;
            contents->Draw(local);
            PortTranslate(columnStep, 0);
        }
        // The step is also taken after the last column, so going back takes all columns: 3 columns
        // of 10 move by 30 and return by 30.
        PortTranslate(-columnStep * columns, rowStep);
    }
    info.drawnCount = local.drawnCount;
}

}  // namespace iw
