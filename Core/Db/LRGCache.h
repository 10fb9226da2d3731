#pragma once
// LRGCache: the preview object of placed LRG images (tiled pyramids of
// levels, LrgFormat.h). Loading keeps a copy of the file's 512-byte header
// and decodes the smallest level as the preview. Each screen drawing picks
// the level to draw: with "SmartImagePreview" the coarsest level one of
// whose pixels covers at most three device pixels (decoded on first use and
// kept until another level is wanted), else the preview; print drawing
// (mode 5), and "ImageDisplayResolution" 4 outside outline and preview
// drawing (modes 1 and 9), draw level 0 from the file through the raster
// front end, as does a zoom that needs level 0 or a level too large to be
// decoded into memory. Every level covers the element's bounds.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Db/ImageCachesCommon.h"
#include "Core/ImageLib/LrgFormat.h"

namespace iw {

class LRGCache : public RasterCache {
    IW_OBJECT_CLASS(LRGCache, classid::kLRGCache)
    IW_CLONEABLE(LRGCache)
public:
    LRGCache() = default;
    ~LRGCache() override;

    bool HasContent() override;
    // (0, 0, width x 72 / ppi, height x 72 / ppi) in points, ppi being the
    // header's whole pixels per unit (times 2.54 for centimetres); a file
    // without a usable resolution is taken at 72 ppi. False, and an empty
    // rectangle, without a readable header.
    bool GetBounds(FixedRect* out) override;
    // Shares the header, preview and decoded level; with giveUp this cache
    // drops its preview and loads again when next used.
    Cache* CloneFor(Object* owner, bool giveUp) override;
    bool Draw(DrawInfo& context) override;
    void Reload() override;
    void Update() override;
    // Level 0 in TIFF terms: 8 bits, 3, 4 or 1 samples (kind 2 RGB, 3 CMYK,
    // 0 grey), the pixels per point of the bounds.
    bool GetImageInfo(RasterImageInfo* out) override;
    bool CanWritePS() override;
    // Any mode but greyscale.
    bool IsColour() override;
    bool IsBilevel() override { return false; }
    // The header's width and height for the full and the shown size, no
    // offsets.
    bool GetImageSize(CacheImageSize* out) override;
    bool HasSourceData() override;
    // Releases the preview, takes the element's image source, reads the
    // header and decodes the smallest level. Without a source, or with a
    // header or preview that cannot be read, the cache has no content.
    void Load() override;

    const LrgHeader& GetHeader() const { return header_; }
    const std::array<uint8_t, kLrgHeaderSize>& GetHeaderBytes() const { return headerBytes_; }
    int32_t GetPreviewLevel() const { return previewLevel_; }
    // The level the last drawing drew (0 also for level 0 from the file),
    // -1 before any.
    int32_t LastDrawnLevel() const { return drawnLevel_; }
    // The level a screen drawing at scale device pixels per point of the
    // element's own space would draw (without the preferences).
    int32_t LevelForScale(double scale);

protected:
    LRGCache(const LRGCache& other) = default;
    void SwapMembers(Object& other) override;
    OPtr<MStream> RowSource() override;
    uint32_t RowFileType() override { return kFileTypeINS; }

private:
    using Bytes = std::vector<uint8_t>;
    bool Current();
    // The TIFF of a decoded level; null when it cannot be decoded.
    std::shared_ptr<const Bytes> DecodeLevel(int32_t level);
    // The summary of what a drawing hands to the engine: the level's size
    // over the element's bounds.
    RasterImageInfo LevelImageInfo(int32_t level, uint32_t fileType);

    LrgHeader header_{};
    std::array<uint8_t, kLrgHeaderSize> headerBytes_{};
    std::shared_ptr<const Bytes> preview_;
    int32_t previewLevel_ = -1;
    std::shared_ptr<const Bytes> shown_;
    int32_t shownLevel_ = -1;
    int32_t drawnLevel_ = -1;
    bool loaded_ = false;
    bool valid_ = false;
};

// A new cache for an image element (the owner, not retained); -108 when
// memory runs out.
LRGCache* NewLRGCache(Object* element);

}  // namespace iw
