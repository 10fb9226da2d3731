/*
 * Gives the base answers of a preview object: nothing to show, draw or report. Real work is left
 * in two places: choosing the source stream from the owner, and filling the image descriptor from
 * whatever the virtual GetImageInfo answers, so a derived class that overrides GetImageInfo gets a
 * matching descriptor as well.
 */
#include "Core/Db/Cache.h"

#include <utility>

#include "Core/Db/Import.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/Props/Data.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MFileStream.h"
#include "Core/Geometry/FixedRect.h"

namespace iw {

IW_REGISTER_CLASS(Cache);

void Cache::SwapMembers(Object& other) {
    Object::SwapMembers(other);
    std::swap(owner_, static_cast<Cache&>(other).owner_);
}

Object* Cache::Init(int32_t classId) {
    Object::Init(classId);
    // Load is virtual, so a derived cache reads its content during Init; setting the owner later
    // with SetOwner loads nothing.
    if (owner_)
        Load();
    return this;
}

MStream* Cache::GetImageSource() {
    auto* image = ObjectCast<Import>(owner_);
    if (!image)
        return nullptr;
    // Linked files are only ever read: mode 0 opens an existing file for
    // reading and never creates or truncates it.
    if (MFile* file = image->GetLinkedFile(); file && file->Exists()) {
        MFileStream* stream = NewFileStream(file);
        stream->Open(0);
        return stream;
    }
    // Reached also when a linked file is set but does not exist, so embedded data stands in for
    // it.
    if (Object* data = image->GetData()) {
        DataStream* stream = NewDataStream(data);
        stream->Open(0);
        return stream;
    }
    return nullptr;
}

bool Cache::HasContent() { return false; }

bool Cache::GetBounds(FixedRect* out) {
    if (out)
        *out = FixedRect{};
    return false;
}

Cache* Cache::CloneFor(Object* owner, bool) {
    // giveUp has no effect here, since the base holds no reduced preview to hand over.
    auto* copy = static_cast<Cache*>(Clone());
    copy->SetOwner(owner);
    return copy;
}

bool Cache::Draw(DrawInfo&) { return false; }
Object* Cache::GetClipPath() { return nullptr; }
void Cache::Reload() {}
void Cache::Update() {}
bool Cache::GetImageInfo(RasterImageInfo*) { return false; }

void Cache::GetImageDescriptor(CacheImageDescriptor* out) {
    if (!out)
        return;
    *out = CacheImageDescriptor{};
    RasterImageInfo info;
    // The record was zeroed above, so a false answer leaves zeros and not the caller's earlier
    // values.
    if (!GetImageInfo(&info))
        return;
    out->widthPt = info.widthPt;
    out->heightPt = info.heightPt;
    out->widthPx = static_cast<int32_t>(info.width);
    out->heightPx = static_cast<int32_t>(info.height);
    out->resolutionX = info.dpiX;
    out->resolutionY = info.dpiY;
    out->rowBytes = static_cast<int32_t>(info.rowBytes);
    out->samplesPerPixel = static_cast<int16_t>(info.samples);
    out->bitsPerSample = static_cast<int16_t>(info.bits);
}
bool Cache::CanWritePS() { return false; }
bool Cache::IsColour() { return false; }
bool Cache::GetImageSize(CacheImageSize* out) {
    if (out)
        *out = CacheImageSize{};
    return false;
}
bool Cache::OfferAttrChange(MName*) { return false; }

}  // namespace iw
