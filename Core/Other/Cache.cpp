/*
 * Gives the base answers of a preview object, which report no content, so a derived class
 * overrides just the queries its content supports.
 */
#include "Core/Other/Cache.h"

#include <utility>

#include "Core/Other/FixedRect.h"

namespace iw {

IW_REGISTER_CLASS(Cache);

void Cache::SwapMembers(Object& other) {
    Object::SwapMembers(other);
    std::swap(owner_, static_cast<Cache&>(other).owner_);
}

bool Cache::HasContent() { return false; }

bool Cache::GetBounds(FixedRect* out) {
    if (out)
        *out = FixedRect{};
    return false;
}

// The clone is given its new owner explicitly; the flag has no effect here.
Cache* Cache::CloneFor(Object* owner, bool) {
    auto* copy = static_cast<Cache*>(Clone());
    copy->SetOwner(owner);
    return copy;
}

bool Cache::Draw(DrawInfo&) { return false; }
Object* Cache::GetClipPath() { return nullptr; }
void Cache::Reload() {}
void Cache::Update() {}
// Unlike GetBounds and GetImageSize, this leaves the output untouched, so test the result first.
bool Cache::GetImageInfo(RasterImageInfo*) { return false; }
bool Cache::CanWritePS() { return false; }
bool Cache::IsColour() { return false; }
bool Cache::GetImageSize(CacheImageSize* out) {
    if (out)
        *out = CacheImageSize{};
    return false;
}
bool Cache::OfferAttrChange(MName*) { return false; }

}  // namespace iw
