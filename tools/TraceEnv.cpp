/*
 * Draws part of a document into an offscreen canvas, copies its pixels at 1, 8 or 16 bits, passes
 * the copy to a tracer and places the returned paths. RunTraceEnv shows the order: Init sizes the
 * canvas, BeginDraw makes it the current port, DrawTraceSource fills it, ClipToPaths may add a
 * mask, Trace does the rest and EndDraw gives the port back. The steps share origin_, width_,
 * height_ and clipMask_, so Init comes first and the mask before Trace. In colour traces a reduced
 * pixel byte v stands for colour entry 255 - v, which puts white at entry 0.
 */
#include "tools/TraceEnv.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Path.h"
#include "Core/Geometry/RectHelpers.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Paint/BasicProcs.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorQuantizer.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "Core/Props/ElementTypes.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "tools/TraceCentreLine.h"
#include "platform/gfx.h"

namespace iw {

IW_REGISTER_CLASS(TraceEnv);

namespace traceenv_detail {

// Shared by the whole process and read at the start of each Trace: 4 or less forces a 1-bit copy,
// 8 forces an 8-bit one unless two colours or fewer already ask for 1 bit.
int16_t gScreenDepth = 32;

// The 8-bit trace palette: four greys, then a 6 x 7 x 6 colour cube whose
// last entry (255) is white.
const std::array<std::array<uint8_t, 3>, 256>& TracePalette() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const auto palette = [] {
        std::array<std::array<uint8_t, 3>, 256> p{};
        // The cube's green levels are 0, 42, 85, 127, 170, 212 and 255, so it holds none of these
        // four greys itself.
        const uint8_t greys[4] = {51, 102, 153, 204};
        for (int i = 0; i < 4; ++i)
            p[static_cast<size_t>(i)] = {greys[i], greys[i], greys[i]};
        // A cube entry sits at 4 + (r * 7 + g) * 6 + b; the last one, r = 5, g = 6, b = 5, gives 4
        // + 246 + 5 = 255. Trace counts on that index being white when it writes the frame and the
        // clip.
        int i = 4;
        for (int r = 0; r < 6; ++r)
            for (int g = 0; g < 7; ++g)
                for (int b = 0; b < 6; ++b)
                    p[static_cast<size_t>(i++)] = {static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 255 / 6),
                                                   static_cast<uint8_t>(b * 51)};
        return p;
    }();
    return palette;
}

// Looks the answer up in a table with 32 steps a channel, so the search through 256 entries runs
// once per cell on the first call and not once per pixel.
uint8_t NearestPaletteIndex(uint8_t r, uint8_t g, uint8_t b) {
    static const auto table = [] {
        std::vector<uint8_t> t(32 * 32 * 32);
        const auto& p = TracePalette();
        for (int ri = 0; ri < 32; ++ri)
            for (int gi = 0; gi < 32; ++gi)
                for (int bi = 0; bi < 32; ++bi) {
                    // Stretches 0 .. 31 over 0 .. 255 so that step 31 is exactly 255. Pure white
                    // then has distance 0 to entry 255 and cannot land on a near-white neighbour.
                    const int rr = ri * 255 / 31, gg = gi * 255 / 31, bb = bi * 255 / 31;
                    int best = 0, bestD = 1 << 30;
                    for (int k = 0; k < 256; ++k) {
                        const int dr = rr - p[static_cast<size_t>(k)][0], dg = gg - p[static_cast<size_t>(k)][1],
                                  db = bb - p[static_cast<size_t>(k)][2];
                        const int d = dr * dr + dg * dg + db * db;
                        // The strict comparison keeps the lowest index when two entries are
                        // equally near.
                        if (d < bestD) {
                            bestD = d;
                            best = k;
                        }
                    }
                    t[static_cast<size_t>((ri * 32 + gi) * 32 + bi)] = static_cast<uint8_t>(best);
                }
        return t;
    }();
    // The low three bits of each channel are dropped: 255, 128, 0 becomes 31, 16, 0 and reads cell
    // (31 * 32 + 16) * 32 + 0 = 32256.
    return table[static_cast<size_t>(((r >> 3) * 32 + (g >> 3)) * 32 + (b >> 3))];
}

}  // namespace traceenv_detail

void SetTraceScreenDepth(int16_t bits) {
    traceenv_detail::gScreenDepth = bits;
}

int16_t TraceScreenDepth() {
    return traceenv_detail::gScreenDepth;
}

void BitmapFromCanvas(OffscreenCanvas* canvas, TraceCanvasCopy* out, int16_t depth, uint8_t* palette) {
    using namespace traceenv_detail;
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    plat::Bitmap picture = dc ? dc->toDib(32) : plat::Bitmap();
    // A null canvas, a canvas without a DC and an empty picture all end here, before out is
    // touched.
    if (picture.empty())
        Raise(err::kMemory);
    const int32_t w = picture.width(), h = picture.height();
    const int32_t stride = TraceRowStride(w, depth);
    out->width = w;
    out->height = h;
    // The zero fill is needed at 1 bit, where the loop below sets the white bits and leaves black
    // ones alone. It also wipes what an earlier trace left in the same copy.
    out->bytes.assign(static_cast<size_t>(stride) * static_cast<size_t>(h), 0);
    // The descriptor points into out->bytes and owns nothing; resizing the vector later would
    // leave base dangling.
    out->bitmap.base = out->bytes.data();
    out->bitmap.stride = stride;
    out->bitmap.depth = depth;
    out->bitmap.left = 0;
    out->bitmap.top = 0;
    // The bounds are fixed-point numbers, unlike stride and the plain width and height, which
    // count bytes and pixels.
    out->bitmap.right = w * kFixedOne;
    out->bitmap.bottom = h * kFixedOne;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = out->bytes.data() + static_cast<size_t>(y) * static_cast<size_t>(stride);
        for (int32_t x = 0; x < w; ++x) {
            const plat::Color c = picture.pixel(x, y);
            // Red is in the low byte of the colour, then green, then blue.
            const auto r = static_cast<uint8_t>(c & 0xFF), g = static_cast<uint8_t>((c >> 8) & 0xFF),
                       b = static_cast<uint8_t>((c >> 16) & 0xFF);
            if (depth == 1) {
                // The weights add up to 100, so the limit is scaled by 100 instead of dividing.
                // Pure green gives 255 * 59 = 15045, above 12800, and turns white; pure red gives
                // 7650 and stays black. The leftmost pixel is the highest bit: x = 10 sets 0x20 in
                // byte 1.
                if (r * 30 + g * 59 + b * 11 >= 128 * 100)
                    row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
            } else if (depth == 8) {
                row[x] = NearestPaletteIndex(r, g, b);
            } else {
                // Red takes bits 10 to 14, green 5 to 9 and blue 0 to 4, so white is 0x7FFF. The
                // two bytes are stored in the machine's own order.
                const auto v = static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
                std::memcpy(row + 2 * x, &v, 2);
            }
        }
    }
    if (depth == 8 && palette) {
        const auto& p = TracePalette();
        for (int i = 0; i < 256; ++i) {
            palette[4 * i] = p[static_cast<size_t>(i)][0];
            palette[4 * i + 1] = p[static_cast<size_t>(i)][1];
            palette[4 * i + 2] = p[static_cast<size_t>(i)][2];
            palette[4 * i + 3] = 0;
        }
    }
}

// Packs the bitmap and the options into one request, runs the quantizer and copies the results
// out. The pixels are rewritten in the caller's storage, so the copy no longer holds its former
// colours afterwards.
bool QuantizeTraceColors(TraceBitmap* bitmap, int16_t count, int16_t depth, const uint8_t* levelRed,
                         const uint8_t* levelGreen, const uint8_t* levelBlue, uint8_t outRed[256],
                         uint8_t outGreen[256], uint8_t outBlue[256], int16_t* outCount, uint8_t selection[256],
                         bool isolate) {
    QuantizeRequest request;
    request.image.base = bitmap->base;
    request.image.rowBytes = bitmap->stride;
    request.image.left = bitmap->left;
    request.image.top = bitmap->top;
    request.image.right = bitmap->right;
    request.image.bottom = bitmap->bottom;
    request.colors = std::min<int16_t>(count, kQuantizeMaxColors);
    // Only a 16-bit copy is announced as 15-bit pixels; an 8-bit one goes in as format 0, its
    // colours described by the three level tables.
    request.format = depth == 16 ? kQuantizeFormat15 : 0;
    request.levelRed = levelRed;
    request.levelGreen = levelGreen;
    request.levelBlue = levelBlue;
    request.remap = 1;
    request.grouping = isolate ? 1 : 0;
    const bool grouped = QuantizeColors(&request);
    std::memcpy(outRed, request.paletteRed, 256);
    std::memcpy(outGreen, request.paletteGreen, 256);
    std::memcpy(outBlue, request.paletteBlue, 256);
    *outCount = request.lastIndex;
    if (selection) {
        // Cleared even when no grouping ran, so the caller can read it either way. Groups 1 to 5
        // are then entered at the index of their representative: if group 2 is represented by
        // colour 17, selection[17] becomes 2.
        std::memset(selection, 0, 256);
        if (grouped)
            for (int g = 1; g < 6; ++g)
                selection[request.groupRepresentatives[g]] = static_cast<uint8_t>(g);
    }
    // The pixels have shrunk from two bytes to one, and the row length may have changed with them.
    // Without this update the tracer would step through the rows with the old layout. An 8-bit
    // bitmap keeps its descriptor.
    if (depth == 16) {
        bitmap->stride = request.image.rowBytes;
        bitmap->depth = 8;
    }
    return grouped;
}

int16_t TraceCanvasDepth(const TraceOptions& o) {
    // Tested first, so two colours win over the outer-edge kind and the wand.
    if (o.colorCount <= 2)
        return 1;
    if (o.pathKind == kTraceOuterEdges || o.mode == kTraceModeClick)
        return 8;
    return o.depth == 8 ? 8 : 16;
}

// Works in pixels and converts only the origin back to document units. With x from 10.3 to 20.6 at
// scale 2 the pixels run from 20.6 to 41.2, widened to 19 .. 43: the width is 24 and origin x is
// 19 / 2 = 9.5. Neither scale may be zero, since the origin is divided by it.
void AlignTraceRect(const FixedRect& rect, Fixed scaleX, Fixed scaleY, FixedPoint* origin, int32_t* width,
                    int32_t* height) {
    const double sx = FixedToDouble(scaleX), sy = FixedToDouble(scaleY);
    double x0 = FixedToDouble(rect.x0) * sx, x1 = FixedToDouble(rect.x1) * sx;
    double y0 = FixedToDouble(rect.y0) * sy, y1 = FixedToDouble(rect.y1) * sy;
    // Swapping after the scaling puts a reversed rect in order and also copes with a negative
    // scale.
    if (x1 < x0)
        std::swap(x0, x1);
    if (y1 < y0)
        std::swap(y0, y1);
    // The spare pixel on each side is where Trace paints its white frame; without it the frame
    // would overwrite the edge of the artwork.
    const double px0 = std::floor(x0) - 1, py0 = std::floor(y0) - 1;
    const double px1 = std::ceil(x1) + 1, py1 = std::ceil(y1) + 1;
    *width = static_cast<int32_t>(px1 - px0);
    *height = static_cast<int32_t>(py1 - py0);
    origin->x = DoubleToFixed(px0 / sx);
    origin->y = DoubleToFixed(py0 / sy);
}

TraceEnv::~TraceEnv() {
    ReleaseObj(std::exchange(canvas_, nullptr));
}

void TraceEnv::Init(int32_t, Fixed scaleX, Fixed scaleY, const FixedRect& rect, int16_t depth) {
    (void)depth;  // the canvas is true colour; the copy takes the depth
    AlignTraceRect(rect, scaleX, scaleY, &origin_, &width_, &height_);
    // The product is taken in 64 bits so that a huge area cannot wrap round and slip under the
    // limit of 64 * 1024 * 1024 pixels. 8192 by 8192 is exactly at the limit and passes.
    if (width_ <= 0 || height_ <= 0 || static_cast<int64_t>(width_) * height_ > 64LL * 1024 * 1024)
        Raise(err::kMemory);
    OffscreenCanvas* canvas = NewOffscreenCanvas(origin_, FixedPoint{scaleX, scaleY},
                                                 FixedRect{0, 0, width_ * kFixedOne, height_ * kFixedOne}, 32);
    // The new canvas is retained before the old one is released, so Init can be called again on
    // the same environment.
    RetainObj(canvas);
    ReleaseObj(std::exchange(canvas_, canvas));
}

// Needs the canvas from Init. The port pushed here stays current until EndDraw, so what is drawn
// in between lands on canvas_.
void TraceEnv::BeginDraw() {
    PortPush();
    PortSetCanvas(canvas_);
    PortForceFocus();
    // Dithering would break a flat colour into mixed pixels, and those would be traced as separate
    // specks.
    PortSetDither(false);
    // Parts that no element covers have to read as white, the colour the trace treats as
    // background.
    if (plat::DC* dc = canvas_ ? canvas_->GetHDC() : nullptr)
        dc->fillRect(plat::Rect{0, 0, width_, height_}, plat::Brush::solid(plat::rgb(255, 255, 255)));
}

// Draws the paths in solid black on a second white canvas and keeps one byte per pixel, 1 for
// inside. Trace applies the mask later, so the canvas itself is left unchanged.
void TraceEnv::ClipToPaths(List* paths, Fixed scale) {
    // A null list leaves the mask empty, which means no clip. A list without elements is
    // different: it gives a mask of zeros, and the whole copy turns white.
    clipMask_.clear();
    if (!paths)
        return;
    // Same origin and pixel size as canvas_, so a mask pixel and a canvas pixel with equal x and y
    // show the same spot.
    OPtr<OffscreenCanvas> mask(NewOffscreenCanvas(origin_, FixedPoint{scale, scale},
                                                  FixedRect{0, 0, width_ * kFixedOne, height_ * kFixedOne}, 32));
    // This push lies on top of the one from BeginDraw. It has to be popped on the error path too,
    // or the EndDraw that follows would pop the wrong port.
    PortPush();
    try {
        PortSetCanvas(mask.get());
        PortForceFocus();
        if (plat::DC* dc = mask->GetHDC())
            dc->fillRect(plat::Rect{0, 0, width_, height_}, plat::Brush::solid(plat::rgb(255, 255, 255)));
        DrawInfo info;
        // The same draw mode as in DrawTraceSource.
        info.drawMode = 6;
        // The canvas area turned back into document units by dividing its pixel size by the scale.
        info.boundsFilter = FixedRect{origin_.x, origin_.y, origin_.x + FixedDiv(width_ * kFixedOne, scale),
                                      origin_.y + FixedDiv(height_ * kFixedOne, scale)};
        OPtr<Object> black = NewBlackFill(false);
        for (int32_t i = 0; i < paths->Count(); ++i) {
            auto* element = ObjectCast<Element>(paths->At(i));
            if (!element)
                continue;
            // The changes go to a clone, since the caller's paths must keep their own fill and
            // stroke.
            OPtr<Element> copy(static_cast<Element*>(element->Clone()));
            copy->SetAttr(PropKey(Key::kFill), black.get());
            // A stroke would widen the mask beyond the outline by part of its width.
            copy->RemoveAttr(PropKey(Key::kStroke));
            copy->Draw(info);
        }
    } catch (...) {
        PortPop();
        throw;
    }
    PortPop();
    plat::DC* dc = mask->GetHDC();
    plat::Bitmap picture = dc ? dc->toDib(32) : plat::Bitmap();
    if (picture.empty())
        Raise(err::kMemory);
    clipMask_.assign(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0);
    // Pixels the picture does not cover keep 0 and so count as outside.
    for (int32_t y = 0; y < height_ && y < picture.height(); ++y)
        for (int32_t x = 0; x < width_ && x < picture.width(); ++x)
            clipMask_[static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)] =
                (picture.pixel(x, y) & 0xFF) < 128 ? 1 : 0;
}

// Balances the single push in BeginDraw; RunTraceEnv calls it on the normal way and on the error
// way.
void TraceEnv::EndDraw() {
    PortPop();
}

// Runs the numbered steps below on what the canvas holds at this moment. options is changed for
// the caller as well: colorCount may become 255, the wand sets pathKind to outer edges, and its
// outlines are added to areaPaths. The answer is null when the tracer gave no list.
OPtr<List> TraceEnv::Trace(Fixed scaleX, Fixed, Object* defaultFill, Object* whiteFill, Object* defaultStroke,
                           DocMan* document, Block* block, TraceOptions& options) {
    // 1. The depth of the copy.
    int16_t depth = 16;
    // The 1-bit case is decided first, so a click with two colours would get no flood fill;
    // TraceArea raises the count to 16 before a click trace for that reason.
    if (TraceScreenDepth() <= 4 || options.colorCount <= 2)
        depth = 1;
    else if (TraceScreenDepth() == 8 || options.pathKind == kTraceOuterEdges || options.mode == kTraceModeClick)
        depth = 8;
    // Keeps the depth of the copy as made; the local depth is set to 8 further down, once the
    // colours are reduced.
    lastDepth_ = depth;
    uint8_t palette[1024] = {};
    BitmapFromCanvas(canvas_, &copy_, depth, depth == 8 ? palette : nullptr);
    TraceBitmap& bm = copy_.bitmap;
    const int32_t w = copy_.width, h = copy_.height;
    // Outside the area paths of mode 4 the copy is white.
    if (!clipMask_.empty() && w == width_ && h == height_)
        for (int32_t y = 0; y < h; ++y) {
            uint8_t* row = bm.base + static_cast<size_t>(y) * static_cast<size_t>(bm.stride);
            for (int32_t x = 0; x < w; ++x) {
                // Inside pixels stay as copied. Outside ones get the white of their depth: a set
                // bit, palette index 255, or two 0xFF bytes.
                if (clipMask_[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)])
                    continue;
                if (depth == 1)
                    row[x / 8] = static_cast<uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
                else if (depth == 8)
                    row[x] = 255;
                else
                    row[2 * x] = row[2 * x + 1] = 255;
            }
        }
    // 2. The white frame.
    uint8_t* base = bm.base;
    // 0xFF bytes mean white at each of the three depths, so the first and last rows need no case
    // of their own. With the frame in place no shape reaches the edge of the bitmap.
    std::memset(base, 0xFF, static_cast<size_t>(bm.stride));
    std::memset(base + static_cast<size_t>(h - 1) * static_cast<size_t>(bm.stride), 0xFF, static_cast<size_t>(bm.stride));
    for (int32_t y = 1; y + 1 < h; ++y) {
        uint8_t* row = base + static_cast<size_t>(y) * static_cast<size_t>(bm.stride);
        if (depth == 1) {
            row[0] |= 0x80;
            // The last pixel is seldom at the end of a byte: for w = 20 it is pixel 19, byte 2,
            // bit 0x10.
            row[(w - 1) / 8] = static_cast<uint8_t>(row[(w - 1) / 8] | (0x80 >> ((w - 1) % 8)));
        } else if (depth == 8) {
            row[0] = 255;
            row[w - 1] = 255;
        } else {
            row[0] = row[1] = 255;
            row[2 * (w - 1)] = row[2 * (w - 1) + 1] = 255;
        }
    }
    // 3. The colour table.
    colors_ = TraceColorTable{};
    uint8_t selection[256] = {};
    bool quantised = false;
    if (depth != 1) {
        if (options.pathKind == kTraceOuterEdges || options.mode == kTraceModeClick) {
            // The pixels still hold palette indexes here, and the table is filled backwards to
            // match: white, index 255, goes to entry 0. The shift widens 8-bit values to 16 bits.
            for (int i = 0; i < 256; ++i)
                for (int k = 0; k < 3; ++k)
                    colors_.rgb[255 - i][k] = static_cast<uint16_t>(palette[4 * i + k] << 8);
            // Entries 1 to 255 are now in use, whatever count was asked for.
            options.colorCount = 255;
        } else {
            uint8_t lr[256] = {}, lg[256] = {}, lb[256] = {};
            for (int i = 0; i < 256; ++i) {
                // The levels carry five bits a channel, in the same reversed order. At 16 bits the
                // palette was not requested, so these tables hold zeros.
                lr[255 - i] = static_cast<uint8_t>(palette[4 * i] >> 3);
                lg[255 - i] = static_cast<uint8_t>(palette[4 * i + 1] >> 3);
                lb[255 - i] = static_cast<uint8_t>(palette[4 * i + 2] >> 3);
            }
            uint8_t r[256], g[256], b[256];
            int16_t count = 0;
            // Grouping is asked for with plain outlines alone; centre lines and outer edges do
            // without it.
            const bool isolate = options.isolate == 1 && options.pathKind == kTraceOutlines;
            quantised = QuantizeTraceColors(&bm, options.colorCount, depth, lr, lg, lb, r, g, b, &count, selection,
                                            isolate);
            for (int i = 1; i <= count && i < 256; ++i) {
                uint16_t c[3] = {static_cast<uint16_t>(r[i] << 8), static_cast<uint16_t>(g[i] << 8),
                                 static_cast<uint16_t>(b[i] << 8)};
                if (options.greys) {
                    // The plain average of the three channels: pure red, 65280, gives 21760.
                    const auto grey = static_cast<uint16_t>(c[0] / 3 + c[1] / 3 + c[2] / 3);
                    c[0] = c[1] = c[2] = grey;
                }
                for (int k = 0; k < 3; ++k)
                    colors_.rgb[i][k] = c[k];
            }
        }
        // Exact white, where the shift by 8 would give 65280.
        colors_.rgb[0][0] = colors_.rgb[0][1] = colors_.rgb[0][2] = 65535;
        // A 16-bit copy has become one byte per pixel by now, so the choices below only have to
        // tell 1 bit from colour.
        depth = 8;
    }
    // 4. The wand.
    OPtr<List> outlines;
    if (options.mode == kTraceModeClick && depth != 1) {
        const FixedRect area{origin_.x, origin_.y, origin_.x + FixedDiv(width_ * kFixedOne, scaleX),
                             origin_.y + FixedDiv(height_ * kFixedOne, scaleX)};
        WandFloodFill(bm, area, options.click, options.tolerance, colors_);
        // Sends the filled region to TraceRegionOutlines below, the one tracer that receives the
        // outlines list.
        options.pathKind = kTraceOuterEdges;
        outlines = OPtr<List>(NewList());
    }
    // 5. The tracer.
    TraceFitRecord fit = MakeTraceFitRecord(options);
    TraceTarget target;
    target.fit = &fit;
    target.defaultFill = defaultFill;
    target.whiteFill = whiteFill;
    target.defaultStroke = defaultStroke;
    // The document's default layer is preferred; the block's is used when there is no document.
    target.layer = document ? static_cast<Object*>(document->GetDefaultLayer())
                            : (block ? static_cast<Object*>(block->GetDefaultLayer()) : nullptr);
    target.colors = &colors_;
    OPtr<List> result;
    const int16_t kind = options.pathKind;
    if (depth == 1) {
        result = kind == kTraceCentreLines || kind == kTraceCentreAndOutlines ? Trace1BitCentreLines(bm, target)
                                                                             : Trace1BitOutlines(bm, target);
    } else if (kind == kTraceOuterEdges) {
        result = TraceRegionOutlines(bm, target, options.colorCount, outlines.get());
    } else if (kind == kTraceCentreLines || kind == kTraceCentreAndOutlines) {
        result = TraceColorCentreLines(bm, target);
    } else if (options.isolate) {
        result = TraceIsolatedColorOutlines(bm, target, kFixedOne, selection, quantised);
    } else {
        result = TraceColorOutlines(bm, target, kFixedOne);
    }
    // 6. Placement in document coordinates.
    if (!result) {
        outlines = nullptr;
        return result;
    }
    const Fixed k = FixedDiv(kFixedOne, scaleX);
    TransformRecord place;
    FixedMatrix scale, move;
    MtxSetScale(scale, k, -k);
    // Pixel rows run downwards and document y upwards, hence the negative y scale and the added
    // height. At scale 2, k is 0.5; with origin (9.5, 10) and height 24 the tracer's point (1, 1)
    // goes to x = 0.5 + 9.5 - 0.5 = 9.5 and y = -0.5 + 12 + 10 - 0.5 = 21.
    MtxSetTranslate(move, origin_.x - k, FixedMul(height_ * kFixedOne, k) + origin_.y - k);
    MtxConcat(scale, move);
    MtxClassify(move);
    place.matrix = move;
    place.options = 8;
    PropLst* blockProps = block ? block->GetPropLst() : nullptr;
    for (int32_t i = 0; i < result->Count(); ++i) {
        auto* element = ObjectCast<Element>(result->At(i));
        if (!element)
            continue;
        // Held here because SetAttrList below replaces the attributes; the traced paints are put
        // back afterwards.
        OPtr<Object> fill(element->GetAttr(PropKey(Key::kFill)));
        OPtr<Object> stroke(element->GetAttr(PropKey(Key::kStroke)));
        if (options.uniform && options.colorCount < 3 && stroke)
            stroke = defaultStroke;
        // Each path gets a clone of its own, so changing one path later does not touch the block's
        // attributes.
        if (blockProps)
            element->SetAttrList(static_cast<PropLst*>(blockProps->Clone()));
        if (stroke)
            element->SetAttr(PropKey(Key::kStroke), stroke.get());
        else
            element->RemoveAttr(PropKey(Key::kStroke));
        if (fill)
            element->SetAttr(PropKey(Key::kFill), fill.get());
        else
            element->RemoveAttr(PropKey(Key::kFill));
        element->Transform(place, kPartWhole, 0);
        if (outlines && i < outlines->Count())
            if (auto* outline = ObjectCast<Element>(outlines->At(i)))
                outline->Transform(place, kPartWhole, 0);
    }
    if (outlines) {
        if (!options.areaPaths)
            options.areaPaths = OPtr<List>(NewList());
        // Appended to a list that already exists, so earlier outlines are kept; TraceArea passes
        // this list on to the tool.
        for (int32_t i = 0; i < outlines->Count(); ++i)
            options.areaPaths->Append(outlines->At(i));
    }
    return result;
}

// Draws into whichever port is current. The block's layers are used when there is a block, the
// document's otherwise.
void DrawTraceSource(DocMan* document, Block* block, const TraceOptions& options, const FixedRect& area) {
    MList* layers = block ? block->GetLayers() : (document ? document->GetLayers() : nullptr);
    if (!layers)
        return;
    DrawInfo info;
    info.boundsFilter = area;
    info.drawMode = 6;
    auto drawKind = [&](bool foreground) {
        for (int32_t i = 0; i < layers->Count(); ++i) {
            auto* layer = ObjectCast<Layer>(layers->At(i));
            if (!layer || !layer->IsVisible() || layer->IsPagesLayer() || layer->IsGuidesLayer() ||
                layer->IsForeground() != foreground)
                continue;
            for (int16_t k = 0; k < layer->GetCount(); ++k) {
                Element* element = layer->GetElem(k);
                FixedRect box{};
                // Elements without a box or clear of the area are skipped before the cost of
                // drawing them.
                if (!element || !element->GetBBox(0, &box) || !RectsOverlap(box, area))
                    continue;
                element->Draw(info);
            }
        }
    };
    // The background goes first so that foreground elements cover it. A layers value of 0 means
    // both kinds, 1 the foreground and 2 the background.
    if (options.layers == 0 || options.layers == 2)
        drawKind(false);
    if (options.layers == 0 || options.layers == 1)
        drawKind(true);
}

OPtr<List> RunTraceEnv(Fixed scaleX, Fixed scaleY, const FixedRect& rect, int16_t, Object* defaultFill,
                       Object* whiteFill, Object* defaultStroke, DocMan* document, Block* block,
                       TraceOptions& options) {
    OPtr<TraceEnv> env(NewObject<TraceEnv>());
    env->Init(TraceEnv::kClassId, scaleX, scaleY, rect, TraceCanvasDepth(options));
    env->BeginDraw();
    OPtr<List> result;
    try {
        DrawTraceSource(document, block, options, rect);
        // Has to come after Init, which sets the mask's size and origin, and before Trace, which
        // applies it.
        if (options.mode == kTraceModeInside && options.areaPaths)
            env->ClipToPaths(options.areaPaths.get(), scaleX);
        result = env->Trace(scaleX, scaleY, defaultFill, whiteFill, defaultStroke, document, block, options);
    } catch (...) {
        // Gives the port back before the error travels on; the environment is released when env
        // goes out of scope.
        env->EndDraw();
        throw;
    }
    env->EndDraw();
    return result;
}

}  // namespace iw
