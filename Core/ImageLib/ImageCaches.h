#pragma once
// The preview caches of placed raster images: TIFFCache (TIFF and BMP
// content, and any type without a cache of its own), PNGCache and LRGCache.
// Each reads its owner's content (the embedded bytes, else the linked file,
// opened for reading only) once, on first use after creation or a reload,
// and keeps the image summary: size, resolution, colour kind and depth, and
// the default crop (the whole image).
//
// Reduced display copies, drawing of the pixels, clipping paths and the
// grey transfer table come with the raster drawing engine; until then Draw
// answers false, so the owner draws its placeholder, and no clipping path is
// offered.

#include <cstdint>

#include "Core/ImageLib/RasterFile.h"
#include "Core/Other/Cache.h"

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
};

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
