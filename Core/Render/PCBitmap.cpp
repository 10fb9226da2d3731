/*
 * Copies a canvas's pixels into a DIB held by the bitmap object, turns the rows top-down and
 * describes them in a pixel record. NewPCBitmap creates the object and runs Capture, which retains
 * the canvas until the next successful capture or destruction. The record points into the object's
 * own buffer, so it must not be used after the object is gone or has captured again.
 */
#include "Core/Render/PCBitmap.h"

#include <algorithm>
#include <new>

#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MetaClass.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DIBConvert.h"
#include "Core/Render/DisplayPalette.h"
#include "platform/gfx.h"

namespace iw {

namespace {

constexpr int32_t kNoMemory = -108;

uint32_t Le32(const uint8_t* p) { return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24; }

}  // namespace

PCBitmap::PCBitmap(const PCBitmap& other) : Object(other), dib_(other.dib_), canvas_(other.canvas_) {
    RetainObj(canvas_);
}

PCBitmap::~PCBitmap() {
    if (canvas_)
        canvas_->Release();
}

void PCBitmap::Capture(int32_t classId, MCanvas* canvas, PCPixelRecord* record, int16_t depth,
                       std::vector<uint8_t>* paletteRgb) {
    (void)classId;
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    if (!dc)
        Raise(kNoMemory);
    // The canvas's own bitmap, taken out of its context for the copy and
    // put back after it.
    plat::Bitmap placeholder = plat::Bitmap::createMono(1, 1);
    plat::Bitmap own = dc->select(placeholder);
    std::vector<uint8_t> dib;
    bool made = false;
    try {
        made = !own.empty() &&
               BitmapToDIB(own, kDibRgb, depth, depth == 8 ? GetAppPalette() : nullptr, dib);
    } catch (const std::bad_alloc&) {
        // Noted as a flag instead of raised here, so that the canvas gets its own bitmap back
        // first.
        made = false;
    }
    if (!own.empty())
        dc->select(own);
    if (!made || dib.size() < 40)
        Raise(kNoMemory);
    const uint32_t headerSize = Le32(dib.data());
    const int32_t width = static_cast<int32_t>(Le32(dib.data() + 4));
    const int32_t height = std::abs(static_cast<int32_t>(Le32(dib.data() + 8)));
    const uint32_t used = Le32(dib.data() + 32);
    // A zero colour count in the header means a full palette, 256 entries at depth 8; above depth
    // 8 no palette is counted.
    const uint32_t colours = depth <= 8 ? (used ? used : 1u << depth) : 0;
    const size_t first = size_t{headerSize} + size_t{colours} * 4;
    // Rows are padded to 4 bytes: 5 pixels at depth 24 are 120 bits, (120 + 31) / 8 = 18, rounded
    // down to 16.
    const size_t rowBytes = ((size_t(depth) * size_t(width) + 31) / 8) & ~size_t{3};
    // The record keeps rowBytes in 16 bits, hence the upper limit. Failing here leaves the
    // previous capture in place.
    if (first + rowBytes * size_t(height) > dib.size() || rowBytes > 0xFFFF)
        Raise(kNoMemory);
    // The DIB's rows run bottom-up: turned so that the first is the top.
    uint8_t* rows = dib.data() + first;
    for (int32_t y = 0; y < height / 2; ++y)
        std::swap_ranges(rows + size_t(y) * rowBytes, rows + size_t(y + 1) * rowBytes,
                         rows + size_t(height - 1 - y) * rowBytes);
    if (depth == 8 && paletteRgb) {
        paletteRgb->assign(768, 0);
        for (uint32_t i = 0; i < std::min<uint32_t>(colours, 256); ++i) {
            // DIB palette entries are blue, green, red and an unused byte, so the order is
            // reversed for RGB.
            const uint8_t* q = dib.data() + headerSize + 4 * i;
            (*paletteRgb)[3 * i] = q[2];
            (*paletteRgb)[3 * i + 1] = q[1];
            (*paletteRgb)[3 * i + 2] = q[0];
        }
    }
    dib_ = std::move(dib);
    // Retained before the old canvas is released, so capturing the same canvas again cannot drop
    // its last reference.
    RetainObj(canvas);
    if (canvas_)
        canvas_->Release();
    canvas_ = canvas;
    if (record) {
        record->firstPixel = dib_.data() + first;
        record->rowBytes = static_cast<uint16_t>(rowBytes);
        record->zero1 = record->zero2 = 0;
        // Sizes go out as 16.16 values: 640 pixels become 640 x 65536.
        record->width = width << 16;
        record->height = height << 16;
    }
}

PCBitmap* NewPCBitmap(MCanvas* canvas, PCPixelRecord* record, int16_t depth, std::vector<uint8_t>* paletteRgb) {
    // Object allocation raises -108 itself when memory fails.
    PCBitmap* bitmap = new PCBitmap();
    bitmap->Init(PCBitmap::kClassId);
    try {
        bitmap->Capture(PCBitmap::kClassId, canvas, record, depth, paletteRgb);
    } catch (...) {
        // The caller never receives the pointer on failure, so the object is released here.
        bitmap->Release();
        throw;
    }
    return bitmap;
}

IW_REGISTER_CLASS(PCBitmap);

}  // namespace iw
