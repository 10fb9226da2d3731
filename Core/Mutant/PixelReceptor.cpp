#include "Core/Mutant/PixelReceptor.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <utility>
#include <vector>

#include "Core/Command/PasteBd.h"
#include "Core/Db/Block.h"
#include "Core/Db/Element.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/RasterizeElements.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MString.h"

namespace iw {

namespace receptor_detail {

struct Picture {
    int32_t rows = 0, columns = 0, format = -1, order = 0, resolution = 72;
    std::vector<uint8_t> rgb;  // top row first
    std::vector<uint8_t> seen;
};

struct Instance {
    PexInstanceHeader header;
    VobTransferInfo* owner;
    Picture* picture;  // owned
};

HostInterfaceObject* Obj(PexPixelReceptor* self) {
    return static_cast<HostInterfaceObject*>(static_cast<void*>(self));
}
Instance* InstanceOf(PexPixelReceptor* self) {
    return reinterpret_cast<Instance*>(Obj(self)->owner);
}
Picture& PictureOf(PexPixelReceptor* self) {
    Instance* i = InstanceOf(self);
    if (!i->picture)
        i->picture = new Picture();
    return *i->picture;
}

int32_t LE32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

PexResult Query(PexPixelReceptor* self, const PexGuid* iid, void** out) {
    auto* owner = reinterpret_cast<IPexUnknown*>(Obj(self)->owner);
    return owner->vtbl->QueryInterface(owner, iid, out);
}
uint32_t AddRef(PexPixelReceptor* self) {
    auto* owner = reinterpret_cast<IPexUnknown*>(Obj(self)->owner);
    owner->vtbl->AddRef(owner);
    return uint32_t(std::atomic_ref<int32_t>(Obj(self)->refs).fetch_add(1) + 1);
}
uint32_t Release(PexPixelReceptor* self) {
    return HostInterfaceRelease(self);
}
PexResult SetOwner(PexPixelReceptor* self, void* owner) {
    InstanceOf(self)->owner = static_cast<VobTransferInfo*>(owner);
    return 0;
}
PexResult Reserved(PexPixelReceptor*) {
    return 0;
}

// Takes alpha when offered (it is composited here), else plain colour; the
// rows in the order the sender prefers.
PexResult Negotiate(PexPixelReceptor* self, int32_t count, int32_t* formats, int32_t, int32_t*, int32_t,
                    int32_t orderCount, int32_t* orders) {
    if (count <= 0 || !formats)
        return PEX_E_MISSING;
    int32_t chosen = -1;
    for (int32_t i = 0; i < count && i < 16; ++i)
        if (formats[i] == 0 || formats[i] == 1) {
            chosen = formats[i];
            break;
        }
    if (chosen < 0)
        return PEX_E_MISSING;
    formats[0] = chosen;
    Picture& p = PictureOf(self);
    p.format = chosen;
    p.order = orders && orderCount > 0 && orders[0] == 1 ? 1 : 0;
    if (orders && orderCount > 0)
        orders[0] = p.order;
    return 0;
}

PexResult Begin(PexPixelReceptor* self, const uint8_t* header) {
    if (!header)
        return PEX_E_MISSING;
    Picture& p = PictureOf(self);
    const int32_t rows = LE32(header + PEX_IH_ROWS), columns = LE32(header + PEX_IH_COLUMNS);
    const int32_t format = LE32(header + PEX_IH_FORMAT), resolution = LE32(header + PEX_IH_XRES);
    if (rows <= 0 || columns <= 0 || rows > kMaxReceptorSide || columns > kMaxReceptorSide ||
        int64_t{rows} * columns * 3 > kMaxReceptorBytes || (format != 0 && format != 1))
        return PEX_E_SIZE;
    p.rows = rows, p.columns = columns, p.format = format;
    p.resolution = resolution > 0 && resolution <= 9600 ? resolution : 72;
    try {
        p.rgb.assign(size_t(rows) * size_t(columns) * 3, 255);
        p.seen.assign(size_t(rows), 0);
    } catch (const std::bad_alloc&) {
        return PEX_E_OUTOFMEMORY;
    }
    return 0;
}

PexResult Row(PexPixelReceptor* self, int32_t index, const uint8_t* row, int32_t bytes) {
    Picture& p = PictureOf(self);
    const int32_t bpp = p.format == 1 ? 4 : 3;
    if (!row || index < 0 || index >= p.rows || int64_t{bytes} < int64_t{p.columns} * bpp)
        return PEX_E_SIZE;
    uint8_t* out = p.rgb.data() + size_t(index) * size_t(p.columns) * 3;
    for (int32_t x = 0; x < p.columns; ++x) {
        const uint8_t* in = row + size_t(x) * size_t(bpp);
        const uint32_t a = bpp == 4 ? in[3] : 255;
        for (int c = 0; c < 3; ++c)
            out[3 * x + c] = uint8_t((in[c] * a + 255 * (255 - a) + 127) / 255);
    }
    p.seen[size_t(index)] = 1;
    return 0;
}

PexResult End(PexPixelReceptor* self) {
    Instance* instance = InstanceOf(self);
    Picture& p = PictureOf(self);
    VobTransferInfo* info = instance->owner;
    if (!info || !info->document || p.rows <= 0)
        return PEX_E_WRONGSTATE;
    try {
        Block* block = ClipboardBlock(info->document.get());
        Layer* layer = block ? block->GetDefaultLayer() : nullptr;
        if (!layer)
            return PEX_E_WRONGSTATE;
        const Fixed height = DoubleToFixed(p.rows * 72.0 / p.resolution);
        OPtr<Element> image = NewPlacedRgbImage(nullptr, p.rgb, p.columns, p.rows, p.resolution, FixedPoint{0, height});
        image->AddTo(layer, kAppendIndex);
        ++info->imagesPlaced;
    } catch (const ExceptionRec& e) {
        return e.code() ? PexResult(e.code()) : PEX_E_CANCELLED;
    } catch (const std::bad_alloc&) {
        return PEX_E_OUTOFMEMORY;
    }
    return 0;
}

const PexPixelReceptorVtbl kTable = {Query, AddRef, Release, SetOwner, Reserved, Negotiate, Begin, Row, End};

PexResult Create(PexInstanceHeader* owner, void** out) {
    return HostCreateInterface(owner, &kTable, out);
}
const HostInterfaceRecord kInterfaces[] = {
    {&PexFMT_Pixels, Create, "IPexReceptorPixels"},
};

}  // namespace receptor_detail

std::span<const HostInterfaceRecord> PixelReceptorInterfaces() {
    return receptor_detail::kInterfaces;
}
uint32_t PixelReceptorInstanceSize() {
    return uint32_t(sizeof(receptor_detail::Instance));
}
PexResult PixelReceptorInstanceInit(PexInstanceHeader* instance) {
    auto* i = reinterpret_cast<receptor_detail::Instance*>(instance);
    i->owner = nullptr;
    i->picture = nullptr;
    return 0;
}
void PixelReceptorInstanceDestroy(PexInstanceHeader* instance) {
    delete std::exchange(reinterpret_cast<receptor_detail::Instance*>(instance)->picture, nullptr);
}

}  // namespace iw
