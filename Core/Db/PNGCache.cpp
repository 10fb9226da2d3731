/*
 * Answers size, depth and colour queries about a placed PNG image and draws it. Queries such as
 * GetBounds and GetImageInfo pass through Current, which parses the header on first use and then
 * reuses the result, valid or not. ReadInfo does the parsing, while EnsureCurrent compares the
 * linked file's modification time with the stored one and, when asked to notify, reads again and
 * marks the element's bounds as changed. Draw makes that check first, then opens its own stream on
 * the image source.
 */
#include "Core/Db/PNGCache.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Core/Db/ImageImport.h"
#include "Core/Db/PlacedRaster.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MStream.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"

namespace iw {

IW_REGISTER_CLASS(PNGCache);

namespace {

// Both densities must be nonzero because GetBounds divides by them.
bool Metric(const PngHeader& h) { return h.unit == 1 && h.pixelsPerUnitX != 0 && h.pixelsPerUnitY != 0; }

// Limits the scaled value before the cast, since converting a double beyond the integer's range is
// undefined. 40000 points, for example, give 2147483647, just under 32768.
Fixed ClampFixed(double v) { return static_cast<Fixed>(std::clamp(v * 65536.0, -2147483647.0, 2147483647.0)); }

}  // namespace

PNGCache::~PNGCache() = default;

void PNGCache::SwapMembers(Object& other) {
    // A field added to the class has to be swapped here too, or the two caches would mix one
    // image's header with the other's state.
    RasterCache::SwapMembers(other);
    auto& o = static_cast<PNGCache&>(other);
    std::swap(header_, o.header_);
    std::swap(headerRead_, o.headerRead_);
    std::swap(valid_, o.valid_);
    std::swap(changeCounter_, o.changeCounter_);
    std::swap(screenCopy_, o.screenCopy_);
}

bool PNGCache::ReadInfo() {
    // Zero means that no modification time is recorded yet. With false the call only records it,
    // so it cannot lead back into ReadInfo.
    if (changeCounter_ == 0)
        EnsureCurrent(false);
    FetchElementObjects();
    header_ = PngHeader{};
    valid_ = false;
    screenCopy_.Forget();
    OPtr<MStream> stream(GetImageSource());
    if (stream) {
        const uint16_t status = PngReadHeader(StreamIO(stream.get()), &header_);
        stream->Close();
        valid_ = status == 0 && header_.width > 0 && header_.height > 0;
    }
    // A failed read may have filled part of the header; the queries must not see those values.
    if (!valid_)
        header_ = PngHeader{};
    // Set after a failure as well, so that an unreadable image is not parsed again on each query.
    // Reload, Update or a changed file starts another attempt.
    headerRead_ = true;
    return valid_;
}

void PNGCache::EnsureCurrent(bool notify) {
    auto* element = ObjectCast<Import>(GetOwner());
    MFile* file = element ? element->GetLinkedFile() : nullptr;
    if (!file || !file->Exists())
        return;
    const int32_t counter = file->GetModTime();
    // When the stored time is zero there is no earlier state to compare with, so the new time is
    // just recorded below.
    if (notify && counter != changeCounter_ && changeCounter_ != 0) {
        changeCounter_ = counter;
        ReadInfo();
        if (auto* image = ObjectCast<ImageImport>(element)) {
            image->MarkBoundsChanged();
            image->InvalidateBBox();
        }
    }
    changeCounter_ = counter;
}

bool PNGCache::Current() {
    if (!headerRead_)
        ReadInfo();
    return valid_;
}

void PNGCache::Reload() {
    headerRead_ = false;
    Update();
}

void PNGCache::Update() {
    // Clearing the time makes ReadInfo record the linked file's present one, so the next Draw does
    // not take the same content for a change.
    changeCounter_ = 0;
    ReadInfo();
}

bool PNGCache::HasContent() { return Current(); }

bool PNGCache::GetBounds(FixedRect* out) {
    const bool ok = Current();
    if (out) {
        *out = FixedRect{};
        if (ok) {
            // An image 1000 pixels wide at 5668 pixels per metre gives 1000 x 2834 / 5668 = 500
            // points; without metric densities it gives 1000.
            const double w = Metric(header_) ? header_.width * 2834.0 / header_.pixelsPerUnitX : header_.width;
            const double h = Metric(header_) ? header_.height * 2834.0 / header_.pixelsPerUnitY : header_.height;
            *out = FixedRect{0, 0, ClampFixed(w), ClampFixed(h)};
        }
    }
    return ok;
}

Cache* PNGCache::CloneFor(Object* owner, bool) {
    auto* copy = static_cast<PNGCache*>(Cache::CloneFor(owner, false));
    // A copy of an unreadable image reads its new owner's content afresh.
    if (!copy->valid_)
        copy->headerRead_ = false;
    return copy;
}

// Types 2, 3 and 6 have at least one of the two low bits set; grey (0) and grey with alpha (4)
// have neither.
bool PNGCache::IsColour() { return Current() && (header_.colorType & 3) != 0; }

bool PNGCache::GetImageInfo(RasterImageInfo* out) {
    const bool ok = Current();
    if (!out)
        return ok;
    *out = RasterImageInfo{};
    if (!ok)
        return false;
    RasterImageInfo& i = *out;
    FixedRect bounds{};
    GetBounds(&bounds);
    i.widthPt = bounds.x1;
    i.heightPt = bounds.y1;
    i.width = header_.width;
    i.height = header_.height;
    const bool metric = Metric(header_);
    i.pixelsPerPointX = metric ? ClampFixed(header_.pixelsPerUnitX / 2834.0) : kFixedOne;
    i.pixelsPerPointY = metric ? ClampFixed(header_.pixelsPerUnitY / 2834.0) : kFixedOne;
    const bool palette = header_.colorType == 3;
    const bool colour = (header_.colorType & 3) != 0;
    i.rowBytes = palette ? header_.rowBytes * 3 : header_.rowBytes;
    i.kind = colour ? 2 : 0;
    i.samples = colour ? 3 : 1;
    i.bits = colour ? 8 : static_cast<uint16_t>(std::clamp(header_.bitDepth, 1, 8));
    i.planes = 1;
    i.palette = palette;
    i.crop = RasterCrop{static_cast<uint16_t>(std::min<uint32_t>(i.width, 0xFFFF)),
                        static_cast<uint16_t>(std::min<uint32_t>(i.height, 0xFFFF)),
                        static_cast<uint16_t>(std::min<uint32_t>(i.width, 0xFFFF)),
                        static_cast<uint16_t>(std::min<uint32_t>(i.height, 0xFFFF)), 0, 0};
    // 5668 pixels per metre give 5668 x 72 / 2834 = 144 dots per inch.
    i.dpiX = metric ? ClampFixed(header_.pixelsPerUnitX * 72.0 / 2834.0) : 72 * kFixedOne;
    i.dpiY = metric ? ClampFixed(header_.pixelsPerUnitY * 72.0 / 2834.0) : 72 * kFixedOne;
    i.fileType = kFileTypePNG;
    return true;
}

bool PNGCache::IsBilevel() { return Current() && (header_.colorType & 3) == 0 && header_.bitDepth == 1; }

bool PNGCache::CanWritePS() { return Current(); }

bool PNGCache::GetImageSize(CacheImageSize* out) {
    const bool ok = Current();
    if (out) {
        *out = CacheImageSize{};
        if (ok) {
            // Saturates, since a plain cast would turn a width of 70000 into 4464.
            const auto clamp = [](uint32_t v) { return static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v); };
            out->width = out->visibleWidth = clamp(header_.width);
            out->height = out->visibleHeight = clamp(header_.height);
        }
    }
    return ok;
}

OPtr<MStream> PNGCache::RowSource() { return OPtr<MStream>(GetImageSource()); }

bool PNGCache::Draw(DrawInfo& context) {
    // Comes before Current and GetRect, so that a changed file is read again and the element is
    // told of its new bounds before they are used.
    EnsureCurrent(true);
    auto* element = ObjectCast<ImageImport>(GetOwner());
    if (!element || !Current())
        return false;
    // The header read earlier can still be valid after the linked file has gone, so the file is
    // tested here as well.
    if (MFile* file = element->GetLinkedFile(); file && !file->Exists() && !element->GetData())
        return false;
    FixedMatrix placement = kIdentityMatrix;
    FixedRect bounds{};
    element->GetRect(&placement, &bounds);
    OPtr<MStream> stream(GetImageSource());
    if (!stream)
        return false;
    RasterImageInfo info{};
    if (ReadRasterImageInfo(StreamIO(stream.get()), kFileTypePNG, &info) != 0 || info.width == 0) {
        stream->Close();
        return false;
    }
    uint16_t colour[3] = {0, 0, 0};
    const bool tinted = ImageColour(colour);
    const bool transparent = (element->GetImportFlags() & kImportTransparent) != 0;
    if (!ApplyElementCrop(*element, info, placement)) {
        stream->Close();
        return true;  // nothing of the image is visible
    }
    Object* profile = element->GetAttr(PropKey(Key::kImageSources));
    PortSaver saver;
    try {
        const bool drawn = DrawPlacedRaster(stream.get(), nullptr, GetGreyMap(), GetHalftone(), kFileTypePNG, &info,
                                            &placement, tinted ? colour : nullptr, transparent, context.drawMode,
                                            profile, false, &screenCopy_);
        stream->Close();
        return drawn;
    } catch (const ExceptionRec& error) {
        stream->Close();
        // An exception with code 0 counts as a finished drawing; others go on to the caller once
        // the stream is closed.
        if (error.code() == 0)
            return true;
        throw;
    }
}

PNGCache* NewPNGCache(Object* element) {
    PNGCache* cache = NewObject<PNGCache>();
    // EnsureCurrent finds the linked file through the owner, so the owner has to be set before the
    // first query.
    cache->SetOwner(element);
    return cache;
}

}  // namespace iw
