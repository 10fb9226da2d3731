#pragma once
// The tracing environment: an offscreen canvas into which the chosen layers
// of a document are drawn as on screen, copied into a bitmap with a white
// one-pixel frame, reduced to the trace's colours and handed to the tracer
// that matches the options; the paths that come back are placed in
// document coordinates and dressed with the block's attributes.

#include <cstdint>
#include <vector>

#include "Core/Math/FixedMath.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/MetaClass.h"
#include "Core/Object/Object.h"
#include "tools/TraceOutline.h"
#include "tools/TraceTypes.h"

namespace iw {

class Block;
class DocMan;
class List;
class OffscreenCanvas;

// The canvas copy of a trace: the descriptor and the storage it points at,
// and at 8 bits the palette (256 entries of red, green, blue, 0).
struct TraceCanvasCopy {
    std::vector<uint8_t> bytes;
    TraceBitmap bitmap;
    int32_t width = 0, height = 0;
};
// The canvas copied at 1, 8 or 16 bits, rows top first, the row stride of
// TraceRowStride. 1 bit: a pixel lighter than middle grey is white. 8 bits:
// the nearest entry of the trace palette (a 6 x 7 x 6 colour cube and four
// greys, index 255 white), whose 1024 bytes go to palette when given. 16
// bits: 5-5-5 pixels. -108 when the canvas has no pixels.
void BitmapFromCanvas(OffscreenCanvas* canvas, TraceCanvasCopy* out, int16_t depth, uint8_t* palette);

// The colour reduction of a 16- or 8-bit copy to count colours (white at
// index 0, the colours at 1 .. out count), every pixel rewritten as one
// byte of 255 minus its index. With the isolate flag the selection buffer
// receives the coarse group of each entry (1 .. 6: traced first) and the
// answer is whether that grouping ran.
bool QuantizeTraceColors(TraceBitmap* bitmap, int16_t count, int16_t depth, const uint8_t* levelRed,
                         const uint8_t* levelGreen, const uint8_t* levelBlue, uint8_t outRed[256],
                         uint8_t outGreen[256], uint8_t outBlue[256], int16_t* outCount, uint8_t selection[256],
                         bool isolate);

class TraceEnv : public Object {
    IW_OBJECT_CLASS(TraceEnv, classid::kTraceEnv)
public:
    TraceEnv() = default;
    ~TraceEnv() override;
    using Object::Init;

    // The canvas for rect at the scale (the screen's depth rules first),
    // aligned on whole pixels one pixel beyond the rect on every side.
    virtual void Init(int32_t classId, Fixed scaleX, Fixed scaleY, const FixedRect& rect, int16_t depth);
    virtual void BeginDraw();
    virtual void EndDraw();
    // Copies, frames, reduces and traces the canvas; places the paths.
    virtual OPtr<List> Trace(Fixed scaleX, Fixed scaleY, Object* defaultFill, Object* whiteFill, Object* defaultStroke,
                             DocMan* document, Block* block, TraceOptions& options);

    // Mode 4: only what lies inside the paths is traced (the copy is white
    // outside them).
    virtual void ClipToPaths(List* paths, Fixed scale);

    OffscreenCanvas* GetCanvas() const { return canvas_; }
    FixedPoint GetOrigin() const { return origin_; }
    int32_t PixelWidth() const { return width_; }
    int32_t PixelHeight() const { return height_; }
    // The bitmap of the last Trace, as the tracer got it (for tests).
    const TraceCanvasCopy& LastBitmap() const { return copy_; }
    const TraceColorTable& LastColors() const { return colors_; }
    int16_t LastDepth() const { return lastDepth_; }

private:
    OffscreenCanvas* canvas_ = nullptr;  // retained
    FixedPoint origin_{};
    int32_t width_ = 0, height_ = 0;
    TraceCanvasCopy copy_;
    TraceColorTable colors_;
    int16_t lastDepth_ = 0;
    std::vector<uint8_t> clipMask_;  // one byte a pixel, rows top first; empty: no clip
};

// The depth of the canvas: 1 for two colours or fewer; otherwise 8 for the
// outer-edge kind or the wand, else the options' depth when it is 8, else 16.
int16_t TraceCanvasDepth(const TraceOptions& options);
// The screen's bits per pixel the environment reads (32 on our displays);
// tests set a palette screen.
void SetTraceScreenDepth(int16_t bits);
int16_t TraceScreenDepth();

// The pixel rectangle of the canvas: rect scaled, left and bottom floored
// minus one, right and top ceiled plus one; its origin in document units.
void AlignTraceRect(const FixedRect& rect, Fixed scaleX, Fixed scaleY, FixedPoint* origin, int32_t* width,
                    int32_t* height);

// Draws the source of the trace into the current port: the wanted layers'
// elements over the area; in mode 4 only what lies inside the area paths.
void DrawTraceSource(DocMan* document, Block* block, const TraceOptions& options, const FixedRect& area);

// One trace of the area at the scale: the environment made, drawn into,
// traced and released. Errors end and release it and pass on.
OPtr<List> RunTraceEnv(Fixed scaleX, Fixed scaleY, const FixedRect& rect, int16_t dpi, Object* defaultFill,
                       Object* whiteFill, Object* defaultStroke, DocMan* document, Block* block,
                       TraceOptions& options);

}  // namespace iw
