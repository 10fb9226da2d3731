#pragma once
// The preview caches of placed raster images: TIFFCache (TIFF and BMP
// content, and any type without a cache of its own), PNGCache and LRGCache.
// Each reads its owner's content (the embedded bytes, else the linked file,
// opened for reading only) once, on first use after creation or a reload,
// and keeps the image summary: size, resolution, colour kind and depth, and
// the default crop (the whole image).
//
// Draw decodes the whole image once (BMP, PNG and TIFF strip content; LRG
// and TIFF layouts that are not decoded keep their owner's placeholder) and
// stretches it over the owner's bounds when the view shows them unrotated,
// or maps it through the placement when rotated or skewed. Reduced display copies,
// clipping paths, the grey transfer table and the tinting of grey images by
// the image colour are not done here.

#include <cstdint>

#include "Core/ImageLib/RasterFile.h"
#include "Core/Db/Cache.h"
#include "platform/gfx.h"

namespace iw {

// The common part of the three caches (never made on its own).
class RasterCache : public Cache {
public:
    RasterCache() = default;

    bool HasContent() override;
    // (0, 0, width x 72 / horizontal dpi, height x 72 / vertical dpi).
    bool GetBounds(FixedRect* out) override;
    Cache* CloneFor(Object* owner, bool giveUp) override;
    void Reload() override;
    void Update() override;
    bool GetImageInfo(RasterImageInfo* out) override;
    bool CanWritePS() override;
    bool IsColour() override;
    bool GetImageSize(CacheImageSize* out) override;
    // Draws the pixels over the owner's bounds through the port, clipped to
    // it; false (the owner then draws its placeholder) when the image cannot
    // be decoded, the unrotated device box is empty, the placement is
    // singular, or a corner lies beyond kMaxDrawnDeviceCoordinate.
    bool Draw(DrawInfo& context) override;

    // The decoded pixels (24 bits, top row first); empty when the content is
    // not decoded. Decoded once after creation or a reload.
    const plat::Bitmap& DecodedPixels();

    // The file type of the content ("TIF", "BMP", "PNG", "INS"; 0 unknown).
    uint32_t GetFileType();
    // The status of the last reading (0 success, 0x7444 unrecognised, or a
    // reader's code); 0 before the first.
    uint16_t GetStatus() const { return status_; }

protected:
    RasterCache(const RasterCache& other) = default;
    void SwapMembers(Object& other) override;
    // Reads the summary when it is not current; whether there is an image.
    bool EnsureCurrent();

private:
    RasterImageInfo info_{};
    uint32_t fileType_ = 0;
    uint16_t status_ = 0;
    bool current_ = false;
    bool valid_ = false;
    plat::Bitmap pixels_;
    bool decoded_ = false;
};

// The largest image that is decoded for drawing, in pixels.
inline constexpr uint64_t kMaxDrawnImagePixels = uint64_t{64} << 20;
// The farthest a drawn image's corner may lie from the device origin, in
// pixels (whatever the placement, only the pixels inside the clip are
// visited).
inline constexpr double kMaxDrawnDeviceCoordinate = 30000;

class TIFFCache : public RasterCache {
    IW_OBJECT_CLASS(TIFFCache, classid::kTIFFCache)
    IW_CLONEABLE(TIFFCache)
public:
    TIFFCache() = default;

protected:
    TIFFCache(const TIFFCache& other) = default;
};

class PNGCache : public RasterCache {
    IW_OBJECT_CLASS(PNGCache, classid::kPNGCache)
    IW_CLONEABLE(PNGCache)
public:
    PNGCache() = default;

protected:
    PNGCache(const PNGCache& other) = default;
};

class LRGCache : public RasterCache {
    IW_OBJECT_CLASS(LRGCache, classid::kLRGCache)
    IW_CLONEABLE(LRGCache)
public:
    LRGCache() = default;

protected:
    LRGCache(const LRGCache& other) = default;
};

// New caches for an image element (the owner, not retained); -108 when
// memory runs out.
TIFFCache* NewTIFFCache(Object* element);
PNGCache* NewPNGCache(Object* element);
LRGCache* NewLRGCache(Object* element);

}  // namespace iw
