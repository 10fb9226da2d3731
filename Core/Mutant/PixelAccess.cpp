// The pixel accessor of placed images and the host's run of pixel-filter
// items (see PixelAccess.h).

#include "Core/Mutant/PixelAccess.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>

#include "Core/Db/CallbackCommand.h"
#include "Core/Db/EditHelpers.h"
#include "Core/Db/ImageCachesCommon.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/TIFFCache.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/ImageLib/RasterLibrary.h"
#include "Core/ImageLib/TiffRowWriter.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/HostClasses.h"
#include "Core/Object/Memory.h"
#include "Core/Object/MStream.h"
#include "Core/Object/PCStream.h"
#include "Core/Props/Data.h"

namespace iw {

namespace pixelaccess_detail {

// The general refusal: bad arguments, an unsuitable image, or a write without an open command.
constexpr PexResult kBad = -1;
constexpr PexResult kNoMemory = -108;
// The working copy is refused beyond this many bytes.
constexpr size_t kWorkingCopyLimit = size_t{512} << 20;

// Raised in NewPixelAccess and lowered when Release deletes, so it counts the accessors still
// held.
std::atomic<int32_t> gLive{0};

// Plug-ins hold this as an IPexPixelAccess pointer that Self casts back, so vtbl must remain the
// first member. It keeps the full uncropped image in rows; the crop is applied only when
// rectangles and sizes are exchanged.
struct Accessor {
    const IPexPixelAccessVtbl* vtbl = nullptr;
    // Starts at 1, the reference that NewPixelAccess hands to its caller.
    std::atomic<int32_t> refs{1};
    // The callback the accessor was made through (alive for the plug-in's
    // call) and the host's block operations.
    ::IPexIwCallback* callback = nullptr;
    ::IPexHandle* handles = nullptr;
    ::ElemHandle image = nullptr;
    // The image: full size, samples of the file, the accessor's form.
    uint32_t width = 0, height = 0;
    // As stored in the file. samples includes additional channels and is the pixel stride in rows;
    // bits may be 2 or 4 although the working copy then has depth 8.
    uint16_t samples = 0, bits = 0;
    // space is SpaceOf's numbering. components counts only the colour channels, so an RGB image
    // with one additional channel has samples 4 and components 3.
    uint16_t space = 0, depth = 8, components = 1;
    uint32_t resX = 72, resY = 72;
    bool hasMap = false;
    std::array<uint8_t, 256> map{};
    bool hasPalette = false;
    std::array<uint8_t, 256> red{}, green{}, blue{};
    // Crop: visible part of the full image.
    uint32_t cropX = 0, cropY = 0, cropW = 0, cropH = 0;
    // The working copy: rows of rowBytes, one byte a sample (depth 8) or
    // packed (depth 1).
    std::vector<uint8_t> rows;
    size_t rowBytes = 0;
    // Set by PutRect. End replaces the image only when this is set, so an accessor used for
    // reading leaves the document alone.
    bool written = false;
    // Set when GetBlackWhite had to begin the command itself; only then does End finish it.
    bool openedCommand = false;
};

Accessor* Self(::IPexPixelAccess* p) {
    return reinterpret_cast<Accessor*>(p);
}

PexResult Query(::IPexPixelAccess* self, const PexGuid* iid, void** out) {
    if (!out)
        return PEX_E_NOINTERFACE;
    *out = nullptr;
    if (!iid || !(*iid == PexIID_IPexPixelAccess || *iid == PexIID_IPexUnknown))
        return PEX_E_NOINTERFACE;
    // The pointer handed out carries its own reference, which the caller must release.
    ++Self(self)->refs;
    *out = self;
    return 0;
}
uint32_t AddRef(::IPexPixelAccess* self) {
    return uint32_t(++Self(self)->refs);
}
uint32_t Release(::IPexPixelAccess* self) {
    Accessor* a = Self(self);
    const int32_t left = --a->refs;
    if (left == 0) {
        // Deleting drops the working copy without committing it: pixels written after the last End
        // are lost.
        delete a;
        --gLive;
    }
    return uint32_t(std::max(left, 0));
}

// Black and white of each colour space, in the image's own samples.
void BlackWhite(uint16_t space, uint8_t* black, uint8_t* white) {
    // Spaces 1 and 2 run the other way from space 0, with 255 as black. Space 3 fills three bytes
    // and space 4 fills four, so the caller's buffers must have room for four.
    switch (space) {
        case 0:
            black[0] = 0, white[0] = 255;
            break;
        case 1:
        case 2:
            black[0] = 255, white[0] = 0;
            break;
        case 3:
            std::memset(black, 0, 3), std::memset(white, 255, 3);
            break;
        case 4:
            std::memset(black, 255, 4), std::memset(white, 0, 4);
            break;
        default:
            break;
    }
}

PexResult GetBlackWhite(::IPexPixelAccess* self, uint8_t* black, uint8_t* white) {
    Accessor* a = Self(self);
    // This call also prepares for editing, as PutRect refuses to work without an open command. If
    // one is already open the flag stays false, and End leaves that command to whoever began it.
    if (!GetOpenPlugInCommand()) {
        if (!a->callback->vtbl->IWIBeginCommand(a->callback, ""))
            return kBad;
        a->openedCommand = true;
    }
    // With either pointer null no colours are given, but the command has been opened and the call
    // still succeeds.
    if (black && white)
        BlackWhite(a->space, black, white);
    return 0;
}

// Whether the rectangle lies in the visible part and the components are
// the image's.
bool RectOk(const Accessor* a, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t first,
            int32_t last) {
    // Negative values are turned away before the casts below, where they would become huge
    // unsigned numbers.
    if (left < 0 || top < 0 || left >= right || top >= bottom)
        return false;
    if (uint32_t(right) > a->cropW || uint32_t(bottom) > a->cropH)
        return false;
    // The bound is samples, not components, so a plug-in can reach the additional channels as
    // well.
    if (first < 0 || first > last || last >= int32_t(a->samples))
        return false;
    // The 1-bit paths address one bit per column and have no place for a second sample.
    return !(a->depth == 1 && a->samples > 1);
}

// The leftmost pixel is the highest bit: index 10 is byte 1, shifted right by 5.
bool GetBit(const uint8_t* row, size_t index) {
    return (row[index >> 3] >> (7 - (index & 7))) & 1;
}
void SetBit(uint8_t* row, size_t index, bool on) {
    const uint8_t mask = uint8_t(0x80 >> (index & 7));
    row[index >> 3] = on ? uint8_t(row[index >> 3] | mask) : uint8_t(row[index >> 3] & ~mask);
}

// Copies a rectangle, given in crop coordinates, into a new block that passes to the caller.
// Samples first to last are packed side by side, so a row holds only the chosen channels.
PexResult GetRect(::IPexPixelAccess* self, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t first,
                  int32_t last, int32_t* rowBytesOut, PexHandle* blockOut) {
    Accessor* a = Self(self);
    if (blockOut)
        *blockOut = nullptr;
    if (!rowBytesOut || !blockOut || !RectOk(a, left, top, right, bottom, first, last))
        return kBad;
    // A crop offset brings one more column (row) of the image along.
    const uint32_t columns = uint32_t(right - left) + (a->cropX != 0 ? 1 : 0);
    // With cropY at 0, top 10 and bottom 14 give 4 rows; with any other cropY they give 5.
    const uint32_t rowCount = uint32_t(bottom - top) + (a->cropY != 0 ? 1 : 0);
    const uint32_t x0 = uint32_t(left) + a->cropX;
    const uint32_t y0 = uint32_t(top) + a->cropY;
    // Too many columns are refused, whereas rows past the bottom are handled by lastRow below.
    if (x0 + columns > a->width)
        return kBad;
    const uint32_t picked = uint32_t(last - first + 1);
    // Rounded up to whole bytes: 10 columns at depth 1 take (10 + 7) / 8 = 2 bytes, and 10 columns
    // of three 8-bit samples take 30.
    const uint64_t rowBytes = (uint64_t{a->depth} * picked * columns + 7) / 8;
    const uint64_t total = rowBytes * rowCount;
    // The handle call takes a signed 32-bit size, so the 64-bit total is checked before it is
    // narrowed.
    if (total > uint64_t(INT32_MAX))
        return kNoMemory;
    PexHandle block = a->handles->vtbl->PexHandleNewClear(a->handles, int32_t(total));
    if (!block)
        return kNoMemory;
    auto* out = static_cast<uint8_t*>(a->handles->vtbl->PexHandleLock(a->handles, block));
    // Rows beyond the image are not copied and stay zero, as the block was allocated cleared.
    const uint32_t lastRow = std::min(y0 + rowCount, a->height);
    for (uint32_t y = y0; y < lastRow; ++y) {
        const uint8_t* src = a->rows.data() + size_t{y} * a->rowBytes;
        uint8_t* dst = out + size_t{y - y0} * rowBytes;
        if (a->depth == 1) {
            for (uint32_t c = 0; c < columns; ++c)
                SetBit(dst, c, GetBit(src, x0 + c));
        } else {
            for (uint32_t c = 0; c < columns; ++c)
                std::memcpy(dst + size_t{c} * picked, src + (size_t{x0} + c) * a->samples + first, picked);
        }
    }
    a->handles->vtbl->PexHandleUnlock(a->handles, block);
    *rowBytesOut = int32_t(rowBytes);
    *blockOut = block;
    return 0;
}

// Writes a rectangle into the working copy only; the document changes when End commits. The block
// stays the caller's and is merely locked and unlocked here.
PexResult PutRect(::IPexPixelAccess* self, PexHandle block, int32_t left, int32_t top, int32_t right, int32_t bottom,
                  int32_t first, int32_t last, int32_t rowBytes) {
    Accessor* a = Self(self);
    if (!GetOpenPlugInCommand())
        return kBad;
    if (!block || !RectOk(a, left, top, right, bottom, first, last))
        return kBad;
    // The extra column and row that GetRect adds are not written back. Its block can still be
    // returned as it is, because rows are stepped by the caller's rowBytes: 50 columns of three
    // samples need 150 bytes, and a row of 153 is accepted.
    const uint32_t columns = uint32_t(right - left);
    const uint32_t picked = uint32_t(last - first + 1);
    const uint64_t needed = (uint64_t{a->depth} * picked * columns + 7) / 8;
    const uint32_t rowCount = uint32_t(bottom - top);
    // The plug-in's rows must hold the rectangle, and its block every row.
    const int32_t size = a->handles->vtbl->PexHandleGetSize(a->handles, block);
    // The last row needs only its used bytes. Four rows with rowBytes 153 and needed 150 require
    // 153 * 3 + 150 = 609 bytes. The sum is done in 64 bits so that a large rowBytes cannot wrap
    // past the test.
    if (rowBytes < 0 || uint64_t(rowBytes) < needed ||
        uint64_t(rowBytes) * (rowCount - 1) + needed > uint64_t(std::max(size, 0)))
        return kBad;
    const auto* in = static_cast<const uint8_t*>(a->handles->vtbl->PexHandleLock(a->handles, block));
    if (!in)
        return kBad;
    const uint32_t x0 = uint32_t(left) + a->cropX;
    const uint32_t y0 = uint32_t(top) + a->cropY;
    for (uint32_t r = 0; r < rowCount; ++r) {
        uint8_t* dst = a->rows.data() + size_t{y0 + r} * a->rowBytes;
        const uint8_t* src = in + size_t{r} * size_t(rowBytes);
        if (a->depth == 1) {
            for (uint32_t c = 0; c < columns; ++c)
                SetBit(dst, x0 + c, GetBit(src, c));
        } else {
            for (uint32_t c = 0; c < columns; ++c)
                std::memcpy(dst + (size_t{x0} + c) * a->samples + first, src + size_t{c} * picked, picked);
        }
    }
    a->handles->vtbl->PexHandleUnlock(a->handles, block);
    a->written = true;
    return 0;
}

// Fills the caller's record at fixed byte offsets. The caller must have put the version in the
// first four bytes beforehand, as it decides which fields are written.
PexResult GetInfo(::IPexPixelAccess* self, void* record) {
    Accessor* a = Self(self);
    if (!record)
        return kBad;
    auto* bytes = static_cast<uint8_t*>(record);
    int32_t version = 0;
    std::memcpy(&version, bytes, 4);
    const auto put32 = [&](int offset, uint32_t v) { std::memcpy(bytes + offset, &v, 4); };
    const auto put16 = [&](int offset, uint16_t v) { std::memcpy(bytes + offset, &v, 2); };
    // The visible size, which is also the limit RectOk sets for rectangles; the full size is not
    // reported.
    put32(PEX_PIXINFO_WIDTH, a->cropW);
    put32(PEX_PIXINFO_HEIGHT, a->cropH);
    put32(PEX_PIXINFO_RES_X, a->resX);
    put32(PEX_PIXINFO_RES_Y, a->resY);
    put16(PEX_PIXINFO_SPACE, a->space);
    put16(PEX_PIXINFO_DEPTH, a->depth);
    put16(PEX_PIXINFO_COMPONENTS, a->components);
    bytes[PEX_PIXINFO_ALPHA] = 0;
    bytes[PEX_PIXINFO_HAS_MAP] = a->hasMap ? 1 : 0;
    // Copied even without a map, in which case HAS_MAP is 0.
    std::memcpy(bytes + PEX_PIXINFO_MAP, a->map.data(), 256);
    // These fields are touched only if the record declares a version above 1, so an older record
    // is not written there.
    if (version > 1) {
        put32(PEX_PIXINFO_FIXED_RES_X, 0);
        put32(PEX_PIXINFO_FIXED_RES_Y, 0);
    }
    return 0;
}

PexResult GetPalette(::IPexPixelAccess* self, uint8_t* red, uint8_t* green, uint8_t* blue) {
    Accessor* a = Self(self);
    // A palette exists for 4- and 8-bit palette images only; for others the arrays are left
    // untouched.
    if (!a->hasPalette || !red || !green || !blue)
        return kBad;
    std::memcpy(red, a->red.data(), 256);
    std::memcpy(green, a->green.data(), 256);
    std::memcpy(blue, a->blue.data(), 256);
    return 0;
}

// State for WriteCopyRow: row is a scratch line of width * components bytes, reused for each row
// that has channels to drop.
struct CopyRows {
    const Accessor* a;
    std::vector<uint8_t> row;
};
// Called by the TIFF writer for row y. It returns the row in the form WorkingCopyTiff declared, so
// the bytes written must match that record's components and depth.
void WriteCopyRow(MStream* stream, uint32_t y, void* user) {
    auto* c = static_cast<CopyRows*>(user);
    const Accessor* a = c->a;
    const uint8_t* src = a->rows.data() + size_t{y} * a->rowBytes;
    // Rows already in the output's form go out whole; the 1-bit ones are packed and could not be
    // copied by bytes per pixel anyway.
    if (a->depth == 1 || a->components == a->samples) {
        stream->WriteBytes(int32_t(a->rowBytes), src);
        return;
    }
    // Additional samples stay out of the copy.
    for (uint32_t x = 0; x < a->width; ++x)
        std::memcpy(c->row.data() + size_t{x} * a->components, src + size_t{x} * a->samples, a->components);
    stream->WriteBytes(int32_t(c->row.size()), c->row.data());
}

// The working copy as an uncompressed TIFF.
PexResult WorkingCopyTiff(const Accessor* a, std::vector<uint8_t>* out) {
    TiffRowImage image;
    // The full size goes out, not the crop, so pixels outside the visible part survive the edit.
    image.width = a->width;
    image.height = a->height;
    image.resolutionX = a->resX;
    image.resolutionY = a->resY;
    image.kind = a->space;
    image.bits = a->depth;
    image.samples = a->components;
    const std::vector<uint8_t> record = TiffRowImageRecord(image);
    Handle block = HandleNew(0, false);
    if (!block)
        return kNoMemory;
    OPtr<PCStream> stream(NewPCStream(block));
    stream->Open(kStreamReadWrite);
    CopyRows rows{a, std::vector<uint8_t>(size_t{a->width} * a->components)};
    const bool palette = a->space == 2;
    const int32_t status =
        TiffWriteFromRows(stream.get(), record.data(), palette ? a->red.data() : nullptr,
                          palette ? a->green.data() : nullptr, palette ? a->blue.data() : nullptr, &WriteCopyRow,
                          &rows, nullptr);
    stream->Close();
    if (status == 0) {
        // The pointer is taken only once writing is over, since the block starts with zero bytes
        // and grows as the stream writes.
        const auto* data = static_cast<const uint8_t*>(HandleDeref(block));
        out->assign(data, data + HandleSize(block));
    }
    HandleDispose(block);
    // A negative status is passed on as it is; a positive one is reported as kNoMemory.
    return status == 0 ? 0 : (status < 0 ? status : kNoMemory);
}

// The copy of the image with the working copy as its data takes the
// image's place inside the open command.
PexResult Commit(Accessor* a) {
    // The TIFF is built before the document is touched, so a failure here leaves no stray copy
    // behind.
    std::vector<uint8_t> tiff;
    if (const PexResult r = WorkingCopyTiff(a, &tiff))
        return r;
    ::IPexIwCallback* cb = a->callback;
    ::ElemHandle copy = cb->vtbl->IWICopyElement(cb, a->image);
    if (!copy)
        return kNoMemory;
    auto* image = ObjectCast<ImageImport>(
        CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(copy), "EndAccess", kCbkWrite));
    if (!image)
        return kNoMemory;
    // The copy holds the pixels itself, as a TIFF: a link to the image's
    // file goes, and its preview is made afresh from the new data.
    FileDescriptor* none = nullptr;
    image->GetSetFileDesc(&none, false);
    image->SetImportFlags(uint16_t(image->GetImportFlags() & ~(kImportLinked | kImportLinkFromSaved)));
    image->SetStoredDataType(DataTypeTIFF());
    image->SetTypeText(DataTypeTIFF());
    OPtr<DataList> data(NewDataList(0));
    BlobWriteBytes(data.get(), 0, int32_t(tiff.size()), tiff.data());
    image->SetData(data.get());
    image->PurgeData(true);
    image->InvalidateBBox();
    // The copy goes in first because the old image marks its place; the old one is deleted only
    // after that.
    if (!cb->vtbl->IWICmdInsertElemAt(cb, copy, a->image, 1, 0))
        return kNoMemory;
    if (!cb->vtbl->IWICmdDeleteElem(cb, a->image))
        return kNoMemory;
    return 0;
}

// Commits the written pixels, then settles a command that GetBlackWhite began: ended on success,
// aborted on failure, so a half-made replacement is rolled back. In a command begun elsewhere, the
// result tells the caller what happened.
PexResult End(::IPexPixelAccess* self) {
    Accessor* a = Self(self);
    PexResult result = 0;
    try {
        // Exceptions are caught here because the caller is a plug-in behind the function table.
        if (a->written)
            result = Commit(a);
    } catch (const ExceptionRec& e) {
        result = e.code() ? e.code() : kNoMemory;
    } catch (...) {
        result = kNoMemory;
    }
    // Cleared on failure too, so a second End without a new PutRect does not commit again.
    a->written = false;
    if (a->openedCommand) {
        a->openedCommand = false;
        if (result == 0)
            a->callback->vtbl->IWIEndCommand(a->callback);
        else
            a->callback->vtbl->IWIAbortCommand(a->callback);
    }
    return result;
}

// Filled by position: the order must be that of IPexPixelAccessVtbl, where End comes before
// GetRect.
const IPexPixelAccessVtbl kTable = {Query, AddRef, Release, GetBlackWhite, End, GetRect, PutRect, GetInfo, GetPalette};

// Colour space of a photometric value; -1 for others.
int32_t SpaceOf(uint16_t photometric) {
    // The inputs are TIFF photometric values: 1 is black-is-zero, 0 white-is-zero, 3 palette, 2
    // RGB and 5 separated inks.
    switch (photometric) {
        case 1: return 0;
        case 0: return 1;
        case 3: return 2;
        case 2: return 3;
        case 5: return 4;
        default: return -1;
    }
}

// Reads the image into the accessor's working copy. 0 or a failure.
PexResult Load(Accessor* a, ImageImport* element) {
    // Fills in the accessor in an order that matters: size and samples first, as the crop check,
    // row size and unpacking are worked out from them. A failure may leave it partly filled, and
    // the caller is expected to release it.
    Cache* cache = element->GetPreview(false);
    if (!cache)
        return kBad;
    OPtr<MStream> source(cache->OpenSource());
    if (!source)
        return kBad;
    auto* tiffCache = ObjectCast<TIFFCache>(cache);
    // A TIFF cache already knows its file type; for other caches it is detected from the data.
    uint32_t type = tiffCache ? tiffCache->GetFileType() : DetectImageType(source.get());
    std::unique_ptr<ImageRowReader> reader = OpenImageRows(source.get(), type, nullptr);
    if (!reader)
        return kBad;
    const RasterImageInfo& info = reader->info;
    uint16_t photometric = 0;
    RasterGetAttribute(reader->image, attr::kPhotometric, &photometric, 2);
    const int32_t space = SpaceOf(photometric);
    // One plane of 1, 2, 4 or 8-bit samples is what the accessor delivers.
    if (space < 0 || info.separatePlanes || info.samples == 0 ||
        (info.bits != 1 && info.bits != 2 && info.bits != 4 && info.bits != 8))
        return kBad;
    a->width = info.width;
    a->height = info.height;
    a->samples = info.samples;
    a->bits = info.bits;
    a->space = uint16_t(space);
    // 1-bit images stay packed; 2- and 4-bit ones are widened, so the accessor works with just two
    // depths.
    a->depth = info.bits < 2 ? 1 : 8;
    a->components = space == 3 ? std::min<uint16_t>(info.samples, 3)
                    : space == 4 ? std::min<uint16_t>(info.samples, 4)
                                 : 1;
    // Fixed holds 16 fraction bits, which the shift drops: 72.5 becomes 72. Negative values become
    // 0.
    a->resX = uint32_t(std::max<Fixed>(info.dpiX, 0) >> 16);
    a->resY = uint32_t(std::max<Fixed>(info.dpiY, 0) >> 16);
    if (reader->palette && info.bits <= 8) {
        a->hasPalette = true;
        const size_t n = size_t{1} << info.bits;
        const uint16_t* map = reader->colourMap.data();
        for (size_t i = 0; i < 256; ++i) {
            // A 4-bit palette's colours each fill 16 places.
            const size_t index = info.bits == 8 ? i : info.bits == 4 ? i / 16 : n;
            // For 1- and 2-bit palettes index equals n, so nothing is copied, and hasPalette is
            // withdrawn after the loop.
            if (index >= n)
                continue;
            // The colour map lists n reds, then n greens, then n blues in 16 bits each, and the
            // high byte is kept. For 4 bits the 16 places fit the widened samples: 3 is stored as
            // 3 * 17 = 51, and 51 / 16 finds colour 3 again.
            a->red[i] = uint8_t(map[index] >> 8);
            a->green[i] = uint8_t(map[n + index] >> 8);
            a->blue[i] = uint8_t(map[2 * n + index] >> 8);
        }
        a->hasPalette = info.bits == 8 || info.bits == 4;
    }
    const ImageImport::Crop& crop = element->GetCrop();
    // The crop counts only if it was made for an image of this very size and lies inside it.
    // Otherwise the whole image is visible, so RectOk can rely on cropW and cropH fitting within
    // the rows.
    if (crop.width == a->width && crop.height == a->height && crop.cropWidth > 0 && crop.cropHeight > 0 &&
        uint32_t(crop.x) + crop.cropWidth <= a->width && uint32_t(crop.y) + crop.cropHeight <= a->height) {
        a->cropX = crop.x, a->cropY = crop.y, a->cropW = crop.cropWidth, a->cropH = crop.cropHeight;
    } else {
        a->cropX = a->cropY = 0, a->cropW = a->width, a->cropH = a->height;
    }
    if (auto* raster = ObjectCast<RasterCache>(cache))
        a->hasMap = raster->GetTransferTable(a->map.data());
    // Packed rows are rounded up to whole bytes: 10 pixels of one bit take 2 bytes.
    a->rowBytes = a->depth == 1 ? (size_t{a->samples} * a->width + 7) / 8 : size_t{a->samples} * a->width;
    // Dividing the limit avoids a product that could overflow, and the zero test on height comes
    // first to protect the division. At 10000 rows a row may have up to 53687 bytes.
    if (a->rowBytes == 0 || a->height == 0 || a->rowBytes > kWorkingCopyLimit / a->height)
        return kNoMemory;
    a->rows.assign(a->rowBytes * a->height, 0);
    const size_t fileSamples = size_t{a->samples} * a->width;
    for (uint32_t y = 0; y < a->height; ++y) {
        const uint8_t* pointers[5];
        if (const uint16_t status = ReadImageRow(reader.get(), y, pointers))
            return status;
        const uint8_t* src = reader->row.data();
        uint8_t* dst = a->rows.data() + size_t{y} * a->rowBytes;
        if (a->bits == 1 || a->bits == 8) {
            std::memcpy(dst, src, a->rowBytes);
            continue;
        }
        // 2- and 4-bit samples become 8-bit ones.
        const uint32_t per = 8 / a->bits, mask = (1u << a->bits) - 1, scale = a->bits == 2 ? 85 : 17;
        for (size_t s = 0; s < fileSamples; ++s) {
            // Samples are unpacked from the high bits down. With 2 bits, sample 5 is in byte 1
            // with shift 8 - 2 * (1 + 1) = 4; its value 0 to 3 times 85 spans 0 to 255, as 0 to 15
            // times 17 does for 4 bits.
            const uint32_t shift = 8 - a->bits * (1 + uint32_t(s % per));
            dst[s] = uint8_t(((src[s / per] >> shift) & mask) * scale);
        }
    }
    return 0;
}

// Fits NewPixelAccess to the table slot, which returns an untyped pointer.
void* GetPixelAccessSlot(::IPexIwCallback* self, ::ElemHandle h) {
    return NewPixelAccess(self, h);
}

}  // namespace pixelaccess_detail

::IPexPixelAccess* NewPixelAccess(::IPexIwCallback* callback, ::ElemHandle h) {
    using namespace pixelaccess_detail;
    if (!callback)
        return nullptr;
    try {
        // Null for elements that are not placed images, so the caller simply gets no accessor.
        // Read access is enough here; Commit asks for write access, and on the copy.
        auto* element = ObjectCast<ImageImport>(
            CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(h), "IWIGetPixelAccess", kCbkRead));
        if (!element)
            return nullptr;
        // Static because accessors keep a pointer to it and may outlive this call.
        static ::IPexHandle handles{HostHandleTable()};
        auto* a = new Accessor;
        a->vtbl = &kTable;
        ++gLive;
        a->handles = &handles;
        a->callback = callback;
        a->image = h;
        auto* made = reinterpret_cast<::IPexPixelAccess*>(a);
        if (Load(a, element) != 0) {
            // Drops the only reference, which deletes the accessor and brings gLive back down.
            Release(made);
            return nullptr;
        }
        return made;
    } catch (...) {
        return nullptr;
    }
}

int32_t PixelAccessLiveCount() {
    return pixelaccess_detail::gLive.load();
}

void FillPixelAccessSlots(IPexIwCallbackVtbl& t) {
    t.IWIGetPixelAccess = pixelaccess_detail::GetPixelAccessSlot;
}

// Runs the filter over the traversal's placed images inside one command, so the whole run is kept
// or dropped together. Each image passes through FilterStart, FilterContinue until done, and
// FilterFinish, with an accessor of its own. The filter is expected to call End on the accessor,
// since Release alone does not commit its pixels.
PexResult RunPixelFilter(::IPexIwCallback* cb, ::IPexPixelFilter* filter, const std::string& name, int32_t repeat) {
    if (!cb || !filter)
        return PEX_E_MISSING;
    if (!cb->vtbl->IWIBeginCommand(cb, name.c_str()))
        return -108;
    PexResult error = 0;
    bool processed = false, skipped = false, first = true;
    // The command is already open at this point, so giving up has to abort it.
    if (!cb->vtbl->IWIBeginElemTraversal(cb, 1, 1)) {
        cb->vtbl->IWIAbortCommand(cb);
        return -108;
    }
    const PexResult loaded = filter->vtbl->FilterLoad(filter);
    // After a failed load the filter is neither run nor unloaded, but the traversal and command
    // are still closed below.
    if (loaded != 0) {
        error = loaded;
    } else {
        constexpr int32_t kPlacedBitmap = 12;
        while (::ElemHandle h = cb->vtbl->IWINextElem(cb)) {
            if (cb->vtbl->IWIElemType(cb, h) != kPlacedBitmap)
                continue;
            ::IPexPixelAccess* access = NewPixelAccess(cb, h);
            // An image that gives no accessor is passed over without counting as skipped, so no
            // message follows from it.
            if (!access)
                continue;
            PexResult r = 0;
            // Settings are asked once, for the first image with an accessor, and not at all on a
            // repeat run. A filter without the settings interface goes straight on with r at 0.
            if (first && !repeat) {
                void* settings = nullptr;
                if (filter->vtbl->QueryInterface(filter, &PexIID_IPexPixelFilterSettings, &settings) == 0 &&
                    settings) {
                    auto* s = static_cast<::IPexPixelFilterSettings*>(settings);
                    r = s->vtbl->SettingsAsk(s, access);
                    s->vtbl->Release(s);
                }
            }
            // Cleared whatever the answer was: if the first image is skipped from the settings,
            // the next is filtered without asking again.
            first = false;
            if (r == 0) {
                r = filter->vtbl->FilterStart(filter, access);
                if (r == 0) {
                    int32_t done = 0;
                    while (r == 0 && !done)
                        r = filter->vtbl->FilterContinue(filter, &done);
                    // Every successful FilterStart is matched by a FilterFinish, even after
                    // FilterContinue failed. The earlier error then wins over the result of
                    // finishing.
                    const PexResult finished = filter->vtbl->FilterFinish(filter);
                    if (r == 0)
                        r = finished;
                }
            }
            // Released before the result is judged, so the break below cannot leave the accessor
            // behind.
            access->vtbl->Release(access);
            // A skipped image lets the run go on; any other non-zero result, cancelling included,
            // stops it.
            if (r == PEX_E_FILTER_SKIPPED) {
                skipped = true;
            } else if (r == 0) {
                processed = true;
            } else {
                error = r;
                break;
            }
        }
        // Reached after an error as well, because the break leaves only the loop.
        filter->vtbl->FilterUnload(filter);
    }
    cb->vtbl->IWIEndElemTraversal(cb);
    if (error != 0) {
        // One failing image undoes the run, including images already processed.
        cb->vtbl->IWIAbortCommand(cb);
        // Cancelling is silent: no error is posted and the status text is left alone, though the
        // caller still gets the code.
        if (error == PEX_E_OUTOFMEMORY)
            PostError(44, 0, nullptr);
        else if (error != PEX_E_FILTER_CANCELLED)
            cb->vtbl->IWISetStatusText(cb, nullptr);
        return error;
    }
    if (skipped)
        PostError(55, 113, nullptr);
    // The command is kept only if at least one image was filtered. With three images skipped, or
    // none found, it is aborted and the result is still 0.
    if (processed)
        cb->vtbl->IWIEndCommand(cb);
    else
        cb->vtbl->IWIAbortCommand(cb);
    return 0;
}

}  // namespace iw
