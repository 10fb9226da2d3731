/*
 * Draws selection handles and the lines between them on the device of the current port's canvas.
 * The sprite patterns are text tables that MakeSheet turns into four monochrome sheets, kept in
 * Runtime state; DrawHandleSprite picks a sheet and a cell and blits it. MakeSheet and
 * DrawHandleSprite compute cell positions separately from HandleSpriteSize, so the two formulas
 * must stay the same. Boxes and frame lines use no sheets and draw directly. The drawing functions
 * transform points through the port and draw nothing when there is no device.
 */
#include "Core/Render/DrawEnv.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <memory>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/Runtime.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "platform/constants.h"
#include "platform/gfx.h"

namespace iw {

namespace drawenv_detail {

// Sprite patterns, rows from the top; 'X' set.
using Rows = std::array<const char*, 11>;
// Rows a pattern does not give are null pointers, and the loops in MakeSheet take a null row as
// the end. Leaving the small pattern as {} therefore makes its first row null, which selects the
// normal one.
struct SpriteDef {
    Rows normal;
    Rows small;  // first row null: as normal
};

#define IW_FRAME11 "XXXXXXXXXXX"
const SpriteDef kSprites[kSpriteKindCount] = {
    // 0 hollow square
    {{"XXXXXX", "X....X", "X....X", "X....X", "X....X", "XXXXXX"}, {"XXXXX", "X...X", "X...X", "X...X", "XXXXX"}},
    // 1 hollow triangle
    {{"..XX..", "..XX..", ".X..X.", ".X..X.", "X....X", "XXXXXX"}, {"..X..", ".X.X.", "X...X", "X...X", "XXXXX"}},
    // 2 hollow circle
    {{".XXXX.", "X....X", "X....X", "X....X", "X....X", ".XXXX."}, {".XXX.", "X...X", "X...X", "X...X", ".XXX."}},
    // 3 cross
    {{"..XX..", "..XX..", "XX..XX", "XX..XX", "..XX..", "..XX.."}, {".XX.", "XXXX", "XXXX", ".XX."}},
    // 4 small x
    {{"X..X", ".XX.", ".XX.", "X..X"}, {}},
    // 5 solid square
    {{"XXXX", "XXXX", "XXXX", "XXXX"}, {}},
    // 6 hollow triangle
    {{"..XX..", "..XX..", ".X..X.", ".X..X.", "X....X", "XXXXXX"}, {}},
    // 7 triangle pointing right
    {{"XX....", "X.XX..", "X...XX", "X...XX", "X.XX..", "XX...."}, {}},
    // 8 triangle pointing left
    {{"....XX", "..XX.X", "XX...X", "XX...X", "..XX.X", "....XX"}, {}},
    // 9 crossed square
    {{"XXXXXXXX", "XX....XX", "X.X..X.X", "X..XX..X", "X..XX..X", "X.X..X.X", "XX....XX", "XXXXXXXX"},
     {"XXXXXX", "XX..XX", "X.XX.X", "X.XX.X", "XX..XX", "XXXXXX"}},
    // 10 crossed triangle
    {{"...XX...", "..X..X..", ".X....X.", "X.X..X.X", "X..XX..X", "X.X..X.X", "XX....XX", "XXXXXXXX"},
     {"..XX..", ".X..X.", "X.XX.X", "X.XX.X", "XX..XX", "XXXXXX"}},
    // 11 crossed circle
    {{"..XXXX..", ".X....X.", "X.X..X.X", "X..XX..X", "X..XX..X", "X.X..X.X", ".X....X.", "..XXXX.."},
     {".XXXX.", "XX..XX", "X.XX.X", "X.XX.X", "XX..XX", ".XXXX."}},
    // 12 solid square
    {{"XXXXXX", "XXXXXX", "XXXXXX", "XXXXXX", "XXXXXX", "XXXXXX"}, {"XXXXX", "XXXXX", "XXXXX", "XXXXX", "XXXXX"}},
    // 13 solid triangle
    {{"..XX..", "..XX..", ".XXXX.", ".XXXX.", "XXXXXX", "XXXXXX"}, {"..X..", ".XXX.", "XXXXX", "XXXXX", "XXXXX"}},
    // 14 solid circle
    {{".XXXX.", "XXXXXX", "XXXXXX", "XXXXXX", "XXXXXX", ".XXXX."}, {".XXX.", "XXXXX", "XXXXX", "XXXXX", ".XXX."}},
    // 15 hollow square 4
    {{"XXXX", "X..X", "X..X", "XXXX"}, {}},
    // 16 box with a plus (text left over)
    {{IW_FRAME11, "X.........X", "X....X....X", "X....X....X", "X....X....X", "X.XXXXXXX.X", "X....X....X",
      "X....X....X", "X....X....X", "X.........X", IW_FRAME11},
     {}},
    // 17 empty box
    {{IW_FRAME11, "X.........X", "X.........X", "X.........X", "X.........X", "X.........X", "X.........X",
      "X.........X", "X.........X", "X.........X", IW_FRAME11},
     {}},
    // 18 box with two arrows
    {{IW_FRAME11, "X.........X", "X...X.....X", "X..X......X", "X.XXXXXXX.X", "X.........X", "X.XXXXXXX.X",
      "X......X..X", "X.....X...X", "X.........X", IW_FRAME11},
     {}},
    // 19 four-way arrow
    {{"...........", ".....X.....", "....XXX....", "....XXX....", "..XX.X.XX..", ".XXXX.XXXX.", "..XX.X.XX..",
      "....XXX....", "....XXX....", ".....X.....", "..........."},
     {}},
};
#undef IW_FRAME11

// The four sheets: 16 kinds (128 x 8, cells 8 x 8) and the large kinds
// (64 x 11, cells 16 x 11), normal and small. Each memory context holds a
// monochrome bitmap with the inverted bits of the patterns (0 where set).
struct SpriteSheets : RuntimeState {
    std::unique_ptr<plat::DC> sheets[4];  // normal, small, large normal, large small
};

SpriteSheets& Sheets() {
    return Runtime::Get().State<SpriteSheets>();
}

// The kind is used as an index unchecked, so callers must keep it within 0 to kSpriteKindCount -
// 1.
const Rows& PatternOf(int16_t kind, bool small) {
    const SpriteDef& def = kSprites[kind];
    return (small && def.small[0]) ? def.small : def.normal;
}

// Builds one sheet and returns a memory context with its bitmap selected. Small kinds sit side by
// side in 8-pixel cells, the large kinds 16 to 19 in 16-pixel cells.
std::unique_ptr<plat::DC> MakeSheet(bool large, bool small) {
    const int32_t width = large ? 64 : 128;
    const int32_t height = large ? 11 : 8;
    plat::Bitmap bitmap = plat::Bitmap::createMono(width, height);
    if (bitmap.empty())
        Raise(err::kMemory);
    // Everything starts as 1, the unset value, so cell margins around smaller sprites do not show
    // up as part of the sprite.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bitmap.setPixelValue(x, y, 1);
    const int16_t first = large ? 16 : 0;
    const int16_t last = large ? kSpriteKindCount : 16;
    for (int16_t kind = first; kind < last; ++kind) {
        const int32_t s = HandleSpriteSize(kind, small);
        // Small sprites are centred in their cell: kind 12 at size 6 gets a margin of (9 - 6) / 2
        // = 1 and starts at column 97, while a size of 8 gives margin 0 and fills the cell. Large
        // kinds start at the cell's left edge, kind 18 at column 32.
        const int32_t ox = large ? 16 * (kind - 16) : (9 - s) / 2 + 8 * kind;
        const int32_t oy = large ? 0 : (9 - s) / 2;
        const Rows& rows = PatternOf(kind, small);
        // Stops at the size, a null row or the end of a string, whichever comes first, so a short
        // pattern is never read past its end.
        for (int32_t y = 0; y < s && rows[y]; ++y)
            for (int32_t x = 0; x < s && rows[y][x]; ++x)
                if (rows[y][x] == 'X')
                    bitmap.setPixelValue(ox + x, oy + y, 0);
    }
    auto dc = plat::DC::memory(nullptr);
    dc->select(bitmap);
    return dc;
}

// The device context of the current port frame's canvas, focused.
plat::DC* FocusedDevice() {
    // Focus is forced before the canvas is asked for its device context, so that drawing goes to
    // the port that is current now.
    PortForceFocus();
    MCanvas* canvas = PortGetCanvas();
    return canvas ? canvas->GetHDC() : nullptr;
}

int32_t DevicePixel(Fixed v) {
    // The shift drops the fraction towards minus infinity: 2.75 gives 2 and -0.5 gives -1.
    return static_cast<int32_t>(v >> 16);
}

}  // namespace drawenv_detail

// ---- Handle sprites

void InitHandleSprites() {
    using namespace drawenv_detail;
    SpriteSheets& s = Sheets();
    s.sheets[0] = MakeSheet(false, false);
    s.sheets[1] = MakeSheet(false, true);
    s.sheets[2] = MakeSheet(true, false);
    s.sheets[3] = MakeSheet(true, true);
}

void ReleaseHandleSprites() {
    // Emptying the first slot also makes the next DrawHandleSprite build the sheets again.
    for (auto& sheet : drawenv_detail::Sheets().sheets)
        sheet.reset();
}

// The sizes must agree with the pattern tables, because they limit how much is copied into a sheet
// and how much is blitted out of it. From kind 16 on, the small flag makes no difference.
int32_t HandleSpriteSize(int16_t kind, bool small) {
    if (kind >= 16)
        return 11;
    if (!small) {
        if (kind == 4 || kind == 5 || kind == 15)
            return 4;
        if (kind >= 9 && kind <= 11)
            return 8;
        return 6;
    }
    if (kind <= 2 || (kind >= 12 && kind <= 14))
        return 5;
    if ((kind >= 3 && kind <= 5) || kind == 15)
        return 4;
    // What remains at small size is kinds 6 to 11: 6 to 8 reuse their normal 6-pixel pattern and 9
    // to 11 have a 6-pixel one of their own.
    return 6;
}

const char* const* HandleSpritePattern(int16_t kind, bool small) {
    if (kind < 0 || kind >= kSpriteKindCount)
        return nullptr;
    // Patterns of fewer than 11 rows are followed by a null pointer, but those of kinds 16 to 19
    // fill all 11 rows and have no such end mark; use HandleSpriteSize as the row count.
    return drawenv_detail::PatternOf(kind, small).data();
}

void DrawHandleSprite(int16_t kind, Fixed x, Fixed y, bool invert, bool small) {
    using namespace drawenv_detail;
    if (kind < 0 || kind >= kSpriteKindCount)
        return;
    FixedPoint p;
    PortTransformPoint(x, y, p);
    plat::DC* dc = FocusedDevice();
    if (!dc)
        return;
    SpriteSheets& sheets = Sheets();
    if (!sheets.sheets[0])
        InitHandleSprites();
    const int32_t s = HandleSpriteSize(kind, small);
    const plat::DC* sheet = nullptr;
    plat::Point source{};
    if (kind < 16) {
        sheet = sheets.sheets[small ? 1 : 0].get();
        // The same cell origin as in MakeSheet; a change to one without the other would blit parts
        // of neighbouring sprites.
        source = plat::Point{(9 - s) / 2 + 8 * kind, (9 - s) / 2};
    } else {
        sheet = sheets.sheets[small ? 3 : 2].get();
        source = plat::Point{16 * (kind - 16), 0};
    }
    // An odd size is centred exactly: size 5 at pixel 100 covers 98 to 102. An even one reaches
    // one pixel further left and up: size 6 covers 97 to 102.
    const int32_t px = DevicePixel(p.x) - s / 2;
    const int32_t py = DevicePixel(p.y) - s / 2;
    if (invert) {
        // Black on white makes the set pixels invert the destination.
        const plat::Color text = dc->setTextColor(plat::rgb(0, 0, 0));
        const plat::Color back = dc->setBkColor(plat::rgb(255, 255, 255));
        // The raster operation gives NOT (source XOR destination). Set sprite bits are 0 and
        // arrive as black, which flips the destination; the 1 bits arrive as white and leave it as
        // it was. Drawing the same sprite twice in one place therefore restores the picture.
        dc->bitBlt(plat::Rect{px, py, px + s, py + s}, sheet, source, plat::ROP_DSNXOR);
        // The device context belongs to the canvas, so its colours are put back for whoever draws
        // next.
        dc->setTextColor(text);
        dc->setBkColor(back);
    } else {
        dc->bitBlt(plat::Rect{px, py, px + s, py + s}, sheet, source, plat::SRCCOPY);
    }
}

void DrawHandleBox(FixedPoint point, int32_t halfSize, bool circular) {
    FixedPoint p;
    PortTransformPoint(point.x, point.y, p);
    plat::DC* dc = drawenv_detail::FocusedDevice();
    if (!dc)
        return;
    // The ellipse gets one pixel more on each side: half size 3 at pixel 100 spans 97 to 103 as a
    // square and 96 to 104 as a circle.
    const int32_t h = circular ? halfSize + 1 : halfSize;
    const int32_t x = drawenv_detail::DevicePixel(p.x), y = drawenv_detail::DevicePixel(p.y);
    const plat::Rect box{x - h, y - h, x + h, y + h};
    if (circular)
        dc->ellipse(box);
    else
        dc->rectangle(box);
}

void DrawHandleFrameLines(const FixedPoint points[8]) {
    plat::DC* dc = drawenv_detail::FocusedDevice();
    if (!dc)
        return;
    // Consecutive entries are the ends of one line. The ninth repeats point 0, which closes the
    // outline and keeps the index i + 1 valid in the last round.
    static constexpr int kOrder[9] = {0, 4, 1, 5, 2, 6, 3, 7, 0};
    // Positions stay fractional until the line ends are rounded, so the gaps are measured along
    // the true direction.
    double device[8][2];
    for (int i = 0; i < 8; ++i) {
        FixedPoint p;
        PortTransformPoint(points[i].x, points[i].y, p);
        device[i][0] = FixedToDouble(p.x);
        device[i][1] = FixedToDouble(p.y);
    }
    for (int i = 0; i < 8; ++i) {
        const double* a = device[kOrder[i]];
        const double* b = device[kOrder[i + 1]];
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        const double length = std::sqrt(dx * dx + dy * dy);
        // The two gaps of 5 pixels use up a line of length 10, and a shorter one would come out
        // reversed. The test also keeps a zero length, from coinciding points, away from the
        // division below.
        if (length <= 10.0)
            continue;
        // A step of 5 pixels along the line: from (0, 0) to (30, 40) the length is 50 and the step
        // (3, 4), so the line runs from (3, 4) to (27, 36).
        const double ux = dx / length * 5.0, uy = dy / length * 5.0;
        dc->moveTo(plat::Point{static_cast<int32_t>(std::lround(a[0] + ux)), static_cast<int32_t>(std::lround(a[1] + uy))});
        dc->lineTo(plat::Point{static_cast<int32_t>(std::lround(b[0] - ux)), static_cast<int32_t>(std::lround(b[1] - uy))});
    }
}

}  // namespace iw
