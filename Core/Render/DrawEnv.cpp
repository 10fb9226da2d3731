#include "Core/Render/DrawEnv.h"

#include <algorithm>
#include <cmath>
#include <array>
#include <memory>

#include "Core/Db/Element.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Db/Group.h"
#include "Core/Db/Layer.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/InvalList.h"
#include "Core/Geometry/RectHelpers.h"
#include "platform/constants.h"
#include "platform/gfx.h"

namespace iw {

namespace drawenv_detail {

constexpr int16_t kPenCopy = 0;
constexpr int16_t kPenInvert = 1;
constexpr int16_t kSpriteLineEnd = 3;
constexpr int16_t kSpriteCentre = 4;
constexpr int16_t kSpriteElementHandle = 5;

// Sprite patterns, rows from the top; 'X' set.
using Rows = std::array<const char*, 11>;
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
    // 16 box with a disc
    {{IW_FRAME11, "X.........X", "X..XXXXX..X", "X.XXXXXXX.X", "X.XXXXXXX.X", "X.XXXXXXX.X", "X.XXXXXXX.X",
      "X.XXXXXXX.X", "X..XXXXX..X", "X.........X", IW_FRAME11},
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

const Rows& PatternOf(int16_t kind, bool small) {
    const SpriteDef& def = kSprites[kind];
    return (small && def.small[0]) ? def.small : def.normal;
}

std::unique_ptr<plat::DC> MakeSheet(bool large, bool small) {
    const int32_t width = large ? 64 : 128;
    const int32_t height = large ? 11 : 8;
    plat::Bitmap bitmap = plat::Bitmap::createMono(width, height);
    if (bitmap.empty())
        Raise(err::kMemory);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            bitmap.setPixelValue(x, y, 1);
    const int16_t first = large ? 16 : 0;
    const int16_t last = large ? kSpriteKindCount : 16;
    for (int16_t kind = first; kind < last; ++kind) {
        const int32_t s = HandleSpriteSize(kind, small);
        const int32_t ox = large ? 16 * (kind - 16) : (9 - s) / 2 + 8 * kind;
        const int32_t oy = large ? 0 : (9 - s) / 2;
        const Rows& rows = PatternOf(kind, small);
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
    PortForceFocus();
    MCanvas* canvas = PortGetCanvas();
    return canvas ? canvas->GetHDC() : nullptr;
}

int32_t DevicePixel(Fixed v) {
    return static_cast<int32_t>(v >> 16);
}

void SetStrokeQuality(Fixed quality) {
    if (PortFrame* frame = PortCurrentFrame())
        frame->strokeQuality = quality;
}

Fixed StrokeQuality() {
    const PortFrame* frame = PortCurrentFrame();
    return frame ? frame->strokeQuality : kFixedOne;
}

// Feeds an element's outline into an environment.
class EnvOutline final : public OutlineSink {
public:
    explicit EnvOutline(DrawEnvZero& env) : env_(env) {}
    void MoveTo(Fixed x, Fixed y) override { env_.MoveTo(FixedPoint{x, y}); }
    void LineTo(Fixed x, Fixed y) override { env_.LineTo(FixedPoint{x, y}); }
    void CurveTo(Fixed c1x, Fixed c1y, Fixed c2x, Fixed c2y, Fixed x, Fixed y) override {
        const FixedPoint p[3] = {{c1x, c1y}, {c2x, c2y}, {x, y}};
        env_.CurveTo(p);
    }
    void ClosePath() override { env_.ClosePath(); }

private:
    DrawEnvZero& env_;
};

// Runs a framing step so that the pop and new path always follow; errors
// inside are dropped.
template <class Body>
void Framed(Body body) {
    try {
        body();
    } catch (const ExceptionRec&) {
    }
}

bool ElementHandlePoints(Element* element, FixedPoint out[4]) {
    if (!element)
        return false;
    int16_t count = 4;
    FixedPoint points[8]{};
    element->GetHandles(&count, points);
    if (count < 4)
        return false;
    std::copy(points, points + 4, out);
    return true;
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
    for (auto& sheet : drawenv_detail::Sheets().sheets)
        sheet.reset();
}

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
    return 6;
}

const char* const* HandleSpritePattern(int16_t kind, bool small) {
    if (kind < 0 || kind >= kSpriteKindCount)
        return nullptr;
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
        source = plat::Point{(9 - s) / 2 + 8 * kind, (9 - s) / 2};
    } else {
        sheet = sheets.sheets[small ? 3 : 2].get();
        source = plat::Point{16 * (kind - 16), 0};
    }
    const int32_t px = DevicePixel(p.x) - s / 2;
    const int32_t py = DevicePixel(p.y) - s / 2;
    if (invert) {
        // Black on white makes the set pixels invert the destination.
        const plat::Color text = dc->setTextColor(plat::rgb(0, 0, 0));
        const plat::Color back = dc->setBkColor(plat::rgb(255, 255, 255));
        dc->bitBlt(plat::Rect{px, py, px + s, py + s}, sheet, source, plat::ROP_DSNXOR);
        dc->setTextColor(text);
        dc->setBkColor(back);
    } else {
        dc->bitBlt(plat::Rect{px, py, px + s, py + s}, sheet, source, plat::SRCCOPY);
    }
}

void DrawElementCornerHandles(Element* element, bool invert) {
    FixedPoint points[4];
    if (!drawenv_detail::ElementHandlePoints(element, points))
        return;
    for (const FixedPoint& p : points)
        DrawHandleSprite(drawenv_detail::kSpriteElementHandle, p.x, p.y, invert, true);
}

void DrawHandleBox(FixedPoint point, int32_t halfSize, bool circular) {
    FixedPoint p;
    PortTransformPoint(point.x, point.y, p);
    plat::DC* dc = drawenv_detail::FocusedDevice();
    if (!dc)
        return;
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
    static constexpr int kOrder[9] = {0, 4, 1, 5, 2, 6, 3, 7, 0};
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
        if (length <= 10.0)
            continue;
        const double ux = dx / length * 5.0, uy = dy / length * 5.0;
        dc->moveTo(plat::Point{static_cast<int32_t>(std::lround(a[0] + ux)), static_cast<int32_t>(std::lround(a[1] + uy))});
        dc->lineTo(plat::Point{static_cast<int32_t>(std::lround(b[0] - ux)), static_cast<int32_t>(std::lround(b[1] - uy))});
    }
}

// ---- DrawEnvZero

void DrawEnvZero::InvertHairline() {
    PortSetPenMode(drawenv_detail::kPenInvert);
    PortSetGray(0);
    PortSetLineWidth(0);
    drawenv_detail::SetStrokeQuality(0);
}

int16_t DrawEnvZero::SolidKind(int16_t kind) const {
    if (!(flags_ & kEnvSolidPoints))
        return kind;
    switch (kind) {
    case 0:
        return 12;
    case 1:
        return 13;
    case 2:
        return 14;
    case 5:
        return 15;
    default:
        return kind;
    }
}

void DrawEnvZero::Concat(const FixedMatrix& matrix) {
    PortConcat(matrix);
}

void DrawEnvZero::CurveTo(const FixedPoint p[3]) {
    PortCurveTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
}

void DrawEnvZero::DrawLine(Fixed x0, Fixed y0, Fixed x1, Fixed y1, bool pathOnly) {
    if (x0 == x1 && y0 == y1)
        return;
    PortSetPenMode(drawenv_detail::kPenInvert);
    if (pathOnly) {
        PortMoveTo(x0, y0);
        PortLineTo(x1, y1);
    } else {
        PortPush();
        drawenv_detail::Framed([&] {
            InvertHairline();
            PortNewPath();
            PortMoveTo(x0, y0);
            PortLineTo(x1, y1);
            PortStroke();
        });
        PortPop();
    }
    DrawHandle(drawenv_detail::kSpriteLineEnd, x1, y1);
}

void DrawEnvZero::DrawHandles(const FixedPoint points[8], FixedPoint centre, int32_t flags) {
    PortPush();
    drawenv_detail::Framed([&] {
        PortSetGray(0);
        PortSetDither(false);
        PortSetPenMode(drawenv_detail::kPenInvert);
        if (flags & kHandlesEight)
            for (int i = 0; i < 8; ++i)
                DrawHandleBox(points[i], 4, false);
        if (flags & kHandlesCentre) {
            DrawHandleBox(centre, 5, true);
            DrawHandleBox(centre, 1, true);
        }
        if (flags & kHandlesFrameLines) {
            PortSetPenPattern(kStripedPattern, 1);
            DrawHandleFrameLines(points);
        }
    });
    PortPop();
}

void DrawEnvZero::ClipToElement(Element* element, FeedbackDrawable* drawable, const FixedRect& rect) {
    bool pushed = false;
    try {
        if (element && element->IsKindOf(classid::kClipGroup)) {
            Element* path = static_cast<ClipGroup*>(element)->GetClipPath();
            if (path && (path->IsKindOf(classid::kFigure) || path->IsKindOf(classid::kTextFormatter) ||
                         path->IsKindOf(classid::kCompositePath)) &&
                path->IsClosed()) {
                PortPush();
                pushed = true;
                PortNewPath();
                path->AddOutlineToPort();
                PortClip();
            }
        }
        if (drawable)
            drawable->DrawAt(rect.x0, rect.y0);
    } catch (const ExceptionRec&) {
    }
    if (pushed)
        PortPop();
}

void DrawEnvZero::DrawElementHandles(Element* element) {
    DrawElementCornerHandles(element, true);
}

void DrawEnvZero::DrawHandle(int16_t kind, Fixed x, Fixed y) {
    DrawHandleSprite(SolidKind(kind), x, y, true, (flags_ & kEnvSmallHandles) != 0);
}

void DrawEnvZero::FillPath(bool copy, int32_t grey) {
    PortSetPenMode(copy ? drawenv_detail::kPenCopy : drawenv_detail::kPenInvert);
    PortSetGray(grey);
    PortFill();
}

void DrawEnvZero::BeginDraw(bool) {
    if (view_)
        view_->BeginLayerDrawing(0);
}

void DrawEnvZero::EndDraw() {
    if (view_)
        view_->EndLayerDrawing(0);
}

void DrawEnvZero::Pop() {
    PortPop();
}

void DrawEnvZero::Push() {
    PortPush();
}

void DrawEnvZero::FrameOval(const FixedRect& rect) {
    PortPush();
    drawenv_detail::Framed([&] {
        InvertHairline();
        PortFrameOval(rect);
        DrawHandle(drawenv_detail::kSpriteCentre, rect.x0 + (rect.x1 - rect.x0) / 2,
                   rect.y0 + (rect.y1 - rect.y0) / 2);
    });
    PortPop();
    PortNewPath();
}

void DrawEnvZero::FrameRect(const FixedRect& rect, Fixed radius, bool solid) {
    PortPush();
    drawenv_detail::Framed([&] {
        if (!solid)
            PortSetPenPattern(kDottedPattern, 1);
        InvertHairline();
        if (radius != 0)
            PortFrameRoundRect(rect, radius);
        else
            PortFrameRect(rect);
        if (solid)
            DrawHandle(drawenv_detail::kSpriteCentre, rect.x0 + (rect.x1 - rect.x0) / 2,
                       rect.y0 + (rect.y1 - rect.y0) / 2);
    });
    PortPop();
    PortNewPath();
}

void DrawEnvZero::StrokePath() {
    PortPush();
    drawenv_detail::Framed([] {
        InvertHairline();
        PortStroke();
    });
    PortPop();
    PortNewPath();
}

void DrawEnvZero::StrokePathMode() {
    PortPush();
    drawenv_detail::Framed([] {
        PortSetPolygonStroke(true);
        PortSetGray(0);
        PortSetLineWidth(0);
        drawenv_detail::SetStrokeQuality(0);
        PortStroke();
    });
    PortPop();
    PortNewPath();
}

void DrawEnvZero::LineTo(FixedPoint point) {
    PortLineTo(point.x, point.y);
}

void DrawEnvZero::MoveTo(FixedPoint point) {
    PortMoveTo(point.x, point.y);
}

void DrawEnvZero::FrameRectKeepDash(const FixedRect& rect) {
    const Fixed quality = drawenv_detail::StrokeQuality();
    PortSetPenMode(drawenv_detail::kPenInvert);
    PortSetGray(0);
    PortSetLineWidth(0);
    drawenv_detail::SetStrokeQuality(0);
    PortFrameRect(rect);
    drawenv_detail::SetStrokeQuality(quality);
}

void DrawEnvZero::StrokeKeepDash() {
    const Fixed quality = drawenv_detail::StrokeQuality();
    PortSetPenMode(drawenv_detail::kPenInvert);
    PortSetGray(0);
    PortSetLineWidth(0);
    drawenv_detail::SetStrokeQuality(0);
    PortStroke();
    drawenv_detail::SetStrokeQuality(quality);
}

void DrawEnvZero::StrokeStyled(Fixed width, int16_t cap, int16_t join, bool copy, int32_t grey) {
    PortSetPenMode(copy ? drawenv_detail::kPenCopy : drawenv_detail::kPenInvert);
    PortSetLineCap(cap);
    PortSetLineJoin(join);
    PortSetLineWidth(width);
    PortSetGray(grey);
    PortStroke();
}

void DrawEnvZero::NewPath(Element*) {
    PortNewPath();
}

void DrawEnvZero::FrameRectDotted(const FixedRect& rect, const uint16_t*) {
    PortPush();
    drawenv_detail::Framed([&] {
        PortSetPenPattern(kDottedPattern, 1);
        InvertHairline();
        PortFrameRect(rect);
    });
    PortPop();
    PortNewPath();
}

void DrawEnvZero::DrawHandleCopy(int16_t kind, Fixed x, Fixed y, const uint16_t* color) {
    if (color) {
        PortSetForeColor(color);
        PortForceFocus();
        if (MCanvas* canvas = PortGetCanvas())
            if (plat::DC* dc = canvas->GetHDC())
                dc->setTextColor(plat::rgb(color[0] >> 8, color[1] >> 8, color[2] >> 8));
    }
    DrawHandleSprite(SolidKind(kind), x, y, false, (flags_ & kEnvSmallHandles) != 0);
}

void DrawEnvZero::ClosePath() {
    PortClosePath();
}

void DrawEnvZero::FramePolygon(const FixedPoint* points, int32_t count) {
    if (!points || count < 2)
        return;
    PortNewPath();
    MoveTo(points[0]);
    for (int32_t i = 1; i < count; ++i)
        LineTo(points[i]);
    ClosePath();
    StrokePath();
}

void DrawEnvZero::FramePath(Element* figure, const FixedMatrix* matrix, int32_t force) {
    if (!figure || (!(flags_ & kEnvHiliteSelectedPaths) && !force))
        return;
    drawenv_detail::EnvOutline sink(*this);
    figure->PathForAll(matrix, sink);
    StrokePath();
}

void DrawEnvZero::FramePathDashed(Element* figure, const FixedMatrix* matrix, bool force) {
    Push();
    drawenv_detail::Framed([&] {
        const Fixed dash[2] = {pixelSize_, 3 * pixelSize_};
        PortSetDash(2, dash, 0);
        FramePath(figure, matrix, force ? 1 : 0);
    });
    Pop();
}

DrawEnvZero* NewDrawEnvZero() {
    auto* env = new DrawEnvZero();
    env->Init(DrawEnvZero::kClassId);
    return env;
}

// ---- DrawEnvDouble

DrawEnvDouble::DrawEnvDouble() : damage_(kEmptyRect) {
    for (FixedMatrix& m : matrices_)
        m = kIdentityMatrix;
}

DrawEnvDouble* NewDrawEnvDouble() {
    auto* env = new DrawEnvDouble();
    env->Init(DrawEnvDouble::kClassId);
    return env;
}

void DrawEnvDouble::AccessColor(uint16_t color[3], bool get) {
    if (get)
        std::copy(color_, color_ + 3, color);
    else
        std::copy(color, color + 3, color_);
}

void DrawEnvDouble::Opaque() {
    PortSetLineWidth(0);
    drawenv_detail::SetStrokeQuality(0);
    PortSetDither(false);
    PortSetForeColor(color_);
}

void DrawEnvDouble::GrowByPoint(FixedPoint p) {
    RectIncludePoint(MtxTransformPoint(matrices_[depth_], p.x, p.y), damage_);
}

void DrawEnvDouble::GrowByRect(const FixedRect& r) {
    if (RectIsInverted(r))
        return;
    FixedRect mapped;
    RectTransform(&matrices_[depth_], r, &mapped);
    RectUnion(damage_, mapped, &damage_);
}

void DrawEnvDouble::GrowByPointBox(const FixedPoint* points, int count) {
    FixedRect box = kEmptyRect;
    for (int i = 0; i < count; ++i)
        RectIncludePoint(points[i], box);
    RectOutset(box, M());
    GrowByRect(box);
}

void DrawEnvDouble::Concat(const FixedMatrix& matrix) {
    PortConcat(matrix);
    MtxConcat(matrix, matrices_[depth_]);
}

void DrawEnvDouble::CurveTo(const FixedPoint p[3]) {
    for (int i = 0; i < 3; ++i)
        GrowByPoint(p[i]);
    DrawEnvZero::CurveTo(p);
}

void DrawEnvDouble::DrawLine(Fixed x0, Fixed y0, Fixed x1, Fixed y1, bool pathOnly) {
    if (x0 == x1 && y0 == y1)
        return;
    const FixedPoint ends[2] = {{x0, y0}, {x1, y1}};
    GrowByPointBox(ends, 2);
    Opaque();
    if (pathOnly) {
        PortMoveTo(x0, y0);
        PortLineTo(x1, y1);
    } else {
        PortPush();
        drawenv_detail::Framed([&] {
            PortSetLineWidth(0);
            drawenv_detail::SetStrokeQuality(0);
            PortNewPath();
            PortMoveTo(x0, y0);
            PortLineTo(x1, y1);
            PortStroke();
        });
        PortPop();
    }
    DrawHandle(drawenv_detail::kSpriteLineEnd, x1, y1);
}

void DrawEnvDouble::DrawHandles(const FixedPoint points[8], FixedPoint centre, int32_t flags) {
    PortPush();
    drawenv_detail::Framed([&] {
        PortSetDither(false);
        // A black handle with a white rim: white at half size 4, then black
        // at half size 3.
        for (int pass = 0; pass < 2; ++pass) {
            const int32_t half = pass == 0 ? 4 : 3;
            PortSetGray(pass == 0 ? 65535 : 0);
            PortSetPenMode(drawenv_detail::kPenCopy);
            if (flags & kHandlesEight)
                for (int i = 0; i < 8; ++i) {
                    GrowByPointBox(&points[i], 1);
                    DrawHandleBox(points[i], half, false);
                }
            if (flags & kHandlesCentre) {
                GrowByPointBox(&centre, 1);
                DrawHandleBox(centre, half + 1, true);
            }
            if ((flags & kHandlesFrameLines) && pass == 1) {
                PortSetPenPattern(kStripedPattern, 1);
                DrawHandleFrameLines(points);
            }
        }
        if (flags & kHandlesCentre) {
            PortSetGray(65535);
            DrawHandleBox(centre, 1, true);
        }
    });
    PortPop();
}

void DrawEnvDouble::ClipToElement(Element* element, FeedbackDrawable* drawable, const FixedRect& rect) {
    GrowByRect(rect);
    DrawEnvZero::ClipToElement(element, drawable, rect);
}

void DrawEnvDouble::DrawElementHandles(Element* element) {
    FixedPoint points[4];
    if (!drawenv_detail::ElementHandlePoints(element, points))
        return;
    GrowByPointBox(points, 4);
    DrawElementCornerHandles(element, false);
}

void DrawEnvDouble::DrawHandle(int16_t kind, Fixed x, Fixed y) {
    DrawHandleCopy(kind, x, y, color_);
}

void DrawEnvDouble::FillPath(bool, int32_t grey) {
    PortSetPenMode(drawenv_detail::kPenCopy);
    PortSetGray(grey);
    PortFill();
}

void DrawEnvDouble::BeginDraw(bool erase) {
    damage_ = kEmptyRect;
    matrices_[0] = kIdentityMatrix;
    depth_ = 0;
    if (LayeredView* view = GetView()) {
        view->BeginLayerDrawing(layer_);
        if (erase)
            view->RestoreLayer(layer_);
    }
}

void DrawEnvDouble::EndDraw() {
    LayeredView* view = GetView();
    if (!view)
        return;
    if (!RectIsInverted(damage_)) {
        FixedRect grown = damage_;
        RectOutset(grown, GetPixelSize());
        view->InvalLayerRect(layer_, &grown);
        view->UpdateLayer(layer_);
    }
    view->EndLayerDrawing(layer_);
}

void DrawEnvDouble::Erase() {
    LayeredView* view = GetView();
    if (!view || RectIsInverted(damage_))
        return;
    view->BeginLayerDrawing(layer_);
    view->RestoreLayer(layer_);
    FixedRect grown = damage_;
    RectOutset(grown, GetPixelSize());
    view->InvalLayerRect(layer_, &grown);
    view->EndLayerDrawing(layer_);
}

void DrawEnvDouble::Pop() {
    PortPop();
    if (depth_ > 0)
        --depth_;
}

void DrawEnvDouble::Push() {
    PortPush();
    if (depth_ < kMaxDepth) {
        ++depth_;
        matrices_[depth_] = matrices_[depth_ - 1];
    }
}

void DrawEnvDouble::FrameOval(const FixedRect& rect) {
    GrowByRect(rect);
    Opaque();
    PortFrameOval(rect);
    DrawHandle(drawenv_detail::kSpriteCentre, rect.x0 + (rect.x1 - rect.x0) / 2, rect.y0 + (rect.y1 - rect.y0) / 2);
}

void DrawEnvDouble::FrameRect(const FixedRect& rect, Fixed radius, bool solid) {
    GrowByRect(rect);
    PortPush();
    drawenv_detail::Framed([&] {
        if (!solid) {
            PortSetPenPattern(kDottedPattern, 1);
            PortSetPenMode(drawenv_detail::kPenInvert);
            PortSetGray(0);
            PortSetLineWidth(0);
            drawenv_detail::SetStrokeQuality(0);
        } else {
            Opaque();
        }
        if (radius != 0)
            PortFrameRoundRect(rect, radius);
        else
            PortFrameRect(rect);
        if (solid)
            DrawHandle(drawenv_detail::kSpriteCentre, rect.x0 + (rect.x1 - rect.x0) / 2,
                       rect.y0 + (rect.y1 - rect.y0) / 2);
    });
    PortPop();
    PortNewPath();
}

void DrawEnvDouble::StrokePath() {
    Opaque();
    PortStroke();
}

void DrawEnvDouble::StrokePathMode() {
    PortSetPolygonStroke(true);
    StrokePath();
}

void DrawEnvDouble::LineTo(FixedPoint point) {
    GrowByPoint(point);
    DrawEnvZero::LineTo(point);
}

void DrawEnvDouble::MoveTo(FixedPoint point) {
    GrowByPoint(point);
    DrawEnvZero::MoveTo(point);
}

void DrawEnvDouble::FrameRectKeepDash(const FixedRect& rect) {
    Opaque();
    PortFrameRect(rect);
}

void DrawEnvDouble::SetColorFromLayer(Element* element) {
    color_[0] = color_[1] = color_[2] = 0;
    Object* node = element;
    while (node && !node->IsKindOf(classid::kLayer))
        node = node->IsKindOf(classid::kElement) ? static_cast<Element*>(node)->GetParent() : nullptr;
    if (!node)
        return;
    if (Color6* color = static_cast<Layer*>(node)->GetEditColor())
        color->GetDrawRGB(color_, 2);
}

void DrawEnvDouble::StrokeKeepDash() {
    Opaque();
    PortStroke();
}

void DrawEnvDouble::StrokeStyled(Fixed width, int16_t cap, int16_t join, bool, int32_t grey) {
    PortSetLineCap(cap);
    PortSetLineJoin(join);
    PortSetLineWidth(width);
    PortSetGray(grey);
    PortStroke();
    // The stroke reaches half its width beyond the path.
    if (!RectIsInverted(damage_))
        RectOutset(damage_, width / 2);
}

void DrawEnvDouble::NewPath(Element* element) {
    // The bounds hook of this system fills nothing: the damage does not
    // grow here (what the path draws grows it point by point).
    DrawEnvZero::NewPath(element);
}

void DrawEnvDouble::FrameRectDotted(const FixedRect& rect, const uint16_t* color) {
    PortPush();
    GrowByRect(rect);
    drawenv_detail::Framed([&] {
        PortSetPenPattern(kDottedPattern, 1);
        PortSetLineWidth(0);
        drawenv_detail::SetStrokeQuality(0);
        PortSetDither(false);
        if (color)
            PortSetForeColor(color);
        else
            PortSetGray(0);
        PortFrameRect(rect);
    });
    PortPop();
    PortNewPath();
}

void DrawEnvDouble::DrawHandleCopy(int16_t kind, Fixed x, Fixed y, const uint16_t* color) {
    if (!color)
        return;
    const Fixed m = M();
    GrowByRect(FixedRect{x - m, y - m, x + m, y + m});
    PortSetDither(false);
    DrawEnvZero::DrawHandleCopy(kind, x, y, color);
}

IW_REGISTER_CLASS(DrawEnvZero);
IW_REGISTER_CLASS(DrawEnvDouble);

}  // namespace iw
