#pragma once
// TIFFCache: the preview object of placed TIFF and BMP images. It
// keeps the full image (the element's linked file or embedded bytes) and a
// reduced TIFF copy of it whose size follows the preference
// "ImageDisplayResolution" (1, 2, 3: at most 256 KB, 1 MB, 4 MB, and always
// below half the full image; 4: the full image is drawn). Each drawing
// chooses the reduced copy or the full image ("SmartImagePreview": by the
// zoom), clips to the image's clipping path, and draws through
// DrawPlacedRaster. The reduced copy is rebuilt lazily after a reload and
// whenever the preference changes.

#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Db/ImageCachesCommon.h"

namespace iw {

// The preview budget of a display level for a full image of fullBytes
// bytes: 262144, 1048576 or 4194304 for levels 1 to 3, 2^31 - 1 for any
// other, divided by 4 while twice it is at least fullBytes.
uint32_t PreviewBudget(int32_t level, uint64_t fullBytes);

// The reduced copy of an image: the TIFF writer's conversion of it
// (ConvertImageToTiff) under the budget: subsampled by the smallest whole
// factor that fits, in the writer's defaults (the source's depth and
// colours, uncompressed strips, no thumbnail), the private tags and the
// profile carried over, its resolution divided by the factor; and the conversion summary of the full image (sizes, resolution,
// and with useBounds for one-bit images the bounding box of the black
// pixels as crop; (0, 0, 8, 8) without black). 0 or a code (a cancel gives
// 0x5126).
struct ReducedImage {
    std::vector<uint8_t> tiff;
    RasterImageInfo info;  // of the full image
    uint32_t factor = 1;
};
uint16_t BuildReducedImage(MStream* source, uint32_t fileType, uint32_t budget, bool useBounds, ReducedImage* out);

class TIFFCache : public RasterCache {
    IW_OBJECT_CLASS(TIFFCache, classid::kTIFFCache)
    IW_CLONEABLE(TIFFCache)
public:
    TIFFCache() = default;
    ~TIFFCache() override;

    bool HasContent() override;
    // (0, 0, full width x 72 / dpi, full height x 72 / dpi) of the visible
    // part's frame: the full image's size.
    bool GetBounds(FixedRect* out) override;
    // Shares the preview and full image; with giveUp the source drops its
    // preview.
    Cache* CloneFor(Object* owner, bool giveUp) override;
    bool Draw(DrawInfo& context) override;
    Object* GetClipPath() override;
    void Reload() override;
    void Update() override;
    bool GetImageInfo(RasterImageInfo* out) override;
    bool CanWritePS() override;
    bool IsColour() override;
    bool GetImageSize(CacheImageSize* out) override;
    MStream* OpenSource() override;
    bool TakeChanged(bool clear) override;
    bool HasSourceData() override { return static_cast<bool>(full_); }
    void Load() override {}

    // Rebuilds the preview when the source changed or the preference moved;
    // whether there is an image.
    bool EnsureCurrent();
    void BuildPreview(bool measure, int32_t level);
    // The placement matrix preceded by the crop's translation.
    void GetCropMatrix(RasterImageInfo* info, FixedMatrix* matrix);

    uint32_t GetFileType();
    int32_t GetPreviewLevel() const { return level_; }
    const RasterImageInfo& GetPreviewInfo() const { return previewInfo_; }
    size_t GetPreviewBytes() const { return preview_ ? preview_->size() : 0; }
    // Whether the last drawing drew the preview (else the full image).
    bool LastDrewPreview() const { return drewPreview_; }
    // The clipping path's knots in points of the full image.
    const std::vector<ClipSubpath>& GetClipKnots() const { return clipKnots_; }

protected:
    TIFFCache(const TIFFCache& other);
    void SwapMembers(Object& other) override;
    OPtr<MStream> RowSource() override;
    uint32_t RowFileType() override { return fileType_; }

private:
    using Bytes = std::vector<uint8_t>;
    std::shared_ptr<const Bytes> preview_;
    OPtr<MStream> full_;
    RasterImageInfo info_{};        // of the conversion
    RasterImageInfo previewInfo_{};
    uint32_t fileType_ = 0;
    std::vector<ClipSubpath> clipKnots_;
    int32_t level_ = 4;
    bool changed_ = false;
    bool loaded_ = false;
    bool valid_ = false;
    bool drewPreview_ = false;
};

// New caches for an image element (the owner, not retained); -108 when
// memory runs out.
TIFFCache* NewTIFFCache(Object* element);

}  // namespace iw
