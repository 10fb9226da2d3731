#pragma once
// PNGCache: the preview object of placed PNG images. It reads the PNG
// header lazily (size, depth, colour type, interlace, row bytes after the
// decoding's transformations, pHYs) and again when the linked file's
// modification time moves, and draws always from the full image through
// DrawPlacedRaster: there is no reduced copy. The last screen drawing is
// kept and copied to the next paint at the same size (PlacedScreenCopy),
// until the source changes.

#include <cstdint>

#include "Core/Db/ImageCachesCommon.h"
#include "Core/Db/PlacedRaster.h"
#include "Core/ImageLib/PngReader.h"

namespace iw {

class PNGCache : public RasterCache {
    IW_OBJECT_CLASS(PNGCache, classid::kPNGCache)
    IW_CLONEABLE(PNGCache)
public:
    PNGCache() = default;
    ~PNGCache() override;

    bool HasContent() override;
    // (0, 0, w, h) in 16.16 points: width x 2834 / pixels per metre when
    // pHYs gives metres (and both values are set), else the pixel sizes.
    bool GetBounds(FixedRect* out) override;
    Cache* CloneFor(Object* owner, bool giveUp) override;
    bool Draw(DrawInfo& context) override;
    void Reload() override;
    void Update() override;
    // Pixels per point from pHYs (else 1.0), kind 2 for colour and palette
    // images, samples 3 and 8 bits for them, else 1 sample of the bit depth
    // limited to 1..8; row bytes times 3 for palette images.
    bool GetImageInfo(RasterImageInfo* out) override;
    bool CanWritePS() override;
    // The colour type has the palette or the colour bit.
    bool IsColour() override;
    bool GetImageSize(CacheImageSize* out) override;
    bool HasSourceData() override { return true; }
    // PNG images take no grey map; only one-bit grey ones can be drawn
    // transparent.
    bool IsGray() override { return false; }
    bool IsBilevel() override;

    // Reads the header again (when the linked file changed, with notify the
    // element's bounds follow).
    void EnsureCurrent(bool notify);
    bool ReadInfo();
    const PngHeader& GetHeader() const { return header_; }
    bool HeaderRead() const { return headerRead_; }

protected:
    PNGCache(const PNGCache& other) = default;
    void SwapMembers(Object& other) override;
    OPtr<MStream> RowSource() override;
    uint32_t RowFileType() override { return kFileTypePNG; }

private:
    bool Current();
    PngHeader header_{};
    bool headerRead_ = false;
    bool valid_ = false;
    int32_t changeCounter_ = 0;
    // The last screen drawing, copied while it stays valid.
    PlacedScreenCopy screenCopy_;
};

PNGCache* NewPNGCache(Object* element);

}  // namespace iw
