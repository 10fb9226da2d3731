/*
 * Keeps a placed image as a full stream plus a reduced TIFF copy, and picks between them at
 * drawing time. Reload finds the source and its type and marks the cache changed; EnsureCurrent,
 * which Draw and the size and bounds queries call first, then has BuildPreview convert the image
 * and fill in the summary, the copy and the clipping path. These results live in shared fields, so
 * code that reads them without EnsureCurrent may see stale values. GetCropMatrix lays the
 * element's own crop over a copy of the summary, both for drawing and for the clipping path.
 */
#include "Core/Db/TIFFCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "Core/Db/Element.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/PlacedRaster.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/ImageLib/RasterLibrary.h"
#include "Core/ImageLib/TiffRowWriter.h"
#include "Core/ImageLib/TiffWriter.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MStream.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Props/FileDescriptor.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"

namespace iw {

IW_REGISTER_CLASS(TIFFCache);

uint32_t PreviewBudget(int32_t level, uint64_t fullBytes) {
    int64_t budget = level == 1 ? 262144 : level == 2 ? 1048576 : level == 3 ? 4194304 : 2147483647;
    // The test on budget ends the loop for an empty source, where 0 >= 0 would hold forever. Level
    // 3 with 3000000 bytes: 8388608 is too much, so 4194304 drops to 1048576, whose double 2097152
    // is below the size, and 1048576 is returned. A size of UINT64_MAX leaves the level's budget
    // untouched.
    while (budget > 0 && uint64_t(2 * budget) >= fullBytes)
        budget /= 4;
    return static_cast<uint32_t>(budget);
}

// --- The reduced copy

uint16_t BuildReducedImage(MStream* source, uint32_t fileType, uint32_t budget, bool useBounds, ReducedImage* out) {
    *out = ReducedImage{};
    if (!source)
        return kRasterBadValue;
    Handle block = HandleNew(0, false);
    if (!block)
        return kRasterNoMemory;
    // Declared outside the try block, so the stream made inside it is gone before the memory under
    // it is disposed, on the error return as well.
    struct Disposer {
        Handle h;
        ~Disposer() { HandleDispose(h); }
    } dispose{block};
    RasterImageInfo info{};
    try {
        OPtr<PCStream> stream(NewPCStream(block));
        // The writer's conversion with its defaults: subsampled to the
        // budget, the source's depth and colours and its private tags.
        ConvertImageToTiff(source, stream.get(), fileType, budget, nullptr, useBounds, &info);
    } catch (const ExceptionRec& e) {
        // A cancel arrives as 0: the copy is missing all the same.
        const int32_t code = e.code();
        // Negative codes wrap into 16 bits, -108 becoming 65428. BuildPreview tests the status for
        // nonzero and nothing finer.
        return code == 0 ? kTiffWriteCancelled : static_cast<uint16_t>(code);
    }
    // The bytes are copied out because the handle is disposed on return.
    const auto* bytes = static_cast<const uint8_t*>(HandleDeref(block));
    out->tiff.assign(bytes, bytes + HandleSize(block));
    out->info = info;
    // The whole factor the writer subsampled by: the full width over the
    // written one.
    RasterImageInfo written{};
    {
        OPtr<PCStream> reread(NewPCStream(block));
        reread->Open(kStreamRead);
        // A full width of 3000 over a written width of 750 gives 4. If the copy's header cannot be
        // read, the factor stays 1 and the call still succeeds.
        if (ReadRasterImageInfo(StreamIO(reread.get()), kFileTypeTIF, &written) == 0 && written.width > 0)
            out->factor = std::max<uint32_t>(1, info.width / written.width);
        reread->Close();
    }
    return 0;
}

// --- TIFFCache

TIFFCache::TIFFCache(const TIFFCache& other)
    : RasterCache(other),
      preview_(other.preview_),
      full_(other.full_),
      info_(other.info_),
      previewInfo_(other.previewInfo_),
      fileType_(other.fileType_),
      clipKnots_(other.clipKnots_),
      level_(other.level_),
      changed_(other.changed_),
      loaded_(other.loaded_),
      valid_(other.valid_) {}

TIFFCache::~TIFFCache() {
    if (full_)
        full_->Close();
}

// A new field has to be added both here and to the copy constructor. drewPreview_ is swapped but
// not copied, so a fresh copy starts as not having drawn its preview.
void TIFFCache::SwapMembers(Object& other) {
    RasterCache::SwapMembers(other);
    auto& o = static_cast<TIFFCache&>(other);
    std::swap(preview_, o.preview_);
    std::swap(full_, o.full_);
    std::swap(info_, o.info_);
    std::swap(previewInfo_, o.previewInfo_);
    std::swap(fileType_, o.fileType_);
    std::swap(clipKnots_, o.clipKnots_);
    std::swap(level_, o.level_);
    std::swap(changed_, o.changed_);
    std::swap(loaded_, o.loaded_);
    std::swap(valid_, o.valid_);
    std::swap(drewPreview_, o.drewPreview_);
}

void TIFFCache::Reload() {
    FetchElementObjects();
    if (full_)
        full_->Close();
    full_ = nullptr;
    fileType_ = kFileTypeTIF;
    OPtr<MStream> source(GetImageSource());
    auto* element = ObjectCast<Import>(GetOwner());
    if (source) {
        fileType_ = DetectImageType(source.get());
        if (fileType_ == 0)
            fileType_ = kFileTypeTIF;
        // Kept closed between uses: a document of many linked images would
        // otherwise hold a file open for each.
        source->Close();
    } else if (element && element->GetLinkedFile()) {
        // A linked file that cannot be opened keeps the type it was filed as.
        fileType_ = element->GetDataType() == DataTypeTIFF() ? kFileTypeTIF : kFileTypeBMP;
    }
    full_ = source;
    // Nothing is converted here; the flag makes the next EnsureCurrent rebuild.
    changed_ = true;
    // Set even when no source was found, so that a missing file is not looked up again at each
    // query but at the next Reload or Update.
    loaded_ = true;
}

void TIFFCache::Update() { Reload(); }

bool TIFFCache::EnsureCurrent() {
    if (!loaded_)
        Reload();
    int32_t level = GetPrefInteger("ImageDisplayResolution");
    // A preference outside 1 to 4 counts as level 3.
    if (level < 1 || level > 4)
        level = 3;
    if (changed_ || level != level_) {
        changed_ = false;
        BuildPreview(true, level);
    }
    return valid_;
}

void TIFFCache::BuildPreview(bool measure, int32_t level) {
    if (!full_) {
        valid_ = false;
        preview_.reset();
        info_ = previewInfo_ = RasterImageInfo{};
        return;
    }
    // Holds while the work below is unfinished. Should an exception escape, level_ stays 4, and
    // with a preference of 1 to 3 the next EnsureCurrent sees a mismatch and tries again.
    level_ = 4;
    try {
        full_->Open(0);
    } catch (const ExceptionRec&) {
        // The file went away since the reload: no image until it is back.
        valid_ = false;
        preview_.reset();
        info_ = previewInfo_ = RasterImageInfo{};
        clipKnots_.clear();
        level_ = level;
        return;
    }
    // Created only after Open has succeeded; it closes the stream on every way out below, which
    // keeps full_ closed between uses.
    struct Closer {
        MStream* s;
        ~Closer() { s->Close(); }
    } closer{full_.get()};
    const uint64_t size = measure ? static_cast<uint64_t>(std::max(0, full_->GetSize())) : 0;
    // The conversion runs at level 4 too, since info_ comes from it and Draw wants the copy in
    // modes 1 and 9 whatever the level. Without measure the budget is not fitted to the file size.
    const uint32_t budget = PreviewBudget(level, measure ? size : UINT64_MAX);
    ReducedImage reduced;
    const uint16_t status = BuildReducedImage(full_.get(), fileType_, budget, true, &reduced);
    preview_.reset();
    previewInfo_ = RasterImageInfo{};
    // A failed conversion does not make the cache invalid: with a readable header valid_ is true
    // while preview_ is null, and Draw falls back to the full source. The clipping path is given
    // up in this case.
    if (status != 0) {
        // The full image alone: its summary when it can be read at all.
        info_ = RasterImageInfo{};
        valid_ = ReadRasterImageInfo(StreamIO(full_.get()), fileType_, &info_) == 0 && info_.width > 0 &&
                 info_.height > 0;
        if (!valid_)
            info_ = RasterImageInfo{};
        clipKnots_.clear();
        level_ = level;
        return;
    }
    info_ = reduced.info;
    valid_ = info_.width > 0 && info_.height > 0;
    // The bytes are held as const and shared with clones, so a rebuild replaces the pointer and
    // does not edit the buffer.
    auto bytes = std::make_shared<Bytes>(std::move(reduced.tiff));
    OPtr<PCStream> stream;
    // The copy's header is read back for its own resolution, which Draw compares with the zoom. If
    // this block cannot be allocated, previewInfo_ stays zero, and its zero width makes Draw skip
    // the zoom test and use the preview.
    Handle block = HandleNew(bytes->size(), false);
    if (block) {
        std::memcpy(HandleDeref(block), bytes->data(), bytes->size());
        stream = NewPCStream(block);
        stream->Open(0);
        if (ReadRasterImageInfo(StreamIO(stream.get()), kFileTypeTIF, &previewInfo_) != 0)
            previewInfo_ = RasterImageInfo{};
        stream->Close();
        // The stream is let go before the block it reads from is disposed.
        stream = nullptr;
        HandleDispose(block);
    }
    preview_ = std::move(bytes);
    level_ = level;
    // The clipping path of the full image.
    clipKnots_.clear();
    Handle image = nullptr;
    uint32_t type = fileType_;
    // full_ is still open here. An image that cannot be opened or has no path leaves clipKnots_
    // empty, which means no clipping.
    if (RasterOpenImage(nullptr, &image, StreamIO(full_.get()), &type) == 0 && image) {
        Handle path = nullptr;
        if (RasterGetAttribute(image, attr::kClippingPath, &path, sizeof path) == 0 && path) {
            clipKnots_ = ClipPathKnots(static_cast<const uint8_t*>(HandleDeref(path)), HandleSize(path), info_.widthPt,
                                       info_.heightPt);
            HandleDispose(path);
        }
        RasterCloseImage(image);
    }
}

bool TIFFCache::HasContent() { return EnsureCurrent(); }

bool TIFFCache::GetBounds(FixedRect* out) {
    const bool ok = EnsureCurrent();
    if (out)
        *out = ok ? FixedRect{0, 0, info_.widthPt, info_.heightPt} : FixedRect{};
    return ok;
}

Cache* TIFFCache::CloneFor(Object* owner, bool giveUp) {
    auto* copy = static_cast<TIFFCache*>(Cache::CloneFor(owner, false));
    // A copy without an image reads its new owner's content afresh: the
    // owner of a copy is often given content of its own (an embedded copy
    // of a linked image whose file was missing).
    if (!copy->full_)
        copy->loaded_ = false;
    // The clone holds its own reference to the bytes, so dropping them here does not affect it.
    // The flag makes this cache rebuild its preview when it is next asked for.
    if (giveUp) {
        preview_.reset();
        changed_ = true;
    }
    return copy;
}

bool TIFFCache::GetImageInfo(RasterImageInfo* out) {
    const bool ok = EnsureCurrent();
    if (out) {
        *out = info_;
        // Palette images are read as RGB rows (ReadRow expands them).
        if (ok && info_.palette) {
            out->samples = 3;
            out->bits = 8;
            // Three bytes per pixel without padding: a palette image 100 pixels wide reports 300.
            // Only the caller's record is altered; info_ keeps the stored layout.
            out->rowBytes = info_.width * 3;
        }
    }
    return ok;
}

bool TIFFCache::CanWritePS() { return EnsureCurrent(); }

bool TIFFCache::IsColour() { return EnsureCurrent() && (info_.kind == 2 || info_.kind == 3); }

bool TIFFCache::GetImageSize(CacheImageSize* out) {
    const bool ok = EnsureCurrent();
    if (out) {
        *out = CacheImageSize{};
        if (ok) {
            // The result has 16-bit fields, so a width of 70000 is reported as 65535.
            const auto clamp = [](uint32_t v) { return static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v); };
            out->width = clamp(info_.width);
            out->height = clamp(info_.height);
            const RasterCrop& c = info_.crop;
            // This is the crop from the conversion, not the element's. Unless both of its sides
            // are positive, the whole image counts as visible.
            const bool cropped = c.visibleWidth > 0 && c.visibleHeight > 0;
            out->visibleWidth = cropped ? c.visibleWidth : out->width;
            out->visibleHeight = cropped ? c.visibleHeight : out->height;
            out->left = cropped ? c.left : 0;
            out->top = cropped ? c.top : 0;
        }
    }
    return ok;
}

MStream* TIFFCache::OpenSource() { return GetImageSource(); }

// Does not call EnsureCurrent, which would clear the flag before it could be reported.
bool TIFFCache::TakeChanged(bool clear) {
    const bool changed = changed_;
    if (clear)
        changed_ = false;
    return changed;
}

uint32_t TIFFCache::GetFileType() {
    // Called for its effect: fileType_ is 0 until the first Reload. The result is ignored because
    // the type is kept even when there is no image.
    EnsureCurrent();
    return fileType_;
}

OPtr<MStream> TIFFCache::RowSource() {
    // RowFileType returns the field as it stands, so this call is what brings the type up to date
    // for row reading.
    EnsureCurrent();
    return OPtr<MStream>(GetImageSource());
}

// Writes the crop into the info it is given, so callers pass a copy of info_. Without a usable
// element crop, the crop already in info stays and still yields the shift.
void TIFFCache::GetCropMatrix(RasterImageInfo* info, FixedMatrix* matrix) {
    auto* image = ObjectCast<ImageImport>(GetOwner());
    if (image && info) {
        // The element's crop, on its own grid, brought onto the image's.
        const ImageImport::Crop& crop = image->GetCrop();
        if (crop.width > 0 && crop.height > 0 && crop.cropWidth > 0 && crop.cropHeight > 0) {
            const double fx = double(info->width) / crop.width, fy = double(info->height) / crop.height;
            // Edges are rounded and clamped to the image one by one, and the size is taken from
            // their difference. On a grid 1000 wide over 3000 pixels, x 100 and width 500 give
            // edges 300 and 1800, so 1500 are visible.
            const auto edge = [](double v, uint32_t limit) {
                return static_cast<uint16_t>(std::clamp<long>(std::lround(v), 0, long(std::min<uint32_t>(limit, 0xFFFF))));
            };
            const uint16_t left = edge(crop.x * fx, info->width), top = edge(crop.y * fy, info->height);
            const uint16_t right = edge((crop.x + crop.cropWidth) * fx, info->width);
            const uint16_t bottom = edge((crop.y + crop.cropHeight) * fy, info->height);
            info->crop.left = left;
            info->crop.top = top;
            info->crop.visibleWidth = static_cast<uint16_t>(std::max(right - left, 0));
            info->crop.visibleHeight = static_cast<uint16_t>(std::max(bottom - top, 0));
        }
    }
    if (!info || !matrix || info->pixelsPerPointX <= 0 || info->pixelsPerPointY <= 0)
        return;
    const RasterCrop& c = info->crop;
    // Rows count from the top but the shift is measured from the bottom edge. With height 2000,
    // top 200 and 1500 visible rows, 300 rows lie below; at 300 pixels per inch that is a shift of
    // -72 points.
    const int64_t fromBottom = int64_t{info->height} - c.top - c.visibleHeight;
    if (c.left == 0 && fromBottom == 0)
        return;
    const double ppx = FixedToDouble(info->pixelsPerPointX), ppy = FixedToDouble(info->pixelsPerPointY);
    FixedMatrix shift = kIdentityMatrix;
    // The shift is in points of the image, so it has to act before the placement's scaling: at
    // double size, 72 points become 144.
    MtxSetTranslate(shift, DoubleToFixed(-c.left / ppx), DoubleToFixed(-double(fromBottom) / ppy));
    MtxConcat(shift, *matrix);
}

Object* TIFFCache::GetClipPath() {
    if (!EnsureCurrent() || clipKnots_.empty())
        return nullptr;
    RasterImageInfo info = info_;
    FixedMatrix matrix = kIdentityMatrix;
    GetCropMatrix(&info, &matrix);
    try {
        return ClipPathElement(clipKnots_, matrix);
    } catch (const ExceptionRec& error) {
        // These two codes are passed on to the caller; any other failure just means there is no
        // clipping path.
        if (error.code() == err::kMemory || error.code() == -1100)
            throw;
        return nullptr;
    }
}

bool TIFFCache::Draw(DrawInfo& context) {
    auto* element = ObjectCast<ImageImport>(GetOwner());
    if (!element || !EnsureCurrent())
        return false;
    // A linked file that went missing shows its placeholder.
    if (MFile* file = element->GetLinkedFile(); file && !file->Exists() && !element->GetData())
        return false;
    FixedMatrix placement = kIdentityMatrix;
    FixedRect bounds{};
    element->GetRect(&placement, &bounds);
    // The preview, or the full image.
    bool usePreview = true;
    const int16_t mode = context.drawMode;
    // These modes take the preview even at level 4.
    if (mode == 1 || mode == 9) {
        usePreview = true;
    } else if (level_ == 4) {
        usePreview = false;
    } else if (GetPrefBool("SmartImagePreview") && previewInfo_.width > 0) {
        // With one preview pixel per point, a scale of 2 gives 0.5 and keeps the preview, while a
        // scale of 4 gives 0.25 and switches to the full image.
        const double scale = PlacementDeviceScale(placement);
        const double p = FixedToDouble(previewInfo_.pixelsPerPointX);
        // Preview pixels per device pixel: the preview is drawn while one of
        // its pixels covers at most three device pixels.
        usePreview = scale > 0 && p / scale >= 1.0 / 3.0;
    }
    // The image colour of grey and one-bit images, and the crop.
    uint16_t colour[3] = {0, 0, 0};
    const bool tinted = ImageColour(colour);
    const bool transparent = (element->GetImportFlags() & kImportTransparent) != 0;
    RasterImageInfo info = info_;
    FixedMatrix matrix = placement;
    GetCropMatrix(&info, &matrix);
    if (info.crop.visibleWidth == 0 || info.crop.visibleHeight == 0)
        return true;  // nothing of the image is visible
    // The stream drawn from: the preview (a copy of its bytes in a block of
    // its own), else the full image.
    Handle block = nullptr;
    // Declared before the streams so that it is destroyed after them, and holds the address of
    // block because the handle is assigned later.
    struct BlockGuard {
        Handle* h;
        ~BlockGuard() {
            if (*h)
                HandleDispose(*h);
        }
    } guard{&block};
    OPtr<MStream> display;
    uint32_t displayType = fileType_;
    drewPreview_ = false;
    if (usePreview && preview_) {
        block = HandleNew(preview_->size(), false);
        if (!block)
            Raise(err::kMemory);
        std::memcpy(HandleDeref(block), preview_->data(), preview_->size());
        display = NewPCStream(block);
        // The copy is TIFF even when the source is BMP. info goes on describing the full image in
        // either case.
        displayType = kFileTypeTIF;
        drewPreview_ = true;
    } else {
        display = GetImageSource();
    }
    if (!display)
        return false;
    OPtr<MStream> full(GetImageSource());
    const bool identity = MtxEqual(matrix, kIdentityMatrix);
    Object* profile = element->GetAttr(PropKey(Key::kImageSources));
    // Lives until the function returns, so the clip set below covers the drawing.
    PortSaver saver(mode != 8 && !clipKnots_.empty());
    if (mode != 8 && !clipKnots_.empty()) {
        // The placement is put on the port just to set the clip. It is taken off again because the
        // matrix handed to DrawPlacedRaster already contains it.
        const FixedMatrix saved = PortCurrentFrame() ? PortCurrentFrame()->userMatrix : kIdentityMatrix;
        PortConcat(placement);
        RasterImageInfo clipInfo = info_;
        // Starts from identity rather than placement: the port already carries the placement here,
        // so the knots need the crop's shift alone.
        FixedMatrix crop = kIdentityMatrix;
        GetCropMatrix(&clipInfo, &crop);
        ClipPortToKnots(clipKnots_, crop);
        PortSetMatrix(saved);
    }
    try {
        return DrawPlacedRaster(display.get(), full.get(), GetGreyMap(), GetHalftone(), displayType, &info,
                                identity ? nullptr : &matrix, tinted ? colour : nullptr, transparent, mode, profile,
                                false);
    } catch (const ExceptionRec& error) {
        // Nothing to show (off the device, clipped away) is no failure.
        if (error.code() == 0)
            return true;
        throw;
    }
}

template <class T>
T* NewCacheFor(Object* element) {
    // Nothing is read at creation; loaded_ is false, so the first EnsureCurrent does the loading,
    // by which time the owner is set.
    T* cache = NewObject<T>();
    cache->SetOwner(element);
    return cache;
}

TIFFCache* NewTIFFCache(Object* element) { return NewCacheFor<TIFFCache>(element); }

}  // namespace iw
