#include "Core/Db/DocumentGrid.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "Core/Db/DocMan.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Object/MString.h"
#include "Core/Object/Tag.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Props/Prefs.h"
#include "platform/constants.h"
#include "platform/gfx.h"

namespace iw {

namespace documentgrid_detail {

// A little more than nothing: a multiple that comes within this of the
// target reaches it.
constexpr int64_t kReachSlack = 4;
// The most dots along one row or column (a guard against runaway loops on
// absurd geometry; a dot step is at least 8 pixels).
constexpr int64_t kMaxDots = 100000;

// The smallest multiple of step (at least one) that reaches target.
int64_t SmallestMultiple(int64_t step, int64_t target) {
    if (step <= 0)
        return step;
    const int64_t need = target - kReachSlack;
    const int64_t m = need <= 0 ? 1 : std::max<int64_t>(1, (need + step - 1) / step);
    return m * step;
}

// The first value origin + k step at or after from.
int64_t FirstAtOrAfter(int64_t origin, int64_t step, int64_t from) {
    int64_t k = (from - origin) / step;
    int64_t v = origin + k * step;
    while (v < from)
        v += step;
    while (v - step >= from)
        v -= step;
    return v;
}

// "r g b" with components between 0 and 1; red when unreadable.
plat::Color GridColour() {
    double c[3] = {1.0, 0.0, 0.0};
    if (MString* text = GetPrefValue("GridColor")) {
        std::istringstream in(text->GetString());
        double v[3];
        if (in >> v[0] >> v[1] >> v[2])
            for (int i = 0; i < 3; ++i)
                c[i] = std::clamp(v[i], 0.0, 1.0);
    }
    auto byte = [](double v) { return static_cast<uint8_t>(v * 255.0 + 0.5); };
    return plat::rgb(byte(c[0]), byte(c[1]), byte(c[2]));
}

// The rows' pieces: no bitmap row is wider than this.
constexpr int32_t kRowPiece = 2000;

}  // namespace documentgrid_detail

int32_t DrawGridDotRows(const FixedRect& area, Fixed originX, Fixed originY, Fixed dotStep, Fixed rowStep,
                        plat::Color colour, plat::DC& dc) {
    using namespace documentgrid_detail;
    if (dotStep <= 0 || rowStep <= 0 || area.x0 > area.x1 || area.y0 > area.y1)
        return 0;
    FixedPoint topLeft, topRight;
    PortTransformPoint(area.x0, area.y0, topLeft);
    PortTransformPoint(area.x1, area.y0, topRight);
    int32_t left = std::min(topLeft.x, topRight.x) >> 16;
    int32_t right = (std::max(topLeft.x, topRight.x) >> 16) + 1;
    // Only the part of the row the device can show.
    plat::Rect clip;
    if (dc.clipBox(clip) != 0 && clip.right > clip.left) {
        left = std::max(left, clip.left);
        right = std::min(right, clip.right);
    }
    if (right <= left)
        return 0;
    colour &= 0x00FFFFFFu;
    const plat::Color white = plat::rgb(255, 255, 255), black = plat::rgb(0, 0, 0);
    const int64_t firstDot = FirstAtOrAfter(originX, dotStep, area.x0);
    const int64_t firstRow = FirstAtOrAfter(originY, rowStep, area.y0);
    int32_t blits = 0;
    std::unique_ptr<plat::DC> row = plat::DC::memory(&dc);
    if (!row)
        return 0;
    // The whole width, in pieces: a row wider than a piece is drawn piece by
    // piece rather than cut.
    for (int32_t pieceLeft = left; pieceLeft < right; pieceLeft += kRowPiece) {
        const int32_t width = std::min(kRowPiece, right - pieceLeft);
        plat::Bitmap bits = plat::Bitmap::createMono(width, 1);
        if (bits.empty())
            return blits;
        const plat::Bitmap old = row->select(bits);
        // 1 bits are background, 0 bits the dots.
        row->patBlt(plat::Rect{0, 0, width, 1}, plat::WHITENESS);
        int64_t dots = 0;
        for (int64_t x = firstDot; x <= area.x1 && dots < kMaxDots; x += dotStep, ++dots) {
            FixedPoint p;
            PortTransformPoint(static_cast<Fixed>(x), area.y0, p);
            const int32_t offset = (p.x >> 16) - pieceLeft;
            if (offset >= 0 && offset < width)
                row->setPixel(plat::Point{offset, 0}, black);
        }
        const plat::Color oldText = dc.textColor(), oldBack = dc.bkColor();
        int64_t rows = 0;
        for (int64_t y = firstRow; y <= area.y1 && rows < kMaxDots; y += rowStep, ++rows) {
            FixedPoint p;
            PortTransformPoint(area.x0, static_cast<Fixed>(y), p);
            const plat::Rect target{pieceLeft, p.y >> 16, pieceLeft + width, (p.y >> 16) + 1};
            dc.setTextColor(colour);
            // AND with the colour on white keeps the background and darkens
            // the dots to at most the colour; OR with the colour on black
            // lifts them to exactly it.
            if (colour != white) {
                dc.setBkColor(white);
                dc.bitBlt(target, row.get(), plat::Point{0, 0}, plat::SRCAND);
                ++blits;
            }
            if (colour != black) {
                dc.setBkColor(black);
                dc.bitBlt(target, row.get(), plat::Point{0, 0}, plat::SRCPAINT);
                ++blits;
            }
        }
        dc.setTextColor(oldText);
        dc.setBkColor(oldBack);
        row->select(old);
    }
    return blits;
}

void GridDotSteps(Fixed gridSize, int32_t unitKind, Fixed pixel, Fixed* dotStep, Fixed* rowStep) {
    using namespace documentgrid_detail;
    const int64_t s = std::abs(static_cast<int64_t>(pixel));
    const int64_t dot = SmallestMultiple(gridSize, 8 * s);
    int64_t row = unitKind == 4 ? DoubleToFixed(2.54) : 74 * int64_t{kFixedOne};
    while (row < 32 * s && row < 288 * int64_t{kFixedOne})
        row *= 2;
    row = SmallestMultiple(dot, row);
    if (dotStep)
        *dotStep = static_cast<Fixed>(std::clamp<int64_t>(dot, 0, INT32_MAX));
    if (rowStep)
        *rowStep = static_cast<Fixed>(std::clamp<int64_t>(row, 0, INT32_MAX));
}

void DrawDocumentGrid(const FixedRect& area, Fixed originX, Fixed originY, DrawInfo& context, bool pasteboard) {
    using namespace documentgrid_detail;
    auto* doc = dynamic_cast<DocMan*>(context.document);
    if (!doc || area.x0 > area.x1 || area.y0 > area.y1)
        return;
    Fixed numerator = 0, denominator = 0;
    doc->GetGridSpacing(&numerator, &denominator);
    if (numerator <= 0 || denominator <= 0)
        return;
    const Fixed grid = FixedDiv(numerator, denominator);
    if (grid <= 0)
        return;
    int32_t kind = 0;
    if (IWDocHeader* header = doc->GetHeader()) {
        TagValue v;
        header->GetTag(tag::kHeaderColourMode, &v);
        kind = v.AsInt();
    }
    PortPush();
    try {
        FixedPoint unit;
        PortInverseTransformDelta(kFixedOne, kFixedOne, unit);
        Fixed dot = 0, row = 0;
        GridDotSteps(grid, kind, unit.x, &dot, &row);
        PortSetPenMode(0);
        PortForceFocus();
        MCanvas* canvas = PortGetCanvas();
        plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
        if (dc && dot > 0 && row > 0) {
            const int bits = dc->caps(static_cast<int>(plat::BITSPIXEL));
            const bool colour = (bits == 0 || bits > 1) && context.drawMode > 1 && !pasteboard;
            const plat::Color ink = colour ? GridColour() : plat::rgb(0, 0, 0);
            // Rows every row step dotted every dot step, then the points
            // every row step across rows every dot step (the dotted
            // columns).
            DrawGridDotRows(area, originX, originY, dot, row, ink, *dc);
            DrawGridDotRows(area, originX, originY, row, dot, ink, *dc);
        }
    } catch (...) {
        PortPop();
        throw;
    }
    PortPop();
}

}  // namespace iw
