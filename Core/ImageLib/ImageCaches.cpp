/*
 * Answers questions about a placed image from a summary that is read on demand and then kept. The
 * queries go through EnsureCurrent, which opens the source, detects its type and reads the summary
 * unless the kept result is still current. Reload and Update only mark that result as stale, so
 * the reading happens at the next query.
 */
#include "Core/ImageLib/ImageCaches.h"

#include <utility>

#include "Core/Db/Import.h"
#include "Core/Object/MStream.h"
#include "Core/Other/FixedRect.h"

namespace iw {

IW_REGISTER_CLASS(TIFFCache);
IW_REGISTER_CLASS(PNGCache);
IW_REGISTER_CLASS(LRGCache);

namespace {

template <class T>
T* NewCacheFor(Object* element) {
    T* cache = NewObject<T>();
    cache->SetOwner(element);
    return cache;
}

}  // namespace

// The summary, its status and both flags describe one reading and must be exchanged together.
void RasterCache::SwapMembers(Object& other) {
    Cache::SwapMembers(other);
    auto& o = static_cast<RasterCache&>(other);
    std::swap(info_, o.info_);
    std::swap(fileType_, o.fileType_);
    std::swap(status_, o.status_);
    std::swap(current_, o.current_);
    std::swap(valid_, o.valid_);
}

bool RasterCache::EnsureCurrent() {
    if (current_)
        return valid_;
    // Set before the reading, so a missing or unreadable source is remembered as well and is not
    // opened again at each query.
    current_ = true;
    valid_ = false;
    info_ = RasterImageInfo{};
    fileType_ = 0;
    OPtr<MStream> stream = OpenSource();
    if (!stream) {
        status_ = kRasterUnrecognised;
        return false;
    }
    try {
        fileType_ = DetectImageType(stream.get());
        status_ = ReadRasterImageInfo(StreamIO(stream.get()), fileType_, &info_);
    } catch (...) {
        stream->Close();
        // An exception leaves no result to keep, so the next query tries again.
        current_ = false;
        throw;
    }
    stream->Close();
    // A status of 0 is not enough: an image without width or height counts as no content, and its
    // summary is cleared.
    valid_ = status_ == 0 && info_.width > 0 && info_.height > 0;
    if (!valid_)
        info_ = RasterImageInfo{};
    return valid_;
}

bool RasterCache::HasContent() { return EnsureCurrent(); }

bool RasterCache::GetBounds(FixedRect* out) {
    const bool ok = EnsureCurrent();
    if (out)
        *out = ok ? FixedRect{0, 0, info_.widthPt, info_.heightPt} : FixedRect{};
    return ok;
}

Cache* RasterCache::CloneFor(Object* owner, bool giveUp) {
    (void)giveUp;  // no reduced copy is kept, so there is nothing to give up
    return Cache::CloneFor(owner, false);
}

void RasterCache::Reload() { current_ = false; }
void RasterCache::Update() { current_ = false; }

bool RasterCache::GetImageInfo(RasterImageInfo* out) {
    const bool ok = EnsureCurrent();
    if (out)
        *out = info_;
    return ok;
}

bool RasterCache::CanWritePS() { return EnsureCurrent(); }

bool RasterCache::IsColour() { return EnsureCurrent() && (info_.kind == 2 || info_.kind == 3); }

bool RasterCache::GetImageSize(CacheImageSize* out) {
    const bool ok = EnsureCurrent();
    if (out) {
        *out = CacheImageSize{};
        if (ok) {
            // Sizes are limited to 16 bits instead of wrapping: 70000 becomes 65535, not 4464.
            const auto clamp = [](uint32_t v) { return static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v); };
            out->width = clamp(info_.width);
            out->height = clamp(info_.height);
            out->visibleWidth = out->width;
            out->visibleHeight = out->height;
        }
    }
    return ok;
}

uint32_t RasterCache::GetFileType() {
    // The result is ignored because the detected type remains available when reading the summary
    // failed.
    EnsureCurrent();
    return fileType_;
}

TIFFCache* NewTIFFCache(Object* element) { return NewCacheFor<TIFFCache>(element); }
PNGCache* NewPNGCache(Object* element) { return NewCacheFor<PNGCache>(element); }
LRGCache* NewLRGCache(Object* element) { return NewCacheFor<LRGCache>(element); }

}  // namespace iw
