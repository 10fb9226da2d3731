/*
 * Gives a canvas a memory device context with its own bitmap selected into it, and works on that
 * bitmap's pixels. Apart from CreateOnDC, the creation methods go through MakeBitmap, which drops
 * the earlier bitmap, selects a new one and sets a plain mapping that the caller may then replace.
 * Warp and ApplyLens copy the pixels into a DIB, change them there and stretch the outcome onto a
 * device context. The factories at the end allocate the object, run one creation method and delete
 * the object if that raises. SelectAppPalette and RestorePalette work as a pair, because one
 * earlier palette is remembered.
 */
#include "Core/Paint/OffscreenCanvas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Render/DIBBuffer.h"
#include "Core/Render/DIBConvert.h"
#include "Core/Render/DisplayPalette.h"
#include "Core/Paint/LensEffects.h"
#include "platform/constants.h"

namespace iw {

namespace offscreen_detail {

// Rounds 16.16 to the nearest whole pixel, halves upwards: 2.5 gives 3 and -2.5 gives -2. The sum
// is made in 64 bits so that adding the half to a value near the top of the range cannot overflow.
int32_t WholePixels(Fixed v) {
    return static_cast<int32_t>((static_cast<int64_t>(v) + kFixedHalf) >> 16);
}

// The depth of a device context's pixels: its bitmap's when it holds one.
int DeviceDepth(const plat::DC* dc) {
    // Callers treat a depth below 2 as monochrome, so a missing context counts as monochrome too.
    if (!dc)
        return 0;
    if (!dc->bitmap().empty())
        return dc->bitmap().bpp();
    return dc->caps(static_cast<int>(plat::BITSPIXEL));
}

// The caller must have checked that four bytes exist at the offset. Each byte is widened before
// its shift, so a top byte of 128 or more does not shift into an int's sign bit.
uint32_t ReadLe32(const std::vector<uint8_t>& d, size_t at) {
    return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 |
           static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}

void WriteLe32(std::vector<uint8_t>& d, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i)
        d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A packed DIB with the header and colour table of another (as
// BitmapToDIB writes it: 40-byte header, bottom-up rows) at width x height,
// every pixel byte 255; false when the model is malformed or the size
// cannot be counted.
bool BlankDIBLike(const std::vector<uint8_t>& model, int32_t width, int32_t height, std::vector<uint8_t>* out) {
    // The size test has to come first, because the reads below reach into the 40-byte header.
    if (model.size() < 40 || ReadLe32(model, 0) != 40 || width <= 0 || height <= 0)
        return false;
    const int32_t bits = model[14] | model[15] << 8;
    if (bits <= 0 || bits > 32)
        return false;
    // A used count of zero means a full table at 8 bits or less. At 8 bits that is 256 entries or
    // 1024 bytes; at 24 bits a zero count means no table.
    const uint32_t used = ReadLe32(model, 32);
    const size_t table = 4 * static_cast<size_t>(bits <= 8 && used == 0 ? 1u << bits : used);
    if (40 + table > model.size())
        return false;
    // Rows are padded to four bytes: 5 pixels of 24 bits give (120 + 31) / 8 = 18, cut down to 16,
    // which holds the 15 bytes used. The 64-bit arithmetic lets the limit test below see an
    // oversized image.
    const int64_t rowBytes = ((int64_t{width} * bits + 31) / 8) & ~int64_t{3};
    const int64_t image = rowBytes * height;
    if (image > INT32_MAX)
        return false;
    // Header and table are copied first, then width, height and image size are patched, and only
    // then is the pixel area added, so FillDIBBits finds a header that agrees with the buffer.
    out->assign(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(40 + table));
    WriteLe32(*out, 4, static_cast<uint32_t>(width));
    WriteLe32(*out, 8, static_cast<uint32_t>(height));
    WriteLe32(*out, 20, static_cast<uint32_t>(image));
    out->resize(out->size() + static_cast<size_t>(image));
    FillDIBBits(*out, 255);
    return true;
}

}  // namespace offscreen_detail

OffscreenCanvas::OffscreenCanvas() = default;

OffscreenCanvas::~OffscreenCanvas() {
    ReleaseBitmap();
}

void OffscreenCanvas::ReleaseBitmap() {
    // The context gets its first bitmap back before the canvas's own is released, since a bitmap
    // should not be freed while selected. The base canvas then drops its context pointer before
    // the context is destroyed. A canvas that holds nothing passes through unharmed.
    if (memoryDc_ && !priorBitmap_.empty())
        memoryDc_->select(priorBitmap_);
    priorBitmap_ = plat::Bitmap();
    SetHDC(nullptr);
    memoryDc_.reset();
    DIBBuffer::Release(&dib_);
}

// Without a context the answer is one shared empty bitmap, so the returned reference stays valid.
const plat::Bitmap& OffscreenCanvas::GetBitmap() const {
    static const plat::Bitmap kNone;
    return memoryDc_ ? memoryDc_->bitmap() : kNone;
}

void OffscreenCanvas::MakeBitmap(int32_t width, int32_t height, bool reference, MCanvas* referenceCanvas,
                                 bool monochrome) {
    // The old bitmap goes before anything can fail, so a raise below leaves the canvas without a
    // bitmap rather than with the former one.
    ReleaseBitmap();
    const plat::DC* referenceDc = nullptr;
    if (reference && referenceCanvas)
        referenceDc = referenceCanvas->GetHDC();
    auto memory = plat::DC::memory(referenceDc);
    if (!memory)
        Raise(err::kMemory);
    // A bitmap compatible with the memory context alone is monochrome; one
    // like a reference device is the display's offscreen bitmap (its
    // layout and information block kept in the canvas's record).
    const bool mono = monochrome || !reference || (referenceDc && offscreen_detail::DeviceDepth(referenceDc) < 2);
    if (width <= 0 || height <= 0)
        Raise(kErrNoBitmap);
    plat::Bitmap bitmap;
    if (mono)
        bitmap = plat::Bitmap::createMono(width, height);
    else if (DIBBuffer::Create(&dib_, plat::Rect{0, 0, width, height}))
        bitmap = dib_.bitmap;
    if (bitmap.empty()) {
        DIBBuffer::Release(&dib_);
        Raise(kErrNoBitmap);
    }
    // The bitmap that came with the context is kept for ReleaseBitmap to select again.
    priorBitmap_ = memory->select(bitmap);
    memoryDc_ = std::move(memory);
    // The scale is read before InitFromContext and set again after it, so it survives whatever
    // that call does to the mapping.
    Fixed savedScale[2];
    {
        FixedPoint scale;
        GetScale(scale);
        savedScale[0] = scale.x;
        savedScale[1] = scale.y;
    }
    CanvasContext context;
    context.dc = memoryDc_.get();
    InitFromContext(GetClassId(), &context);
    const FixedRect frame{0, 0, width * kFixedOne, height * kFixedOne};
    SetMapping(0, 0, savedScale[0], savedScale[1], frame, frame);
}

MCanvas* OffscreenCanvas::CreateForSize(int32_t, int32_t width, int32_t height, bool reference) {
    Object::Init(kClassId);
    // With reference true and no reference canvas, MakeBitmap has no device to find monochrome and
    // makes a colour bitmap; with false it makes a monochrome one.
    MakeBitmap(width, height, reference, nullptr, false);
    return this;
}

MCanvas* OffscreenCanvas::CreateLike(int32_t, MCanvas* reference) {
    Object::Init(kClassId);
    FixedPoint origin{0, 0}, scale{kFixedOne, kFixedOne};
    FixedRect bounds{}, visible{};
    if (reference)
        reference->GetMapping(&origin, &scale, &bounds, &visible);
    // Each edge is rounded before subtracting, while CreateForRect rounds the difference: edges
    // 0.5 and 10.4 give 10 - 1 = 9 pixels here but 10 there. A null reference leaves the bounds
    // empty, and MakeBitmap raises on the zero size.
    const int32_t w = offscreen_detail::WholePixels(bounds.x1) - offscreen_detail::WholePixels(bounds.x0);
    const int32_t h = offscreen_detail::WholePixels(bounds.y1) - offscreen_detail::WholePixels(bounds.y0);
    MakeBitmap(w, h, true, reference, false);
    // Replaces the mapping MakeBitmap set, and must precede EraseClipBox so that the erase works
    // in the final coordinates.
    SetMapping(origin.x, origin.y, scale.x, scale.y, bounds, visible);
    EraseClipBox();
    return this;
}

MCanvas* OffscreenCanvas::CreateOnDC(int32_t, plat::DC* dc) {
    if (!dc || dc->bitmap().empty())
        Raise(err::kMemory);
    const plat::Bitmap& held = dc->bitmap();
    CanvasContext context;
    context.dc = dc;
    // The result is a separate canvas on the caller's context; this object only lends its scale,
    // and NewCanvasOnDC deletes it afterwards.
    MCanvas* canvas = NewMCanvasForContext(&context);
    FixedPoint scale;
    GetScale(scale);
    const FixedRect frame{0, 0, held.width() * kFixedOne, held.height() * kFixedOne};
    canvas->SetMapping(0, 0, scale.x, scale.y, frame, frame);
    return canvas;
}

MCanvas* OffscreenCanvas::CreateForRect(int32_t, Fixed originX, Fixed originY, Fixed scaleX, Fixed scaleY,
                                        const FixedRect& rect, int16_t depth) {
    Object::Init(kClassId);
    const int32_t w = offscreen_detail::WholePixels(rect.x1 - rect.x0);
    const int32_t h = offscreen_detail::WholePixels(rect.y1 - rect.y0);
    // Depth only chooses between monochrome and colour: 8 and 24 ask for the same kind of bitmap.
    MakeBitmap(w, h, depth >= 2, nullptr, depth < 2);
    SetMapping(originX, originY, scaleX, scaleY, rect, rect);
    EraseClipBox();
    return this;
}

OffscreenCanvas* OffscreenCanvas::Warp(const FixedMatrix& matrix) {
    FixedRect frame{};
    GetMapping(nullptr, nullptr, &frame, nullptr);
    const int32_t frameW = offscreen_detail::WholePixels(frame.x1 - frame.x0);
    const int32_t frameH = offscreen_detail::WholePixels(frame.y1 - frame.y0);
    const int32_t s = std::max(frameW, frameH);
    // The frame's corners in device order: top-left, top-right,
    // bottom-right, bottom-left (device y grows downwards; the scale by
    // (f, -f) turns it upwards).
    const FixedPoint source[4] = {{0, 0}, {frameW * kFixedOne, 0}, {frameW * kFixedOne, frameH * kFixedOne},
                                  {0, frameH * kFixedOne}};
    // Searches for a power-of-two factor. It doubles while the result is smaller than the frame's
    // longer side and halves when the result passes 512 pixels or overflows; after one halving the
    // first fit ends the search, so it cannot swing back and forth. A 100-pixel frame under a
    // quarter scale gives 25, 50, then 100 at factor 4. A 1000-pixel frame under identity gives
    // 1000, then 500 at one half.
    Fixed f = kFixedOne;
    bool down = false, up = false;
    FixedPoint quad[4]{};
    FixedRect box{};
    for (;;) {
        // The answer is dropped: the call clears earlier overflow, so the later test speaks for
        // this pass alone.
        FixedOverflowTest();
        // Each pass starts from the caller's matrix; reusing the last product would compound the
        // factors.
        FixedMatrix m = matrix;
        FixedMatrix scaling;
        MtxSetScale(scaling, f, -f);
        MtxConcat(scaling, m);
        for (int i = 0; i < 4; ++i) {
            const FixedPoint p = MtxTransformPoint(m, source[i].x, source[i].y);
            // Whole-pixel corners keep the shift by 16 below exact.
            quad[i] = FixedPoint{FixedRoundWhole(p.x), FixedRoundWhole(p.y)};
        }
        QuadBounds(quad, &box);
        const int64_t extent =
            std::max(static_cast<int64_t>(box.x1) - box.x0, static_cast<int64_t>(box.y1) - box.y0) >> 16;
        const bool overflow = FixedOverflowTest();
        if (extent > kWarpMaxPixels || overflow) {
            down = true;
            if (f <= kWarpMinFactor)
                break;
            f /= 2;
        } else {
            if (extent >= s || down)
                break;
            up = true;
            if (f >= kWarpMaxFactor)
                break;
            f *= 2;
        }
    }
    (void)up;
    lastWarpFactor_ = f;
    // A transformation that still leaves the 16.16 range at the smallest
    // factor has saturated corners: the result is kept to the warp's bound
    // instead of a bitmap of the saturated size.
    const int64_t widest = (static_cast<int64_t>(box.x1) - box.x0) >> 16;
    const int64_t highest = (static_cast<int64_t>(box.y1) - box.y0) >> 16;
    const int32_t boxW = static_cast<int32_t>(std::clamp<int64_t>(widest, 0, kWarpMaxPixels));
    const int32_t boxH = static_cast<int32_t>(std::clamp<int64_t>(highest, 0, kWarpMaxPixels));
    const int sourceDepth = offscreen_detail::DeviceDepth(memoryDc_.get());
    // The bitmap is one pixel wider and higher than the box.
    auto* result = NewOffscreenCanvas(FixedPoint{0, 0}, FixedPoint{f, f},
                                      FixedRect{0, 0, (boxW + 1) * kFixedOne, (boxH + 1) * kFixedOne},
                                      static_cast<int16_t>(sourceDepth));
    try {
        result->lastWarpFactor_ = f;
        if (boxW > 0 && boxH > 0 && memoryDc_) {
            // The palette is in place before the pixels are converted. The failure branches below
            // restore it before raising, because the catch block only deletes the result.
            SelectAppPalette();
            // True-colour pixels stay true colour; monochrome stays one bit;
            // anything else goes through the application palette.
            const int depth = sourceDepth >= 24 ? 24 : (sourceDepth < 2 ? 1 : 8);
            std::vector<uint8_t> dib, blank;
            const plat::Palette* palette = GetAppPalette();
            // The blank takes the source's header and colour table, so both share one pixel format
            // and the same palette indices.
            if (!BitmapToDIB(memoryDc_->bitmap(), kDibRgb, depth, palette, dib) ||
                !offscreen_detail::BlankDIBLike(dib, boxW, boxH, &blank)) {
                RestorePalette();
                Raise(err::kMemory);
            }
            // Moves the corners so that the box starts at 0, 0. Saturated corners can lie further
            // apart than a Fixed holds, hence the 64-bit difference and the clamp.
            for (FixedPoint& p : quad) {
                p.x = static_cast<Fixed>(std::clamp<int64_t>(static_cast<int64_t>(p.x) - box.x0, kFixedMin, kFixedMax));
                p.y = static_cast<Fixed>(std::clamp<int64_t>(static_cast<int64_t>(p.y) - box.y0, kFixedMin, kFixedMax));
            }
            // Corners 0, 1 and 3 are the images of the frame's top-left,
            // top-right and bottom-left.
            BlitDIBToParallelogram(dib, blank, plat::Rect{0, 0, frameW, frameH}, quad, true);
            const plat::Bitmap warped = DIBToBitmap(blank.data(), blank.size(), palette);
            if (warped.empty()) {
                RestorePalette();
                Raise(err::kMemory);
            }
            if (plat::DC* target = result->GetHDC()) {
                target->setStretchMode(static_cast<int>(plat::COLORONCOLOR));
                target->stretchDib(plat::Rect{0, 1, boxW, boxH + 1}, warped, plat::Rect{0, 0, boxW, boxH},
                                   plat::SRCCOPY);
            }
            RestorePalette();
        }
    } catch (...) {
        delete result;  // nobody holds it yet
        throw;
    }
    return result;
}

void OffscreenCanvas::ApplyLens() {
    if (!memoryDc_ || memoryDc_->bitmap().empty())
        return;
    plat::Bitmap dib = memoryDc_->toDib(24);
    if (dib.empty())
        Raise(err::kMemory);
    // Remembers the last colour and its result, so a run of equal pixels is computed once. The
    // result for black is computed up front to make the first comparison valid.
    uint16_t lastIn[3] = {0, 0, 0};
    uint16_t lastOut[3];
    ApplyLensEffectsRGB(lastOut, lastIn, 0);
    for (int32_t y = 0; y < dib.height(); ++y) {
        uint8_t* row = dib.row(y);
        for (int32_t x = 0; x < dib.width(); ++x) {
            uint8_t* px = row + 3 * x;  // blue, green, red
            // The effects take 16-bit components: 0x80 goes in as 0x8000, and the high byte of the
            // result is stored.
            const uint16_t in[3] = {static_cast<uint16_t>(px[2] << 8), static_cast<uint16_t>(px[1] << 8),
                                    static_cast<uint16_t>(px[0] << 8)};
            if (in[0] != lastIn[0] || in[1] != lastIn[1] || in[2] != lastIn[2]) {
                std::copy(in, in + 3, lastIn);
                ApplyLensEffectsRGB(lastOut, in, 0);
            }
            px[2] = static_cast<uint8_t>(lastOut[0] >> 8);
            px[1] = static_cast<uint8_t>(lastOut[1] >> 8);
            px[0] = static_cast<uint8_t>(lastOut[2] >> 8);
        }
    }
    const plat::Rect all{0, 0, dib.width(), dib.height()};
    memoryDc_->stretchDib(all, dib, all, plat::SRCCOPY);
}

void OffscreenCanvas::RestorePalette() {
    // The flag makes a call without a saved palette, or a second call, do nothing.
    if (!memoryDc_ || !paletteSaved_)
        return;
    memoryDc_->selectPalette(savedPalette_);
    memoryDc_->realizePalette();
    savedPalette_ = plat::Palette();
    paletteSaved_ = false;
}

void OffscreenCanvas::SelectAppPalette() {
    const plat::Palette* palette = GetAppPalette();
    // With no palette to select nothing is saved, so the matching RestorePalette leaves the
    // context alone.
    if (!memoryDc_ || !palette || palette->empty())
        return;
    savedPalette_ = memoryDc_->selectPalette(*palette);
    paletteSaved_ = true;
    memoryDc_->realizePalette();
}

// ---- Factories

namespace offscreen_detail {

// Runs a creation method on a new object and hands that object back, so it suits only methods that
// answer the canvas they were called on; NewCanvasOnDC has its own version for that reason.
template <class Create>
OffscreenCanvas* MakeOffscreen(Create create) {
    auto* canvas = new OffscreenCanvas();
    MCanvas* made = nullptr;
    try {
        made = create(*canvas);
    } catch (...) {
        delete canvas;
        throw;
    }
    if (!made) {
        delete canvas;
        Raise(err::kMemory);
    }
    return canvas;
}

}  // namespace offscreen_detail

OffscreenCanvas* NewOffscreenForSize(int32_t width, int32_t height, bool reference) {
    return offscreen_detail::MakeOffscreen([&](OffscreenCanvas& c) {
        return c.CreateForSize(OffscreenCanvas::kClassId, width, height, reference);
    });
}

OffscreenCanvas* NewOffscreenLike(MCanvas* canvas) {
    return offscreen_detail::MakeOffscreen(
        [&](OffscreenCanvas& c) { return c.CreateLike(OffscreenCanvas::kClassId, canvas); });
}

MCanvas* NewCanvasOnDC(plat::DC* dc) {
    auto* canvas = new OffscreenCanvas();
    MCanvas* made = nullptr;
    try {
        made = canvas->CreateOnDC(OffscreenCanvas::kClassId, dc);
    } catch (...) {
        delete canvas;
        throw;
    }
    // A null result also differs from canvas, so the helper is freed before the raise below.
    if (made != canvas)
        delete canvas;
    if (!made)
        Raise(err::kMemory);
    return made;
}

OffscreenCanvas* NewOffscreenCanvas(FixedPoint origin, FixedPoint scale, const FixedRect& rect, int16_t depth) {
    return offscreen_detail::MakeOffscreen([&](OffscreenCanvas& c) {
        return c.CreateForRect(OffscreenCanvas::kClassId, origin.x, origin.y, scale.x, scale.y, rect, depth);
    });
}

}  // namespace iw
