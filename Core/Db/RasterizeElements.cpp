#include "Core/Db/RasterizeElements.h"
#include "Core/Object/LittleEndianBytes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Core/Db/Block.h"
#include "Core/Db/DocMan.h"
#include "Core/Db/Element.h"
#include "Core/Db/ImageImport.h"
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
#include "platform/gfx.h"

namespace iw {

namespace rasterize_detail {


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
                  int32_t height) {
    OPtr<OffscreenCanvas> canvas(NewOffscreenCanvas(FixedPoint{box.x0, box.y0}, FixedPoint{scale, scale},
                                                    FixedRect{0, 0, width * kFixedOne, height * kFixedOne}, 32));
    PortPush();
    try {
        PortSetCanvas(canvas.get());
        PortForceFocus();
        PortSetGray(65536);
        if (plat::DC* dc = canvas->GetHDC())
            dc->fillRect(plat::Rect{0, 0, width, height}, plat::Brush::solid(plat::rgb(255, 255, 255)));
        DrawInfo info;
        info.boundsFilter = box;
        info.drawMode = 6;
        for (Element* element : elements)
            element->Draw(info);
    } catch (...) {
        PortPop();
        throw;
    }
    PortPop();
    plat::DC* dc = canvas->GetHDC();
    plat::Bitmap picture = dc ? dc->toDib(24) : plat::Bitmap();
    if (picture.empty() || picture.width() != width || picture.height() != height)
        Raise(err::kMemory);
    return picture;
}

// The RGB rows of the image (top row first, three bytes a pixel), each
// output pixel the average of samples x samples drawn pixels.
std::vector<uint8_t> RgbRows(const plat::Bitmap& drawn, int32_t samples, int32_t width, int32_t height) {
    std::vector<uint8_t> out;
    out.reserve(size_t(width) * size_t(height) * 3);
    const int32_t area = samples * samples;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t r = 0, g = 0, b = 0;
            for (int32_t sy = 0; sy < samples; ++sy)
                for (int32_t sx = 0; sx < samples; ++sx) {
                    const plat::Color c = drawn.pixel(x * samples + sx, y * samples + sy);
                    r += c & 0xFF;
                    g += (c >> 8) & 0xFF;
                    b += (c >> 16) & 0xFF;
                }
            out.push_back(static_cast<uint8_t>(r / static_cast<uint32_t>(area)));
            out.push_back(static_cast<uint8_t>(g / static_cast<uint32_t>(area)));
            out.push_back(static_cast<uint8_t>(b / static_cast<uint32_t>(area)));
        }
    }
    return out;
}

struct RgbRowSource {
    const std::vector<uint8_t>* rows;
    uint32_t rowBytes;
};

void WriteRgbRow(MStream* stream, uint32_t row, void* user) {
    const auto* source = static_cast<const RgbRowSource*>(user);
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
    HandleDispose(block);
    if (status != 0)
        Raise(status < 0 ? status : err::kMemory);
    return bytes;
}

}  // namespace rasterize_detail

plat::Bitmap DrawElementsToBitmap(Object* elements, const FixedRect& box, Fixed scale, int32_t width,
                                  int32_t height) {
    return rasterize_detail::Draw(rasterize_detail::ElementsOf(elements), box, scale, width, height);
}

OPtr<Element> RenderElementsToImage(DocMan* document, Object* elements, const RasterizeSettings& settings) {
    using namespace rasterize_detail;
    const std::vector<Element*> list = ElementsOf(elements);
    FixedRect box = kEmptyUnionBox;
    bool any = false;
    for (Element* element : list) {
        FixedRect r{};
        if (!element->GetBBox(3, &r) || r.x1 <= r.x0 || r.y1 <= r.y0)
            continue;
        box = any ? FixedRect{std::min(box.x0, r.x0), std::min(box.y0, r.y0), std::max(box.x1, r.x1),
                              std::max(box.y1, r.y1)}
                  : r;
        any = true;
    }
    if (!any)
        return {};
    const int32_t dpi = settings.resolution > 0 ? settings.resolution : 72;
    const int32_t samples = std::clamp<int32_t>(settings.antiAlias, 1, kMaxRasterSamples);
    const double toPixels = dpi / 72.0;
    const double widthPt = FixedToDouble(box.x1) - FixedToDouble(box.x0);
    const double heightPt = FixedToDouble(box.y1) - FixedToDouble(box.y0);
    const double widthPx = std::ceil(widthPt * toPixels - 1e-6);
    const double heightPx = std::ceil(heightPt * toPixels - 1e-6);
    if (widthPx > kMaxRasterSide || heightPx > kMaxRasterSide)
        Raise(err::kMemory);
    const auto width = std::max<int32_t>(1, static_cast<int32_t>(widthPx));
    const auto height = std::max<int32_t>(1, static_cast<int32_t>(heightPx));
    const Fixed scale = DoubleToFixed(toPixels * samples);
    const plat::Bitmap drawn = DrawElementsToBitmap(elements, box, scale, width * samples, height * samples);
    const std::vector<uint8_t> bytes = TiffBytes(RgbRows(drawn, samples, width, height), width, height, dpi);

    CurrentDocContextScope context(document);
    OPtr<DataList> data(NewDataList(0));
    BlobWriteBytes(data.get(), 0, static_cast<int32_t>(bytes.size()), bytes.data());
    OPtr<ImageImport> image(NewImageImport());
    Block* block = document ? document->AccessBlock() : nullptr;
    image->InitAttrs(block ? block->GetBlack() : nullptr, nullptr, false);
    image->SetData(data.get());
    image->SetStoredDataType(DataTypeTIFF());
    image->SetTypeText(DataTypeTIFF());
    image->SetBounds(FixedRect{0, 0, DoubleToFixed(width * 72.0 / dpi), DoubleToFixed(height * 72.0 / dpi)});
    FixedMatrix place = kIdentityMatrix;
    MtxSetTranslate(place, box.x0, box.y0);
    image->SetMatrix(place);
    image->InvalidateBBox();
    return OPtr<Element>(image.get());
}

}  // namespace iw
