/*
 * Turns fixed-point rectangles and paths into device-pixel regions and fills the arrays of dash
 * lengths. Both intersect methods build a second region and pass it to IntersectRegions, which
 * combines the two into a fresh clip that the caller then owns. The current port canvas matters
 * twice: its resolution shift scales intersected rectangles, and its device context receives the
 * selected clip.
 */
#include "Core/Render/ClipDash.h"

#include <algorithm>
#include <cstring>

#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"
#include "Core/Render/ScreenPath.h"
#include "platform/gfx.h"

namespace iw {

namespace clipdash_detail {

// Halves round up: 2.5 gives 3 and -2.5 gives -2. The sum is taken in 64 bits because adding the
// half near the top of the Fixed range would overflow 32.
int32_t RoundToPixel(Fixed v) {
    return static_cast<int32_t>((static_cast<int64_t>(v) + kFixedHalf) >> 16);
}

}  // namespace clipdash_detail

MClip::MClip() : region_(std::make_unique<plat::Region>()) {}

MClip::MClip(const MClip& other) : Object(other), region_(std::make_unique<plat::Region>(*other.region_)) {}

MClip::~MClip() = default;

void MClip::Init(int32_t classId, const FixedRect* rect) {
    using clipdash_detail::RoundToPixel;
    Object::Init(classId);
    if (rect)
        *region_ = plat::Region(plat::Rect{RoundToPixel(rect->x0), RoundToPixel(rect->y0), RoundToPixel(rect->x1),
                                           RoundToPixel(rect->y1)});
    else
        *region_ = plat::Region(plat::Rect{0, 0, 0, 0});
}

void MClip::SelectIntoDevice() {
    MCanvas* canvas = PortGetCanvas();
    if (!canvas || (canvas->GetDeviceFlags() & kCanvasNoDeviceHandling))
        return;
    plat::DC* dc = canvas->GetHDC();
    if (!dc)
        return;
    if (dc->selectClip(region_.get()) == plat::REGION_ERROR)
        Raise(-2009);
}

MClip* MClip::IntersectPath(MPath* path, bool evenOdd, const FixedMatrix* matrix) {
    std::unique_ptr<plat::Region> shape = path ? path->MakeRegion(evenOdd, matrix) : nullptr;
    if (!shape)
        return NewMClip(nullptr);
    return IntersectRegions(region_.get(), shape.get());
}

MClip* MClip::IntersectRect(const FixedRect& rect) {
    using clipdash_detail::RoundToPixel;
    int32_t x0 = RoundToPixel(rect.x0), y0 = RoundToPixel(rect.y0);
    int32_t x1 = RoundToPixel(rect.x1), y1 = RoundToPixel(rect.y1);
    int16_t shift = 0;
    if (MCanvas* canvas = PortGetCanvas())
        canvas->ResolutionShift(&shift, true);
    auto scale = [shift](int32_t v) {
        return static_cast<int16_t>(static_cast<int16_t>(std::clamp(v, -32768, 32767)) * (1 << shift));
    };
    // Ordering the corners lets a rectangle with swapped edges clip like its ordered twin: with a
    // shift of 2, edges 30 and 10 become 40 and 120.
    const plat::Region box(plat::Rect{scale(std::min(x0, x1)), scale(std::min(y0, y1)), scale(std::max(x0, x1)),
                                      scale(std::max(y0, y1))});
    return IntersectRegions(region_.get(), &box);
}

MClip* NewMClip(const FixedRect* rect) {
    MClip* clip = new MClip();
    try {
        clip->Init(MClip::kClassId, rect);
    } catch (...) {
        delete clip;
        throw;
    }
    return clip;
}

MClip* IntersectRegions(const plat::Region* a, const plat::Region* b) {
    if (!a || !b)
        Raise(-108);
    MClip* clip = NewMClip(nullptr);
    // Regions that do not overlap give a valid empty clip, not an error. On a real failure the
    // clip is deleted first, since Raise does not return.
    if (clip->region_->combine(*a, *b, plat::RGN_AND) == plat::REGION_ERROR) {
        delete clip;
        Raise(-2009);
    }
    return clip;
}

void MDash::Init(int32_t classId, int16_t count, const Fixed* lengths, Fixed offset) {
    Object::Init(classId);
    // A negative count is taken as 0; lengths is then not read and may be null.
    const int32_t n = std::max<int32_t>(count, 0);
    if (n > 0 && !SetElemCount(n))
        Raise(-108);
    offset_ = offset;
    count_ = n;
    if (n > 0)
        std::memcpy(GetElems(), lengths, sizeof(Fixed) * static_cast<size_t>(n));
}

MDash* NewMDash(int16_t count, const Fixed* lengths, Fixed offset) {
    MDash* dash = new MDash();
    try {
        dash->Init(MDash::kClassId, count, lengths, offset);
    } catch (...) {
        delete dash;
        throw;
    }
    return dash;
}

}  // namespace iw
