// The older way plug-ins reach a placed image's pixels: its description
// (IWIGetTiffInfo), its decoded rows one at a time (IWIOpenTiffRowData,
// IWICloseTiffRowData; one reading open at a time, across plug-in calls),
// and its data replaced by an image file a stream procedure delivers
// (IWISetTiff). Each answers 1 or 0; every failure inside is 0.

#include <cstring>
#include <vector>

#include "Core/Db/ImageCaches.h"
#include "Core/Db/ImageImport.h"
#include "Core/ImageLib/RasterFile.h"
#include "Core/Mutant/CallbackFrame.h"
#include "Core/Mutant/CallbackTables.h"
#include "Core/Mutant/PexIwCallback.h"
#include "Core/Object/ClassIds.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/ProcStrm.h"
#include "Core/Props/Data.h"
#include "Core/Props/FileDescriptor.h"

namespace iw {

namespace callbacktiffrows_detail {

// The largest image file IWISetTiff takes from a procedure.
constexpr int64_t kMaxDeliveredBytes = int64_t(256) << 20;

// The open row reading: the cache whose rows are read.
struct RowReading {
    // Null when no reading is open; OpenTiffRowData sets it only once a row has been read.
    OPtr<Cache> cache;
};
// One reading for the whole process, not one per image: opening a row on any image ends the
// reading left open on another.
RowReading& Reading() {
    static RowReading reading;
    return reading;
}

// The kind test must come before the static_cast. Any other cache, or null, gives null, so callers
// then offer no rows and no transfer table.
RasterCache* RasterCacheOf(Cache* cache) {
    if (cache && (cache->IsKindOf(classid::kTIFFCache) || cache->IsKindOf(classid::kPNGCache) ||
                  cache->IsKindOf(classid::kLRGCache)))
        return static_cast<RasterCache*>(cache);
    return nullptr;
}

// The placed bitmap image of a handle and its cache (null when the element
// is another kind or has none).
ImageImport* ImageOf(::ElemHandle handle, const char* name, int32_t mode, Cache** cache) {
    auto* image = ObjectCast<ImageImport>(CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(handle), name, mode));
    *cache = image ? image->GetPreview(false) : nullptr;
    // The returned image and *cache are either both set or both null, so callers need to test only
    // one of them.
    return *cache ? image : nullptr;
}

// Does nothing harmful when no reading is open, since RasterCacheOf(null) is null. The rows are
// released before the reference is dropped, while the cache can still be reached.
void CloseReading() {
    RowReading& r = Reading();
    if (RasterCache* cache = RasterCacheOf(r.cache.get()))
        cache->ReleaseRows();
    r.cache = nullptr;
}

// Runs a slot's body so that no C++ exception crosses into the plug-in; whatever is thrown becomes
// the answer 0.
template <class F>
int32_t Guarded(F&& body) {
    try {
        CbkMaybeFault();
        return body();
    } catch (...) {
        return 0;
    }
}

// Keeps only the low 16 bits of v. Copying with memcpy lets a field sit at any byte offset,
// aligned or not.
void Put16(uint8_t* at, int32_t v) {
    const auto value = static_cast<int16_t>(v);
    std::memcpy(at, &value, 2);
}
void Put32(uint8_t* at, int32_t v) { std::memcpy(at, &v, 4); }

int32_t GetTiffInfo(::IPexIwCallback*, ::ElemHandle handle, void* out) {
    return Guarded([&]() -> int32_t {
        Cache* cache = nullptr;
        if (!out || !ImageOf(handle, "IWIGetTiffInfo", kCbkRead, &cache))
            return 0;
        RasterImageInfo info{};
        if (!cache->GetImageInfo(&info))
            return 0;
        // Starts from the plug-in's own bytes, so fields not written below go back unchanged. The
        // plug-in must therefore pass kTiffInfoBytes readable bytes.
        uint8_t record[kTiffInfoBytes];
        std::memcpy(record, out, sizeof record);
        using namespace tiffinfo;
        Put32(record + kWidthPoints, info.widthPt);
        Put32(record + kHeightPoints, info.heightPt);
        Put32(record + kWidth, int32_t(info.width));
        Put32(record + kHeight, int32_t(info.height));
        Put32(record + kHorizontalRes, info.pixelsPerPointX);
        Put32(record + kVerticalRes, info.pixelsPerPointY);
        Put32(record + kRowBytes, int32_t(info.rowBytes));
        Put16(record + kColorKind, info.kind);
        Put16(record + kSamples, info.samples);
        Put16(record + kBits, info.bits);
        const bool planar = info.separatePlanes && info.samples > 1;
        // Separate planes count only with more than one sample: kind 3 then gives 4 planes and
        // other kinds 3, while a one-sample image gives 1 and a planar flag of 0.
        Put16(record + kPlanes, planar ? (info.kind == 3 ? 4 : 3) : 1);
        record[kPlanar] = planar ? 1 : 0;
        record[kExtraSamples] = info.additionalSamples ? 1 : 0;
        record[kGreyMapPresent] = 0;
        record[kZero] = 0;
        uint8_t table[256];
        RasterCache* raster = RasterCacheOf(cache);
        // Without a table the flag stays 0 and the grey map bytes keep what the plug-in had there.
        if ((info.kind == 0 || info.kind == 1) && raster && raster->GetTransferTable(table)) {
            record[kGreyMapPresent] = 1;
            std::memcpy(record + kGreyMap, table, 256);
        }
        // The plug-in's record is written in one step at the end, so a failure before this leaves
        // it untouched.
        std::memcpy(out, record, sizeof record);
        return 1;
    });
}

int32_t OpenTiffRowData(::IPexIwCallback*, ::ElemHandle handle, int32_t row, uint8_t** planes) {
    return Guarded([&]() -> int32_t {
        // Comes before every check, so even a refused open ends the earlier reading. Closing after
        // OpenRows could release the new rows when both readings use the same cache.
        CloseReading();
        if (planes)
            for (int k = 0; k < kRowPlanes; ++k)
                planes[k] = nullptr;
        Cache* cache = nullptr;
        if (!planes || !ImageOf(handle, "IWIOpenTiffRowData", kCbkRead, &cache) || !cache->HasSourceData())
            return 0;
        RasterCache* raster = RasterCacheOf(cache);
        RasterImageInfo info{};
        // The sign is tested before the unsigned compare; a height of 100 accepts rows 0 to 99.
        if (!raster || !cache->GetImageInfo(&info) || row < 0 || uint32_t(row) >= info.height)
            return 0;
        raster->OpenRows();
        const uint8_t* pointers[kRowPlanes] = {};
        // ReadRowPointers answers 0 for success. The rows are released directly here because
        // Reading() does not know this cache yet, so CloseReading would not reach it.
        if (!raster->RowsOpen() || raster->ReadRowPointers(uint32_t(row), pointers) != 0) {
            raster->ReleaseRows();
            return 0;
        }
        // Hands over the pointers themselves, not a copy of the pixels.
        for (int k = 0; k < kRowPlanes; ++k)
            planes[k] = const_cast<uint8_t*>(pointers[k]);
        Reading().cache = OPtr<Cache>(cache);
        return 1;
    });
}

int32_t CloseTiffRowData(::IPexIwCallback*, ::ElemHandle handle, int32_t, uint8_t** planes) {
    return Guarded([&]() -> int32_t {
        Cache* cache = nullptr;
        if (!ImageOf(handle, "IWICloseTiffRowData", kCbkRead, &cache) || !cache->HasSourceData())
            return 0;
        // The handle only has to name an image with source data; the one open reading is closed
        // whichever cache it is on, and the answer is 1 even if none was open.
        CloseReading();
        if (planes)
            for (int k = 0; k < kRowPlanes; ++k)
                planes[k] = nullptr;
        return 1;
    });
}

int32_t SetTiff(::IPexIwCallback*, ::ElemHandle handle, ProcStreamProc procedure, int32_t reference) {
    return Guarded([&]() -> int32_t {
        if (!procedure)
            return 0;
        auto* image = ObjectCast<ImageImport>(
            CbkResolveElem(reinterpret_cast<ElemHandleRecord*>(handle), "IWISetTiff", kCbkWrite));
        if (!image)
            return 0;
        // The whole file the procedure delivers, read to its end.
        OPtr<ProcStrm> stream(ProcStrm::Create(procedure, reference));
        stream->Open(kStreamRead);
        stream->Seek(0);
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> piece(65536);
        for (;;) {
            // In: the room in piece. Out: the bytes delivered.
            int32_t count = int32_t(piece.size());
            const bool end = stream->Read(&count, piece.data());
            // Appending comes before the end test, so bytes that arrive together with the end mark
            // are kept.
            if (count > 0)
                bytes.insert(bytes.end(), piece.begin(), piece.begin() + count);
            // Tested after each piece, so a file of exactly 268435456 bytes passes and one byte
            // more is refused. The limit also keeps the size within int32_t for BlobWriteBytes.
            if (int64_t(bytes.size()) > kMaxDeliveredBytes)
                return 0;
            // An empty piece also ends the loop, so a procedure that never reports the end but
            // delivers nothing cannot keep it running.
            if (end || count <= 0)
                break;
        }
        stream->Close();
        // Only an image the caches read replaces the data.
        if (DetectImageType(bytes.data(), bytes.size()) == 0)
            return 0;
        // The image is unchanged up to here; a refused or unreadable delivery leaves its old data
        // in place.
        OPtr<DataList> data(NewDataList(0));
        BlobWriteBytes(data.get(), 0, int32_t(bytes.size()), bytes.data());
        FileDescriptor* none = nullptr;
        image->GetSetFileDesc(&none, false);
        // Clears just the two link flags and keeps the others, as the data now comes from the
        // delivered bytes.
        image->SetImportFlags(uint16_t(image->GetImportFlags() & ~(kImportLinked | kImportLinkFromSaved)));
        image->SetStoredDataType(nullptr);
        image->SetData(data.get());
        image->PurgeData(true);
        // Must follow SetData, so that the reload works from the new data; an image without a
        // cache skips it.
        if (Cache* cache = image->GetPreview(false))
            cache->Reload();
        image->InvalidateBBox();
        return 1;
    });
}

}  // namespace callbacktiffrows_detail

// Sets these four entries and leaves the rest of the table as it was.
void FillTiffRowSlots(IPexIwCallbackVtbl& t) {
    using namespace callbacktiffrows_detail;
    t.IWIGetTiffInfo = GetTiffInfo;
    t.IWIOpenTiffRowData = OpenTiffRowData;
    t.IWICloseTiffRowData = CloseTiffRowData;
    t.IWISetTiff = SetTiff;
}

}  // namespace iw
