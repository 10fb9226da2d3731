/*
 * Keeps a stack of active lens effects in the runtime's state and works out how a colour looks
 * through them. PushLensEffect adds an entry unless the depth limit is reached or the same owner
 * and key are already on the stack, so a caller pops only after a push that returned true. The
 * colour functions feed a value through the entries from the newest to the oldest, each taking the
 * previous result. RasterLensEffect does the same for the pixels of a bitmap, and
 * RasterLensEffectInPortClip points it at the canvas's own pixels inside the current clip.
 */
#include "Core/Paint/LensEffects.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "Core/Object/MString.h"
#include "Core/Object/Runtime.h"
#include "Core/Paint/Color6.h"
#include "Core/Paint/ColorManagement.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/ClipDash.h"
#include "Core/Render/DrawPort.h"
#include "Core/Props/Prefs.h"
#include "platform/gfx.h"

namespace iw {

namespace lenseffects_detail {

const PrefDefault kMaxLensDepthDefault("MaxLensDepth", "8");
const PrefDefault kMaxAALensDepthDefault("MaxAALensDepth", "2");

// Both depth limits are read from the preferences on first use and then kept here, so a later
// change of the preference does not reach them.
struct LensStackState : RuntimeState {
    LensEffect entries[kLensStackSize];
    int32_t count = 0;
    // While set, the RGB, CMYK and top-lens functions return their input unchanged;
    // ApplyLensEffectsToColor does not look at it.
    bool maskDrawing = false;
    bool previewRendering = false;
    int32_t maxDepth = -1;    // not read yet
    int32_t maxAADepth = -1;
};

LensStackState& TheLensStackState() { return Runtime::Get().State<LensStackState>(); }

// The preference as a 16-bit number: leading digits (with a sign), anything
// unreadable 0.
int32_t PrefShort(std::string_view name) {
    MString* value = GetPrefValue(name);
    if (!value)
        return 0;
    const std::string text = value->GetString();
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos)
        return 0;
    int32_t number = 0;
    const char* first = text.data() + at;
    // from_chars takes a minus sign but no plus, so the plus is stepped over here.
    if (*first == '+')
        ++first;
    // On overflow from_chars leaves number at 0, so a text of twenty digits reads as 0, while
    // 40000 is parsed and then clamped to 32767.
    std::from_chars(first, text.data() + text.size(), number);
    return static_cast<int16_t>(std::clamp(number, -32768, 32767));
}

uint16_t Clamp16(int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, 65535)); }

// v x amount, amount a 16.16 fraction, rounded.
int64_t Scale(int64_t v, Fixed amount) { return (v * amount + 0x8000) >> 16; }

void ApplyRGB(const LensEffect& e, uint16_t c[3]) {
    switch (e.type) {
    case kLensTransparency:
        // Moves each channel towards the lens colour by amount: 10000 seen through 50000 at a
        // quarter becomes 10000 + 10000 = 20000.
        for (int i = 0; i < 3; ++i)
            c[i] = Clamp16(c[i] + Scale(int64_t{e.rgb[i]} - c[i], e.amount));
        break;
    case kLensLighten:
        // Blends towards 65536, one above the channel maximum, so at full amount the clamp is what
        // brings the result to 65535.
        for (int i = 0; i < 3; ++i)
            c[i] = Clamp16(Scale(c[i], kFixedOne - e.amount) + Scale(65536, e.amount));
        break;
    case kLensDarken:
        for (int i = 0; i < 3; ++i)
            c[i] = Clamp16(Scale(c[i], kFixedOne - e.amount));
        break;
    case kLensInvert:
        for (int i = 0; i < 3; ++i)
            c[i] = static_cast<uint16_t>(65535 - c[i]);
        break;
    case kLensMonochrome:
        ApplyMonochromeRGB(c, c, e.rgb);
        break;
    default:  // magnify
        break;
    }
}

// Inverts ink values in place. White and pure black (only k, at 65535) turn into each other; other
// colours without black just have their three inks complemented.
void InvertCMYK(uint16_t c[4]) {
    if (c[3] == 0) {
        if (c[0] == 0 && c[1] == 0 && c[2] == 0) {
            c[3] = 65535;
            return;
        }
        for (int i = 0; i < 3; ++i)
            c[i] = static_cast<uint16_t>(~c[i]);
        return;
    }
    // Black is folded into the three inks, so the sums can exceed 65535 and their complements are
    // floored at 0. Inks 10000, 20000, 30000 with black 10000 give sums 20000, 30000, 40000 and
    // complements 45535, 35535, 25535.
    const int64_t r = int64_t{c[0]} + c[3];
    const int64_t g = int64_t{c[1]} + c[3];
    const int64_t b = int64_t{c[2]} + c[3];
    const int64_t e = 65535 - (30 * r + 59 * g + 11 * b) / 100;
    const int64_t f = std::max<int64_t>(0, 65535 - r);
    const int64_t g2 = std::max<int64_t>(0, 65535 - g);
    const int64_t h = std::max<int64_t>(0, 65535 - b);
    // The part common to all three complements becomes the new black and is taken out of the inks:
    // the example gives 20000, 10000, 0 and black 25535.
    const int64_t l = std::min({f, g2, h});
    c[0] = Clamp16(f - l);
    c[1] = Clamp16(g2 - l);
    c[2] = Clamp16(h - l);
    // Compares the weighted darkness of the complements with the target e. Since the complements
    // are floored at 0, m can fall below e only through integer division, by at most 1, and black
    // makes up that difference. In the example both are 37435.
    const int64_t m = (30 * f + 59 * g2 + 11 * h) / 100;
    c[3] = Clamp16(m < e ? std::min<int64_t>(65535, l + (e - m)) : l);
}

void ApplyCMYK(const LensEffect& e, uint16_t c[4]) {
    switch (e.type) {
    case kLensTransparency:
        for (int i = 0; i < 4; ++i)
            c[i] = Clamp16(c[i] + Scale(int64_t{e.cmyk[i]} - c[i], e.amount));
        break;
    case kLensLighten:
    case kLensDarken: {
        // Both effects are computed in RGB and converted back, so the split between black and the
        // other inks is the one RGBToCMYKRec chooses.
        uint16_t rgb[3];
        CMYKToRGBRec(c, rgb);
        ApplyRGB(e, rgb);
        RGBToCMYKRec(rgb, c);
        break;
    }
    case kLensInvert:
        InvertCMYK(c);
        break;
    case kLensMonochrome: {
        // The colour's darkness, weighted inks plus black and capped at 65535, serves as a 16.16
        // fraction of the lens inks. It stays just below one: a full lens ink under full black
        // gives 65534.
        const int64_t v = std::min<int64_t>(65535, (30 * int64_t{c[0]} + 59 * int64_t{c[1]} + 11 * int64_t{c[2]}) / 100 + c[3]);
        for (int i = 0; i < 4; ++i)
            c[i] = Clamp16(Scale(e.cmyk[i], static_cast<Fixed>(v)));
        break;
    }
    default:  // magnify
        break;
    }
}

}  // namespace lenseffects_detail

int32_t MaxLensDepth() {
    auto& s = lenseffects_detail::TheLensStackState();
    // The clamp gives at least 1, even for an unreadable preference, so the -1 mark is gone after
    // the first read.
    if (s.maxDepth < 0)
        s.maxDepth = std::clamp(lenseffects_detail::PrefShort("MaxLensDepth"), 1, kLensStackSize);
    // Preview limits nesting to 2 without touching the stored depth, so the full limit returns
    // when the flag is cleared.
    if (s.previewRendering && s.maxDepth > 1)
        return 2;
    return s.maxDepth;
}

int32_t MaxAALensDepth() {
    auto& s = lenseffects_detail::TheLensStackState();
    if (s.maxAADepth < 0)
        s.maxAADepth = std::clamp(lenseffects_detail::PrefShort("MaxAALensDepth"), 1, 6);
    return s.maxAADepth;
}

bool PushLensEffect(int32_t type, const Color6* color, Fixed percent, int16_t drawMode, const Object* owner,
                    uintptr_t key) {
    auto& s = lenseffects_detail::TheLensStackState();
    // Draw mode 8 has its own limit, but it is compared with the same count, so lenses pushed in
    // other modes use it up too.
    const int32_t limit = drawMode == 8 ? MaxAALensDepth() : MaxLensDepth();
    if (s.count >= limit || s.count >= kLensStackSize || IsLensActive(owner, key))
        return false;
    LensEffect e;
    e.type = type;
    e.color = color;
    // The percentage is itself 16.16: 50 percent is 3276800, and divided by 100 it is 32768, one
    // half.
    e.amount = percent / 100;
    if (color) {
        // The lens colour is resolved once, at the push, so its RGB follows the draw mode given
        // here and not the one passed later to ApplyLensEffectsRGB.
        color->GetDrawRGB(e.rgb, drawMode);
        color->GetCMYK(e.cmyk);
    }
    e.owner = owner;
    e.key = key;
    s.entries[s.count++] = e;
    return true;
}

void PopLensEffect() {
    auto& s = lenseffects_detail::TheLensStackState();
    if (s.count > 0)
        --s.count;
}

void ClearLensEffects() { lenseffects_detail::TheLensStackState().count = 0; }

void ApplyLensEffectsRGB(uint16_t out[3], const uint16_t in[3], int16_t drawMode) {
    auto& s = lenseffects_detail::TheLensStackState();
    uint16_t c[3] = {in[0], in[1], in[2]};
    if (!s.maskDrawing) {
        // Mode 4 gives black whatever is on the stack, even when it is empty.
        if (drawMode == 4) {
            c[0] = c[1] = c[2] = 0;
        } else {
            // The newest lens is the innermost, so it acts first and the outer ones work on its
            // result.
            for (int32_t i = s.count - 1; i >= 0; --i)
                lenseffects_detail::ApplyRGB(s.entries[i], c);
        }
    }
    out[0] = c[0];
    out[1] = c[1];
    out[2] = c[2];
}

void ApplyLensEffectsCMYK(uint16_t out[4], uint16_t c, uint16_t m, uint16_t y, uint16_t k) {
    auto& s = lenseffects_detail::TheLensStackState();
    uint16_t v[4] = {c, m, y, k};
    if (!s.maskDrawing)
        for (int32_t i = s.count - 1; i >= 0; --i)
            lenseffects_detail::ApplyCMYK(s.entries[i], v);
    std::copy(v, v + 4, out);
}

// Applies just the newest lens, leaving out those around it. The input is copied first, so out and
// in may be the same array.
void ApplyTopLensEffectCMYK(uint16_t out[4], const uint16_t in[4]) {
    auto& s = lenseffects_detail::TheLensStackState();
    uint16_t v[4] = {in[0], in[1], in[2], in[3]};
    if (!s.maskDrawing && s.count > 0)
        lenseffects_detail::ApplyCMYK(s.entries[s.count - 1], v);
    std::copy(v, v + 4, out);
}

// Gives a new colour only when the lenses change the CMYK values. Null means there was no colour
// or no net change, and the caller goes on with the one it has.
Color6* ApplyLensEffectsToColor(const Color6* color, const int32_t* skipTypes, int32_t skipCount) {
    if (!color)
        return nullptr;
    auto& s = lenseffects_detail::TheLensStackState();
    uint16_t before[4];
    color->GetCMYK(before);
    uint16_t v[4] = {before[0], before[1], before[2], before[3]};
    for (int32_t i = s.count - 1; i >= 0; --i) {
        const LensEffect& e = s.entries[i];
        // Effects of the listed types are passed over while the rest still apply in order; a null
        // list skips nothing.
        if (skipTypes && std::find(skipTypes, skipTypes + skipCount, e.type) != skipTypes + skipCount)
            continue;
        lenseffects_detail::ApplyCMYK(e, v);
    }
    if (std::equal(v, v + 4, before))
        return nullptr;
    Color6* result = NewColor6();
    result->SetCMYK(v[0], v[1], v[2], v[3]);
    return result;
}

bool GetTopLensEffect(int32_t* type) {
    auto& s = lenseffects_detail::TheLensStackState();
    if (s.count == 0)
        return false;
    if (type)
        *type = s.entries[s.count - 1].type;
    return true;
}

bool IsLensActive(const Object* owner, uintptr_t key) {
    auto& s = lenseffects_detail::TheLensStackState();
    for (int32_t i = 0; i < s.count; ++i)
        if (s.entries[i].owner == owner && s.entries[i].key == key)
            return true;
    return false;
}

bool AnyLensActive() { return lenseffects_detail::TheLensStackState().count > 0; }

// Magnify entries are left out because they change no colour value.
bool HasColorLensEffect() {
    auto& s = lenseffects_detail::TheLensStackState();
    for (int32_t i = 0; i < s.count; ++i)
        if (s.entries[i].type != kLensMagnify)
            return true;
    return false;
}

bool HasMagnifyLens() {
    auto& s = lenseffects_detail::TheLensStackState();
    for (int32_t i = 0; i < s.count; ++i)
        if (s.entries[i].type == kLensMagnify)
            return true;
    return false;
}

void ApplyMonochromeRGB(uint16_t out[3], const uint16_t in[3], const uint16_t lensRgb[3]) {
    // The weights add up to 64, so the shift by 6 keeps the range at 0 to 65535. It is computed
    // before out is written, which lets ApplyRGB pass one array as both input and output.
    const int64_t luminance = (14 * int64_t{in[0]} + 45 * int64_t{in[1]} + 5 * int64_t{in[2]}) >> 6;
    const Fixed dark = static_cast<Fixed>(kFixedOne - luminance);
    // Blends from white to the lens colour as the input darkens: black gives exactly the lens
    // colour, and a luminance of 32768 with a lens channel of 0 gives 65535 - 32767 = 32768.
    for (int i = 0; i < 3; ++i)
        out[i] = lenseffects_detail::Clamp16(65535 + lenseffects_detail::Scale(int64_t{lensRgb[i]} - 65535, dark));
}

int32_t LensEffectCount() { return lenseffects_detail::TheLensStackState().count; }

const LensEffect& LensEffectAt(int32_t index) {
    auto& s = lenseffects_detail::TheLensStackState();
    // The index is held within the array, not within the count, so only indexes below
    // LensEffectCount name an active lens.
    return s.entries[std::clamp(index, 0, kLensStackSize - 1)];
}

void SetLensMaskDrawing(bool on) { lenseffects_detail::TheLensStackState().maskDrawing = on; }

bool IsLensMaskDrawing() { return lenseffects_detail::TheLensStackState().maskDrawing; }

// Returns the flag by reference, so callers also set it through this; MaxLensDepth reads it on
// each call.
bool& PreviewRendering() { return lenseffects_detail::TheLensStackState().previewRendering; }

// Works in place on 32-bit pixels. The checks come before any write, so false means the bitmap is
// unchanged; a mask must match its size, and mask value 0 leaves a pixel alone.
bool RasterLensEffect(plat::Bitmap& pixels, const plat::Bitmap* mask, int16_t drawMode) {
    if (pixels.empty() || pixels.bpp() != 32)
        return false;
    const int32_t w = pixels.width(), h = pixels.height();
    if (int64_t{w} * h > kRasterLensPixelLimit)
        return false;
    if (mask && (mask->empty() || mask->width() != w || mask->height() != h || (mask->bpp() != 1 && mask->bpp() != 8)))
        return false;
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = pixels.row(y);
        for (int32_t x = 0; x < w; ++x) {
            if (mask && mask->pixelValue(x, y) == 0)
                continue;
            // B, G, R, X bytes.
            uint8_t* p = row + 4 * x;
            // Multiplying by 257 spreads a byte over the full range (255 becomes 65535, 0x80
            // becomes 0x8080), and the shift by 8 later returns the same byte when no lens changes
            // it.
            const uint16_t in[3] = {static_cast<uint16_t>(p[2] * 257), static_cast<uint16_t>(p[1] * 257),
                                    static_cast<uint16_t>(p[0] * 257)};
            uint16_t out[3];
            ApplyLensEffectsRGB(out, in, drawMode);
            p[2] = static_cast<uint8_t>(out[0] >> 8);
            p[1] = static_cast<uint8_t>(out[1] >> 8);
            p[0] = static_cast<uint8_t>(out[2] >> 8);
        }
    }
    return true;
}

// False means the effect could not be applied this way and no pixel was touched; true also covers
// a clip with nothing inside the bitmap.
bool RasterLensEffectInPortClip(int16_t drawMode) {
    MCanvas* canvas = PortGetCanvas();
    const PortFrame* frame = PortCurrentFrame();
    if (!canvas || !frame || !frame->clip || (canvas->GetDeviceFlags() & kCanvasNoDeviceHandling))
        return false;
    int16_t shift = 0;
    canvas->ResolutionShift(&shift, true);
    plat::DC* dc = canvas->GetHDC();
    // A resolution shift would put the canvas at another scale than its bitmap, so only a shift of
    // 0 is handled.
    if (shift != 0 || !dc)
        return false;
    const plat::Bitmap& target = dc->bitmap();
    if (target.empty() || target.bpp() != 32)
        return false;
    // The clip's region is in device pixels, those of the bitmap.
    const plat::Region& region = frame->clip->GetRegion();
    if (region.empty())
        return true;
    plat::Rect box = region.box();
    // The region may reach beyond the bitmap, so its box is cut to the bitmap before rows are
    // addressed.
    box.left = std::max(box.left, 0);
    box.top = std::max(box.top, 0);
    box.right = std::min(box.right, target.width());
    box.bottom = std::min(box.bottom, target.height());
    if (box.right <= box.left || box.bottom <= box.top)
        return true;
    const int32_t w = box.right - box.left, h = box.bottom - box.top;
    if (int64_t{w} * h > kRasterLensPixelLimit)
        return false;
    // The mask: the region's rectangles within the box.
    plat::Bitmap mask = plat::Bitmap::create(w, h, 8);
    if (mask.empty())
        return false;
    for (const plat::Rect& r : region.rects()) {
        const int32_t x0 = std::max(r.left, box.left), x1 = std::min(r.right, box.right);
        for (int32_t y = std::max(r.top, box.top); y < std::min(r.bottom, box.bottom); ++y)
            if (x1 > x0)
                std::fill_n(mask.row(y - box.top) + (x0 - box.left), x1 - x0, uint8_t{1});
    }
    // The area of the canvas's own pixels, worked on in place.
    const bool topDown = target.topDown();
    // The wrapped area starts at its first row in memory, which in a bottom-up bitmap is the
    // lowest visible one: for rows 20 to 49 that is row 20 when top-down and row 49 otherwise. The
    // target's row size is kept, so stepping a row lands in the same column.
    uint8_t* first = target.row(topDown ? box.top : box.bottom - 1) + 4 * static_cast<size_t>(box.left);
    plat::Bitmap area = plat::Bitmap::wrap(w, h, 32, target.rowBytes(), first, topDown);
    return RasterLensEffect(area, &mask, drawMode);
}

}  // namespace iw
