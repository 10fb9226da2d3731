/*
 * Maps a canvas's fixed-point space, where y grows upwards, onto a device context whose y grows
 * downwards, and draws simple shapes and copies through it. SetMapping stores the mapping that
 * GetMatrix turns into a matrix, and ToClientRect flips rectangles against the client height.
 * Activate makes a canvas the device cache's active one, and Apply then carries the current port
 * frame's pattern, colour, clip and pen mode to the DC, through SelectPenAndBrush for the colours.
 * The shape methods draw with that selection and return false when they have not drawn the shape.
 * The pattern rows and the device rectangle live in module state shared by the canvases, so
 * loading a pattern for one affects the next selection on another.
 */
#include "Core/Render/Canvas.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Core/Object/Runtime.h"
#include "Core/Render/ClipDash.h"
#include "Core/Render/DisplayPalette.h"
#include "Core/Render/DrawPort.h"
#include "platform/app.h"
#include "platform/gfx.h"
#include "platform/window.h"

namespace iw {

namespace canvas_detail {

// The shared pattern bitmap and the active canvas's device rectangle.
struct CanvasModule : RuntimeState {
    // Rows as LoadPatternBitmap leaves them, complemented and rotated. They mean something only
    // while loaded is true; unloading leaves the old bytes in place.
    uint8_t pattern[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    bool loaded = false;
    plat::Rect deviceRect{};
};

CanvasModule& Module() {
    return Runtime::Get().State<CanvasModule>();
}

int32_t RoundPixel(Fixed v) {
    return static_cast<int32_t>((static_cast<int64_t>(v) + kFixedHalf) >> 16);
}

plat::Rect RoundRect(const FixedRect& r) {
    return plat::Rect{RoundPixel(r.x0), RoundPixel(r.y0), RoundPixel(r.x1), RoundPixel(r.y1)};
}

// Dither patterns, entry U (1..8) at index U - 1: 4U of the 64 pixels take
// the second colour.
constexpr uint8_t kDitherTable[8][8] = {
    {0x77, 0xFF, 0xFF, 0xFF, 0x77, 0xFF, 0xFF, 0xFF}, {0x77, 0xFF, 0xDD, 0xFF, 0x77, 0xFF, 0xDD, 0xFF},
    {0x55, 0xFF, 0xDD, 0xFF, 0x55, 0xFF, 0xDD, 0xFF}, {0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF, 0x55, 0xFF},
    {0x55, 0xBB, 0x55, 0xFF, 0x55, 0xBB, 0x55, 0xFF}, {0x55, 0xBB, 0x55, 0xEE, 0x55, 0xBB, 0x55, 0xEE},
    {0x55, 0xAA, 0x55, 0xEE, 0x55, 0xAA, 0x55, 0xEE}, {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA},
};

// The grey ramp of GetGreyPattern: every 8-byte window has 0 to 8 one bits.
constexpr uint8_t kGreyRamp[72] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x81, 0x00, 0x00, 0x10, 0x18, 0x00, 0x00, 0x00, 0x81,
    0x00, 0x00, 0x10, 0x18, 0x00, 0x00, 0x01, 0x81, 0x00, 0x00, 0x18, 0x18, 0x00, 0x00, 0x01, 0x81,
    0x00, 0x00, 0x18, 0x18, 0x00, 0x00, 0x81, 0x81,
};

// Yields the same five levels as Grid does for a byte, for instance 95 gives 64 and 96 gives 128.
uint8_t Snap5(uint8_t c) {
    if (c < 32)
        return 0;
    if (c < 96)
        return 64;
    if (c < 160)
        return 128;
    if (c < 224)
        return 192;
    return 255;
}

// Rounds to the nearest multiple of 64 and caps the top step at 255 so that it fits a byte: 80
// gives 64, and 230 gives 256, cut to 255.
int Grid(int c) {
    return std::min(((c + 32) / 64) * 64, 255);
}

// The result depends on the machine's byte order, which does no harm because it is used just to
// compare two patterns for equality in the brush cache.
uint64_t PackRows(const uint8_t rows[8]) {
    uint64_t v = 0;
    std::memcpy(&v, rows, 8);
    return v;
}

// Restores a pen and brush selected for one shape.
struct SelectionSaver {
    plat::DC& dc;
    plat::Pen pen;
    plat::Brush brush;
    // Captures the current selection at construction, so a pen or brush meant to outlast the shape
    // has to be selected before the saver is made.
    explicit SelectionSaver(plat::DC& d) : dc(d), pen(d.pen()), brush(d.brush()) {}
    ~SelectionSaver() {
        dc.setPen(pen);
        dc.setBrush(brush);
    }
    SelectionSaver(const SelectionSaver&) = delete;
    SelectionSaver& operator=(const SelectionSaver&) = delete;
};

// Modes other than 1 to 3 share the default operation.
uint32_t RasterOp(int16_t mode) {
    switch (mode) {
    case 1:
        return 0x990066;
    case 2:
        return 0x8800C6;
    case 3:
        return 0xBB0226;
    default:
        return 0xCC0020;
    }
}

// The whole-pixel device rectangle of a rectangle in the canvas's space.
plat::Rect DevicePixels(MCanvas& canvas, const FixedRect& r) {
    // GetMatrix negates the y scale, so with a positive scale the lower corner lands at the larger
    // device y. Normalizing puts the corners back in left-top, right-bottom order.
    FixedMatrix m;
    canvas.GetMatrix(m);
    const FixedPoint a = MtxTransformPoint(m, r.x0, r.y0);
    const FixedPoint b = MtxTransformPoint(m, r.x1, r.y1);
    return plat::normalized(plat::Rect{RoundPixel(a.x), RoundPixel(a.y), RoundPixel(b.x), RoundPixel(b.y)});
}

// Runs draw with the port focused on canvas, pushing a port frame for it
// when it is not already the port's canvas.
template <class Draw>
void WithPortOn(MCanvas* canvas, Draw draw) {
    // Remembered before the port changes, since after PortSetCanvas the comparison would no longer
    // tell whether a frame has to be popped.
    const bool push = canvas != PortGetCanvas();
    if (push) {
        PortPush();
        PortSetCanvas(canvas);
    }
    try {
        PortForceFocus();
        draw();
    } catch (...) {
        // The pushed frame must come off on this path too, or the caller would go on drawing with
        // the wrong canvas as the port's current one.
        if (push)
            PortPop();
        throw;
    }
    if (push)
        PortPop();
}

// A new canvas set up by init; deleted again when init throws.
template <class Init>
MCanvas* NewCanvasWith(Init init) {
    MCanvas* canvas = new MCanvas();
    try {
        init(*canvas);
    } catch (...) {
        delete canvas;
        throw;
    }
    return canvas;
}
}  // namespace canvas_detail

// ---- Module-wide pattern bitmap

void CreatePatternBitmap() {
    canvas_detail::CanvasModule& m = canvas_detail::Module();
    // Clearing the flag is what makes GetPatternBitmap return null; the zeroed rows alone would
    // still count as a pattern.
    m.loaded = false;
    std::memset(m.pattern, 0, 8);
}

// Takes eight rows, or null to unload. A pattern of eight 0xFF bytes also unloads, so callers then
// get a solid brush and pen. The bytes are copied, so the argument need not outlive the call.
void LoadPatternBitmap(const uint8_t* pattern) {
    canvas_detail::CanvasModule& m = canvas_detail::Module();
    if (!pattern || std::all_of(pattern, pattern + 8, [](uint8_t b) { return b == 0xFF; })) {
        m.loaded = false;
        return;
    }
    // Turns the rows by the active DC's vertical viewport origin, so the pattern keeps its phase
    // when that origin moves. The second remainder brings negative origins into 0 to 7: for -3 the
    // first gives -3, and adding 8 gives 5. Without it the row index could go below zero.
    int turn = 0;
    if (MCanvas* active = PortGetDeviceCache().activeCanvas)
        if (plat::DC* dc = active->GetHDC())
            turn = ((dc->viewportOrigin().y % 8) + 8) % 8;
    // The complement makes the 0 bits of the source the ones painted in the background colour. The
    // first dither row set has four 0 bits, so four of its 64 pixels take the second colour.
    for (int i = 0; i < 8; ++i)
        m.pattern[i] = static_cast<uint8_t>(~pattern[(i + turn) % 8]);
    m.loaded = true;
}

// Returns a pointer into the module state, so the next LoadPatternBitmap can change the rows under
// a caller that keeps it.
const uint8_t* GetPatternBitmap() {
    canvas_detail::CanvasModule& m = canvas_detail::Module();
    return m.loaded ? m.pattern : nullptr;
}

plat::Rect CanvasDeviceRect() {
    return canvas_detail::Module().deviceRect;
}

void SetCanvasDeviceRect(const plat::Rect& rect) {
    canvas_detail::Module().deviceRect = rect;
}

// ---- MCanvas

MCanvas::MCanvas() = default;

// The copy shares the clip by retaining it and borrows the DC pointer, while ownedDc_ stays with
// the source; the copy's dc_ is therefore good for as long as that DC lives. The active bit is
// dropped because the device cache still names the source, not the copy.
MCanvas::MCanvas(const MCanvas& other)
    : Object(other),
      bounds_(other.bounds_),
      visible_(other.visible_),
      origin_(other.origin_),
      scale_(other.scale_),
      canvasClip_(static_cast<MClip*>(RetainObj(other.canvasClip_))),
      state_(static_cast<uint16_t>(other.state_ & ~kCanvasActive)),
      colorMode_(other.colorMode_),
      window_(other.window_),
      dc_(other.dc_),
      deviceFlags_(other.deviceFlags_),
      kind_(other.kind_),
      resolutionShift_(other.resolutionShift_),
      owner_(other.owner_) {
    translation_[0] = other.translation_[0];
    translation_[1] = other.translation_[1];
}

MCanvas::~MCanvas() {
    ReleaseObj(std::exchange(canvasClip_, nullptr));
    // Cleared before ownedDc_ is reset, since dc_ may point to the very DC that the reset
    // destroys.
    dc_ = nullptr;
    ownedDc_.reset();
}

// Asks a live window for its present height, so the y flip follows a resize without a new
// SetMapping. Without a window the height of the mapped bounds stands in.
int32_t MCanvas::ClientHeight() const {
    if (window_ && plat::isWindow(window_))
        return plat::clientRect(window_).height();
    return canvas_detail::RoundPixel(bounds_.y1 - bounds_.y0);
}

// A null context gives a canvas with no window, no DC and an empty area. The size comes from the
// window when it is live, otherwise from the DC's bitmap.
void MCanvas::InitFromContext(int32_t classId, const CanvasContext* context) {
    Object::Init(classId);
    window_ = context ? context->window : 0;
    dc_ = context ? context->dc : nullptr;
    ownsContext_ = 0;
    plat::Rect client{};
    if (window_ && plat::isWindow(window_))
        client = plat::clientRect(window_);
    else if (dc_ && !dc_->bitmap().empty())
        client = plat::Rect{0, 0, dc_->bitmap().width(), dc_->bitmap().height()};
    hasPen_ = hasBrush_ = false;
    penCache_ = CanvasLogPen{};
    brushCache_ = CanvasLogBrush{};
    deviceFlags_ = 0;
    resolutionShift_ = 0;
    colorMode_ = 0;
    // Direct colour needs both the absence of a palette device and at least 16 bits per pixel. The
    // flag then makes PaletteInUse false, which turns off palette matching and dithering.
    if (dc_ && !(dc_->caps(static_cast<int>(plat::RASTERCAPS)) & static_cast<int>(plat::RC_PALETTE)) &&
        dc_->caps(static_cast<int>(plat::BITSPIXEL)) > 15) {
        deviceFlags_ |= kCanvasTrueColor;
        colorMode_ = 3;
    }
    translation_[0] = translation_[1] = 0;
    // Starts with unit scale and the origin at the bottom left. For a client 600 pixels high,
    // canvas y 0 maps to device y 600 and canvas y 600 to device y 0.
    const FixedRect r{0, 0, client.width() * kFixedOne, client.height() * kFixedOne};
    SetMapping(0, 0, kFixedOne, kFixedOne, r, r);
}

void MCanvas::InitForWindow(int32_t classId, plat::WindowId window) {
    CanvasContext context;
    context.window = window;
    if (window) {
        ownedDc_ = plat::DC::window(window);
        context.dc = ownedDc_.get();
    }
    InitFromContext(classId, &context);
    // Set after InitFromContext, which resets it to 0 for a borrowed DC.
    ownsContext_ = ownedDc_ ? 1 : 0;
}

void MCanvas::EraseClipBox() {
    if (!dc_)
        return;
    plat::Rect box;
    dc_->clipBox(box);
    dc_->fillRect(box, plat::Brush::solid(plat::rgb(255, 255, 255)));
}

void MCanvas::FrameClipBox() {
    if (!dc_)
        return;
    plat::Rect box;
    dc_->clipBox(box);
    canvas_detail::SelectionSaver saver(*dc_);
    dc_->setPen(plat::Pen{plat::PS_SOLID, 1, plat::rgb(255, 255, 255)});
    dc_->setBrush(plat::Brush::null());
    dc_->rectangle(box);
}

void MCanvas::GetVisibleRect(FixedRect& out) {
    GetVisibleDeviceRect(out);
}

void MCanvas::ResolutionShift(int16_t* value, bool get) {
    if (!value)
        return;
    if (get)
        *value = resolutionShift_;
    else
        resolutionShift_ = (*value >= 0 && *value <= 4) ? *value : 0;
}

void MCanvas::GetVisibleDeviceRect(FixedRect& out) {
    // Flips the visible area into device order and adds a quarter pixel at the bottom. With a
    // height of 600 and visible y from 0 to 600, the result runs from 0 to 600.25, which
    // RoundPixel still brings to 600.
    const Fixed h = ClientHeight() * kFixedOne;
    out = FixedRect{visible_.x0, h - visible_.y1, visible_.x1, h - visible_.y0 + kFixedOne / 4};
}

MClip* MCanvas::GetClip() {
    // Built on first use and kept until SetMapping or the destructor releases it. The canvas holds
    // the reference, so a caller that needs the clip beyond a remapping has to retain it.
    if (!canvasClip_) {
        FixedRect r;
        GetVisibleDeviceRect(r);
        const int s = resolutionShift_;
        r = FixedRect{r.x0 >> s, r.y0 >> s, r.x1 >> s, r.y1 >> s};
        canvasClip_ = static_cast<MClip*>(RetainObj(NewMClip(&r)));
    }
    return canvasClip_;
}

void MCanvas::GetMatrix(FixedMatrix& out) {
    // In this state the translation words hold the bit patterns of floats, so they have to be
    // decoded with MtxBitsFloat; read as fixed point they would be meaningless numbers.
    if (state_ & kCanvasFloatMatrix)
        MtxSetFloatValues(out, FixedToDouble(scale_.x), 0, 0, -FixedToDouble(scale_.y),
                          MtxBitsFloat(translation_[0]), MtxBitsFloat(translation_[1]));
    else
        MtxSetValues(out, scale_.x, 0, 0, -scale_.y, translation_[0], translation_[1]);
}

void MCanvas::GetMapping(FixedPoint* origin, FixedPoint* scale, FixedRect* bounds, FixedRect* visible) {
    if (origin)
        *origin = origin_;
    if (scale)
        *scale = scale_;
    if (bounds)
        *bounds = bounds_;
    if (visible)
        *visible = visible_;
}

// Expects device coordinates: the rectangle is rounded but not flipped. Without a DC nothing
// counts as visible.
bool MCanvas::IsRectVisible(const FixedRect& r) {
    return dc_ && dc_->rectVisible(canvas_detail::RoundRect(r));
}

void MCanvas::InvalidateVisible() {
    if (!window_)
        return;
    plat::Rect r;
    ToClientRect(visible_, r);
    plat::invalidate(window_, &r, false);
}

void MCanvas::InvalidateArea(const FixedRect& area) {
    FixedRect r{std::max(area.x0, visible_.x0), std::max(area.y0, visible_.y0), std::min(area.x1, visible_.x1),
                std::min(area.y1, visible_.y1)};
    // Areas that merely touch the visible edge have no width or height after the intersection and
    // are skipped.
    if (r.x0 >= r.x1 || r.y0 >= r.y1 || !window_)
        return;
    plat::Rect client;
    ToClientRect(r, client);
    plat::invalidate(window_, &client, false);
}

// Chooses the translation that puts the canvas origin at the bottom left of bounds. With originY
// 10, sy 2, bounds.y0 0 and a height of 600, ty is 20 + 600 = 620, and y = 10 maps to -20 + 620 =
// 600. A translation too large for the fixed-point matrix is kept as float bits, and
// kCanvasFloatMatrix tells readers which form they have.
void MCanvas::SetMapping(Fixed originX, Fixed originY, Fixed sx, Fixed sy, const FixedRect& bounds,
                         const FixedRect& visible) {
    const int32_t h = (window_ && plat::isWindow(window_)) ? plat::clientRect(window_).height()
                                                          : canvas_detail::RoundPixel(bounds.y1 - bounds.y0);
    // Has to stay ahead of the two products, because the call after them is read as the overflow
    // result of these products.
    FixedOverflowTest();
    const Fixed hFixed = static_cast<Fixed>(std::clamp<int64_t>(int64_t{h} * kFixedOne, INT32_MIN, INT32_MAX));
    const Fixed ox = FixedMulChecked(originX, sx);
    const Fixed oy = FixedMulChecked(originY, sy);
    // The translations in 64 bits: a bound or product of -2^31 has no
    // 32-bit negation, and one that does not fit takes the float matrix.
    const int64_t tx64 = int64_t{bounds.x0} - ox;
    const int64_t ty64 = int64_t{oy} - bounds.y0 + hFixed;
    const auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
    const bool overflow = FixedOverflowTest() || !fits(tx64) || !fits(ty64);
    const Fixed tx = overflow ? 0 : static_cast<Fixed>(tx64);
    const Fixed ty = overflow ? 0 : static_cast<Fixed>(ty64);
    const double limit = kCanvasFixedTranslationLimit;
    if (overflow || std::abs(FixedToDouble(tx)) > limit || std::abs(FixedToDouble(ty)) > limit) {
        // Recomputed from the inputs in floating point, as the fixed-point products may already
        // have been spoiled by overflow.
        const double dtx = -(FixedToDouble(originX) * FixedToDouble(sx) - FixedToDouble(bounds.x0));
        const double dty = FixedToDouble(originY) * FixedToDouble(sy) - FixedToDouble(bounds.y0) + h;
        translation_[0] = MtxFloatBits(static_cast<float>(dtx));
        translation_[1] = MtxFloatBits(static_cast<float>(dty));
        state_ |= kCanvasFloatMatrix;
    } else {
        translation_[0] = tx;
        translation_[1] = ty;
        state_ &= ~kCanvasFloatMatrix;
    }
    origin_ = FixedPoint{originX, originY};
    scale_ = FixedPoint{sx, sy};
    bounds_ = bounds;
    visible_ = visible;
    // The cached clip was derived from the old visible area, so it is dropped and GetClip builds a
    // new one on demand.
    ReleaseObj(std::exchange(canvasClip_, nullptr));
}

bool MCanvas::PaletteInUse() const {
    const plat::Palette* palette = GetAppPalette();
    return palette && !palette->empty() &&
           !(deviceFlags_ & (kCanvasInverted | kCanvasNoDeviceHandling | kCanvasTrueColor));
}

void MCanvas::Activate() {
    if (!dc_)
        return;
    // A canvas with kCanvasNoDeviceHandling keeps the viewport origin and palette its DC came
    // with.
    if (!(deviceFlags_ & kCanvasNoDeviceHandling)) {
        dc_->setViewportOrigin(plat::Point{0, 0});
        if (PaletteInUse()) {
            dc_->selectPalette(*GetAppPalette());
            dc_->realizePalette();
        }
    }
    state_ |= kCanvasActive;
    colorMode_ = 2;
    PortDeviceCache& device = PortGetDeviceCache();
    // Retained before the old active canvas is released: when this canvas is already the active
    // one, the release could otherwise drop the last reference.
    RetainObj(this);
    ReleaseObj(std::exchange(device.activeCanvas, this));
    ReleaseObj(std::exchange(device.clip, nullptr));
    // Brings the cache and the DC to one known state: black, no pattern, no cached clip, plain
    // copy mode. Apply works by comparing a frame with this cache, so a mismatch here would make
    // it skip a needed change.
    std::fill(device.color, device.color + 3, uint16_t{0});
    LoadPatternBitmap(nullptr);
    device.applyFlags &= static_cast<uint16_t>(~kPortPatternLoaded);
    SelectPenAndBrush(device.color, colorMode_, device.dither);
    dc_->setRop2(static_cast<int>(plat::R2_COPYPEN));
    device.penMode = 0;
    device.applyFlags = kPortAttributesChanged;
    const int32_t h = ClientHeight();
    plat::Rect& r = canvas_detail::Module().deviceRect;
    // Width and height are rounded on their own, so the size does not vary with the position. With
    // x0 = 0.5 and x1 = 2, left is 1 and the width 1.5 becomes 2, giving right 3 where rounding x1
    // would give 2.
    r.left = canvas_detail::RoundPixel(visible_.x0);
    r.top = h - canvas_detail::RoundPixel(visible_.y1);
    r.right = r.left + canvas_detail::RoundPixel(visible_.x1 - visible_.x0);
    r.bottom = r.top + canvas_detail::RoundPixel(visible_.y1 - visible_.y0);
}

void MCanvas::Deactivate() {
    // The DC gets neutral objects below, so the cached pen and brush no longer describe it;
    // clearing the flags makes the next selection create new ones.
    hasPen_ = hasBrush_ = false;
    state_ &= static_cast<uint16_t>(~kCanvasActive);
    PortDeviceCache& device = PortGetDeviceCache();
    if (dc_) {
        dc_->setPen(plat::Pen{plat::PS_SOLID, 1, 0});
        dc_->setBrush(plat::Brush::solid(plat::rgb(128, 128, 128)));
    }
    if (device.activeCanvas == this)
        ReleaseObj(std::exchange(device.activeCanvas, nullptr));  // last: may destroy this
}

// Compares the current frame with the device cache and touches the DC where they differ. The
// pattern comes before the colours because SelectPenAndBrush reads the loaded pattern to choose
// the pen style and brush. Without a frame nothing changes.
void MCanvas::Apply() {
    PortFrame* f = PortCurrentFrame();
    if (!f)
        return;
    PortDeviceCache& device = PortGetDeviceCache();
    const bool forced = (device.applyFlags & kPortForceApply) != 0;
    bool patternChanged = false;
    if (f->flags & kPortPenPatternSet) {
        // patternCache holds the frame's own rows, not the complemented ones. kPortPatternLoaded
        // says that a frame pattern was taken over, and it can be set while GetPatternBitmap
        // returns null, as after a pattern of eight 0xFF bytes.
        if (forced || !(device.applyFlags & kPortPatternLoaded) ||
            std::memcmp(f->penPattern, device.patternCache, 8) != 0) {
            std::memcpy(device.patternCache, f->penPattern, 8);
            LoadPatternBitmap(f->penPattern);
            device.applyFlags |= kPortPatternLoaded;
            patternChanged = true;
        }
    } else if ((device.applyFlags & kPortPatternLoaded) || forced) {
        LoadPatternBitmap(nullptr);
        device.applyFlags &= static_cast<uint16_t>(~kPortPatternLoaded);
        patternChanged = true;
    }
    if (forced || patternChanged || !std::equal(f->color, f->color + 3, device.color) || f->dither != device.dither) {
        std::copy(f->color, f->color + 3, device.color);
        device.dither = f->dither;
        SelectPenAndBrush(device.color, colorMode_, device.dither);
    }
    if (forced || f->clip != device.clip) {
        // The cache keeps its own reference to the clip, which makes the pointer comparison valid:
        // a clip still held here cannot be freed and its address reused by another.
        ReleaseObj(std::exchange(device.clip, nullptr));
        if (f->clip)
            f->clip->SelectIntoDevice();
        else if (dc_ && !(deviceFlags_ & kCanvasNoDeviceHandling))
            dc_->selectClip(nullptr);
        device.clip = static_cast<MClip*>(RetainObj(f->clip));
    }
    if (f->penMode != device.penMode) {
        device.penMode = f->penMode;
        if (dc_) {
            uint32_t rop = plat::R2_COPYPEN;
            // Exchanging black and white turns AND into OR and XNOR into XOR, so modes 1 and 2
            // swap to those partners on an inverted canvas. Mode 3 uses the same operation either
            // way, and other modes fall back to copying.
            const bool inverted = (deviceFlags_ & kCanvasInverted) != 0;
            if (f->penMode == 1)
                rop = inverted ? plat::R2_XORPEN : plat::R2_NOTXORPEN;
            else if (f->penMode == 2)
                rop = inverted ? plat::R2_MERGEPEN : plat::R2_MASKPEN;
            else if (f->penMode == 3)
                rop = plat::R2_MERGENOTPEN;
            dc_->setRop2(static_cast<int>(rop));
        }
    }
    device.applyFlags &= static_cast<uint16_t>(~(kPortAttributesChanged | kPortForceApply));
}

// Settles the colour first, then the pen, then dithering, then the brush. The pen is chosen before
// a dither pattern is loaded, so a dithered fill still gets a solid pen. Channels are 16 bits wide
// and their high bytes are used: 0x80FF counts as 0x80.
void MCanvas::SelectPenAndBrush(const uint16_t color[3], int16_t colorMode, int16_t dither) {
    using namespace canvas_detail;
    if (!dc_)
        return;
    uint8_t r = static_cast<uint8_t>(color[0] >> 8), g = static_cast<uint8_t>(color[1] >> 8),
            b = static_cast<uint8_t>(color[2] >> 8);
    plat::Color gdi = plat::rgb(r, g, b);
    const bool blackOrWhite = (r == 0 && g == 0 && b == 0) || (r == 255 && g == 255 && b == 255);
    const bool palette = PaletteInUse();
    bool wantDither = false;
    if (!blackOrWhite && palette) {
        const plat::Palette& pal = *GetAppPalette();
        const plat::PaletteEntry e = pal.entry(pal.nearest(gdi));
        // A palette entry within 4 on each channel is close enough to use directly: for 100, an
        // entry with 104 passes and one with 105 does not. Reserved entries are refused because
        // their colours may be animated. Otherwise the colour is dithered or snapped to the five
        // levels.
        if (std::abs(e.red - r) <= 4 && std::abs(e.green - g) <= 4 && std::abs(e.blue - b) <= 4 &&
            !(e.flags & plat::PC_RESERVED)) {
            gdi = plat::paletteRgb(r, g, b);
        } else if (dither) {
            wantDither = true;
        } else {
            r = Snap5(r), g = Snap5(g), b = Snap5(b);
            gdi = plat::paletteRgb(r, g, b);
        }
    }
    // Pen.
    const bool patternLoaded = GetPatternBitmap() != nullptr;
    CanvasLogPen pen{patternLoaded ? plat::PS_DOT : plat::PS_SOLID, 1, 0, colorMode != 0 ? gdi : 0};
    // These flags bypass the caches, so the pen and brush are made anew on each call.
    const bool recreate = (deviceFlags_ & (kCanvasRecreatePens | kCanvasNoDeviceHandling)) != 0;
    if (!hasPen_ || recreate || pen.style != penCache_.style || pen.width != penCache_.width ||
        pen.color != penCache_.color) {
        dc_->setPen(plat::Pen{pen.style, pen.width, pen.color});
        penCache_ = pen;
        hasPen_ = true;
        ++madeObjects_;
    }
    // Dithering.
    plat::Color brushColor = gdi;
    bool dithering = false;
    plat::Color second = 0;
    // A loaded frame pattern takes precedence, since the brush can hold just one set of rows.
    if (wantDither && !patternLoaded && !(deviceFlags_ & (kCanvasInverted | kCanvasNoDeviceHandling))) {
        const int c[3] = {r, g, b};
        int gridC[3], err[3], secondC[3];
        // Mixes the nearest grid colour with a second one a step away. For (80, 64, 128) the grid
        // colour is (64, 64, 128) and the error is (-16, 0, 0). Red dominates, so the second
        // colour is (128, 64, 128). Then s = 64, root = 16 and u = (256 + 32 - 1) / 64 = 4, so 16
        // of 64 pixels take the second colour and red averages 80.
        for (int i = 0; i < 3; ++i) {
            gridC[i] = Grid(c[i]);
            err[i] = gridC[i] - c[i];
            secondC[i] = gridC[i];
        }
        auto dominant = [&err](int i, int j) {
            // The length is at least 1, so two zero errors do not divide by zero. A component
            // dominates when its error exceeds about 0.38 of the pair's length.
            const double len = std::max(1.0, std::floor(std::sqrt(double(err[i]) * err[i] + double(err[j]) * err[j])));
            return std::abs(err[i]) * 65536.0 / len > 25067;
        };
        // Each component against the other two: (red, blue), (red, green), (blue, green).
        const bool dom[3] = {dominant(0, 2) && dominant(0, 1), dominant(1, 0) && dominant(1, 2),
                             dominant(2, 0) && dominant(2, 1)};
        int64_t weight = 0, d = 0;
        for (int i = 0; i < 3; ++i) {
            if (!dom[i])
                continue;
            // Steps against the error: a grid value above the wanted one is mixed with a lower
            // level, one below it with a higher level, both kept within a byte.
            secondC[i] = err[i] > 0 ? std::max(gridC[i] - 64, 0) : std::min(gridC[i] + 64, 255);
            weight += 0x1000;
            d += int64_t{err[i]} * err[i];
        }
        // With no dominant component the weight is 0 and 256 serves as a nonzero divisor; u then
        // comes out as 127 / 256 = 0 and the brush stays solid. The cap of 8 is the last row set
        // in the table, where half the pixels take the second colour.
        const int64_t s = weight > 0 ? static_cast<int64_t>(std::sqrt(static_cast<double>(weight))) : 256;
        const int64_t root = static_cast<int64_t>(std::sqrt(static_cast<double>(d)));
        const int64_t u = std::min<int64_t>((16 * root + s / 2 - 1) / s, 8);
        brushColor = plat::paletteRgb(static_cast<uint8_t>(gridC[0]), static_cast<uint8_t>(gridC[1]),
                                      static_cast<uint8_t>(gridC[2]));
        if (u > 0) {
            second = plat::paletteRgb(static_cast<uint8_t>(secondC[0]), static_cast<uint8_t>(secondC[1]),
                                      static_cast<uint8_t>(secondC[2]));
            dc_->setBkColor(second);
            LoadPatternBitmap(kDitherTable[u - 1]);
            dithering = true;
        }
    }
    // Brush.
    const uint8_t* rows = GetPatternBitmap();
    CanvasLogBrush brush{rows ? plat::BS_PATTERN : plat::BS_SOLID, brushColor, rows ? PackRows(rows) : 0};
    if (!hasBrush_ || recreate || brush.style != brushCache_.style || brush.color != brushCache_.color ||
        brush.hatch != brushCache_.hatch) {
        if (rows) {
            uint8_t bits[8];
            std::memcpy(bits, rows, 8);
            dc_->setBrush(plat::Brush::pattern8x8(bits));
        } else {
            dc_->setBrush(plat::Brush::solid(brushColor));
        }
        brushCache_ = brush;
        hasBrush_ = true;
        ++madeObjects_;
    }
    // The 8x8 brush takes its two colours from the DC when it draws, so the text colour is set
    // even if the cached brush was kept. The background stays at the second colour while dithering
    // and is white otherwise.
    dc_->setTextColor(brushColor);
    if (dithering)
        canvas_detail::Module().loaded = false;  // the bitmap now belongs to the brush
    else
        dc_->setBkColor(plat::rgb(255, 255, 255));
    dc_->setBkMode(static_cast<int>(plat::OPAQUE));
}

// Starts from the cached pen to keep its colour and style, and makes a new one if something
// differs or recreation is forced. Widths above 1 shrink to 1 while a pattern is loaded, as that
// pen is dotted.
void MCanvas::SetPenWidth(int16_t width) {
    if (!dc_)
        return;
    int32_t w = width;
    if (w > 1 && GetPatternBitmap())
        w = 1;
    CanvasLogPen pen = penCache_;
    if (pen.style == 0xFFFFFFFF)
        pen = CanvasLogPen{plat::PS_SOLID, 1, 0, 0};
    bool make = (deviceFlags_ & (kCanvasRecreatePens | kCanvasNoDeviceHandling)) != 0 || !hasPen_;
    if (w != pen.width) {
        pen.width = w;
        pen.widthY = 0;
        make = true;
    }
    // Wide solid pens use PS_INSIDEFRAME, which keeps the stroke within the box given to the
    // shape. FrameOval and FrameWithPen enlarge their boxes to match, so the stroke still
    // straddles the outline.
    if (w > 1 && pen.style == plat::PS_SOLID) {
        pen.style = plat::PS_INSIDEFRAME;
        make = true;
    } else if (w <= 1 && pen.style == plat::PS_INSIDEFRAME) {
        pen.style = plat::PS_SOLID;
        make = true;
    }
    if (w == 1 && PaletteInUse() && (pen.color >> 24) == 0) {
        const int r = plat::redOf(pen.color), g = plat::greenOf(pen.color), b = plat::blueOf(pen.color);
        const int hi = std::max({r, g, b}), lo = std::min({r, g, b});
        plat::Color snapped;
        // Near-greys, whose channel spread is under a fifteenth of the largest channel, go to one
        // of eleven grey levels so that they gain no tint. For (100, 100, 104) the spread 4
        // passes, and (3040 + 384) / 768 = 4, then 4 * 256 / 10 = 102. White reaches 256, cut to
        // 255. Black fails the strict test and Grid leaves it at 0.
        if ((hi - lo) * 15 < hi) {
            const int level = std::min(((r + g + b) * 10 + 384) / 768 * 256 / 10, 255);
            snapped = plat::rgb(static_cast<uint8_t>(level), static_cast<uint8_t>(level), static_cast<uint8_t>(level));
        } else {
            snapped = plat::rgb(static_cast<uint8_t>(canvas_detail::Grid(r)), static_cast<uint8_t>(canvas_detail::Grid(g)),
                                static_cast<uint8_t>(canvas_detail::Grid(b)));
        }
        if (snapped != pen.color) {
            pen.color = snapped;
            make = true;
        }
    }
    if (!make)
        return;
    dc_->setPen(plat::Pen{pen.style, pen.width, pen.color});
    penCache_ = pen;
    hasPen_ = true;
    ++madeObjects_;
}

// Tells whether one plain pen can draw the frame's outline, and how wide. A strokeQuality of 0 or
// less gives one pixel before dashes or patterns are looked at. Otherwise those refuse, as does a
// user matrix that makes the two widths differ by more than a pixel: 3 by 4 passes, 3 by 6 does
// not. On some refusals w and h are left unset.
bool MCanvas::FramePenSize(int32_t& w, int32_t& h) const {
    const PortFrame* f = PortCurrentFrame();
    if (!f)
        return false;
    if (f->strokeQuality <= 0) {
        w = h = 1;
        return true;
    }
    if (f->dash || (f->flags & kPortPenPatternSet) || GetPatternBitmap())
        return false;
    FixedPoint size{f->lineWidth, f->lineWidth};
    if (!(MtxEqual(f->userMatrix, kIdentityMatrix)))
        size = MtxTransformDelta(f->userMatrix, f->lineWidth, f->lineWidth);
    const double x = std::max(std::abs(FixedToDouble(size.x)), 1.0);
    const double y = std::abs(FixedToDouble(size.y));
    w = static_cast<int32_t>(std::lround(x));
    h = static_cast<int32_t>(std::lround(y));
    return std::abs(w - h) <= 1;
}

bool MCanvas::FillOval(const FixedRect& r) {
    if (!dc_)
        return false;
    canvas_detail::SelectionSaver saver(*dc_);
    dc_->setPen(plat::Pen{plat::PS_NULL, 1, 0});
    dc_->setBrush(saver.brush);
    dc_->ellipse(canvas_detail::RoundRect(r));
    return true;
}

bool MCanvas::FrameOval(const FixedRect& r) {
    int32_t w, h;
    if (!dc_ || !FramePenSize(w, h))
        return false;
    // Comes before the saver, so the saver restores the new pen and the DC still agrees with
    // penCache_ afterwards.
    SetPenWidth(static_cast<int16_t>(w));
    canvas_detail::SelectionSaver saver(*dc_);
    dc_->setBrush(plat::Brush::null());
    plat::Rect box = canvas_detail::RoundRect(r);
    // Grows the box so the stroke is centred on the outline: with w = 3, edges 10 and 20 become 9
    // and 22. As the far edge is exclusive, the stroke covers 9 to 11 and 19 to 21.
    box = plat::Rect{box.left - w / 2, box.top - w / 2, box.right + (w + 1) / 2, box.bottom + (w + 1) / 2};
    dc_->ellipse(box);
    return true;
}

bool MCanvas::FillRect(const FixedRect& r) {
    if (!dc_)
        return false;
    canvas_detail::SelectionSaver saver(*dc_);
    dc_->setPen(plat::Pen{plat::PS_NULL, 1, 0});
    plat::Rect box = canvas_detail::RoundRect(r);
    // With a null pen the rectangle is drawn one pixel short at the right and bottom, which the
    // added pixel makes up for.
    dc_->rectangle(plat::Rect{box.left, box.top, box.right + 1, box.bottom + 1});
    return true;
}

// Takes device coordinates, so there is no y flip; the viewport origin moves them into client
// coordinates. Having no window counts as success, because there is nothing to invalidate.
bool MCanvas::InvalidateDeviceRect(const FixedRect& r) {
    if (!window_)
        return true;
    plat::Rect box = canvas_detail::RoundRect(r);
    const plat::Point origin = dc_ ? dc_->viewportOrigin() : plat::Point{};
    box = plat::offset(box, origin.x, origin.y);
    box = plat::intersect(box, plat::clientRect(window_));
    if (!box.empty())
        plat::invalidate(window_, &box, false);
    return true;
}

// Shared by the square and rounded frames. Pens wider than 5 pixels are refused before the DC is
// touched, and the caller sees false.
template <class Draw>
bool MCanvas::FrameWithPen(const FixedRect& r, Draw draw) {
    int32_t w, h;
    if (!dc_ || !FramePenSize(w, h) || w > 5 || h > 5)
        return false;
    SetPenWidth(static_cast<int16_t>(w));
    canvas_detail::SelectionSaver saver(*dc_);
    dc_->setBrush(plat::Brush::null());
    const plat::Rect box = canvas_detail::RoundRect(r);
    draw(plat::Rect{box.left - w / 2, box.top - h / 2, box.right + (w + 1) / 2, box.bottom + (h + 1) / 2});
    return true;
}

bool MCanvas::FrameRect(const FixedRect& r) {
    return FrameWithPen(r, [this](plat::Rect frame) {
        // Keeps a degenerate frame at least one pixel wide and high, so that a thin rectangle does
        // not vanish.
        frame.right = std::max(frame.right, frame.left + 1);
        frame.bottom = std::max(frame.bottom, frame.top + 1);
        dc_->rectangle(frame);
    });
}

bool MCanvas::FillRoundRect(const FixedRect& r, Fixed rx, Fixed ry) {
    if (!dc_)
        return false;
    canvas_detail::SelectionSaver saver(*dc_);
    dc_->setPen(plat::Pen{plat::PS_NULL, 1, 0});
    const plat::Rect box = canvas_detail::RoundRect(r);
    // roundRect takes the full width and height of the corner ellipse, hence the doubled radii.
    dc_->roundRect(plat::Rect{box.left, box.top, box.right + 1, box.bottom + 1}, canvas_detail::RoundPixel(2 * rx),
                   canvas_detail::RoundPixel(2 * ry));
    return true;
}

bool MCanvas::FrameRoundRect(const FixedRect& r, Fixed rx, Fixed ry) {
    return FrameWithPen(r, [this, rx, ry](const plat::Rect& frame) {
        dc_->roundRect(frame, canvas_detail::RoundPixel(2 * rx), canvas_detail::RoundPixel(2 * ry));
    });
}

void MCanvas::ToClientRect(const FixedRect& r, plat::Rect& out) {
    const int32_t h = ClientHeight();
    // The upper canvas edge becomes the top: with a height of 600, y from 100 to 150 becomes 450
    // to 500.
    out = plat::Rect{canvas_detail::RoundPixel(r.x0), h - canvas_detail::RoundPixel(r.y1), canvas_detail::RoundPixel(r.x1),
                     h - canvas_detail::RoundPixel(r.y0)};
}

// Hands out the raw words, which are float bit patterns while kCanvasFloatMatrix is set and
// fixed-point values otherwise.
void MCanvas::GetTranslation(FixedPoint& out) {
    out = FixedPoint{translation_[0], translation_[1]};
}

bool MCanvas::GetMouse(FixedPoint& out) {
    const plat::Point screen = plat::cursorPos();
    // Without a live window the position is given in screen pixels with y negated, and the result
    // is false whatever the buttons do. With a window, a negative key state means the button is
    // down.
    if (!window_ || !plat::isWindow(window_)) {
        out = FixedPoint{screen.x * kFixedOne, -screen.y * kFixedOne};
        return false;
    }
    const plat::Point p = plat::fromScreen(window_, screen);
    out = FixedPoint{p.x * kFixedOne, (ClientHeight() - p.y) * kFixedOne};
    return plat::keyState(plat::VK_LBUTTON) < 0 || plat::keyState(plat::VK_RBUTTON) < 0;
}

void MCanvas::GetGreyPattern(const uint16_t rgb[3], uint8_t out[8]) {
    // The weights add up to 10000, so the brightness scales to an index from 0 to 64, and index 64
    // reads the last 8 of the 72 bytes. A brightness of 5000 gives index 32, whose window has four
    // one bits.
    const int32_t l = UFracMulShort(rgb[0], 3000) + UFracMulShort(rgb[1], 5900) + UFracMulShort(rgb[2], 1100);
    const int32_t i = std::clamp(l * 64 / 10000, 0, 64);
    std::memcpy(out, canvas_detail::kGreyRamp + i, 8);
}

void MCanvas::SetHDC(plat::DC* dc) {
    // Redirects drawing without taking ownership; the mapping, device flags and ownedDc_ stay as
    // they were. The caller has to keep the DC alive while the canvas uses it.
    dc_ = dc;
}

void MCanvas::BlitTo(MCanvas* destination, int32_t sx, int32_t sy, int32_t width, int32_t height, int32_t dx,
                     int32_t dy, int16_t mode) {
    if (!destination || !dc_ || !destination->GetHDC())
        return;
    plat::DC& target = *destination->GetHDC();
    // Black text on a white background lets a one-bit source come out in plain black and white on
    // a colour target. The target's own colours are put back afterwards.
    const plat::Color text = target.setTextColor(0), back = target.setBkColor(plat::rgb(255, 255, 255));
    target.bitBlt(plat::Rect{dx, dy, dx + width, dy + height}, dc_, plat::Point{sx, sy}, canvas_detail::RasterOp(mode));
    target.setTextColor(text);
    target.setBkColor(back);
}

void MCanvas::StretchBlitTo(MCanvas* destination, int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t dx,
                            int32_t dy, int32_t dw, int32_t dh, int16_t mode) {
    if (!destination || !dc_ || !destination->GetHDC())
        return;
    plat::DC& target = *destination->GetHDC();
    const plat::Color text = target.setTextColor(0), back = target.setBkColor(plat::rgb(255, 255, 255));
    // COLORONCOLOR drops surplus lines when shrinking instead of combining them, which would
    // distort colours.
    const int stretch = target.setStretchMode(static_cast<int>(plat::COLORONCOLOR));
    const plat::Palette* palette = GetAppPalette();
    plat::Palette previous;
    if (palette && !palette->empty()) {
        previous = target.selectPalette(*palette);
        target.realizePalette();
    }
    target.stretchBlt(plat::Rect{dx, dy, dx + dw, dy + dh}, dc_, plat::Rect{sx, sy, sx + sw, sy + sh},
                      canvas_detail::RasterOp(mode));
    if (palette && !palette->empty()) {
        // The target's former palette goes back, and is realized again so that later drawing on it
        // uses its own colours.
        target.selectPalette(previous);
        target.realizePalette();
    }
    target.setStretchMode(stretch);
    target.setTextColor(text);
    target.setBkColor(back);
}

void MCanvas::CopyTo(MCanvas* destination, const FixedRect* source, FixedPoint point, int16_t mode) {
    if (!destination)
        return;
    canvas_detail::WithPortOn(destination, [&] {
        if (source) {
            const plat::Rect s = canvas_detail::DevicePixels(*this, *source);
            FixedMatrix dm;
            destination->GetMatrix(dm);
            const FixedPoint d = MtxTransformPoint(dm, point.x, point.y);
            const int32_t dx = canvas_detail::RoundPixel(d.x);
            // The point names the bottom left of the copy, while a blit starts at the top, so the
            // height is taken off: a device y of 500 and a height of 40 give 460.
            const int32_t dy = canvas_detail::RoundPixel(d.y) - s.height();
            BlitTo(destination, s.left, s.top, s.width() + 1, s.height() + 1, dx, dy, mode);
        } else {
            // Without a source rectangle, point is ignored and the visible area goes to the same
            // pixels in the destination.
            FixedRect v;
            GetVisibleDeviceRect(v);
            const plat::Rect s = canvas_detail::RoundRect(v);
            BlitTo(destination, s.left, s.top, s.width() + 1, s.height() + 1, s.left, s.top, mode);
        }
    });
}

void MCanvas::StretchCopyTo(MCanvas* destination, const FixedRect* source, const FixedRect* destinationRect,
                            int16_t mode) {
    if (!destination || !source || !destinationRect)
        return;
    canvas_detail::WithPortOn(destination, [&] {
        // Each rectangle goes through its own canvas's matrix, so differing scales or origins show
        // up as stretching or a shift.
        const plat::Rect s = canvas_detail::DevicePixels(*this, *source);
        const plat::Rect d = canvas_detail::DevicePixels(*destination, *destinationRect);
        StretchBlitTo(destination, s.left, s.top, s.width(), s.height(), d.left, d.top, d.width(), d.height(), mode);
    });
}

MCanvas* NewMCanvas(plat::WindowId window) {
    // A window of 0 still gives a canvas, one without a DC, on which drawing does nothing until
    // SetHDC supplies one.
    return canvas_detail::NewCanvasWith([window](MCanvas& c) { c.InitForWindow(MCanvas::kClassId, window); });
}

MCanvas* NewMCanvasForContext(const CanvasContext* context) {
    return canvas_detail::NewCanvasWith([context](MCanvas& c) { c.InitFromContext(MCanvas::kClassId, context); });
}

}  // namespace iw
