#pragma once
// Two small value classes of the drawing port. MClip is a clip area held as
// a region in device pixels; clipping never changes a clip but makes a new
// one, so port frames share clips freely. MDash is a dash pattern: dash and
// gap lengths in user units and an offset, read by the screen stroker.

#include <cstdint>
#include <memory>

#include "Core/Object/ClassIds.h"
#include "Core/Object/Object.h"
#include "Core/Geometry/FixedRect.h"

namespace plat {
class Region;
}

namespace iw {

class MPath;

class MClip : public Object {
    IW_OBJECT_CLASS(MClip, classid::kMClip)
    IW_CLONEABLE(MClip)
public:
    MClip();
    ~MClip() override;

    using Object::Init;
    // The region becomes the rounded rectangle (device pixels), or the empty
    // region without one; ExceptionRec 0 when it cannot be made.
    virtual void Init(int32_t classId, const FixedRect* rect);
    // Selects the region as the clip of the current canvas's device context,
    // unless that canvas has no clip handling (device flag 0x10); -2009 when
    // selecting fails.
    virtual void SelectIntoDevice();
    // A new clip: this one intersected with the path's interior (an empty
    // clip when the path makes no region).
    virtual MClip* IntersectPath(MPath* path, bool evenOdd, const FixedMatrix* matrix);
    // A new clip: this one intersected with a device rectangle, scaled up by
    // the current canvas's resolution shift.
    virtual MClip* IntersectRect(const FixedRect& rect);

    const plat::Region& GetRegion() const { return *region_; }

protected:
    // A copy owns its own region.
    MClip(const MClip& other);

private:
    friend MClip* IntersectRegions(const plat::Region* a, const plat::Region* b);
    std::unique_ptr<plat::Region> region_;
};

// -108 when out of memory; an error in Init destroys the clip and passes on.
MClip* NewMClip(const FixedRect* rect);
// A new clip holding the intersection; -108 when a region is missing.
MClip* IntersectRegions(const plat::Region* a, const plat::Region* b);

class MDash : public Object {
    IW_OBJECT_CLASS(MDash, classid::kMDash)
    IW_CLONEABLE(MDash)
public:
    MDash() = default;
    size_t GetElemSize() const override { return 4; }

    virtual int32_t GetCount() const { return count_; }
    // index below the count.
    virtual Fixed GetLength(int32_t index) const { return ElemsAs<Fixed>()[index]; }
    virtual Fixed GetOffset() const { return offset_; }
    using Object::Init;
    virtual void Init(int32_t classId, int16_t count, const Fixed* lengths, Fixed offset);

protected:
    MDash(const MDash&) = default;

private:
    Fixed offset_ = 0;
    int32_t count_ = 0;
};

// -108 when out of memory.
MDash* NewMDash(int16_t count, const Fixed* lengths, Fixed offset);

}  // namespace iw
