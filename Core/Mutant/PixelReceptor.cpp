/*
 * Collects an image that a translator sends as a header and single rows, and turns it into a
 * TIFF-backed image element on a layer of the owner's document. Begin checks the header and sizes
 * the buffer, PutRows fills it, and End encodes and places it; the last two refuse to work until a
 * Begin has succeeded. A second interface on the same kind of instance parks one data object with
 * a status word. The interface objects hold no state of their own: each reaches the shared
 * Instance through its owner pointer. SetOwner must have supplied a record with a document before
 * End runs.
 */
#include "Core/Mutant/PixelReceptor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "Core/Command/PasteBd.h"
#include "Core/Db/Block.h"
#include "Core/Db/BusyIndicator.h"
#include "Core/Db/DataTypeRegistry.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Layer.h"
#include "Core/Paint/Color6.h"
#include "Core/ImageLib/TiffRowWriter.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MString.h"
#include "Core/Object/Memory.h"
#include "Core/Object/PCStream.h"
#include "Core/Props/Data.h"
#include "Core/Props/PropLst.h"

namespace iw {

namespace receptor_detail {

// In-memory encodings still to be failed. Encode takes one off per failure and ignores the count
// once a spill file is in use, so with 1 the first attempt fails and the retry goes through.
int32_t gFailEncodings = 0;

// The receptor's image: the header as sent, the description the TIFF
// writer takes, and the stored rows.
struct Picture {
    // True from a successful Begin until End has placed the image; PutRows and End test it before
    // touching the other fields.
    bool begun = false;
    // channels is the samples per pixel as sent, stored the number kept of them, and bits the
    // depth of one sample.
    int32_t rows = 0, columns = 0, type = 0, channels = 0, stored = 0, bits = 8;
    int32_t xres = 72, yres = 72;
    // The source size caps what is read from a sent row; the stored size is the distance between
    // rows in the buffer and in the spill file.
    size_t sourceRowBytes = 0, storedRowBytes = 0;
    std::vector<uint8_t> description;
    std::vector<uint8_t> pixels;
    // Filled and handed to the TIFF writer for indexed types only.
    std::array<uint8_t, 256> red{}, green{}, blue{};
};

// The header must stay the first member, because the host's PexInstanceHeader pointer is cast
// straight to this type. PixelReceptorInstanceInit sets the other fields by hand, so a new field
// needs its starting value there and, if it owns something, its release in
// PixelReceptorInstanceDestroy.
struct Instance {
    PexInstanceHeader header;
    // Borrowed: destroying the instance leaves it alone, so whoever sets it must keep it alive as
    // long as End may be called.
    VobTransferInfo* owner;
    Picture* picture;  // owned
    // The data-object receptor.
    int32_t status;
    // Armed by a partial status and used up by the next put.
    bool hold;
    IPexUnknown* held;  // one reference
};

HostInterfaceObject* Obj(void* self) { return static_cast<HostInterfaceObject*>(self); }
Instance* InstanceOf(void* self) { return reinterpret_cast<Instance*>(Obj(self)->owner); }
// Creates the picture on first use, so a receptor used only for data objects never allocates one.
// Null means that allocation failed, which callers have to check.
Picture* PictureOf(void* self) {
    Instance* i = InstanceOf(self);
    if (!i->picture)
        i->picture = new (std::nothrow) Picture();
    return i->picture;
}

// Reads byte by byte, so neither alignment nor the machine's byte order matters: 48 00 00 00 gives
// 72. The shifts are done unsigned because a top byte of 0x80 or more would not fit a signed
// shift.
int32_t LE32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
uint16_t LE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Interface queries go to the owning instance, so one interface can be reached from the other.
PexResult Query(void* self, const PexGuid* iid, void** out) {
    auto* owner = reinterpret_cast<IPexUnknown*>(Obj(self)->owner);
    return owner->vtbl->QueryInterface(owner, iid, out);
}
// Raises both counts: the owner's, which keeps the instance alive while an interface is held, and
// the interface object's own, whose new value is returned.
uint32_t AddRef(void* self) {
    auto* owner = reinterpret_cast<IPexUnknown*>(Obj(self)->owner);
    owner->vtbl->AddRef(owner);
    return uint32_t(std::atomic_ref<int32_t>(Obj(self)->refs).fetch_add(1) + 1);
}
uint32_t Release(void* self) { return HostInterfaceRelease(self); }

// --- IPexReceptorPixels

PexResult SetOwner(PexPixelReceptor* self, void* owner) {
    InstanceOf(self)->owner = static_cast<VobTransferInfo*>(owner);
    return 0;
}
PexResult Reserved(PexPixelReceptor*) { return 0; }

// The colour type from the component's list; the row order the sender
// prefers is kept (each row carries its index either way).
PexResult ChooseType(PexPixelReceptor*, int32_t count, int32_t* types, int32_t, int32_t*, int32_t,
                     int32_t orderCount, int32_t* orders) {
    PollAbortShowBusy();
    if (!types || count <= 0)
        return PEX_E_MISSING;
    // The answer overwrites the first entry of the caller's list: {3, 8} comes back as {8, 8}.
    types[0] = ReceptorChooseColourType(types, count);
    if (orders && orderCount > 0)
        orders[0] = orders[0] == 1 ? 1 : 0;
    return 0;
}

// May be called again to start another image; the earlier rows are dropped. The header is checked
// completely before the row buffer is allocated.
PexResult Begin(PexPixelReceptor* self, const uint8_t* header) {
    PollAbortShowBusy();
    Picture* p = PictureOf(self);
    if (!p)
        return PEX_E_OUTOFMEMORY;
    if (!header)
        return PEX_E_MISSING;
    // Cleared before any check, so after a refused header PutRows and End answer PEX_E_WRONGSTATE
    // instead of working on the previous image.
    p->begun = false;
    p->pixels = {};
    const int32_t rows = LE32(header + PEX_IH_ROWS), columns = LE32(header + PEX_IH_COLUMNS);
    const int32_t type = LE32(header + PEX_IH_FORMAT);
    int32_t channels = LE16(header + PEX_IH_SAMPLES), bits = LE16(header + PEX_IH_BITS);
    // The colour type's description kind and stored samples.
    int32_t kind = 0, stored = 0, needed = 1;
    bool alpha = false, indexed = false;
    switch (type) {
    case 0:
        kind = 3, stored = 3, needed = 3;
        break;
    case 1:
        kind = 3, stored = 4, needed = 3, alpha = true;
        break;
    case 2:
    case 3:
        kind = 2, indexed = true;
        break;
    case 4:
        kind = 4, stored = 4, needed = 4;
        break;
    case 8:
        kind = 0, stored = 1;
        break;
    default:
        return PEX_E_MISSING;
    }
    // A header without a channel count or depth delivers the colour type's
    // own samples of 8 bits.
    if (channels == 0)
        channels = indexed ? 1 : stored;
    if (bits == 0)
        bits = 8;
    // Indexed pixels keep as many samples as the header announces, so their rows are copied whole.
    if (indexed)
        stored = channels;
    // RGB sent with 4 channels stores 3. RGB sent with 1 channel would store 1, which is below the
    // 3 needed and is refused further down.
    stored = std::min(stored, channels);
    if (rows <= 0 || columns <= 0 || rows > kMaxReceptorSide || columns > kMaxReceptorSide || channels > 16)
        return PEX_E_SIZE;
    // What the TIFF writer takes: 8 bits, or 1 bit of grey; at least the
    // colour type's samples.
    if ((bits != 8 && !(bits == 1 && kind == 0 && stored == 1)) || stored < needed)
        return PEX_E_MISSING;
    // Rounds up to whole bytes: 10 columns of 1-bit grey take (10 + 7) / 8 = 2 bytes, 10 columns
    // of 8-bit RGB take 30. The 64-bit product keeps the multiplication from overflowing.
    const auto rowBytes = [&](int32_t samples) {
        return static_cast<size_t>((int64_t{columns} * samples * bits + 7) / 8);
    };
    // At the largest size, 8000 by 8000, 4 samples of 8 bits make 256,000,000 bytes and pass under
    // the limit of 268,435,456; an indexed image announcing 5 samples would need 320,000,000 and
    // is refused.
    if (int64_t(rowBytes(stored)) * rows > kMaxReceptorBytes)
        return PEX_E_SIZE;
    int32_t xres = LE32(header + PEX_IH_XRES), yres = LE32(header + PEX_IH_YRES);
    // A resolution outside 1 to 9600 is replaced: the horizontal one by 72, the vertical one by
    // the horizontal. So 300 and 0 give 300 both ways, and End can divide by either.
    xres = xres > 0 && xres <= 9600 ? xres : 72;
    yres = yres > 0 && yres <= 9600 ? yres : xres;
    TiffRowImage image;
    image.version = 2;
    image.width = uint32_t(columns);
    image.height = uint32_t(rows);
    image.resolutionX = uint32_t(xres);
    image.resolutionY = uint32_t(yres);
    image.kind = uint16_t(kind);
    image.bits = uint16_t(bits);
    image.samples = uint16_t(stored);
    try {
        p->description = TiffRowImageRecord(image);
        p->description[26] = alpha ? 1 : 0;  // the alpha flag
        // Filled with zeros, so a row that is never sent, or the missing end of a short one, is
        // stored as zero samples.
        p->pixels.assign(rowBytes(stored) * size_t(rows), 0);
    } catch (const std::bad_alloc&) {
        p->pixels = {};
        return PEX_E_OUTOFMEMORY;
    }
    if (indexed) {
        // The high byte of each entry's red, green and blue (16-bit values
        // after the index).
        const uint8_t* table = header + 40;
        // Entry 1 covers table bytes 8 to 15, with red taken from byte 11, green from 13 and blue
        // from 15. The 256 entries of 8 bytes after the first 40 end at 2088, so an indexed header
        // must be present in full.
        for (int i = 0; i < 256; ++i) {
            p->red[size_t(i)] = table[8 * i + 3];
            p->green[size_t(i)] = table[8 * i + 5];
            p->blue[size_t(i)] = table[8 * i + 7];
        }
    }
    // The picture takes the new dimensions only after the checks and allocations have succeeded,
    // with begun set last.
    p->rows = rows, p->columns = columns, p->type = type, p->channels = channels, p->stored = stored;
    p->bits = bits, p->xres = xres, p->yres = yres;
    p->sourceRowBytes = rowBytes(channels);
    p->storedRowBytes = rowBytes(stored);
    p->begun = true;
    return 0;
}

// Rows may arrive in any order, and one sent twice replaces the bytes it covers. A row longer than
// expected is cut; a shorter one leaves the rest of the stored row as it was.
PexResult PutRows(PexPixelReceptor* self, int32_t index, const uint8_t* row, int32_t length) {
    Picture* p = PictureOf(self);
    if (!p || !p->begun)
        return PEX_E_WRONGSTATE;
    if (!row || index < 0 || index >= p->rows)
        return PEX_E_MISSING;
    // A zero or negative length copies nothing and still succeeds.
    const size_t given = length > 0 ? size_t(length) : 0;
    uint8_t* out = p->pixels.data() + size_t(index) * p->storedRowBytes;
    if (p->channels == p->stored) {
        std::memcpy(out, row, std::min(given, p->sourceRowBytes));
    } else {
        // The first stored samples of each whole pixel given (8 bits: the
        // only depth with more channels than stored).
        const auto channels = size_t(p->channels), stored = size_t(p->stored);
        // A pixel given only in part is left out: two RGB pixels sent with 4 channels make 8
        // bytes, so a length of 7 yields 7 / 4 = 1 pixel and 3 stored bytes.
        const size_t pixels = std::min(given, p->sourceRowBytes) / channels;
        for (size_t x = 0; x < pixels; ++x)
            std::memcpy(out + x * stored, row + x * channels, stored);
    }
    PollAbortShowBusy();
    return 0;
}

// The rows the TIFF writer pulls: from the buffer, or read back from the
// spill file.
struct RowSource {
    // A null spill means the rows come from the picture's buffer; row is a scratch line that is
    // sized only when a spill file is used.
    const Picture* picture;
    std::FILE* spill;
    std::vector<uint8_t> row;
};

// Called back by the TIFF writer with the RowSource as user; writes exactly one stored row for
// each call.
void WriteStoredRow(MStream* stream, uint32_t index, void* user) {
    auto* source = static_cast<RowSource*>(user);
    const size_t bytes = source->picture->storedRowBytes;
    if (!source->spill) {
        stream->WriteBytes(int32_t(bytes), source->picture->pixels.data() + size_t(index) * bytes);
        return;
    }
    // Seeks for each row, so the writer's order does not matter. The offset stays below
    // kMaxReceptorBytes, 256 MiB, and so fits even a 32-bit long. A short read raises an error
    // rather than writing stale bytes.
    if (std::fseek(source->spill, long(size_t(index) * bytes), SEEK_SET) != 0 ||
        std::fread(source->row.data(), 1, bytes, source->spill) != bytes)
        Raise(err::kMemory);
    stream->WriteBytes(int32_t(bytes), source->row.data());
}

// The picture as TIFF bytes in a new data list.
OPtr<DataList> Encode(const Picture& p, RowSource& source) {
    if (gFailEncodings > 0 && !source.spill) {
        --gFailEncodings;
        Raise(err::kMemory);
    }
    Handle block = HandleNew(0, false);
    if (!block)
        Raise(err::kMemory);
    // Frees the block on every way out, including the raised errors below; the data list gets its
    // own bytes before that.
    struct Disposer {
        Handle h;
        ~Disposer() { HandleDispose(h); }
    } dispose{block};
    int32_t status = 0;
    {
        // The stream lives in an inner scope, so it is closed and gone before the block's size and
        // contents are read.
        OPtr<PCStream> stream(NewPCStream(block));
        stream->Open(kStreamReadWrite);
        const bool indexed = p.type == 2 || p.type == 3;
        status = TiffWriteFromRows(stream.get(), p.description.data(), indexed ? p.red.data() : nullptr,
                                   indexed ? p.green.data() : nullptr, indexed ? p.blue.data() : nullptr,
                                   &WriteStoredRow, &source, nullptr);
        stream->Close();
    }
    // Status -108 is raised as the memory error, the one code that makes End try again through a
    // temporary file; other codes are raised unchanged.
    if (status != 0)
        Raise(status == -108 ? err::kMemory : status);
    OPtr<DataList> data(NewDataList(0));
    BlobWriteBytes(data.get(), 0, int32_t(HandleSize(block)), HandleDeref(block));
    return data;
}

// Encodes the collected rows, wraps the TIFF in an image element and adds it to the document's
// default layer. Rows that were never sent do not stop it.
PexResult End(PexPixelReceptor* self) {
    Instance* instance = InstanceOf(self);
    Picture* p = PictureOf(self);
    VobTransferInfo* info = instance->owner;
    if (!info || !info->document || !p || !p->begun)
        return PEX_E_WRONGSTATE;
    RowSource source{p, nullptr, {}};
    // Closes the spill file on every return and exception; a file from tmpfile is removed when it
    // is closed. It is declared after source, so it runs while source still exists.
    struct Cleanup {
        RowSource& s;
        ~Cleanup() {
            if (s.spill)
                std::fclose(s.spill);
        }
    } cleanup{source};
    try {
        Block* block = ClipboardBlock(info->document.get());
        Layer* layer = block ? block->GetDefaultLayer() : nullptr;
        if (!layer)
            return PEX_E_WRONGSTATE;
        OPtr<DataList> data;
        try {
            data = Encode(*p, source);
        } catch (const ExceptionRec& e) {
            // Only a shortage of memory is worth a second try; anything else goes on to the outer
            // handler.
            if (e.code() != err::kMemory)
                throw;
            // Short of memory: the rows go to an anonymous temporary file,
            // the buffer is freed, and the encoding reads them back. When
            // the file cannot be had, the buffer stays for a second try.
            std::FILE* spill = std::tmpfile();
            const size_t total = p->pixels.size();
            // The file counts only when every byte was written and flushed, since the buffer, the
            // only other copy, is given up next.
            if (spill && std::fwrite(p->pixels.data(), 1, total, spill) == total && std::fflush(spill) == 0) {
                // Handed over before the resize, which can throw, so that Cleanup closes the file
                // in that case too.
                source.spill = spill;
                source.row.resize(p->storedRowBytes);
                // Swapping with an empty vector gives the memory back at once, which clear() would
                // not do.
                std::vector<uint8_t>().swap(p->pixels);
            } else if (spill) {
                std::fclose(spill);
            }
            // A failure of this second attempt is not retried; it leaves through the outer
            // handlers.
            data = Encode(*p, source);
        }
        OPtr<ImageImport> image(NewImageImport());
        image->InitAttrs(block->GetBlack(), nullptr, false);
        image->SetData(data.get());
        image->SetStoredDataType(DataTypeTIFF());
        image->SetTypeText(DataTypeTIFF());
        if (info->fileName && !info->fileName->GetString().empty())
            image->SetAttr(PropKey(Key::kEmbedOriginalFileName), info->fileName.get());
        // The size in points, 72 to the inch: 600 columns at 300 per inch come to 144 points.
        const Fixed w = DoubleToFixed(p->columns * 72.0 / p->xres), h = DoubleToFixed(p->rows * 72.0 / p->yres);
        image->SetBounds(FixedRect{0, 0, w, h});
        // Its bottom-left corner at the origin.
        image->SetMatrix(kIdentityMatrix);
        image->PurgeData(false);
        // Embedded, and asking to be linked to the file the document is
        // saved as.
        image->SetImportFlags(uint16_t((image->GetImportFlags() & ~kImportLinked) | kImportLinkFromSaved));
        image->InvalidateBBox();
        image->AddTo(layer, kAppendIndex);
        // Counted only once the element is on the layer, so a failed End leaves the count
        // unchanged.
        ++info->imagesPlaced;
        // The receptor has delivered its image: another end places nothing.
        p->begun = false;
        std::vector<uint8_t>().swap(p->pixels);
    } catch (const ExceptionRec&) {
        PollAbortShowBusy();
        return PEX_E_OUTOFMEMORY;
    } catch (const std::bad_alloc&) {
        return PEX_E_OUTOFMEMORY;
    }
    PollAbortShowBusy();
    return 0;
}

// --- IPexReceptorDataObject

using DataSelf = IPexReceptorDataObject;

PexResult SetOwner2(DataSelf* self, void* owner) {
    InstanceOf(self)->owner = static_cast<VobTransferInfo*>(owner);
    return 0;
}
// A partial status also arms hold; setting another status afterwards does not disarm it. A
// negative status makes later puts fail with that same value until a new one is set.
PexResult DataSetStatus(DataSelf* self, int32_t status) {
    Instance* i = InstanceOf(self);
    i->status = status;
    if (status == kReceptorPartial)
        i->hold = true;
    return 0;
}
PexResult DataPut(DataSelf* self, IPexUnknown* object) {
    Instance* i = InstanceOf(self);
    if (i->status < 0)
        return i->status;
    // The new object is referenced before the old one is released, so putting the object already
    // held cannot destroy it. A null object just empties the receptor.
    if (object)
        object->vtbl->AddRef(object);
    if (IPexUnknown* old = std::exchange(i->held, object))
        old->vtbl->Release(old);
    // After a partial status the first put leaves 0x412C1, and a second put leaves 0.
    i->status = i->hold ? kReceptorPartial : 0;
    i->hold = false;
    return 0;
}
// Returns the status word even when nothing is held, so the result before any put is 1 with a null
// object. The caller owns the reference it gets; a null out just asks for the status.
PexResult DataGet(DataSelf* self, IPexUnknown** out) {
    Instance* i = InstanceOf(self);
    if (out) {
        *out = i->held;
        if (i->held)
            i->held->vtbl->AddRef(i->held);
    }
    return i->status;
}

// The tables in slot order, with the argument types of each slot.
struct PixelsTable {
    PexResult (*query)(void*, const PexGuid*, void**);
    uint32_t (*addRef)(void*);
    uint32_t (*release)(void*);
    PexResult (*setOwner)(PexPixelReceptor*, void*);
    PexResult (*reserved)(PexPixelReceptor*);
    PexResult (*choose)(PexPixelReceptor*, int32_t, int32_t*, int32_t, int32_t*, int32_t, int32_t, int32_t*);
    PexResult (*begin)(PexPixelReceptor*, const uint8_t*);
    PexResult (*rows)(PexPixelReceptor*, int32_t, const uint8_t*, int32_t);
    PexResult (*end)(PexPixelReceptor*);
};
// This compares sizes only: two swapped slots would still compile, so the order has to be kept
// equal to the interface's by hand.
static_assert(sizeof(PixelsTable) == sizeof(PexPixelReceptorVtbl));
const PixelsTable kPixelsTable = {Query, AddRef, Release, SetOwner, Reserved, ChooseType, Begin, PutRows, End};

struct DataTable {
    PexResult (*query)(void*, const PexGuid*, void**);
    uint32_t (*addRef)(void*);
    uint32_t (*release)(void*);
    PexResult (*setOwner)(DataSelf*, void*);
    PexResult (*setStatus)(DataSelf*, int32_t);
    PexResult (*put)(DataSelf*, IPexUnknown*);
    PexResult (*get)(DataSelf*, IPexUnknown**);
};
static_assert(sizeof(DataTable) == sizeof(IPexReceptorDataObjectVtbl));
const DataTable kDataTable = {Query, AddRef, Release, SetOwner2, DataSetStatus, DataPut, DataGet};

PexResult CreatePixels(PexInstanceHeader* owner, void** out) { return HostCreateInterface(owner, &kPixelsTable, out); }
PexResult CreateData(PexInstanceHeader* owner, void** out) { return HostCreateInterface(owner, &kDataTable, out); }

const HostInterfaceRecord kInterfaces[] = {
    {&PexFMT_Pixels, CreatePixels, "IPexReceptorPixels"},
    {&PexIID_IPexReceptorDataObject, CreateData, "IPexReceptorDataObject"},
};

}  // namespace receptor_detail

// {1, 2, 8} gives 2, while {1, 0, 8} gives 0 because the scan stops at the 0. Types 1 and 3 are
// passed over, and a null list gives 0.
int32_t ReceptorChooseColourType(const int32_t* types, int32_t count) {
    for (int32_t i = 0; types && i < count; ++i) {
        if (types[i] == 0)
            return 0;
        if (types[i] == 8 || types[i] == 2 || types[i] == 4)
            return types[i];
    }
    return 0;
}

void FailReceptorEncodingsForTesting(int32_t count) { receptor_detail::gFailEncodings = count; }

std::span<const HostInterfaceRecord> PixelReceptorInterfaces() { return receptor_detail::kInterfaces; }
uint32_t PixelReceptorInstanceSize() { return uint32_t(sizeof(receptor_detail::Instance)); }
PexResult PixelReceptorInstanceInit(PexInstanceHeader* instance) {
    auto* i = reinterpret_cast<receptor_detail::Instance*>(instance);
    i->owner = nullptr;
    i->picture = nullptr;
    i->status = 1;
    i->hold = false;
    i->held = nullptr;
    return 0;
}
// The pointers are cleared as they are given up, and the borrowed owner record is not touched.
void PixelReceptorInstanceDestroy(PexInstanceHeader* instance) {
    auto* i = reinterpret_cast<receptor_detail::Instance*>(instance);
    delete std::exchange(i->picture, nullptr);
    if (IPexUnknown* held = std::exchange(i->held, nullptr))
        held->vtbl->Release(held);
}

}  // namespace iw
