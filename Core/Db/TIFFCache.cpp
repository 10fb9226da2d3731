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
#include "Core/ImageLib/ImageDecoder.h"
#include "Core/ImageLib/RasterLibrary.h"
#include "Core/ImageLib/TiffRowWriter.h"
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
IW_REGISTER_CLASS(LRGCache);

uint32_t PreviewBudget(int32_t level, uint64_t fullBytes) {
    int64_t budget = level == 1 ? 262144 : level == 2 ? 1048576 : level == 3 ? 4194304 : 2147483647;
    while (budget > 0 && uint64_t(2 * budget) >= fullBytes)
        budget /= 4;
    return static_cast<uint32_t>(budget);
}

// --- The reduced copy

namespace {

// Reads the source image's rows through the decoder and writes them
// subsampled by the factor, averaged over each block of factor x factor
// pixels.
struct Reducer {
    ImageDecoder decoder;
    uint32_t factor = 1;
    uint32_t width = 0, height = 0;  // of the reduced image
    uint16_t samples = 1;            // written a pixel: 1, 3 or 4
    uint16_t depth = 8;              // of ConvertRows
    uint32_t maxValue = 255;         // of a grey sample before scaling
    bool useBounds = false;
    bool oneBit = false;
    uint16_t black = 0;              // the sample value of black (one-bit images)
    uint32_t bbox[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0, 0};  // left, top, right, bottom of black
    std::vector<uint8_t> block;      // factor rows of the source
    std::vector<uint8_t*> rows;
    std::vector<uint8_t> out;
    uint16_t status = 0;
};

void WriteReducedRow(MStream* stream, uint32_t row, void* user) {
    auto& r = *static_cast<Reducer*>(user);
    const uint32_t sourceWidth = r.decoder.width;
    const uint32_t first = row * r.factor;
    // One-bit images with bounds read every row for the black pixels' box;
    // the others only the rows kept.
    const uint32_t count = r.oneBit && r.useBounds ? std::min(r.factor, r.decoder.height - first) : 1;
    const uint32_t stride = sourceWidth * (r.depth / 8);
    for (uint32_t k = 0; k < count; ++k)
        r.rows[k] = r.block.data() + size_t{k} * stride;
    if (const uint16_t status = ConvertRows(&r.decoder, first, count, 0, static_cast<uint16_t>(sourceWidth), r.depth,
                                            r.rows.data())) {
        r.status = status;
        Raise(status);
    }
    if (r.oneBit && r.useBounds) {
        auto scan = [&r, sourceWidth](const uint8_t* pixels, uint32_t y) {
            for (uint32_t x = 0; x < sourceWidth; ++x)
                if (pixels[x] == r.black) {
                    r.bbox[0] = std::min(r.bbox[0], x);
                    r.bbox[2] = std::max(r.bbox[2], x + 1);
                    r.bbox[1] = std::min(r.bbox[1], y);
                    r.bbox[3] = std::max(r.bbox[3], y + 1);
                }
        };
        for (uint32_t k = 0; k < count; ++k)
            scan(r.rows[k], first + k);
        // After the last kept row, the rows below it.
        if (row + 1 == r.height) {
            uint8_t* spare = r.block.data() + size_t{count} * stride;
            for (uint32_t y = first + count; y < r.decoder.height; ++y) {
                if (const uint16_t status =
                        ConvertRows(&r.decoder, y, 1, 0, static_cast<uint16_t>(sourceWidth), r.depth, &spare)) {
                    r.status = status;
                    Raise(status);
                }
                scan(spare, y);
            }
        }
    }
    // Subsampling: the first pixel of every block of factor x factor.
    const uint8_t* p = r.rows[0];
    for (uint32_t x = 0; x < r.width; ++x) {
        const uint32_t at = x * r.factor;
        uint8_t* o = &r.out[size_t{x} * r.samples];
        if (r.depth == 8) {
            o[0] = static_cast<uint8_t>(std::min<uint32_t>((p[at] * 255u + r.maxValue / 2) / r.maxValue, 255));
        } else if (r.samples == 3) {
            o[0] = p[4 * at + 1];
            o[1] = p[4 * at + 2];
            o[2] = p[4 * at + 3];
        } else {
            for (int c = 0; c < 4; ++c)
                o[c] = p[4 * at + c];
        }
    }
    stream->WriteBytes(static_cast<int32_t>(r.out.size()), r.out.data());
}

}  // namespace

uint16_t BuildReducedImage(MStream* source, uint32_t fileType, uint32_t budget, bool useBounds, ReducedImage* out) {
    *out = ReducedImage{};
    if (!source)
        return kRasterBadValue;
    const TiffIOContext io = StreamIO(source);
    RasterImageInfo info{};
    if (const uint16_t status = ReadRasterImageInfo(io, fileType, &info))
        return status;
    Handle image = nullptr;
    uint32_t type = fileType;
    if (const uint16_t status = RasterOpenImage(nullptr, &image, io, &type))
        return status;
    struct Closer {
        Handle h;
        ~Closer() { RasterCloseImage(h); }
    } closer{image};
    Reducer r;
    if (const uint16_t status = ImageDecoderOpen(image, io, &r.decoder))
        return status;
    const ImageDecoder& d = r.decoder;
    if (d.width == 0 || d.height == 0 || d.width > 65535)
        return kRasterBadValue;
    const bool palette = d.photometric == 3;
    const bool grey = d.colourSamples == 1 && !palette;
    TiffRowImage description;
    if (grey) {
        r.samples = 1;
        r.depth = 8;
        r.maxValue = d.photometric == 4 ? 255 : (1u << d.bits) - 1;
        description.kind = d.photometric == 0 ? 1 : 0;
        r.oneBit = d.bits == 1 && d.photometric <= 1;
        r.black = d.photometric == 0 ? 1 : 0;
    } else if (d.colourSamples == 4 && d.photometric == 5) {
        r.samples = 4;
        r.depth = 32;
        description.kind = 4;
    } else {
        r.samples = 3;
        r.depth = 32;
        description.kind = 3;
    }
    r.useBounds = useBounds;
    // The smallest whole factor whose image fits the budget.
    const uint64_t perPixel = r.samples;
    uint32_t factor = 1;
    auto fits = [&](uint32_t f) {
        const uint64_t w = std::max<uint32_t>(d.width / f, 1), h = std::max<uint32_t>(d.height / f, 1);
        return w * h * perPixel <= budget;
    };
    const uint32_t most = std::max(d.width, d.height);
    if (!fits(most)) {
        factor = most;
    } else {
        uint32_t lo = 1, hi = most;
        while (lo < hi) {
            const uint32_t mid = lo + (hi - lo) / 2;
            if (fits(mid))
                hi = mid;
            else
                lo = mid + 1;
        }
        factor = lo;
    }
    r.factor = factor;
    r.width = std::max<uint32_t>(d.width / factor, 1);
    r.height = std::max<uint32_t>(d.height / factor, 1);
    r.block.resize((size_t{std::min(r.factor, d.height)} + 1) * d.width * (r.depth / 8));
    r.rows.resize(size_t{std::min(r.factor, d.height)} + 1);
    r.out.resize(size_t{r.width} * r.samples);
    description.width = r.width;
    description.height = r.height;
    description.bits = 8;
    description.samples = r.samples;
    description.version = 2;
    const double dpiX = FixedToDouble(info.dpiX) > 0 ? FixedToDouble(info.dpiX) : 72.0;
    const double dpiY = FixedToDouble(info.dpiY) > 0 ? FixedToDouble(info.dpiY) : 72.0;
    // The reduced image covers the same area: its resolution shrinks by the
    // ratio of the sizes.
    const double rx = dpiX * r.width / d.width, ry = dpiY * r.height / d.height;
    description.resolutionX = static_cast<uint32_t>(std::max(1.0, std::round(rx)));
    description.resolutionY = static_cast<uint32_t>(std::max(1.0, std::round(ry)));
    description.fixedResolutionX = static_cast<int32_t>(std::lround(rx * 65536));
    description.fixedResolutionY = static_cast<int32_t>(std::lround(ry * 65536));
    const std::vector<uint8_t> record = TiffRowImageRecord(description);
    Handle block = HandleNew(0, false);
    if (!block)
        return kRasterNoMemory;
    int32_t status = 0;
    {
        OPtr<PCStream> stream(NewPCStream(block));
        stream->Open(kStreamReadWrite);
        status = TiffWriteFromRows(stream.get(), record.data(), nullptr, nullptr, nullptr, &WriteReducedRow, &r, nullptr);
        stream->Close();
    }
    if (status == 0) {
        const auto* bytes = static_cast<const uint8_t*>(HandleDeref(block));
        out->tiff.assign(bytes, bytes + HandleSize(block));
    }
    HandleDispose(block);
    if (status != 0)
        return r.status ? r.status : static_cast<uint16_t>(status < 0 ? kRasterBadValue : status);
    if (r.oneBit && useBounds) {
        if (r.bbox[2] > r.bbox[0] && r.bbox[3] > r.bbox[1]) {
            info.crop.left = static_cast<uint16_t>(r.bbox[0]);
            info.crop.top = static_cast<uint16_t>(r.bbox[1]);
            info.crop.visibleWidth = static_cast<uint16_t>(r.bbox[2] - r.bbox[0]);
            info.crop.visibleHeight = static_cast<uint16_t>(r.bbox[3] - r.bbox[1]);
        } else {
            info.crop.left = info.crop.top = 0;
            info.crop.visibleWidth = static_cast<uint16_t>(std::min<uint32_t>(8, info.width));
            info.crop.visibleHeight = static_cast<uint16_t>(std::min<uint32_t>(8, info.height));
        }
    }
    out->info = info;
    out->factor = factor;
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
    changed_ = true;
    loaded_ = true;
}

void TIFFCache::Update() { Reload(); }

bool TIFFCache::EnsureCurrent() {
    if (!loaded_)
        Reload();
    int32_t level = GetPrefInteger("ImageDisplayResolution");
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
    struct Closer {
        MStream* s;
        ~Closer() { s->Close(); }
    } closer{full_.get()};
    const uint64_t size = measure ? static_cast<uint64_t>(std::max(0, full_->GetSize())) : 0;
    const uint32_t budget = PreviewBudget(level, measure ? size : UINT64_MAX);
    ReducedImage reduced;
    const uint16_t status = BuildReducedImage(full_.get(), fileType_, budget, true, &reduced);
    preview_.reset();
    previewInfo_ = RasterImageInfo{};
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
    auto bytes = std::make_shared<Bytes>(std::move(reduced.tiff));
    OPtr<PCStream> stream;
    Handle block = HandleNew(bytes->size(), false);
    if (block) {
        std::memcpy(HandleDeref(block), bytes->data(), bytes->size());
        stream = NewPCStream(block);
        stream->Open(0);
        if (ReadRasterImageInfo(StreamIO(stream.get()), kFileTypeTIF, &previewInfo_) != 0)
            previewInfo_ = RasterImageInfo{};
        stream->Close();
        stream = nullptr;
        HandleDispose(block);
    }
    preview_ = std::move(bytes);
    level_ = level;
    // The clipping path of the full image.
    clipKnots_.clear();
    Handle image = nullptr;
    uint32_t type = fileType_;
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
            const auto clamp = [](uint32_t v) { return static_cast<uint16_t>(v > 0xFFFF ? 0xFFFF : v); };
            out->width = clamp(info_.width);
            out->height = clamp(info_.height);
            const RasterCrop& c = info_.crop;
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

bool TIFFCache::TakeChanged(bool clear) {
    const bool changed = changed_;
    if (clear)
        changed_ = false;
    return changed;
}

uint32_t TIFFCache::GetFileType() {
    EnsureCurrent();
    return fileType_;
}

OPtr<MStream> TIFFCache::RowSource() {
    EnsureCurrent();
    return OPtr<MStream>(GetImageSource());
}

void TIFFCache::GetCropMatrix(RasterImageInfo* info, FixedMatrix* matrix) {
    auto* image = ObjectCast<ImageImport>(GetOwner());
    if (image && info) {
        // The element's crop, on its own grid, brought onto the image's.
        const ImageImport::Crop& crop = image->GetCrop();
        if (crop.width > 0 && crop.height > 0 && crop.cropWidth > 0 && crop.cropHeight > 0) {
            const double fx = double(info->width) / crop.width, fy = double(info->height) / crop.height;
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
    const int64_t fromBottom = int64_t{info->height} - c.top - c.visibleHeight;
    if (c.left == 0 && fromBottom == 0)
        return;
    const double ppx = FixedToDouble(info->pixelsPerPointX), ppy = FixedToDouble(info->pixelsPerPointY);
    FixedMatrix shift = kIdentityMatrix;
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
    if (mode == 1 || mode == 9) {
        usePreview = true;
    } else if (level_ == 4) {
        usePreview = false;
    } else if (GetPrefBool("SmartImagePreview") && previewInfo_.width > 0) {
        double port[6] = {1, 0, 0, 1, 0, 0};
        if (PortFrame* frame = PortCurrentFrame()) {
            const FixedMatrix& m = frame->userMatrix;
            const int32_t raw[6] = {m.a, m.b, m.c, m.d, m.tx, m.ty};
            for (int k = 0; k < 6; ++k)
                port[k] = (m.flags & kMtxFloat) ? double(MtxBitsFloat(raw[k])) : raw[k] / 65536.0;
        }
        const double z = std::sqrt(std::abs(port[0] * port[3] - port[1] * port[2]));
        const double pa = FixedToDouble(placement.a), pb = FixedToDouble(placement.b);
        const double pc = FixedToDouble(placement.c), pd = FixedToDouble(placement.d);
        const double s = (placement.flags & kMtxFloat)
                             ? std::sqrt(std::abs(double(MtxBitsFloat(placement.a)) * MtxBitsFloat(placement.d) -
                                                  double(MtxBitsFloat(placement.b)) * MtxBitsFloat(placement.c)))
                             : std::sqrt(std::abs(pa * pd - pb * pc));
        const double p = FixedToDouble(previewInfo_.pixelsPerPointX);
        // Preview pixels per device pixel: the preview is drawn while one of
        // its pixels covers at most three device pixels.
        usePreview = s * z > 0 && p / (s * z) >= 1.0 / 3.0;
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
    PortSaver saver(mode != 8 && !clipKnots_.empty());
    if (mode != 8 && !clipKnots_.empty()) {
        const FixedMatrix saved = PortCurrentFrame() ? PortCurrentFrame()->userMatrix : kIdentityMatrix;
        PortConcat(placement);
        RasterImageInfo clipInfo = info_;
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
    T* cache = NewObject<T>();
    cache->SetOwner(element);
    return cache;
}

TIFFCache* NewTIFFCache(Object* element) { return NewCacheFor<TIFFCache>(element); }
LRGCache* NewLRGCache(Object* element) { return NewCacheFor<LRGCache>(element); }

}  // namespace iw
