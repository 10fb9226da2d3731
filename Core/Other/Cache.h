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

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"

namespace iw {

class MName;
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

class Cache : public Object {
    IW_OBJECT_CLASS(Cache, classid::kCache)
    IW_CLONEABLE(Cache)
public:
    Cache() = default;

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

    Object* GetOwner() const { return owner_; }
    void SetOwner(Object* owner) { owner_ = owner; }

protected:
    Cache(const Cache& other) = default;
    void SwapMembers(Object& other) override;

private:
    Object* owner_ = nullptr;  // not retained
};

}  // namespace iw
