#include "Core/Db/ImageCaches.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "Core/Db/ImageImport.h"
#include "Core/Db/Import.h"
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
        current_ = false;
        throw;
    }
    stream->Close();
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
    decoded_ = true;
    if (status != 0)
        return pixels_;
    plat::Bitmap bitmap = plat::Bitmap::create(static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), 24);
    if (bitmap.empty())
        return pixels_;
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
    if (!owner)
        return false;
    const plat::Bitmap& decoded = DecodedPixels();
    if (decoded.empty())
        return false;
    // A cropped image shows only its visible pixels in its bounds (which
    // are the visible part's size).
    plat::Rect visible{0, 0, decoded.width(), decoded.height()};
    if (auto* image = ObjectCast<ImageImport>(owner)) {
        const ImageImport::Crop& crop = image->GetCrop();
        if (crop.width > 0 && crop.height > 0 &&
            (crop.x != 0 || crop.y != 0 || crop.cropWidth != crop.width || crop.cropHeight != crop.height)) {
            // The decoded pixels may be fewer than the raster's.
            const double fx = double(decoded.width()) / crop.width, fy = double(decoded.height()) / crop.height;
            visible = plat::Rect{static_cast<int32_t>(std::lround(crop.x * fx)),
                                 static_cast<int32_t>(std::lround(crop.y * fy)),
                                 static_cast<int32_t>(std::lround((crop.x + crop.cropWidth) * fx)),
                                 static_cast<int32_t>(std::lround((crop.y + crop.cropHeight) * fy))};
            visible.right = std::min(visible.right, decoded.width());
            visible.bottom = std::min(visible.bottom, decoded.height());
            if (visible.right <= visible.left || visible.bottom <= visible.top)
                return true;  // nothing of the image is visible
        }
    }
    const bool cropped = visible.left != 0 || visible.top != 0 || visible.right != decoded.width() ||
                         visible.bottom != decoded.height();
    plat::Bitmap part;
    if (cropped) {
        part = plat::Bitmap::create(visible.right - visible.left, visible.bottom - visible.top, 24);
        if (part.empty())
            return false;
        for (int32_t y = visible.top; y < visible.bottom; ++y)
            for (int32_t x = visible.left; x < visible.right; ++x)
                part.setPixelValue(x - visible.left, y - visible.top, decoded.pixelValue(x, y));
    }
    const plat::Bitmap& pixels = cropped ? part : decoded;
    FixedMatrix placement = kIdentityMatrix;
    FixedRect bounds{};
    owner->GetRect(&placement, &bounds);
    PortSaver saver;
    PortConcat(placement);
    // The image's top-left, top-right and bottom-left corners on the device.
    FixedPoint topLeft{}, topRight{}, bottomLeft{};
    PortTransformPoint(bounds.x0, bounds.y1, topLeft);
    PortTransformPoint(bounds.x1, bounds.y1, topRight);
    PortTransformPoint(bounds.x0, bounds.y0, bottomLeft);
    // In doubles: differences of corners may pass the 16.16 range.
    const double left = FixedToDouble(topLeft.x), top = FixedToDouble(topLeft.y);
    const double acrossX = FixedToDouble(topRight.x) - left, acrossY = FixedToDouble(topRight.y) - top;
    const double downX = FixedToDouble(bottomLeft.x) - left, downY = FixedToDouble(bottomLeft.y) - top;
    const auto far = [](double v) { return std::abs(v) > kMaxDrawnDeviceCoordinate; };
    if (far(left) || far(top) || far(left + acrossX) || far(top + acrossY) || far(left + downX) || far(top + downY) ||
        far(left + acrossX + downX) || far(top + acrossY + downY))
        return false;
    PortSetGray(0);
    PortForceFocus();
    MCanvas* canvas = PortGetCanvas();
    plat::DC* dc = canvas ? canvas->GetHDC() : nullptr;
    if (!dc)
        return false;
    constexpr double kSkewTolerance = 1.0 / 64;
    if (std::abs(acrossY) <= kSkewTolerance && std::abs(downX) <= kSkewTolerance) {
        const auto pixel = [](double v) { return static_cast<int32_t>(std::lround(v)); };
        const plat::Rect device{pixel(left), pixel(top), pixel(left + acrossX), pixel(top + downY)};
        if (device.right == device.left || device.bottom == device.top)
            return false;
        // Colour on colour: a shrunk image drops the rows and columns it
        // leaves out instead of ANDing them into the ones it keeps, which
        // draws dark lines through colour images.
        const int stretch = dc->setStretchMode(static_cast<int>(plat::COLORONCOLOR));
        const bool drawn =
            dc->stretchDib(device, pixels, plat::Rect{0, 0, pixels.width(), pixels.height()}, plat::SRCCOPY);
        dc->setStretchMode(stretch);
        return drawn;
    }
    // Rotated or skewed: each image pixel's square goes through the
    // placement, and the device pixels take the pixel under their centres.
    const double width = pixels.width(), height = pixels.height();
    plat::DC::AffineMap map;
    map.a = acrossX / width;
    map.b = acrossY / width;
    map.c = downX / height;
    map.d = downY / height;
    map.e = left;
    map.f = top;
    return dc->transformDib(map, pixels);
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
    EnsureCurrent();
    return fileType_;
}

TIFFCache* NewTIFFCache(Object* element) { return NewCacheFor<TIFFCache>(element); }
PNGCache* NewPNGCache(Object* element) { return NewCacheFor<PNGCache>(element); }
LRGCache* NewLRGCache(Object* element) { return NewCacheFor<LRGCache>(element); }

}  // namespace iw
