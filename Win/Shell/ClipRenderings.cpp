#include "Win/Shell/ClipRenderings.h"
#include "Core/Object/LittleEndianBytes.h"

#include <algorithm>
#include <cmath>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/Layer.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Command/PasteBd.h"
#include "Core/Db/RasterizeElements.h"

namespace iw {

namespace cliprenderings_detail {

constexpr Fixed k72Dpi = 72 * kFixedOne;
// Pixels per metre for one dot per inch, 16.16.
constexpr Fixed kPerMetrePerDpi = 2580157;
// A metafile of an empty selection: 640 x 480 points.
constexpr FixedRect kEmptyMetafileBounds{0, 0, 640 * kFixedOne, 480 * kFixedOne};
// The reference device of the enhanced metafiles: one pixel per point.
constexpr int32_t kReferenceWidth = 1024, kReferenceHeight = 768;
constexpr uint32_t kSrcCopy = 0x00CC0020;


// The visible foreground elements of the block whose boxes overlap the
// bounds, bottom to top.
OPtr<MList> ElementsToDraw(Block* block, const FixedRect& bounds) {
    OPtr<MList> out(NewMList());
    MList* layers = block->GetLayerList();
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || layer->IsGuidesLayer() || layer->IsPagesLayer() || !layer->IsVisible() ||
            !layer->IsForeground())
            continue;
        for (int16_t k = 0; k < layer->GetCount(); ++k) {
            Element* e = layer->GetElem(k);
            FixedRect box{};
            if (!e || e->IsHidden() || !e->GetBBox(1, &box))
                continue;
            if (box.x1 < bounds.x0 || box.x0 > bounds.x1 || box.y1 < bounds.y0 || box.y0 > bounds.y1)
                continue;
            out->Append(e);
        }
    }
    return out;
}

FixedRect VisibleBounds(Block* block, bool foregroundOnly) {
    FixedRect bounds = kEmptyFixedRect;
    block->GetElementBounds(true, true, foregroundOnly, &bounds, nullptr);
    return bounds;
}

double WholePoints(Fixed v) {
    return std::round(FixedToDouble(v));
}

}  // namespace cliprenderings_detail

plat::Bitmap RenderBitmap(Object* contents, DocMan*, Fixed resolution, const FixedRect* bounds) {
    using namespace cliprenderings_detail;
    Block* block = ClipboardBlock(contents);
    if (!block)
        return {};
    const FixedRect area = bounds ? *bounds : VisibleBounds(block, true);
    if (area.x1 <= area.x0 || area.y1 <= area.y0)
        return {};
    const double scale = FixedToDouble(resolution > 0 ? resolution : k72Dpi) / 72.0;
    const double widthPx = std::round(FixedToDouble(area.x1 - area.x0) * scale);
    const double heightPx = std::round(FixedToDouble(area.y1 - area.y0) * scale);
    if (widthPx > kMaxRasterSide || heightPx > kMaxRasterSide)
        Raise(err::kMemory);
    const auto width = std::max<int32_t>(2, static_cast<int32_t>(widthPx));
    const auto height = std::max<int32_t>(2, static_cast<int32_t>(heightPx));
    // The pixels cover the bounds exactly, whatever the rounding.
    const Fixed pixelsPerPoint = DoubleToFixed(width / FixedToDouble(area.x1 - area.x0));
    OPtr<MList> elements = ElementsToDraw(block, area);
    return DrawElementsToBitmap(elements.get(), area, pixelsPerPoint, width, height);
}

std::vector<uint8_t> BitmapToPackedDIB(const plat::Bitmap& bitmap, int16_t depth, Fixed resolution,
                                       bool withFileHeader) {
    using namespace cliprenderings_detail;
    if (bitmap.empty())
        return {};
    int bpp = depth;
    if (bpp == 0) {
        const int have = bitmap.bpp();
        bpp = have >= 24 ? 24 : have >= 8 ? 8 : have >= 4 ? 4 : 1;
    }
    const plat::Bitmap laid = bitmap.convert(bpp, false);
    if (laid.empty())
        Raise(err::kMemory);
    std::vector<uint8_t> dib = laid.toPackedDib();
    if (dib.size() < 40)
        Raise(err::kMemory);
    const Fixed dpi = resolution > 0 ? resolution : k72Dpi;
    const auto perMetre = static_cast<uint32_t>(std::lround(FixedToDouble(kPerMetrePerDpi) * FixedToDouble(dpi)));
    SetLE32(dib, 24, perMetre);
    SetLE32(dib, 28, perMetre);
    if (!withFileHeader)
        return dib;
    // The colour table as the header counts it: 4 x 2^depth, kept to 16
    // bits, so that 24-bit images count none.
    const uint32_t table = bpp >= 16 ? 0 : (4u << bpp) & 0xFFFF;
    std::vector<uint8_t> out;
    out.reserve(14 + dib.size());
    out.push_back('B');
    out.push_back('M');
    PutLE32(out, static_cast<uint32_t>(14 + dib.size()));
    PutLE32(out, 0);
    PutLE32(out, 14 + 40 + table);
    out.insert(out.end(), dib.begin(), dib.end());
    return out;
}

std::vector<uint8_t> RenderToDIB(Object* contents, DocMan* document, int16_t depth, Fixed resolution,
                                 const FixedRect* bounds, bool withFileHeader) {
    const plat::Bitmap bitmap = RenderBitmap(contents, document, resolution, bounds);
    return BitmapToPackedDIB(bitmap, depth, resolution, withFileHeader);
}

std::vector<uint8_t> RenderMetafile(Object* contents, DocMan* document, bool enhanced) {
    using namespace cliprenderings_detail;
    Block* block = ClipboardBlock(contents);
    FixedRect bounds = block ? VisibleBounds(block, false) : kEmptyFixedRect;
    if (bounds.x1 <= bounds.x0 || bounds.y1 <= bounds.y0)
        bounds = kEmptyMetafileBounds;
    const double left = WholePoints(bounds.x0), bottom = WholePoints(bounds.y0);
    const double right = WholePoints(bounds.x1), top = WholePoints(bounds.y1);
    const auto w = std::max<int32_t>(1, static_cast<int32_t>(right - left));
    const auto h = std::max<int32_t>(1, static_cast<int32_t>(top - bottom));
    const FixedRect whole{DoubleToFixed(left), DoubleToFixed(bottom), DoubleToFixed(left + w),
                          DoubleToFixed(bottom + h)};
    // The picture: the drawing at 72 dpi, white where nothing is drawn.
    plat::Bitmap bitmap = block ? RenderBitmap(contents, document, 0, &whole) : plat::Bitmap();
    if (bitmap.empty()) {
        bitmap = plat::Bitmap::create(w, h, 24);
        if (bitmap.empty())
            Raise(err::kMemory);
        for (int32_t y = 0; y < h; ++y)
            std::fill(bitmap.row(y), bitmap.row(y) + bitmap.rowBytes(), uint8_t{0xFF});
    }
    const std::vector<uint8_t> dib = BitmapToPackedDIB(bitmap, 24, 0, false);
    const std::vector<uint8_t> info(dib.begin(), dib.begin() + 40);
    const std::vector<uint8_t> bits(dib.begin() + 40, dib.end());
    const auto pw = static_cast<uint32_t>(bitmap.width()), ph = static_cast<uint32_t>(bitmap.height());
    std::vector<uint8_t> out;
    if (enhanced) {
        // Header (108 bytes), the stretched DIB, end of file. One logical
        // unit is one point, one device pixel of the reference device.
        constexpr uint32_t kHeaderSize = 108, kStretchFixed = 80, kEofSize = 20;
        const auto stretchSize = static_cast<uint32_t>(kStretchFixed + info.size() + bits.size());
        const uint32_t total = kHeaderSize + stretchSize + kEofSize;
        const auto hundredths = [](int32_t points) {
            return static_cast<uint32_t>(std::lround(points * 2540.0 / 72.0));
        };
        PutLE32(out, 1);
        PutLE32(out, kHeaderSize);
        for (uint32_t v : {0u, 0u, static_cast<uint32_t>(w - 1), static_cast<uint32_t>(h - 1)})
            PutLE32(out, v);  // bounds, device units, inclusive
        for (uint32_t v : {0u, 0u, hundredths(w), hundredths(h)})
            PutLE32(out, v);  // frame, hundredths of a millimetre
        PutLE32(out, 0x464D4520);  // " EMF"
        PutLE32(out, 0x10000);
        PutLE32(out, total);
        PutLE32(out, 3);  // records
        PutLE16(out, 1);  // handles (the reserved one)
        PutLE16(out, 0);
        PutLE32(out, 0);  // description
        PutLE32(out, 0);
        PutLE32(out, 0);  // palette entries
        PutLE32(out, kReferenceWidth);
        PutLE32(out, kReferenceHeight);
        PutLE32(out, static_cast<uint32_t>(std::lround(kReferenceWidth * 25.4 / 72.0)));
        PutLE32(out, static_cast<uint32_t>(std::lround(kReferenceHeight * 25.4 / 72.0)));
        PutLE32(out, 0);  // pixel format
        PutLE32(out, 0);
        PutLE32(out, 0);  // OpenGL
        PutLE32(out, static_cast<uint32_t>(std::lround(kReferenceWidth * 25400.0 / 72.0)));
        PutLE32(out, static_cast<uint32_t>(std::lround(kReferenceHeight * 25400.0 / 72.0)));
        // EMR_STRETCHDIBITS
        PutLE32(out, 81);
        PutLE32(out, stretchSize);
        for (uint32_t v : {0u, 0u, static_cast<uint32_t>(w - 1), static_cast<uint32_t>(h - 1)})
            PutLE32(out, v);
        for (uint32_t v : {0u, 0u, 0u, 0u, pw, ph})
            PutLE32(out, v);  // destination and source origins, source size
        PutLE32(out, kStretchFixed);
        PutLE32(out, static_cast<uint32_t>(info.size()));
        PutLE32(out, static_cast<uint32_t>(kStretchFixed + info.size()));
        PutLE32(out, static_cast<uint32_t>(bits.size()));
        PutLE32(out, 0);  // DIB_RGB_COLORS
        PutLE32(out, kSrcCopy);
        PutLE32(out, static_cast<uint32_t>(w));
        PutLE32(out, static_cast<uint32_t>(h));
        out.insert(out.end(), info.begin(), info.end());
        out.insert(out.end(), bits.begin(), bits.end());
        // EMR_EOF
        PutLE32(out, 14);
        PutLE32(out, kEofSize);
        PutLE32(out, 0);
        PutLE32(out, 16);
        PutLE32(out, kEofSize);
        return out;
    }
    // METAFILEPICT fields, then the plain metafile in eighths of a point
    // (coarser for drawings too large for its 16-bit coordinates): header,
    // window origin and extent, the stretched DIB, end.
    PutLE32(out, 8);
    PutLE32(out, static_cast<uint32_t>(w * 35.3 + 1));
    PutLE32(out, static_cast<uint32_t>(h * 35.3 + 1));
    const size_t start = out.size();
    const int32_t units = std::clamp<int32_t>(32767 / std::max(w, h), 1, 8);
    const auto ew = static_cast<uint32_t>(w * units), eh = static_cast<uint32_t>(h * units);
    const auto stretchWords = static_cast<uint32_t>((28 + dib.size() + 1) / 2);
    const uint32_t totalWords = 9 + 5 + 5 + stretchWords + 3;
    PutLE16(out, 1);  // in memory
    PutLE16(out, 9);
    PutLE16(out, 0x0300);
    PutLE32(out, totalWords);
    PutLE16(out, 0);                  // objects
    PutLE32(out, std::max(stretchWords, 5u));  // the largest record
    PutLE16(out, 0);
    PutLE32(out, 5);  // META_SETWINDOWORG (y, x)
    PutLE16(out, 0x020B);
    PutLE16(out, 0);
    PutLE16(out, 0);
    PutLE32(out, 5);  // META_SETWINDOWEXT (y, x)
    PutLE16(out, 0x020C);
    PutLE16(out, eh);
    PutLE16(out, ew);
    PutLE32(out, stretchWords);  // META_STRETCHDIB
    PutLE16(out, 0x0F43);
    PutLE32(out, kSrcCopy);
    PutLE16(out, 0);  // DIB_RGB_COLORS
    for (uint32_t v : {ph, pw, 0u, 0u, eh, ew, 0u, 0u})
        PutLE16(out, v);  // source height, width, y, x; destination height, width, y, x
    out.insert(out.end(), dib.begin(), dib.end());
    if (dib.size() % 2)
        out.push_back(0);
    PutLE32(out, 3);  // META_EOF
    PutLE16(out, 0);
    if ((out.size() - start) / 2 != totalWords)
        Raise(err::kMemory);
    return out;
}

}  // namespace iw
