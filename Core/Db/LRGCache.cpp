/*
 * Draws and describes a placed image stored as a pyramid of levels, for the image element that
 * owns the cache. Queries go through Current, which loads the header and the smallest level at
 * first use and from then on answers from the outcome of that load. Draw settles on a level,
 * obtains its pixels from memory or from the source, and hands the raster front end a stream with
 * a matching description from LevelImageInfo. The header and the decoded levels belong together,
 * so Load resets them as one, and the levels are held by shared pointers so that clones need not
 * decode again.
 */
#include "Core/Db/LRGCache.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "Core/Db/ImageImport.h"
#include "Core/Db/PlacedRaster.h"
#include "Core/Geometry/FixedRect.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MFile.h"
#include "Core/Object/MStream.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Props/Prefs.h"
#include "Core/Props/PropLst.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"

namespace iw {

IW_REGISTER_CLASS(LRGCache);

namespace {

// The drawing modes that never take the full image: outlines and previews.
constexpr int16_t kOutlineMode = 1, kPreviewMode = 9;

// Pixels per inch of level 0; files without a usable resolution are taken
// at 72.
double FullPixelsPerInch(const LrgHeader& header) {
    // The header's resolution is taken as 16.16 fixed point: 19660800 / 65536 gives 300 pixels per
    // inch.
    const int32_t ppi = LrgLevelPixelsPerInch(header, 0);
    return ppi > 0 ? ppi / 65536.0 : 72.0;
}

// Converts to 16.16, limited to 1..2147483647: 0.5 becomes 32768, and 40000 is cut to the upper
// limit. The lower limit keeps the bounds from ever being zero wide or high, and LevelImageInfo
// and LevelForScale divide by them.
Fixed ClampFixed(double v) { return static_cast<Fixed>(std::clamp(v * 65536.0, 1.0, 2147483647.0)); }

// A stream over a copy of bytes, in a block of its own that the guard
// disposes of.
struct BlockStream {
    Handle block = nullptr;
    OPtr<MStream> stream;
    ~BlockStream() {
        // The stream stands on the block, so it has to go first; left to the member's own
        // destructor it would outlive the block.
        stream = nullptr;
        if (block)
            HandleDispose(block);
    }
};

}  // namespace

LRGCache::~LRGCache() = default;

// Header, decoded levels and level numbers have to change places together, or a cache would pair
// one image's pixels with another's header.
void LRGCache::SwapMembers(Object& other) {
    RasterCache::SwapMembers(other);
    auto& o = static_cast<LRGCache&>(other);
    std::swap(header_, o.header_);
    std::swap(headerBytes_, o.headerBytes_);
    std::swap(preview_, o.preview_);
    std::swap(previewLevel_, o.previewLevel_);
    std::swap(shown_, o.shown_);
    std::swap(shownLevel_, o.shownLevel_);
    std::swap(drawnLevel_, o.drawnLevel_);
    std::swap(loaded_, o.loaded_);
    std::swap(valid_, o.valid_);
}

// Decodes into a growing handle block through a stream, then copies the result into shared bytes.
// No source, no memory for the block and a non-zero decoder status all answer null.
std::shared_ptr<const LRGCache::Bytes> LRGCache::DecodeLevel(int32_t level) {
    OPtr<MStream> source(GetImageSource());
    if (!source)
        return nullptr;
    // Closes the source on each way out. Being declared after source, it runs while the stream is
    // still held.
    struct Closer {
        MStream* s;
        ~Closer() { s->Close(); }
    } closer{source.get()};
    Handle block = HandleNew(0, false);
    if (!block)
        return nullptr;
    uint16_t status = 0;
    std::shared_ptr<Bytes> bytes;
    {
        // The inner scope ends the writing stream before the block's size and contents are read.
        OPtr<PCStream> out(NewPCStream(block));
        out->Open(kStreamReadWrite);
        status = LrgDecodeLevel(StreamIO(source.get()), level, out.get());
        out->Close();
    }
    if (status == 0) {
        const auto* data = static_cast<const uint8_t*>(HandleDeref(block));
        bytes = std::make_shared<Bytes>(data, data + HandleSize(block));
    }
    HandleDispose(block);
    return bytes;
}

void LRGCache::Load() {
    FetchElementObjects();
    preview_.reset();
    shown_.reset();
    previewLevel_ = shownLevel_ = -1;
    header_ = LrgHeader{};
    headerBytes_.fill(0);
    valid_ = false;
    // Set before anything can fail, so that an unreadable image is not read again by every query;
    // Reload, or giving up the content in CloneFor, clears it.
    loaded_ = true;
    OPtr<MStream> source(GetImageSource());
    if (!source)
        return;
    uint8_t bytes[kLrgHeaderSize];
    const bool read = TiffIOReadExact(StreamIO(source.get()), 0, kLrgHeaderSize, bytes) == 0;
    // Closed before the preview is decoded, as DecodeLevel fetches a source of its own.
    source->Close();
    LrgHeader header;
    if (!read || LrgParseHeader(bytes, sizeof bytes, &header) != 0)
        return;
    header_ = header;
    std::memcpy(headerBytes_.data(), bytes, sizeof bytes);
    // Levels count from 0, the full size, so five levels make level 4 the smallest. An image with
    // a single level has level 0 as its preview.
    const int32_t smallest = LrgLevelCount(header.width, header.height) - 1;
    preview_ = DecodeLevel(smallest);
    if (!preview_)
        return;
    previewLevel_ = smallest;
    valid_ = true;
}

bool LRGCache::Current() {
    if (!loaded_)
        Load();
    return valid_;
}

void LRGCache::Reload() {
    loaded_ = false;
    Load();
}

void LRGCache::Update() { Reload(); }

bool LRGCache::HasContent() { return Current(); }

// Only asks whether a source can be had; it may answer true for a file whose header or preview
// cannot be read.
bool LRGCache::HasSourceData() {
    OPtr<MStream> source(GetImageSource());
    if (!source)
        return false;
    source->Close();
    return true;
}

// For example, 3000 pixels at 300 ppi are 3000 x 72 / 300 = 720 points. The rectangle may be left
// out to learn only whether there is content.
bool LRGCache::GetBounds(FixedRect* out) {
    const bool ok = Current();
    if (out) {
        *out = FixedRect{};
        if (ok) {
            const double ppi = FullPixelsPerInch(header_);
            *out = FixedRect{0, 0, ClampFixed(header_.width * 72.0 / ppi), ClampFixed(header_.height * 72.0 / ppi)};
        }
    }
    return ok;
}

Cache* LRGCache::CloneFor(Object* owner, bool giveUp) {
    auto* copy = static_cast<LRGCache*>(Cache::CloneFor(owner, false));
    // A copy without an image reads its new owner's content afresh.
    if (!copy->valid_)
        copy->loaded_ = false;
    // The copy holds references of its own to the levels, so they survive this release. The level
    // numbers stay behind until the next Current, whose Load sets them anew before Draw compares
    // them.
    if (giveUp) {
        preview_.reset();
        shown_.reset();
        loaded_ = false;
    }
    return copy;
}

// Needs a prior true answer from Current, since the divisions below rely on bounds that are not
// empty. A level the header does not have gives an all-zero summary.
RasterImageInfo LRGCache::LevelImageInfo(int32_t level, uint32_t fileType) {
    RasterImageInfo i{};
    LrgLevelInfo li;
    if (LrgLevelInfoOf(header_, level, &li) != 0)
        return i;
    FixedRect bounds{};
    GetBounds(&bounds);
    i.widthPt = bounds.x1;
    i.heightPt = bounds.y1;
    i.width = static_cast<uint32_t>(li.width);
    i.height = static_cast<uint32_t>(li.height);
    // The level's pixels spread over the element's bounds, whatever its
    // own rounding of the resolution.
    i.pixelsPerPointX = ClampFixed(li.width / FixedToDouble(bounds.x1));
    i.pixelsPerPointY = ClampFixed(li.height / FixedToDouble(bounds.y1));
    // The same ratio per inch: a level 1500 pixels wide over 720 points gives 72 x 1500 / 720 =
    // 150.
    i.dpiX = ClampFixed(72.0 * li.width / FixedToDouble(bounds.x1));
    i.dpiY = ClampFixed(72.0 * li.height / FixedToDouble(bounds.y1));
    i.rowBytes = static_cast<uint32_t>(li.width) * static_cast<uint32_t>(li.channels);
    i.kind = header_.mode == kLrgModeRgb ? 2 : header_.mode == kLrgModeCmyk ? 3 : 0;
    i.samples = static_cast<uint16_t>(li.channels);
    i.bits = 8;
    i.planes = 1;
    // The crop's fields hold 16 bits, so a width of 70000 is entered as 65535 instead of wrapping
    // round to 4464.
    const auto clamp = [](uint32_t v) { return static_cast<uint16_t>(std::min<uint32_t>(v, 0xFFFF)); };
    i.crop = RasterCrop{clamp(i.width), clamp(i.height), clamp(i.width), clamp(i.height), 0, 0};
    i.fileType = fileType;
    return i;
}

bool LRGCache::GetImageInfo(RasterImageInfo* out) {
    const bool ok = Current();
    if (out)
        *out = ok ? LevelImageInfo(0, kFileTypeINS) : RasterImageInfo{};
    return ok;
}

bool LRGCache::CanWritePS() { return Current(); }

bool LRGCache::IsColour() { return Current() && header_.mode != kLrgModeGrey; }

bool LRGCache::GetImageSize(CacheImageSize* out) {
    const bool ok = Current();
    if (out) {
        *out = CacheImageSize{};
        if (ok) {
            const auto clamp = [](int32_t v) { return static_cast<uint16_t>(std::min(v, 0xFFFF)); };
            out->width = out->visibleWidth = clamp(header_.width);
            out->height = out->visibleHeight = clamp(header_.height);
        }
    }
    return ok;
}

// Current is called for its effect, so that the header is loaded by the time rows are read; its
// answer does not hold back the source.
OPtr<MStream> LRGCache::RowSource() {
    Current();
    return OPtr<MStream>(GetImageSource());
}

// With bounds 720 points wide and scale 1, a level 187 pixels wide gives 0.26 and is passed over,
// while one 300 wide gives 0.42 and is taken. At scale 2 the latter gives only 0.21, and the
// search goes on to a finer level.
int32_t LRGCache::LevelForScale(double scale) {
    if (!Current() || scale <= 0)
        return 0;
    FixedRect bounds{};
    GetBounds(&bounds);
    const double widthPt = FixedToDouble(bounds.x1);
    // The coarsest level one of whose pixels covers at most three device
    // pixels; level 0 when none does.
    for (int32_t level = previewLevel_; level > 0; --level) {
        LrgLevelInfo li;
        if (LrgLevelInfoOf(header_, level, &li) != 0)
            continue;
        if (li.width / widthPt / scale >= 1.0 / 3.0)
            return level;
    }
    return 0;
}

bool LRGCache::Draw(DrawInfo& context) {
    auto* element = ObjectCast<ImageImport>(GetOwner());
    if (!element || !Current())
        return false;
    // A linked file that went missing shows its placeholder.
    if (MFile* file = element->GetLinkedFile(); file && !file->Exists() && !element->GetData())
        return false;
    FixedMatrix placement = kIdentityMatrix;
    FixedRect bounds{};
    element->GetRect(&placement, &bounds);

    // The level drawn.
    const int16_t mode = context.drawMode;
    int32_t level = previewLevel_;
    if (mode == kPlacedRasterPrintMode) {
        level = 0;
    } else if (mode != kOutlineMode && mode != kPreviewMode) {
        // This preference is looked at first and overrides "SmartImagePreview"; with neither in
        // force the preview level stays.
        if (GetPrefInteger("ImageDisplayResolution") == 4)
            level = 0;
        else if (GetPrefBool("SmartImagePreview"))
            level = LevelForScale(PlacementDeviceScale(placement));
    }
    std::shared_ptr<const Bytes> pixels;
    // If the preview is itself level 0, the bytes picked here go unused: the test for level > 0
    // below sends the drawing to the source.
    if (level == previewLevel_) {
        pixels = preview_;
    } else if (level > 0) {
        // The old level is let go before the new one is decoded, so this cache does not hold both.
        // A failed decode leaves -1 behind, and the next drawing that wants the level tries again.
        if (shownLevel_ != level) {
            shown_.reset();
            shownLevel_ = -1;
            LrgLevelInfo li;
            // A level too large for memory is drawn from the file.
            if (LrgLevelInfoOf(header_, level, &li) == 0 && li.bytes <= kLrgLargestLevelBytes)
                shown_ = DecodeLevel(level);
            if (shown_)
                shownLevel_ = level;
        }
        pixels = shown_;
        // Keeps the rule the stream set-up depends on: a level above 0 always comes with pixels.
        if (!pixels)
            level = 0;
    }

    // The stream drawn from: the level's TIFF, or level 0 from the file.
    BlockStream display;
    uint32_t fileType = kFileTypeINS;
    if (level > 0) {
        display.block = HandleNew(pixels->size(), false);
        if (!display.block)
            Raise(err::kMemory);
        std::memcpy(HandleDeref(display.block), pixels->data(), pixels->size());
        display.stream = NewPCStream(display.block);
        fileType = kFileTypeTIF;
    } else {
        display.stream = GetImageSource();
    }
    if (!display.stream)
        return false;
    // Made only now because the fallback above may have changed the level; size and file type must
    // describe the stream actually passed on.
    RasterImageInfo info = LevelImageInfo(level, fileType);
    drawnLevel_ = level;

    uint16_t colour[3] = {0, 0, 0};
    const bool tinted = ImageColour(colour);
    const bool transparent = (element->GetImportFlags() & kImportTransparent) != 0;
    // The element's crop, on its own grid, brought onto the level's.
    if (!ApplyElementCrop(*element, info, placement)) {
        display.stream->Close();
        return true;  // nothing of the image is visible
    }
    Object* profile = element->GetAttr(PropKey(Key::kImageSources));
    PortSaver saver;
    // Both ways out close the stream before display releases it and disposes of its block.
    try {
        const bool drawn = DrawPlacedRaster(display.stream.get(), nullptr, GetGreyMap(), GetHalftone(), fileType,
                                            &info, &placement, tinted ? colour : nullptr, transparent, mode, profile,
                                            false);
        display.stream->Close();
        return drawn;
    } catch (const ExceptionRec& error) {
        display.stream->Close();
        // Nothing to show (off the device, clipped away) is no failure.
        if (error.code() == 0)
            return true;
        throw;
    }
}

// Nothing is read here; the first query or drawing triggers the load.
LRGCache* NewLRGCache(Object* element) {
    LRGCache* cache = NewObject<LRGCache>();
    cache->SetOwner(element);
    return cache;
}

}  // namespace iw
