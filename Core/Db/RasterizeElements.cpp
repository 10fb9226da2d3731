/*
 * Turns drawing elements into pixels and, if wanted, into a placed TIFF image element.
 * RasterBounds finds the area and its pixel size, then RenderBands draws the area in horizontal
 * bands at several samples per pixel and filters them down to RGB or RGBA rows. Every drawing pass
 * goes through Draw, which gives a bitmap of exactly the requested size or raises.
 * RenderElementsToImage chains these steps and hands the rows to TiffBytes, while
 * NewPlacedRgbImage starts from finished RGB pixels. Both then build the image element in the same
 * way, with the document as the current context.
 */
#include "Core/Db/RasterizeElements.h"
#include "Core/Object/LittleEndianBytes.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/ImageImport.h"
#include "Core/Db/Layer.h"
#include "Core/ImageLib/TiffRowWriter.h"
#include "Core/Object/PCStream.h"
#include "Core/Object/MStream.h"
#include "Core/Math/FixedMatrix.h"
#include "Core/Props/Data.h"
#include "Core/Object/DocContext.h"
#include "Core/Object/ExceptionRec.h"
#include "Core/Object/MList.h"
#include "Core/Paint/Color6.h"
#include "Core/Render/DrawInfo.h"
#include "Core/Render/DrawPort.h"
#include "Core/Paint/OffscreenCanvas.h"
#include "Core/Props/Prefs.h"
#include "platform/gfx.h"

namespace iw {

namespace rasterize_detail {


// Accepts a list or a single element, and list entries of other types are skipped. The result
// holds plain pointers, so the elements must outlive it.
std::vector<Element*> ElementsOf(Object* elements) {
    std::vector<Element*> out;
    if (auto* list = ObjectCast<MList>(elements)) {
        for (int32_t i = 0; i < list->Count(); ++i)
            if (auto* e = ObjectCast<Element>(list->At(i)))
                out.push_back(e);
    } else if (auto* e = ObjectCast<Element>(elements)) {
        out.push_back(e);
    }
    return out;
}

// The pixels of the drawing at samples x the resolution: white, then the
// elements in their order, the drawing's bottom-left at the bitmap's
// bottom-left.
plat::Bitmap Draw(const std::vector<Element*>& elements, const FixedRect& box, Fixed scale, int32_t width,
                  int32_t height, int16_t drawMode = 6) {
    OPtr<OffscreenCanvas> canvas(NewOffscreenCanvas(FixedPoint{box.x0, box.y0}, FixedPoint{scale, scale},
                                                    FixedRect{0, 0, width * kFixedOne, height * kFixedOne}, 32));
    // The port state is pushed before the canvas is set and popped on both ways out, so that a
    // raise from an element's Draw does not leave the canvas set as the port's target.
    PortPush();
    try {
        PortSetCanvas(canvas.get());
        PortForceFocus();
        PortSetGray(65536);
        if (plat::DC* dc = canvas->GetHDC())
            dc->fillRect(plat::Rect{0, 0, width, height}, plat::Brush::solid(plat::rgb(255, 255, 255)));
        DrawInfo info;
        info.boundsFilter = box;
        info.drawMode = drawMode;
        for (Element* element : elements)
            element->Draw(info);
    } catch (...) {
        PortPop();
        throw;
    }
    PortPop();
    plat::DC* dc = canvas->GetHDC();
    plat::Bitmap picture = dc ? dc->toDib(24) : plat::Bitmap();
    // RenderBands reads samples by position without checking the bitmap's size, so a missing or
    // differently sized picture has to stop here.
    if (picture.empty() || picture.width() != width || picture.height() != height)
        Raise(err::kMemory);
    return picture;
}

// The mask of the background pass: the elements of the document's visible
// background layers (neither the guides nor the pages layer) whose visual
// box meets the area, in their order.
std::vector<Element*> BackgroundElements(DocMan* document, const FixedRect& area) {
    // A missing document, block or layer list gives an empty result. Draw then returns plain
    // white, which as a mask leaves the alpha as it was.
    std::vector<Element*> out;
    Block* block = document ? document->AccessBlock() : nullptr;
    MList* layers = block ? block->GetLayerList() : nullptr;
    for (int32_t i = 0; layers && i < layers->Count(); ++i) {
        auto* layer = ObjectCast<Layer>(layers->At(i));
        if (!layer || layer->IsForeground() || !layer->IsVisible() || layer->IsGuidesLayer() || layer->IsPagesLayer())
            continue;
        for (int16_t k = 0; k < layer->GetCount(); ++k) {
            Element* e = layer->GetElem(k);
            FixedRect box{};
            // Boxes that only touch the edge of the area do not count as meeting it.
            if (!e || e->IsHidden() || !e->GetBBox(1, &box) || box.x1 <= area.x0 || box.x0 >= area.x1 ||
                box.y1 <= area.y0 || box.y0 >= area.y1)
                continue;
            out.push_back(e);
        }
    }
    return out;
}

// Borrowed view of packed rows, passed to the row callback through its user pointer. It must stay
// alive until TiffWriteFromRows returns.
struct RgbRowSource {
    const std::vector<uint8_t>* rows;
    uint32_t rowBytes;
};

void WriteRgbRow(MStream* stream, uint32_t row, void* user) {
    const auto* source = static_cast<const RgbRowSource*>(user);
    // The row number is widened before the multiplication, so that the offset of a late row in a
    // large image does not wrap at 32 bits.
    stream->WriteBytes(static_cast<int32_t>(source->rowBytes), source->rows->data() + size_t{row} * source->rowBytes);
}

// The pixels as an uncompressed RGB TIFF written by the row writer.
std::vector<uint8_t> TiffBytes(const std::vector<uint8_t>& rgb, int32_t width, int32_t height, int32_t dpi) {
    TiffRowImage image;
    image.width = static_cast<uint32_t>(width);
    image.height = static_cast<uint32_t>(height);
    image.resolutionX = image.resolutionY = static_cast<uint32_t>(dpi);
    image.kind = 3;
    image.bits = 8;
    image.samples = 3;
    const std::vector<uint8_t> record = TiffRowImageRecord(image);
    Handle block = HandleNew(0, false);
    if (!block)
        Raise(err::kMemory);
    OPtr<PCStream> stream(NewPCStream(block));
    stream->Open(kStreamReadWrite);
    RgbRowSource source{&rgb, static_cast<uint32_t>(width) * 3};
    const int32_t status =
        TiffWriteFromRows(stream.get(), record.data(), nullptr, nullptr, nullptr, &WriteRgbRow, &source, nullptr);
    stream->Close();
    std::vector<uint8_t> bytes;
    if (status == 0) {
        const auto* data = static_cast<const uint8_t*>(HandleDeref(block));
        bytes.assign(data, data + HandleSize(block));
    }
    // The bytes have been copied by now, and the status is raised only after the handle is
    // released. A negative status is passed on as it is, a positive one becomes kMemory.
    HandleDispose(block);
    if (status != 0)
        Raise(status < 0 ? status : err::kMemory);
    return bytes;
}

}  // namespace rasterize_detail

// Gives one unfiltered pass: no bands, no averaging of samples. The caller chooses a scale and
// pixel size that fit the box.
plat::Bitmap DrawElementsToBitmap(Object* elements, const FixedRect& box, Fixed scale, int32_t width,
                                  int32_t height, int16_t drawMode) {
    return rasterize_detail::Draw(rasterize_detail::ElementsOf(elements), box, scale, width, height, drawMode);
}

// Drawing in bands keeps the oversampled bitmaps small, as each holds only its band's rows. The
// count doubles with each step of the factor but never exceeds the height, so no band is empty.
// With factor 2, 600 rows make 4 bands, while 10 rows or fewer stay in one.
int32_t RenderBandCount(int32_t height, int32_t factor) {
    factor = std::clamp<int32_t>(factor, 1, kMaxRasterSamples);
    return height > 10 ? std::min<int32_t>(1 << factor, height) : 1;
}

// With selectionOnly the incoming area is ignored and replaced by the union of the element boxes;
// otherwise it is the input. On a false return none of the outputs has been written.
bool RasterBounds(DocMan* document, int16_t resolution, int32_t* width, int32_t* height, int32_t* rowBytes,
                  FixedRect* area, Object* elements, bool selectionOnly) {
    using namespace rasterize_detail;
    if (!area)
        return false;
    FixedRect box = *area;
    if (selectionOnly) {
        std::vector<Element*> list = ElementsOf(elements);
        // Without any element the contents of the document's default layer are measured instead.
        if (list.empty() && document) {
            if (Block* block = document->AccessBlock())
                list = ElementsOf(block->GetDefaultLayer());
        }
        bool any = false;
        box = kEmptyUnionBox;
        for (Element* element : list) {
            FixedRect r{};
            // Elements without a box, or with one of zero width or height, do not widen the union.
            if (!element->GetBBox(3, &r) || r.x1 <= r.x0 || r.y1 <= r.y0)
                continue;
            box = any ? FixedRect{std::min(box.x0, r.x0), std::min(box.y0, r.y0), std::max(box.x1, r.x1),
                                  std::max(box.y1, r.y1)}
                      : r;
            any = true;
        }
        if (!any)
            return false;
    }
    if (box.x1 <= box.x0 || box.y1 <= box.y0)
        return false;
    // One point more at the top and the right.
    box.x1 += kFixedOne;
    box.y1 += kFixedOne;
    *area = box;
    // A box of 72 x 36 points at 144 dpi has grown to 73 x 37 and gives 146 x 74 pixels. A
    // resolution of 0 or below counts as 72.
    const double perPoint = (resolution > 0 ? resolution : 72) / 72.0;
    const double w = std::round(FixedToDouble(box.x1 - box.x0) * perPoint);
    const double h = std::round(FixedToDouble(box.y1 - box.y0) * perPoint);
    // A quarter of the 32-bit limit, so that 4 bytes per pixel still fit in rowBytes. Even a very
    // thin area gets one pixel.
    if (width)
        *width = static_cast<int32_t>(std::clamp(w, 1.0, 2147483647.0 / 4));
    if (height)
        *height = static_cast<int32_t>(std::clamp(h, 1.0, 2147483647.0));
    if (rowBytes && width)
        *rowBytes = 4 * *width;
    return true;
}

// Returns height rows, top row first, each rowBytes apart. Mode 1 gives RGBA with alpha from a
// second drawing pass, mode 0 gives packed RGB at the start of each row, and other modes give four
// bytes with alpha 255.
std::vector<uint8_t> RenderBands(DocMan* document, int32_t factor, int16_t resolution, int32_t rowBytes,
                                 int32_t height, int32_t width, int32_t alphaMode, const FixedRect& area,
                                 Object* elements) {
    using namespace rasterize_detail;
    const int32_t s = std::clamp<int32_t>(factor, 1, kMaxRasterSamples);
    // Room for four bytes per pixel is needed in mode 0 as well, because its rows are packed to
    // three bytes only at the end.
    if (width <= 0 || height <= 0 || rowBytes < 4 * width)
        Raise(err::kMemory);
    if (int64_t{width} > kMaxRasterSide || int64_t{height} > kMaxRasterSide)
        Raise(err::kMemory);
    std::vector<uint8_t> out;
    try {
        out.assign(static_cast<size_t>(rowBytes) * static_cast<size_t>(height), 0);
    } catch (const std::bad_alloc&) {
        Raise(err::kMemory);
    }
    const std::vector<Element*> list = ElementsOf(elements);
    const int32_t bands = RenderBandCount(height, s);
    // The last band also takes the rows left over: 605 rows in 4 bands give 151, 151, 151 and 152.
    const int32_t bandRows = height / bands;
    const double dpi = resolution > 0 ? resolution : 72;
    // Samples per point: 2 samples per pixel at 144 dpi make a scale of 4.
    const Fixed scale = DoubleToFixed(s * dpi / 72.0);
    const double areaH = FixedToDouble(area.y1 - area.y0);
    // The filter of an s x s block: a tent whose taps multiply.
    static const int32_t kTaps[5][4] = {{1}, {1}, {1, 1}, {1, 2, 1}, {1, 2, 2, 1}};
    int32_t tapSum = 0;
    for (int32_t i = 0; i < s; ++i)
        tapSum += kTaps[s][i];
    // The divisor that keeps a flat colour unchanged. For s = 4 the taps sum to 6, so the weights
    // of the 16 samples sum to 36.
    const int32_t weightSum = tapSum * tapSum;
    const bool unmatte = GetPrefBool("VOBAlphaUnmultiplied");
    // With "VOBBgAlpha" the background layers are the alpha's mask: a third
    // pass draws them (full preview, white behind) and each pixel's alpha is
    // scaled by their brightness, so that black there clears the pixel and
    // white keeps it.
    const bool backgroundAlpha = alphaMode == 1 && GetPrefBool("VOBBgAlpha");
    const std::vector<Element*> mask = backgroundAlpha ? BackgroundElements(document, area) : std::vector<Element*>();
    for (int32_t k = 0; k < bands; ++k) {
        const int32_t r0 = k * bandRows, r1 = k == bands - 1 ? height : r0 + bandRows;
        const int32_t rows = r1 - r0;
        FixedRect band = area;
        // Rows count downwards from y1 while y grows upwards. Both edges are computed from the
        // whole area, not from the previous band, so neighbouring bands share exactly the same
        // edge and rounding errors do not add up. The last band ends on area.y0 itself.
        band.y1 = area.y1 - DoubleToFixed(areaH * r0 / height);
        band.y0 = k == bands - 1 ? area.y0 : area.y1 - DoubleToFixed(areaH * r1 / height);
        const plat::Bitmap colour = Draw(list, band, scale, s * width, s * rows, 5);
        plat::Bitmap coverage, background;
        // The same elements at the same scale, so that each coverage sample lies on its colour
        // sample.
        if (alphaMode == 1)
            coverage = Draw(list, band, scale, s * width, s * rows, 4);
        if (backgroundAlpha)
            background = Draw(mask, band, scale, s * width, s * rows, kDrawPreview);
        for (int32_t y = 0; y < rows; ++y) {
            uint8_t* row = out.data() + static_cast<size_t>(r0 + y) * static_cast<size_t>(rowBytes);
            for (int32_t x = 0; x < width; ++x) {
                uint32_t sum[3] = {}, cover = 0, bright = 0;
                for (int32_t dy = 0; dy < s; ++dy)
                    for (int32_t dx = 0; dx < s; ++dx) {
                        const int32_t wgt = kTaps[s][dx] * kTaps[s][dy];
                        const plat::Color c = colour.pixel(x * s + dx, y * s + dy);
                        sum[0] += wgt * (c & 0xFF);
                        sum[1] += wgt * ((c >> 8) & 0xFF);
                        sum[2] += wgt * ((c >> 16) & 0xFF);
                        if (alphaMode == 1) {
                            const plat::Color m = coverage.pixel(x * s + dx, y * s + dy);
                            cover += wgt * ((m & 0xFF) + ((m >> 8) & 0xFF) + ((m >> 16) & 0xFF));
                        }
                        if (backgroundAlpha) {
                            const plat::Color b = background.pixel(x * s + dx, y * s + dy);
                            bright += wgt * ((b & 0xFF) + ((b >> 8) & 0xFF) + ((b >> 16) & 0xFF));
                        }
                    }
                uint8_t* p = row + 4 * x;
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<uint8_t>((sum[c] + weightSum / 2) / weightSum);
                p[3] = 255;
                if (alphaMode == 1) {
                    // cover sums three channels, hence the factor 3. Dark means covered: untouched
                    // white gives alpha 0, black gives 255, and a mean of 51 gives 204.
                    const int32_t alpha =
                        255 - static_cast<int32_t>((cover + 3 * weightSum / 2) / (3 * static_cast<uint32_t>(weightSum)));
                    p[3] = static_cast<uint8_t>(std::clamp(alpha, 0, 255));
                    // The colour was drawn over white, so the white share is taken out again: with
                    // alpha 51, a mixed value of 204 is 20 percent black and becomes 0. Alpha 0
                    // would divide by zero, and 255 has no white share.
                    if (unmatte && p[3] > 0 && p[3] < 255) {
                        const double e = p[3] / 255.0;
                        for (int c = 0; c < 3; ++c)
                            p[c] = static_cast<uint8_t>(std::clamp((p[c] - (1 - e) * 255) / e, 0.0, 255.0) + 0.5);
                    }
                    if (backgroundAlpha) {
                        // Runs after the colour is unmixed, which needs the alpha of the drawing
                        // alone. A mask brightness of 128 turns alpha 200 into 100.
                        const uint32_t m = bright / (3 * static_cast<uint32_t>(weightSum));
                        p[3] = static_cast<uint8_t>(std::min<uint32_t>(255, m * p[3] / 255));
                    }
                }
            }
        }
    }
    // Packs each row in place from left to right. The write position never passes the read
    // position, so no pixel is overwritten before it is moved. Rows stay rowBytes apart, with old
    // bytes left behind the packed part.
    if (alphaMode == 0) {
        for (int32_t y = 0; y < height; ++y) {
            uint8_t* row = out.data() + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
            for (int32_t x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    row[3 * x + c] = row[4 * x + c];
        }
    }
    return out;
}

OPtr<Element> RenderElementsToImage(DocMan* document, Object* elements, const RasterizeSettings& settings) {
    using namespace rasterize_detail;
    const int16_t dpi = settings.resolution > 0 ? settings.resolution : 72;
    FixedRect area{};
    int32_t width = 0, height = 0, rowBytes = 0;
    // The elements are checked first because RasterBounds would otherwise fall back to the default
    // layer and rasterize that. No elements, or none with an area, gives an empty result, not an
    // error.
    if (ElementsOf(elements).empty() || !RasterBounds(document, dpi, &width, &height, &rowBytes, &area, elements, true))
        return {};
    if (width > kMaxRasterSide || height > kMaxRasterSide)
        Raise(err::kMemory);
    // Mode 0, as the TIFF holds three samples per pixel and no alpha.
    const std::vector<uint8_t> pixels =
        RenderBands(document, settings.antiAlias, dpi, rowBytes, height, width, 0, area, elements);
    // Rows of the TIFF: the first 3 x width bytes of every row.
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * 3 * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(pixels.data() + static_cast<size_t>(y) * rowBytes, static_cast<size_t>(width) * 3,
                    rgb.data() + static_cast<size_t>(y) * width * 3);
    const std::vector<uint8_t> bytes = TiffBytes(rgb, width, height, dpi);

    // Set before the data list and the image are created, and kept until the function returns.
    CurrentDocContextScope context(document);
    OPtr<DataList> data(NewDataList(0));
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
    OPtr<ImageImport> image(NewImageImport());
    Block* block = document ? document->AccessBlock() : nullptr;
    image->InitAttrs(block ? block->GetBlack() : nullptr, nullptr, false);
    image->SetData(data.get());
    image->SetStoredDataType(DataTypeTIFF());
    image->SetTypeText(DataTypeTIFF());
    // The size comes from the whole pixel count, not from the area, so that each pixel stays
    // exactly 1/dpi inch. The two can differ by a rounding of up to half a pixel.
    image->SetBounds(FixedRect{0, 0, DoubleToFixed(width * 72.0 / dpi), DoubleToFixed(height * 72.0 / dpi)});
    // The image's top-left corner at the area's.
    FixedMatrix place = kIdentityMatrix;
    // The matrix places the bottom-left corner, so the image height is subtracted from the top
    // edge. Any rounding difference therefore shows at the bottom and the right.
    MtxSetTranslate(place, area.x0, area.y1 - DoubleToFixed(height * 72.0 / dpi));
    image->SetMatrix(place);
    image->InvalidateBBox();
    return OPtr<Element>(image.get());
}

// Expects packed rows of 3 x width bytes, top row first, with topLeft in points. Bytes beyond the
// last row are ignored.
OPtr<Element> NewPlacedRgbImage(DocMan* document, const std::vector<uint8_t>& rgb, int32_t width, int32_t height,
                                int32_t dpi, FixedPoint topLeft) {
    using namespace rasterize_detail;
    if (dpi <= 0)
        dpi = 72;
    // A buffer that is too short is refused here, since the row callback reads it without a length
    // check.
    if (width <= 0 || height <= 0 || width > kMaxRasterSide || height > kMaxRasterSide ||
        rgb.size() < size_t(width) * 3 * size_t(height))
        Raise(err::kMemory);
    const std::vector<uint8_t> bytes = TiffBytes(rgb, width, height, dpi);
    CurrentDocContextScope context(document);
    OPtr<DataList> data(NewDataList(0));
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
    OPtr<ImageImport> image(NewImageImport());
    Block* block = document ? document->AccessBlock() : nullptr;
    image->InitAttrs(block ? block->GetBlack() : nullptr, nullptr, false);
    image->SetData(data.get());
    image->SetStoredDataType(DataTypeTIFF());
    image->SetTypeText(DataTypeTIFF());
    // 300 x 150 pixels at 150 dpi become 144 x 72 points.
    const Fixed w = DoubleToFixed(width * 72.0 / dpi), h = DoubleToFixed(height * 72.0 / dpi);
    image->SetBounds(FixedRect{0, 0, w, h});
    FixedMatrix place = kIdentityMatrix;
    // With a top-left of (100, 500) and a height of 72 points, the origin goes to (100, 428).
    MtxSetTranslate(place, topLeft.x, topLeft.y - h);
    image->SetMatrix(place);
    // Comes after the bounds and the matrix, since both determine the box.
    image->InvalidateBBox();
    return OPtr<Element>(image.get());
}

}  // namespace iw
