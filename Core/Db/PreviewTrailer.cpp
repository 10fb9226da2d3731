/*
 * Renders a document into a small 8-bit picture and appends it to a stream, either as a big-endian
 * trailer or as a Windows bitmap; it also finds and draws such previews, including those held in
 * IPTC data. Writing runs from the content bounds through an offscreen canvas to a byte buffer and
 * then to the end of the stream. A trailer is read backwards: its last 4 bytes give the offset of
 * its header, which describes the palette and pixels that follow. The routines that look for or
 * draw a preview put the stream position back, while the writers leave it after what they wrote.
 * The Has functions are the tests to make before the matching Draw functions, which raise an error
 * when they find no usable preview.
 */
#include "Core/Db/PreviewTrailer.h"
#include "Core/Object/LittleEndianBytes.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Props/ContainerServices.h"
#include "Core/Db/Element.h"
#include "Core/Db/IPTCData.h"
#include "Core/Db/IWDocHeader.h"
#include "Core/Db/Layer.h"
#include "Core/Db/Pages.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Object/MStream.h"
#include "Core/Render/Canvas.h"
#include "Core/Render/DisplayPalette.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "Core/Geometry/RectHelpers.h"
#include "platform/constants.h"

namespace iw {

namespace previewtrailer_detail {

constexpr Fixed kEmptyCoordinate = 32767 * kFixedOne;

// Clearing the 16 fraction bits of the two's complement value rounds toward minus infinity, not
// toward zero: 1.25 (0x00014000) gives 1.0, and -0.5 (0xFFFF8000) gives -1.0 (0xFFFF0000).
Fixed FloorWhole(Fixed v) {
    return static_cast<Fixed>(static_cast<uint32_t>(v) & 0xFFFF0000u);
}
// A whole value is returned as it is; without that test 2.0 would become 3.0. Otherwise the result
// is one above the floor, so 1.25 gives 2.0 and -0.5 gives 0.
Fixed CeilWhole(Fixed v) {
    const Fixed f = FloorWhole(v);
    return f == v ? v : f + kFixedOne;
}
FixedRect RoundOutward(const FixedRect& r) {
    return FixedRect{FloorWhole(r.x0), FloorWhole(r.y0), CeilWhole(r.x1), CeilWhole(r.y1)};
}

// High byte first, and bits above the low 16 are dropped. Get16 and Get32 are the inverse; the
// bitmap functions use the little-endian helpers instead, and the two must not be mixed.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
// 0x12345678 goes out as 12 34 56 78.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v >> 16);
    Put16(out, v & 0xFFFF);
}
uint32_t Get16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 8 | p[1];
}
uint32_t Get32(const uint8_t* p) {
    return Get16(p) << 16 | Get16(p + 2);
}

// The count goes in as the bytes wanted and is compared afterwards with the size, so a short write
// raises an error and does not pass unnoticed. What was already written stays in the stream.
void WriteAll(MStream* stream, const void* data, int32_t size) {
    int32_t count = size;
    stream->Write(&count, data);
    if (count < size)
        Raise(err::kMemory);
}

// A short read raises the same code as a short write, so callers can use the buffer without
// testing a count.
void ReadAll(MStream* stream, void* data, int32_t size) {
    int32_t count = size;
    stream->Read(&count, data);
    if (count < size)
        Raise(err::kMemory);
}

// The colour table of a picture as 256 entries.
std::vector<plat::RgbQuad> Palette256(const plat::Bitmap& picture) {
    // A shorter table is padded with value-initialised entries and a longer one is cut. The
    // writers depend on exactly 256 entries, because the palette sizes and pixel offsets they
    // announce are fixed.
    std::vector<plat::RgbQuad> colors = picture.colorTable();
    colors.resize(256);
    return colors;
}

// Draws the elements of the visible foreground layers that meet the bounds.
void DrawBlock(Block* block, const FixedRect& bounds) {
    if (!block || !block->GetLayers())
        return;
    DrawInfo info;
    info.boundsFilter = bounds;
    info.drawMode = 6;
    MList* layers = block->GetLayers();
    for (int32_t i = 0; i < layers->Count(); ++i) {
        auto* layer = static_cast<Layer*>(layers->At(i));
        // Page and guide layers are left out even when visible and in the foreground, so the
        // preview shows the artwork alone.
        if (!layer || !layer->IsVisible() || !layer->IsForeground() || layer->IsPagesLayer() ||
            layer->IsGuidesLayer())
            continue;
        for (int16_t k = 0; k < layer->GetCount(); ++k) {
            Element* element = layer->GetElem(k);
            FixedRect box{};
            // An element that reports no box is skipped like one outside the bounds. The rest are
            // drawn in layer order and then element order, so later ones paint over earlier ones.
            if (!element || !element->GetBBox(0, &box) || !RectsOverlap(box, bounds))
                continue;
            element->Draw(info);
        }
    }
}

// The rectangle with the picture's aspect ratio, centred in it.
plat::Rect FitPicture(plat::Rect target, uint32_t width, uint32_t height) {
    // The sides along the picture's longer dimension stay, and the other two move inward by equal
    // insets. For a 200 x 100 picture in a 100 x 100 target the height becomes 100 * 100 / 200 =
    // 50, the inset is 25, and the result is 100 x 50. The product is taken in 64 bits so that
    // large sizes do not overflow. A picture with equal sides takes the target unchanged.
    if (height < width) {
        const int32_t h = target.bottom - target.top;
        const int32_t inset = (h - static_cast<int32_t>(static_cast<int64_t>(h) * height / width)) / 2;
        target.top += inset;
        target.bottom -= inset;
    } else if (width < height) {
        const int32_t w = target.right - target.left;
        const int32_t inset = (w - static_cast<int32_t>(static_cast<int64_t>(w) * width / height)) / 2;
        target.left += inset;
        target.right -= inset;
    }
    return target;
}

}  // namespace previewtrailer_detail

// The draw callback runs between PortPush and PortPop with the offscreen canvas set, so it draws
// in document coordinates. It may be empty, which leaves the background alone. The result is an
// 8-bit, top-down picture of kPreviewSide on both sides, which is what the writers' loops rely on.
plat::Bitmap RenderPreview(const FixedRect& bounds, const std::function<void()>& draw) {
    const double width = FixedToDouble(bounds.x1) - FixedToDouble(bounds.x0);
    const double height = FixedToDouble(bounds.y1) - FixedToDouble(bounds.y0);
    // An empty drawing, or one without width or height, has no scale: only
    // the background is drawn.
    const bool drawable = width > 0 && height > 0;
    Fixed s = kFixedOne;
    Fixed mx = 0, my = 0;
    if (drawable) {
        const Fixed sx = FixedDiv(kPreviewSide * kFixedOne, bounds.x1 - bounds.x0);
        const Fixed sy = FixedDiv(kPreviewSide * kFixedOne, bounds.y1 - bounds.y0);
        // The smaller scale makes both dimensions fit and keeps the proportions.
        s = std::min(std::abs(sx), std::abs(sy));
        // A very large drawing can round the scale down to zero; the smallest fixed value takes
        // its place because the margins below divide by it.
        if (s == 0)
            s = 1;
        // The margins are the unused room converted back to drawing units, and half of each is the
        // shift that centres the drawing. For bounds of 200 x 100 the scale is side / 200, so mx
        // is 0, my is (side / 2) / (side / 200) = 100, and the drawing moves down the y axis range
        // by 50.
        mx = FixedDiv(kPreviewSide * kFixedOne - FixedMul(bounds.x1 - bounds.x0, s), s);
        my = FixedDiv(kPreviewSide * kFixedOne - FixedMul(bounds.y1 - bounds.y0, s), s);
    }
    const FixedPoint origin = drawable ? FixedPoint{previewtrailer_detail::FloorWhole(bounds.x0),
                                                    previewtrailer_detail::FloorWhole(bounds.y0)}
                                       : FixedPoint{0, 0};
    OPtr<OffscreenCanvas> canvas(NewOffscreenCanvas(
        origin, FixedPoint{s, s}, FixedRect{0, 0, kPreviewSide * kFixedOne, kPreviewSide * kFixedOne}, 8));
    // From here on, each way out has to pop the port once, also when the callback throws;
    // otherwise later drawing would go on with the offscreen canvas.
    PortPush();
    try {
        PortSetCanvas(canvas.get());
        PortTranslate(mx / 2, my / 2);
        PortForceFocus();
        PortSetDither(true);
        PortSetGray(65536);
        if (plat::DC* dc = canvas->GetHDC())
            dc->fillRect(plat::Rect{0, 0, kPreviewSide, kPreviewSide},
                         plat::Brush::solid(plat::rgb(255, 255, 255)));
        if (drawable && draw)
            draw();
    } catch (...) {
        PortPop();
        throw;
    }
    PortPop();
    plat::DC* dc = canvas->GetHDC();
    // The pixels are indices into the application palette. A missing DC gives an empty bitmap,
    // which the next test turns into an error.
    plat::Bitmap picture = dc ? dc->toDib(8, GetAppPalette()) : plat::Bitmap();
    if (picture.empty() || picture.width() != kPreviewSide || picture.height() != kPreviewSide)
        Raise(err::kMemory);
    return picture.topDown() ? picture : picture.convert(8, true, picture.colorTable());
}

// A root that is no document header, or one without a block, does not fail here: DrawBlock returns
// at once for a null block and the preview shows only the background.
plat::Bitmap RenderDocumentPreview(Object* root) {
    FixedRect bounds;
    PageContentBounds(root, nullptr, &bounds);
    Block* block = nullptr;
    if (root && root->IsKindOf(IWDocHeader::kClassId)) {
        Object* b = static_cast<IWDocHeader*>(root)->GetBlock();
        if (b && b->IsKindOf(classid::kBlock))
            block = static_cast<Block*>(b);
    }
    // The lambda may capture locals by reference because RenderPreview calls it before it returns
    // and does not keep it.
    return RenderPreview(bounds, [&] { previewtrailer_detail::DrawBlock(block, bounds); });
}

void WritePreviewTrailerBytes(const plat::Bitmap& picture, MStream* stream) {
    using namespace previewtrailer_detail;
    if (!stream)
        Raise(err::kStreamNotOpen);
    // The offset is taken before anything is written, since it is stored at the very end as the
    // place of the header. It counts from the start of the stream, so a trailer copied to another
    // position would no longer be found through it.
    const int32_t p = stream->GetSize();
    stream->Seek(p);
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(kPreviewTrailerBytes));
    // The header is 20 bytes: width, height and bits in 2 bytes each, row bytes in 4, format in 2,
    // palette and pixel sizes in 4 each. DrawPreviewTrailer reads these at offsets 0, 2, 4, 6, 10,
    // 12 and 16, so a change here needs the same change there.
    Put16(out, kPreviewSide);
    Put16(out, kPreviewSide);
    Put16(out, 8);
    Put32(out, kPreviewSide);
    Put16(out, 0);
    Put32(out, kPreviewPaletteBytes);
    Put32(out, kPreviewPixelBytes);
    for (const plat::RgbQuad& c : Palette256(picture)) {
        out.push_back(c.red);
        out.push_back(c.green);
        out.push_back(c.blue);
    }
    for (int32_t y = 0; y < kPreviewSide; ++y)
        for (int32_t x = 0; x < kPreviewSide; ++x)
            out.push_back(static_cast<uint8_t>(picture.pixelValue(x, y)));
    WriteAll(stream, out.data(), static_cast<int32_t>(out.size()));
    std::vector<uint8_t> tail;
    // The two marks and the offset must remain the last 12 bytes of the stream, because the
    // readers look for them by counting back from its end. Nothing may be appended after them.
    WriteAll(stream, "PRVW", 4);
    WriteAll(stream, "KVX2", 4);
    Put32(tail, static_cast<uint32_t>(p));
    WriteAll(stream, tail.data(), 4);
}

// The picture is rendered in full before the first byte is written, so an error while drawing adds
// nothing to the stream.
void WritePreviewTrailer(Object* root, MStream* stream) {
    if (!stream)
        Raise(err::kStreamNotOpen);
    stream->Seek(stream->GetSize());
    WritePreviewTrailerBytes(RenderDocumentPreview(root), stream);
}

void WritePreviewBmp(Object* root, MStream* stream) {
    using namespace previewtrailer_detail;
    if (!stream)
        Raise(err::kStreamNotOpen);
    stream->Seek(stream->GetSize());
    const plat::Bitmap picture = RenderDocumentPreview(root);
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    PutLE32(out, kPreviewBmpBytes);
    PutLE32(out, 0);
    // Pixels start after the 14-byte file header, the 40-byte info header and 256 palette entries
    // of 4 bytes, at offset 1078.
    PutLE32(out, 14 + 40 + 1024);
    PutLE32(out, 40);
    PutLE32(out, kPreviewSide);
    PutLE32(out, kPreviewSide);
    PutLE16(out, 1);
    PutLE16(out, 8);
    // The six zero fields are compression (none), image size, the two resolutions, and the used
    // and important colour counts. Zero used colours means the full 256-entry table at 8 bits, and
    // an uncompressed bitmap may give its image size as zero.
    for (int i = 0; i < 6; ++i)
        PutLE32(out, 0);
    for (const plat::RgbQuad& c : Palette256(picture)) {
        out.push_back(c.blue);
        out.push_back(c.green);
        out.push_back(c.red);
        out.push_back(0);
    }
    // A positive height in the header means that the bottom row comes first. Rows go out without
    // padding, which the BMP format permits only while kPreviewSide is a multiple of 4.
    for (int32_t y = kPreviewSide - 1; y >= 0; --y)
        for (int32_t x = 0; x < kPreviewSide; ++x)
            out.push_back(static_cast<uint8_t>(picture.pixelValue(x, y)));
    WriteAll(stream, out.data(), static_cast<int32_t>(out.size()));
}

// Tests the two marks and that the stored offset lies inside the stream. The header itself is not
// looked at, so DrawPreviewTrailer can still refuse a trailer that passes here.
bool HasPreviewTrailer(MStream* stream) {
    if (!stream)
        return false;
    const int32_t position = stream->GetPosition();
    const int32_t size = stream->GetSize();
    bool found = false;
    if (size > 12) {
        uint8_t tail[12];
        int32_t count = 12;
        stream->Seek(size - 12);
        stream->Read(&count, tail);
        found = count == 12 && std::memcmp(tail, "PRVW", 4) == 0 && std::memcmp(tail + 4, "KVX2", 4) == 0 &&
                previewtrailer_detail::Get32(tail + 8) < static_cast<uint32_t>(size);
    }
    stream->Seek(position);
    return found;
}

// Goes by the stored offset and does not compare the marks. With a null dc the trailer is still
// read and checked, but nothing is drawn.
void DrawPreviewTrailer(MStream* stream, const plat::Rect& rect, plat::DC* dc) {
    using namespace previewtrailer_detail;
    if (!stream)
        Raise(err::kStreamNotOpen);
    const int32_t position = stream->GetPosition();
    try {
        const int32_t size = stream->GetSize();
        if (size < 12)
            Raise(err::kMemory);
        uint8_t word[4];
        stream->Seek(size - 4);
        ReadAll(stream, word, 4);
        // The offset is added in 64 bits in the test that follows, so one close to 0xFFFFFFFF
        // cannot wrap round to a small sum.
        const uint32_t p = Get32(word);
        // The header lies before the trailer's last 12 bytes, as what it
        // describes does: one that reaches into them is no header, and the
        // room left after it would otherwise be counted below zero.
        if (uint64_t{p} + kPreviewHeaderBytes > static_cast<uint64_t>(size) - 12)
            Raise(err::kCancel);
        stream->Seek(static_cast<int32_t>(p));
        uint8_t header[kPreviewHeaderBytes];
        ReadAll(stream, header, kPreviewHeaderBytes);
        const uint32_t width = Get16(header), height = Get16(header + 2), bits = Get16(header + 4);
        const uint32_t rowBytes = Get32(header + 6), format = Get16(header + 10);
        const uint32_t paletteBytes = Get32(header + 12), pixelBytes = Get32(header + 16);
        if (format != 0 || bits != 8)
            Raise(err::kCancel);
        // The sizes must agree with each other and with what the file holds
        // before the trailer's last 12 bytes, before anything is allocated.
        const uint64_t available = static_cast<uint64_t>(size) - 12 - p - kPreviewHeaderBytes;
        // Rows may be longer than the width, but a shorter one would make the row copy below read
        // past its data. As an example, a 4 x 2 picture with 4-byte rows and two colours needs 6 +
        // 8 = 14 bytes; with the header at 100 in a stream of 146, available is 146 - 12 - 100 -
        // 20 = 14, and it just fits.
        if (width == 0 || height == 0 || rowBytes < width || paletteBytes > 768 || paletteBytes % 3 != 0 ||
            static_cast<uint64_t>(rowBytes) * height != pixelBytes ||
            static_cast<uint64_t>(paletteBytes) + pixelBytes > available)
            Raise(err::kCancel);
        std::vector<uint8_t> palette(paletteBytes, 0);
        std::vector<uint8_t> pixels(pixelBytes, 0);
        ReadAll(stream, palette.data(), static_cast<int32_t>(paletteBytes));
        ReadAll(stream, pixels.data(), static_cast<int32_t>(pixelBytes));
        // The table has 256 entries whatever the palette holds, so that a pixel byte beyond the
        // stored colours still has an entry. The stored order is red, green, blue, while RgbQuad
        // starts with blue.
        std::vector<plat::RgbQuad> colors(256);
        for (uint32_t i = 0; i < paletteBytes / 3; ++i)
            colors[i] = plat::RgbQuad{palette[3 * i + 2], palette[3 * i + 1], palette[3 * i], 0};
        plat::Bitmap dib = plat::Bitmap::create(static_cast<int32_t>(width), static_cast<int32_t>(height), 8, false,
                                                colors);
        if (dib.empty())
            Raise(err::kMemory);
        // Rows are stored top first and keep their order. Only width bytes of each are copied; the
        // source still advances by rowBytes, which skips any filler.
        for (uint32_t y = 0; y < height; ++y)
            std::memcpy(dib.row(static_cast<int32_t>(y)), pixels.data() + static_cast<size_t>(y) * rowBytes, width);
        if (dc)
            dc->stretchDib(FitPicture(rect, width, height), dib, plat::Rect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)},
                           plat::SRCCOPY);
    } catch (...) {
        stream->Seek(position);
        throw;
    }
    stream->Seek(position);
}

namespace previewtrailer_detail {

// The thumbnail datasets of the stream's IPTC data, read from its start;
// the position is restored.
bool FindIptcThumbnail(MStream* stream, int32_t* kind, int32_t* version, int32_t* offset, int32_t* length) {
    // The data is searched from the start of the stream, so the caller's position is saved first.
    // An ExceptionRec from the search counts as no thumbnail. FindThumbnailDatasets takes the
    // length before the offset, the reverse of this function's own order.
    const int32_t position = stream->GetPosition();
    bool found = false;
    try {
        stream->Seek(0);
        found = FindThumbnailDatasets(stream, kind, version, length, offset);
    } catch (const ExceptionRec&) {
        found = false;
    }
    stream->Seek(position);
    return found;
}

uint32_t GetLE16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8;
}
uint32_t GetLE32(const uint8_t* p) {
    return GetLE16(p) | GetLE16(p + 2) << 16;
}

}  // namespace previewtrailer_detail

// Kind and version are tested here alone; DrawIptcPreview goes straight to the bitmap headers, so
// this test belongs before it.
bool HasIptcPreview(MStream* stream) {
    if (!stream)
        return false;
    int32_t kind = 0, version = 0, offset = 0, length = 0;
    return previewtrailer_detail::FindIptcThumbnail(stream, &kind, &version, &offset, &length) && kind == 13 &&
           version == 0 && length > 0;
}

void DrawIptcPreview(MStream* stream, const plat::Rect& rect, plat::DC* dc) {
    using namespace previewtrailer_detail;
    if (!stream)
        Raise(err::kStreamNotOpen);
    int32_t kind = 0, version = 0, offset = 0, length = 0;
    if (!FindIptcThumbnail(stream, &kind, &version, &offset, &length))
        Raise(err::kMemory);
    const int32_t position = stream->GetPosition();
    try {
        stream->Seek(offset);
        uint8_t header[14 + 40];
        ReadAll(stream, header, static_cast<int32_t>(sizeof header));
        const uint8_t* info = header + 14;
        const int32_t width = static_cast<int32_t>(GetLE32(info + 4));
        const int32_t height = static_cast<int32_t>(GetLE32(info + 8));
        // Accepts just the layout WritePreviewBmp produces: a 40-byte info header, one plane, 8
        // bits, no compression and a full colour table. A negative height, which marks a top-down
        // bitmap, is refused too.
        if (header[0] != 'B' || header[1] != 'M' || GetLE32(info) != 40 || GetLE16(info + 12) != 1 ||
            GetLE16(info + 14) != 8 || GetLE32(info + 16) != 0 || GetLE32(info + 32) != 0 || width <= 0 || height <= 0)
            Raise(err::kBadIptcPreview);
        // Palette and pixels must lie within the dataset before anything is
        // allocated for them.
        const uint64_t pixelBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
        // Headers and palette take 54 + 1024 = 1078 bytes, so a 100 x 80 picture needs a dataset
        // of at least 9078 bytes.
        if (sizeof header + 1024 + pixelBytes > static_cast<uint64_t>(length))
            Raise(err::kMemory);
        uint8_t palette[1024];
        ReadAll(stream, palette, 1024);
        std::vector<uint8_t> pixels(static_cast<size_t>(pixelBytes), 0);
        ReadAll(stream, pixels.data(), static_cast<int32_t>(pixelBytes));
        std::vector<plat::RgbQuad> colors(256);
        // Unlike the trailer's palette, the entries here take 4 bytes and already start with blue,
        // so they are not reordered.
        for (size_t i = 0; i < 256; ++i)
            colors[i] = plat::RgbQuad{palette[4 * i], palette[4 * i + 1], palette[4 * i + 2], 0};
        plat::Bitmap dib = plat::Bitmap::create(width, height, 8, false, colors);
        if (dib.empty())
            Raise(err::kMemory);
        // The bitmap's rows are stored bottom first.
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(dib.row(height - 1 - y), pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                        static_cast<size_t>(width));
        if (dc)
            dc->stretchDib(FitPicture(rect, static_cast<uint32_t>(width), static_cast<uint32_t>(height)), dib,
                           plat::Rect{0, 0, width, height}, plat::SRCCOPY);
    } catch (...) {
        stream->Seek(position);
        throw;
    }
    stream->Seek(position);
}

// The native writers reach WritePreviewTrailer through the container's
// services.
namespace previewtrailer_detail {
// A constant at namespace scope, so it is constructed during static initialisation.
// WritePreviewTrailer's signature has to go on matching the service's function pointer.
const ContainerServiceProvider kPreviewTrailerService(
    [](ContainerServices& services) { services.writePreviewTrailer = &WritePreviewTrailer; });
}  // namespace previewtrailer_detail

}  // namespace iw
