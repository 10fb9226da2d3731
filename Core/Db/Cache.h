#pragma once
// Cache: the preview object of a placed graphic. The graphic creates one for
// its content's data type when it is first drawn or asked about its content
// and drops it when the content changes; the preview is never stored. It
// answers the content's size and bounds, draws the content, offers a
// clipping path, and for raster content reports the image summary and
// crop.
//
// Cache itself holds the owner element (not retained: the owner holds the
// cache) and answers every query with "nothing": no bounds, nothing drawn,
// no image. The image caches derive from it.

#include <cstdint>

#include "Core/Math/FixedMath.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

class MName;
class MStream;
struct DrawInfo;
struct FixedRect;
struct RasterImageInfo;

// The six 16-bit values of an image's size: full width and height, visible
// width and height, left and top of the visible part.
struct CacheImageSize {
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t visibleWidth = 0;
    uint16_t visibleHeight = 0;
    uint16_t left = 0;
    uint16_t top = 0;
};

// What a raster cache reports of its image.
struct CacheImageDescriptor {
    Fixed widthPt = 0;
    Fixed heightPt = 0;
    int32_t widthPx = 0;
    int32_t heightPx = 0;
    Fixed resolutionX = 0;
    Fixed resolutionY = 0;
    int32_t rowBytes = 0;
    int16_t samplesPerPixel = 0;
    int16_t bitsPerSample = 0;
};

class Cache : public Object {
    IW_OBJECT_CLASS(Cache, classid::kCache)
    IW_CLONEABLE(Cache)
public:
    Cache() = default;
    explicit Cache(Object* owner) : owner_(owner) {}

    // Initialises the object and, when an owner is set, loads from it.
    Object* Init(int32_t classId) override;

    // Whether the cache holds content it can show.
    virtual bool HasContent();
    // The content's bounds in its own coordinates (points, 16.16); false
    // (and an empty rectangle) when there is no content.
    virtual bool GetBounds(FixedRect* out);
    // A copy for another owner element; with giveUp the source's reduced
    // preview goes to the copy.
    virtual Cache* CloneFor(Object* owner, bool giveUp);
    // Draws the content into the context; false when nothing was drawn (the
    // owner then draws its placeholder).
    virtual bool Draw(DrawInfo& context);
    // The content's clipping path as a new path element, or null.
    virtual Object* GetClipPath();
    // Reads the content anew from the owner's source.
    virtual void Reload();
    // The refresh after the owner's colour, attributes or content changed.
    virtual void Update();
    // The image summary; false when the content is no raster image.
    virtual bool GetImageInfo(RasterImageInfo* out);
    virtual bool CanWritePS();
    // Whether the image has colour channels (image kinds 2 and 3).
    virtual bool IsColour();
    // The image size and its default crop; false without an image.
    virtual bool GetImageSize(CacheImageSize* out);
    // An attribute of the owner changed; true when the cache handled it.
    virtual bool OfferAttrChange(MName* name);
    virtual bool IsGray() { return !IsColour(); }
    // Formats that know their depth answer only for one-bit grey images.
    virtual bool IsBilevel() { return !IsColour(); }
    // The owner's source: its linked file when the file exists, else its
    // embedded data, as a new stream open for reading (the caller owns it);
    // null with neither.
    virtual MStream* GetImageSource();
    // The source to read; formats may answer data they already hold.
    virtual MStream* OpenSource() { return GetImageSource(); }
    // Whether the data changed since last asked; with clear the mark goes.
    virtual bool TakeChanged(bool clear) {
        (void)clear;
        return true;
    }
    // The row reader of OpenRows, made and released by the formats.
    virtual void OpenRows() {}
    virtual void ReleaseRows() {}
    virtual Object* GetRowSource() { return nullptr; }
    // A 256-entry transfer table from a curve the graphic carries; null
    // without one.
    virtual const uint8_t* MakeTransferTable() { return nullptr; }
    // The image's sizes and samples as GetImageInfo reports them; all zero
    // when the content is no raster image.
    virtual void GetImageDescriptor(CacheImageDescriptor* out);
    // One decoded row through the row reader.
    virtual void ReadRow(int32_t row, uint8_t* out) {
        (void)row;
        (void)out;
    }
    virtual bool HasSourceData() { return false; }
    // Keeps an object under one of the format's keys; true when kept.
    virtual bool SetPart(int32_t key, Object* object) {
        (void)key;
        (void)object;
        return false;
    }
    // Reads what the cache needs from the owner's source.
    virtual void Load() {}

    Object* GetOwner() const { return owner_; }
    void SetOwner(Object* owner) { owner_ = owner; }

protected:
    Cache(const Cache& other) = default;
    void SwapMembers(Object& other) override;

private:
    Object* owner_ = nullptr;  // not retained
};

}  // namespace iw
