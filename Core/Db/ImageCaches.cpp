/*
 * Reads, decodes and draws the raster image behind a cache. EnsureCurrent reads the file's type
 * and summary once and remembers the outcome, good or bad; the queries go through it, and so do
 * Draw and DecodedPixels, which open the source again for the pixels. Reload clears the flags and
 * the bitmap and leaves the reading to the next query. Draw works out the visible pixels and three
 * device corners and hands them to DrawPlacedRaster. The factories at the end tie a new cache to
 * its element, from which Draw takes placement, crop and colour.
 */
#include "Core/Db/ImageCaches.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "Core/Db/ImageImport.h"
#include "Core/Db/Import.h"
#include "Core/Db/PlacedRaster.h"
#include "Core/Paint/Color6.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Object/MStream.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DrawPort.h"

namespace iw {

IW_REGISTER_CLASS(TIFFCache);
IW_REGISTER_CLASS(PNGCache);
IW_REGISTER_CLASS(LRGCache);

namespace {

template <class T>
T* NewCacheFor(Object* element) {
    T* cache = NewObject<T>();
    cache->SetOwner(element);
    return cache;
}

}  // namespace

void RasterCache::SwapMembers(Object& other) {
    Cache::SwapMembers(other);
    auto& o = static_cast<RasterCache&>(other);
    // The flags travel with the data they vouch for; if current_ or decoded_ stayed behind, an
    // object would pass off the other's summary or pixels as its own.
    std::swap(info_, o.info_);
    std::swap(fileType_, o.fileType_);
    std::swap(status_, o.status_);
    std::swap(current_, o.current_);
    std::swap(valid_, o.valid_);
    std::swap(pixels_, o.pixels_);
    std::swap(decoded_, o.decoded_);
}

bool RasterCache::EnsureCurrent() {
    if (current_)
        return valid_;
    // Set before the reading, so that a missing source or a bad header is remembered too: later
    // calls return valid_ without opening the file until Reload.
    current_ = true;
    valid_ = false;
    info_ = RasterImageInfo{};
    fileType_ = 0;
    OPtr<MStream> stream = OpenSource();
    if (!stream) {
        status_ = kRasterUnrecognised;
        return false;
    }
    try {
        fileType_ = DetectImageType(stream.get());
        status_ = ReadRasterImageInfo(StreamIO(stream.get()), fileType_, &info_);
    } catch (...) {
        stream->Close();
        // A throw is not a result: with current_ false again, the next call makes a fresh attempt.
        current_ = false;
        throw;
    }
    stream->Close();
    // An image without width or height is refused even with status 0. On failure info_ is zeroed,
    // so GetImageInfo hands out an empty summary, while status_ and fileType_ keep what was found.
    valid_ = status_ == 0 && info_.width > 0 && info_.height > 0;
    if (!valid_)
        info_ = RasterImageInfo{};
    return valid_;
}

bool RasterCache::HasContent() { return EnsureCurrent(); }

bool RasterCache::GetBounds(FixedRect* out) {
    const bool ok = EnsureCurrent();
    if (out)
        *out = ok ? FixedRect{0, 0, info_.widthPt, info_.heightPt} : FixedRect{};
    return ok;
}

Cache* RasterCache::CloneFor(Object* owner, bool giveUp) {
    (void)giveUp;  // no reduced copy is kept, so there is nothing to give up
    return Cache::CloneFor(owner, false);
}

void RasterCache::Reload() {
    // info_ may stay stale here, since EnsureCurrent clears it before reading. A reference got
    // from DecodedPixels shows an empty bitmap from now on.
    current_ = false;
    decoded_ = false;
    pixels_ = plat::Bitmap();
}

void RasterCache::Update() { Reload(); }

const plat::Bitmap& RasterCache::DecodedPixels() {
    if (decoded_)
        return pixels_;
    pixels_ = plat::Bitmap();
    if (!EnsureCurrent())
        return pixels_;
    OPtr<MStream> stream = OpenSource();
    if (!stream)
        return pixels_;
    RasterRgbImage image;
    uint16_t status = 0;
    try {
        status = ReadRasterImageRgb(StreamIO(stream.get()), fileType_, kMaxDrawnImagePixels, &image);
    } catch (...) {
        stream->Close();
        throw;
    }
    stream->Close();
    // Set before the status is looked at, so a failed decode is kept as an empty bitmap and not
    // repeated until Reload. After a throw or a source that did not open, decoded_ is still false
    // and the next call tries again.
    decoded_ = true;
    if (status != 0)
        return pixels_;
    plat::Bitmap bitmap = plat::Bitmap::create(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), 24);
    if (bitmap.empty())
        return pixels_;
    // The RGB triplets follow one another without row padding, so one pointer runs through the
    // whole image. Red goes highest: 255, 128, 0 becomes 0xFF8000.
    const uint8_t* from = image.rgb.data();
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x, from += 3)
            bitmap.setPixelValue(static_cast<int32_t>(x), static_cast<int32_t>(y),
                                 uint32_t{from[0]} << 16 | uint32_t{from[1]} << 8 | from[2]);
    pixels_ = std::move(bitmap);
    return pixels_;
}

bool RasterCache::Draw(DrawInfo& context) {
    (void)context;  // the caller has already chosen to draw the content
    auto* owner = ObjectCast<Import>(GetOwner());
    if (!owner || !EnsureCurrent())
        return false;
    // A cropped image shows only its visible pixels in its bounds (which
    // are the visible part's size).
    PlacedRasterGeometry geometry;
    geometry.cropWidth = info_.width;
    geometry.cropHeight = info_.height;
    if (auto* image = ObjectCast<ImageImport>(owner)) {
        const ImageImport::Crop& crop = image->GetCrop();
        if (crop.width > 0 && crop.height > 0 &&
            (crop.x != 0 || crop.y != 0 || crop.cropWidth != crop.width || crop.cropHeight != crop.height)) {
            // The crop may be counted on another grid than the raster's.
            const double fx = double(info_.width) / crop.width, fy = double(info_.height) / crop.height;
            const auto edge = [](double v, uint32_t limit) {
                return static_cast<uint32_t>(std::clamp<long>(std::lround(v), 0, long(limit)));
            };
            // With a raster 500 pixels wide and a crop counted on 1000, fx is 0.5: x 100 and
            // cropWidth 400 give left 50 and right 250, so 200 columns show. The clamp keeps a
            // crop that reaches outside the image within its pixels.
            const uint32_t left = edge(crop.x * fx, info_.width), top = edge(crop.y * fy, info_.height);
            const uint32_t right = edge((crop.x + crop.cropWidth) * fx, info_.width);
            const uint32_t bottom = edge((crop.y + crop.cropHeight) * fy, info_.height);
            if (right <= left || bottom <= top)
                return true;  // nothing of the image is visible
            geometry.cropLeft = left;
            geometry.cropTop = top;
            geometry.cropWidth = right - left;
            geometry.cropHeight = bottom - top;
        }
    }
    FixedMatrix placement = kIdentityMatrix;
    FixedRect bounds{};
    owner->GetRect(&placement, &bounds);
    PortSaver saver;
    // Concatenated before the corners are transformed, so that they come out in device space. The
    // bounds' y grows upwards, which makes y1 the top edge.
    PortConcat(placement);
    // The image's top-left, top-right and bottom-left corners on the device.
    FixedPoint topLeft{}, topRight{}, bottomLeft{};
    PortTransformPoint(bounds.x0, bounds.y1, topLeft);
    PortTransformPoint(bounds.x1, bounds.y1, topRight);
    PortTransformPoint(bounds.x0, bounds.y0, bottomLeft);
    // In doubles: differences of corners may pass the 16.16 range.
    geometry.left = FixedToDouble(topLeft.x);
    geometry.top = FixedToDouble(topLeft.y);
    // Two edge vectors instead of a rectangle keep a rotated or skewed placement intact. Corners
    // at -20000 and 20000 lie 40000 apart, more than 16.16 can hold.
    geometry.acrossX = FixedToDouble(topRight.x) - geometry.left;
    geometry.acrossY = FixedToDouble(topRight.y) - geometry.top;
    geometry.downX = FixedToDouble(bottomLeft.x) - geometry.left;
    geometry.downY = FixedToDouble(bottomLeft.y) - geometry.top;
    // Grey and one-bit images show their dark pixels in the element's
    // colour (its fill's colour; black when it has none).
    uint16_t colour[3] = {0, 0, 0};
    bool tinted = false;
    if (auto* image = ObjectCast<ImageImport>(owner); image && !image->IsColorImage()) {
        Object* color = nullptr;
        image->AccessColor(0, &color, true);
        if (auto* c6 = ObjectCast<Color6>(color)) {
            c6->GetDisplayRGB(colour);
            tinted = true;
        }
    }
    OPtr<MStream> stream = OpenSource();
    if (!stream)
        return false;
    bool drawn = false;
    try {
        drawn = DrawPlacedRaster(stream.get(), nullptr, fileType_, info_, geometry, tinted ? colour : nullptr, 0);
    } catch (...) {
        stream->Close();
        throw;
    }
    stream->Close();
    return drawn;
}

bool RasterCache::GetImageInfo(RasterImageInfo* out) {
    const bool ok = EnsureCurrent();
    if (out)
        *out = info_;
    return ok;
}

bool RasterCache::CanWritePS() { return EnsureCurrent(); }

bool RasterCache::IsColour() { return EnsureCurrent() && (info_.kind == 2 || info_.kind == 3); }

bool RasterCache::GetImageSize(CacheImageSize* out) {
    const bool ok = EnsureCurrent();
    if (out) {
        *out = CacheImageSize{};
        if (ok) {
            // The size is reported in 16 bits: a width of 70000 becomes 65535 instead of wrapping
            // to 4464.
            const auto clamp = [](uint32_t v) { return static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v); };
            out->width = clamp(info_.width);
            out->height = clamp(info_.height);
            out->visibleWidth = out->width;
            out->visibleHeight = out->height;
        }
    }
    return ok;
}

uint32_t RasterCache::GetFileType() {
    // The result is not needed: the type stays known even if the summary could not be read, and is
    // 0 when the source did not open.
    EnsureCurrent();
    return fileType_;
}

TIFFCache* NewTIFFCache(Object* element) { return NewCacheFor<TIFFCache>(element); }
PNGCache* NewPNGCache(Object* element) { return NewCacheFor<PNGCache>(element); }
LRGCache* NewLRGCache(Object* element) { return NewCacheFor<LRGCache>(element); }

}  // namespace iw
